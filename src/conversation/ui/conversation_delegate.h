#pragma once
// Paints the conversation list's rows: the header and the message bubbles.
#include <QStyledItemDelegate>

namespace velto {

// Paints the header and the bubbles; heights depend on the view's width.
class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ConversationDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The bubble's outer width (margins included) in a list `width` pixels wide.
    static int bubbleOuterWidth(int width);
};

} // namespace velto
