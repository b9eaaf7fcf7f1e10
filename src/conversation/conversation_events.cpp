/*
 * Turns websocket "typing" frames into `typingStream` signals, passes the messaging hub's delivery
 * hints on as `messageDeliveredStream`, and sends this client's own typing state. The provider
 * keeps one hub in a container slot and replaces it whenever the messaging hub or the websocket
 * client it was built on has changed, so a hub taken earlier may no longer be the one the provider
 * hands out.
 */
#include "conversation/conversation_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

TypingEvent TypingEvent::fromPayload(const Json &payload)
{
    // Each field takes its default when its key is absent or null, so a frame without
    // "conversation_id" gives an empty id.
    const JsonReader r(payload, "TypingEvent");
    TypingEvent e;
    e.conversationId = r.stringOr("conversation_id", {});
    e.isTyping = r.boolOr("is_typing", false);
    // "device_id" is not kept, but a present value that is not text still fails the whole record.
    wsCheckTexts(r, {"device_id"});
    return e;
}

ConversationEvents::ConversationEvents(std::shared_ptr<WsClient> ws, MessagingEvents &deliveries)
    : m_ws(std::move(ws)), m_deliveries(&deliveries)
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<ConversationEvents> self(this);
    // The payload is parsed before the liveness check, and the signal goes out only while the hub
    // still exists.
    m_ws->registerFrameType("typing", [self](const Json &payload, std::string_view) {
        const TypingEvent e = TypingEvent::fromPayload(payload);
        if (self)
            emit self->typingStream(e);
    });
    // A signal-to-signal connection re-emits each hint; it ends when either object is destroyed.
    connect(&deliveries, &MessagingEvents::messageDeliveredStream, this, &ConversationEvents::messageDeliveredStream);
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
    // The slot is made once per container; only the hub and client it holds get replaced.
    auto slot = c.get(conversationEventsProviderKey, [] { return std::make_shared<WsHubSlot<ConversationEvents>>(); });
    // The messaging hub follows the websocket; this one follows the messaging hub.
    const std::shared_ptr<MessagingEvents> deliveries = messagingEventsProvider(c);
    const std::shared_ptr<WsClient> ws = wsClientProvider(c);
    // Rebuilt when there is no hub yet, when the messaging hub differs by address, or when the
    // remembered client has expired or is another one.
    if (!slot->hub || slot->hub->deliveries() != deliveries.get() || slot->client.lock() != ws) {
        slot->hub = std::make_shared<ConversationEvents>(ws, *deliveries);
        slot->client = ws;
    }
    return slot->hub;
}

} // namespace velto
