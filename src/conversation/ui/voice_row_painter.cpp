/*
 * Draws and plays voice messages in the list. `handles` accepts undeleted voice media, and
 * `measure` gives the fixed content size capped at the row width. `paint` and `press` both reach
 * the message's VoiceMessageState through `stateFor`, which creates it on first use and caches it
 * by seq. A state's change signal is passed on as `contentChanged` for that seq so the row is
 * drawn again.
 */
#include "conversation/ui/voice_row_painter.h"

#include "conversation/conversation_kinds.h"

#include "conversation/ui/voice_message_bubble.h"
#include "foundation/task_helper.h"

#include <QPainter>

namespace velto {

VoiceRowPainter::VoiceRowPainter(std::shared_ptr<MediaContentService> content, MediaSettings settings, QObject *parent)
    : RowContentPainter(parent), m_content(std::move(content)), m_settings(std::move(settings))
{}

// The states are children: their players stop and their files go with the painter.
VoiceRowPainter::~VoiceRowPainter() = default;

bool VoiceRowPainter::handles(const ChatMessage &message) const
{
    const MediaRef *ref = mediaOf(message);
    return ref && ref->isVoice() && !message.isDeleted;
}

QSize VoiceRowPainter::measure(const ChatMessage &, int maxWidth) const
{
    const QSize content = VoiceMessageState::contentSize();
    return {std::min(content.width(), maxWidth), content.height()};
}

VoiceMessageState &VoiceRowPainter::stateFor(const ChatMessage &message) const
{
    if (VoiceMessageState *state = m_states.value(message.seq))
        return *state;
    // `stateFor` is const so painting can call it, yet creating a state fills the cache and
    // parents the state to the painter, hence the cast.
    auto *self = const_cast<VoiceRowPainter *>(this);
    const MediaRef &ref = *mediaOf(message);
    // Callers check `mediaOf` first; a voice without a duration starts at 0 ms.
    auto *state = new VoiceMessageState(ref, m_content, ref.durationMs.value_or(0), m_settings, self);
    const qint64 seq = message.seq;
    // Captures the seq by value, not the message, since the message reference need not outlive
    // this call.
    connect(state, &VoiceMessageState::changed, self, [self, seq] { emit self->contentChanged(seq, false); });
    m_states.insert(seq, state);
    return *state;
}

void VoiceRowPainter::paint(QPainter &painter, const QRect &rect, const ChatMessage &message, bool mine) const
{
    if (!mediaOf(message))
        return;
    // The row's footer carries the time: the content shows the time left only.
    VoiceMessageState::paintContent(painter, rect, stateFor(message), mine, QString());
}

bool VoiceRowPainter::press(const ChatMessage &message, const QRect &rect, const QPoint &pos)
{
    if (!mediaOf(message) || !VoiceMessageState::playRect(rect).contains(pos))
        return false;
    // The toggle task is handed to `detach` instead of being awaited, so `press` returns at once
    // and reports the click as taken.
    detach(stateFor(message).toggle(), QStringLiteral("voice.play"));
    return true;
}

} // namespace velto
