#pragma once
// What a message of a kind other than text shows in its row (a photo, a sticker, a
// voice message, a payment card, ...). The delegate stays stateless: it asks the
// painter that handles a message for the content's size, lays out the frame the
// painter asks for, and paints the content into the rectangle it laid out; the
// painter keeps per-message state (downloads, decoded images, playback) keyed by the
// message's seq, and says when a message's content changed so its row is drawn again.
#include "conversation/chat_message.h"

#include <QObject>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace velto {

class RowContentPainter : public QObject {
    Q_OBJECT
public:
    // What the delegate draws around the content.
    enum class Frame {
        Bare,   // nothing: the content is the whole row, 3 pixels above and below
        Bubble, // the text bubble's shape with the time under the content (photos)
        Beside, // no bubble, the time beside the content at its bottom (stickers)
        Card,   // a quiet card with 16 pixels inside, up to 72 % of the list wide (payments)
    };

    using QObject::QObject;
    ~RowContentPainter() override = default;

    virtual Frame frame() const { return Frame::Bare; }
    // The outline the focus ring follows around content laid out at `rect`.
    virtual QPainterPath outline(const QRect &rect) const
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect).adjusted(-2, -2, 2, 2), 8, 8);
        return path;
    }
    // Whether Enter or Space on the row presses the content's centre.
    virtual bool activatesByKey(const ChatMessage &) const { return false; }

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
    // The content leads elsewhere in the program (a card's own screen): the
    // conversation screen pushes `location`, a route of the route table.
    void locationRequested(const QString &location);
};

} // namespace velto
