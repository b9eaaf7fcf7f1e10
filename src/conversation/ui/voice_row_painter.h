#pragma once
// Voice messages in the conversation list, sent and received: the play control, the
// 28 bars and the time left, drawn from one VoiceMessageState per message (made when
// its row is first drawn, kept for the screen's life). A click on the control plays
// or pauses; rows are drawn again only while something changes, that is while playing.
#include "conversation/ui/row_content_painter.h"
#include "platform/media/media_types.h"

#include <QHash>
#include <QString>
#include <memory>

namespace velto {

class MediaContentService;
class VoiceMessageState;

class VoiceRowPainter : public RowContentPainter {
    Q_OBJECT
public:
    VoiceRowPainter(std::shared_ptr<MediaContentService> content, MediaSettings settings, QObject *parent = nullptr);
    ~VoiceRowPainter() override;

    bool handles(const ChatMessage &message) const override;
    QSize measure(const ChatMessage &message, int maxWidth) const override;
    void paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const override;
    bool press(const ChatMessage &message, const QRect &rect, const QPoint &pos) override;

    // The state of a message's voice, made on first use.
    VoiceMessageState &stateFor(const ChatMessage &message) const;
    // The state of a seq when one was made.
    VoiceMessageState *existingState(qint64 seq) const { return m_states.value(seq); }

private:
    std::shared_ptr<MediaContentService> m_content;
    MediaSettings m_settings;
    mutable QHash<qint64, VoiceMessageState *> m_states;
};

} // namespace velto
