#pragma once
// A payment request or receipt in the conversation list: inside a quiet card, the
// kind with its icon, the amount and token, the network, the receiving address or
// the transaction hash on one line, for a receipt the mark that this client has not
// checked it, the note that coin transfers cannot be undone, and the time. A body
// that did not read shows the kind and that it cannot be read. The memo is not
// shown, and the card does nothing when clicked.
#include "conversation/ui/row_content_painter.h"

#include <QStringList>

namespace velto {

class PaymentCardPainter : public RowContentPainter {
    Q_OBJECT
public:
    using RowContentPainter::RowContentPainter;

    // The texts the card shows, top to bottom, the time left out.
    static QStringList shownTexts(const ChatMessage &message);

    Frame frame() const override { return Frame::Card; }
    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &, const QRect &, const QPoint &) override { return false; }
};

} // namespace velto
