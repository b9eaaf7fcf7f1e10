#pragma once
// The part of a bubble drawn from bytes fetched per message (a photo, a sticker, a
// voice message). The delegate stays stateless: it asks the painter that handles a
// message for the content's size and paints it into the rectangle it laid out; the
// painter keeps per-message state (downloads, decoded images, playback) keyed by the
// message's seq, and says when a message's content changed so its row is drawn again.
#include "conversation/chat_message.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace velto {

class RowContentPainter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RowContentPainter() override = default;

    // Whether this painter draws the message's content.
    virtual bool handles(const ChatMessage &message) const = 0;
    // The content's size when it may be at most `maxWidth` pixels wide. Must not
    // start work that changes the answer later without emitting `contentChanged`.
    virtual QSize measure(const ChatMessage &message, int maxWidth) const = 0;
    virtual void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const = 0;
    // A click at `pos` (list coordinates) on the content laid out at `rect`; true
    // when the painter took it.
    virtual bool press(const ChatMessage &message, const QRect &rect, const QPoint &pos) = 0;

signals:
    // The content of the message with this seq changed; `sizeChanged` when its
    // measure did too.
    void contentChanged(qint64 seq, bool sizeChanged);
};

} // namespace velto
