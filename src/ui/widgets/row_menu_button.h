#pragma once
// The menu button of a list's painted rows as a real control. A painted "⋮" is no
// control: a keyboard cannot reach it and a screen reader cannot name or press it.
// This is one button over the list, at the trailing edge of the row under
// the pointer (else the current row), named after that row; a click, Enter, Space or
// a screen reader's press opens that row's menu. Tab reaches it right after the list;
// Up and Down on it move the list's current row, and it moves along. The row's own
// painting keeps drawing the dots: the button draws only its focus ring.
#include <QPersistentModelIndex>
#include <QPointer>
#include <QToolButton>

#include <functional>

class QAbstractItemView;

namespace velto {

class RowMenuButton : public QToolButton {
    Q_OBJECT
public:
    // The button's name on a row; an empty name: the row has no menu.
    using NameOf = std::function<QString(const QModelIndex &)>;
    using Open = std::function<void(const QModelIndex &)>;

    RowMenuButton(QAbstractItemView *view, int width, NameOf nameOf, Open open);

    // The row the button stands on (invalid while it is hidden).
    QModelIndex row() const { return m_row; }
    // Places the button again (the rows or their names changed).
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void standOn(const QModelIndex &index);

    QAbstractItemView *view() const;

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_viewport;
    int m_width;
    NameOf m_nameOf;
    Open m_open;
    QPersistentModelIndex m_row;
    QPersistentModelIndex m_hovered;
};

} // namespace velto
