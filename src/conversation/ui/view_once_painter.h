#pragma once
// A view-once photo in the conversation list: a small box with a timer mark that
// reads "눌러서 보기" for the receiver, whose click opens the photo once, and "1회보기
// 사진" for the sender, whose click does nothing. A voice message marked once stays
// a voice message.
#include "conversation/ui/row_content_painter.h"

namespace velto {

class ViewOncePainter : public RowContentPainter {
    Q_OBJECT
public:
    using RowContentPainter::RowContentPainter;

    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &message, const QRect &rect, const QPoint &pos) override;
    QPainterPath outline(const QRect &rect) const override;
    bool activatesByKey(const ChatMessage &) const override { return true; }

signals:
    // A received view-once photo was clicked.
    void openRequested(qint64 seq);
};

} // namespace velto
