#include "conversation/conversation_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

TypingEvent TypingEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "TypingEvent");
    TypingEvent e;
    e.conversationId = r.stringOr("conversation_id", {});
    e.isTyping = r.boolOr("is_typing", false);
    wsCheckTexts(r, {"device_id"});
    return e;
}

MessageDeliveredEvent MessageDeliveredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "MessageDeliveredEvent");
    MessageDeliveredEvent e;
    e.conversationId = r.stringOr("conversation_id", {});
    e.seq = wsNumberOr(r, "seq", 0);
    wsCheckTexts(r, {"message_id", "recipient_device_id", "delivered_at"});
    return e;
}

ConversationEvents::ConversationEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<ConversationEvents> self(this);
    WsClient *raw = m_ws.get(); // the websocket outlives its handlers
    m_ws->registerFrameType("typing", [self](const Json &payload, std::string_view) {
        const TypingEvent e = TypingEvent::fromPayload(payload);
        if (self)
            emit self->typingStream(e);
    });
    m_ws->registerFrameType("message_delivered", [self, raw](const Json &payload, std::string_view) {
        const MessageDeliveredEvent e = MessageDeliveredEvent::fromPayload(payload);
        raw->noteReceivedSeq(e.seq);
        if (self)
            emit self->messageDeliveredStream(e);
    });
}

void ConversationEvents::sendTyping(const QString &conversationId, bool isTyping)
{
    Json payload = Json::object();
    payload["type"] = "typing";
    payload["conversation_id"] = ss(conversationId);
    payload["is_typing"] = isTyping;
    m_ws->sendIfConnected("typing", std::move(payload));
}

std::shared_ptr<ConversationEvents> conversationEventsProvider(AppContainer &c)
{
    return wsEventHub(c, conversationEventsProviderKey);
}

} // namespace velto
