#pragma once
// A care share request in the conversation list: inside a quiet card, the kind's
// icon with "기념일 공유 요청", whose day it is, its kind and date, and for the
// recipient "눌러서 응답하기": a click, or Enter or Space on the row, opens the
// answer screen of that request. The sender's own card says it was sent and offers
// nothing. A body that did not read says so and offers nothing either.
#include "conversation/ui/message_kind_view.h"
#include "conversation/ui/row_content_painter.h"

#include <QStringList>
#include <memory>

namespace velto {

class CareShareCardPainter : public RowContentPainter {
    Q_OBJECT
public:
    using RowContentPainter::RowContentPainter;

    // The texts the card shows, top to bottom, the time left out.
    static QStringList shownTexts(const ChatMessage &message);
    // Whether the card leads to an answer: a readable card the peer sent.
    static bool offersAnswer(const ChatMessage &message);

    Frame frame() const override { return Frame::Card; }
    bool activatesByKey(const ChatMessage &message) const override { return offersAnswer(message); }
    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &message, const QRect &rect, const QPoint &pos) override;
};

// What the conversation screen draws for the care share kind; it offers no composer
// action (a day is shared from the care list).
std::shared_ptr<const MessageKindView> careShareKindView();

} // namespace velto
