#pragma once
// Paints the conversation list's rows: the header and the message bubbles.
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

namespace velto {

class RowContentPainter;

// Paints the header and the bubbles; heights depend on the view's width.
class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ConversationDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The bubble's outer width (margins included) in a list `width` pixels wide.
    static int bubbleOuterWidth(int width);
    // The painters of photo, sticker and voice content.
    void setContentPainters(QList<RowContentPainter *> painters);

private:
    QList<QPointer<RowContentPainter>> m_painters;
};

} // namespace velto
