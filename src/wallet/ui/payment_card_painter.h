#pragma once
// A payment request or receipt in the conversation list: inside a quiet card, the
// kind with its icon, the amount and token, the receiving address or the
// transaction hash on one line, the note that coin transfers cannot be undone, and
// the time. The memo is not shown, and the card does nothing when clicked.
#include "conversation/ui/row_content_painter.h"

namespace velto {

class PaymentCardPainter : public RowContentPainter {
    Q_OBJECT
public:
    using RowContentPainter::RowContentPainter;

    Frame frame() const override { return Frame::Card; }
    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &, const QRect &, const QPoint &) override { return false; }
};

} // namespace velto
