#include "letters/letter_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

LetterReplyArrivedEvent LetterReplyArrivedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "LetterReplyArrivedEvent");
    LetterReplyArrivedEvent e;
    e.letterId = r.stringOr("letter_id", {});
    e.conversationId = r.stringOr("conversation_id", {});
    e.peerHandle = r.stringOr("peer_handle", e.peerHandle);
    return e;
}

LetterExpiredEvent LetterExpiredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "LetterExpiredEvent");
    return LetterExpiredEvent{r.stringOr("letter_id", {})};
}

VoiceLetterDeliveredEvent VoiceLetterDeliveredEvent::fromPayload(const Json &payload)
{
    wsCheckTexts(JsonReader(payload, "VoiceLetterDeliveredEvent"), {"letter_id"});
    return {};
}

VoiceLetterExpiredEvent VoiceLetterExpiredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "VoiceLetterExpiredEvent");
    return VoiceLetterExpiredEvent{r.stringOr("letter_id", {})};
}

LetterEvents::LetterEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<LetterEvents> self(this);
    m_ws->registerFrameType("letter_reply_arrived", [self](const Json &payload, std::string_view) {
        const LetterReplyArrivedEvent e = LetterReplyArrivedEvent::fromPayload(payload);
        if (self)
            emit self->letterReplyArrivedStream(e);
    });
    m_ws->registerFrameType("letter_expired", [self](const Json &payload, std::string_view) {
        const LetterExpiredEvent e = LetterExpiredEvent::fromPayload(payload);
        if (self)
            emit self->letterExpiredStream(e);
    });
    m_ws->registerFrameType("voice_letter_delivered", [self](const Json &payload, std::string_view) {
        const VoiceLetterDeliveredEvent e = VoiceLetterDeliveredEvent::fromPayload(payload);
        if (self)
            emit self->voiceLetterDeliveredStream(e);
    });
    m_ws->registerFrameType("voice_letter_expired", [self](const Json &payload, std::string_view) {
        const VoiceLetterExpiredEvent e = VoiceLetterExpiredEvent::fromPayload(payload);
        if (self)
            emit self->voiceLetterExpiredStream(e);
    });
}

std::shared_ptr<LetterEvents> letterEventsProvider(AppContainer &c) { return wsEventHub(c, letterEventsProviderKey); }

} // namespace velto
