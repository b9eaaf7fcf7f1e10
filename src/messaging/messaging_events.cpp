/*
 * Turns "message_delivered" websocket frames into events and republishes them, with the socket's
 * ready signal, to Qt listeners.
 */
#include "messaging/messaging_events.h"

#include "core/ws_event_hub.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

MessageDeliveredEvent MessageDeliveredEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "MessageDeliveredEvent");
    MessageDeliveredEvent e;
    e.conversationId = r.stringOr("conversation_id", {});
    e.seq = wsNumberOr(r, "seq", 0);
    wsCheckTexts(r, {"message_id", "recipient_device_id", "delivered_at"});
    return e;
}

MessagingEvents::MessagingEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handler checks that the hub is still there.
    QPointer<MessagingEvents> self(this);
    WsClient *raw = m_ws.get(); // the websocket outlives its handlers
    m_ws->registerFrameType("message_delivered", [self, raw](const Json &payload, std::string_view) {
        const MessageDeliveredEvent e = MessageDeliveredEvent::fromPayload(payload);
        // The sequence number is reported to the websocket before the hub check, so it is noted
        // even after the hub is gone.
        raw->noteReceivedSeq(e.seq);
        if (self)
            emit self->messageDeliveredStream(e);
    });
    // With the hub as context object, the connection ends when the hub is destroyed.
    connect(raw, &WsClient::ready, this, &MessagingEvents::connected);
}

std::shared_ptr<MessagingEvents> messagingEventsProvider(AppContainer &c)
{
    // Returns the hub registered under messagingEventsProviderKey in the container, through the
    // shared websocket hub lookup.
    return wsEventHub(c, messagingEventsProviderKey);
}

} // namespace velto
