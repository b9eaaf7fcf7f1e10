#pragma once
// A small verification pill: icon and label in one colour, on that colour's tint.
#include <QColor>
#include <QIcon>
#include <QWidget>

class QLabel;

namespace velto {

class VeltoConnectionBadge : public QWidget {
    Q_OBJECT
public:
    VeltoConnectionBadge(const QString &label, const QIcon &icon, const QColor &color, const QString &semanticLabel,
                         QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    QLabel *m_label;
};

} // namespace velto
