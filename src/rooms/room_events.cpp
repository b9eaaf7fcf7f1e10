/*
 * Turns the community rooms' websocket frames into records and sends room messages over the same
 * socket. The constructor registers three frame types on the shared websocket. Each handler parses
 * its payload and emits on the hub's matching stream only while the hub still exists. Fanout
 * frames also report their sequence number to the websocket. sendRoomMessage builds a
 * "room_message" payload and hands it to the websocket.
 */
#include "rooms/room_events.h"

#include "core/ws_event_hub.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"
#include "rooms/rooms_api_service.h"

#include <QPointer>

namespace velto {

QString decodeRoomContent(const QString &content)
{
    if (content.isEmpty())
        return {};
    QString text = content;
    // Maps the URL alphabet onto the standard one, then restores padding from the length: 2 left
    // over needs "==", 3 needs "=". For example, "aGk" (3 characters) becomes "aGk=". A length
    // divisible by 4, padded or not, is left as it is.
    text.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    if (text.size() % 4 == 2)
        text += QStringLiteral("==");
    else if (text.size() % 4 == 3)
        text += QLatin1Char('=');
    // A FormatError from either decoding step gives the empty text instead of failing the whole
    // record.
    try {
        return utf8Decode(base64Decode(text));
    } catch (const FormatError &) {
        return {};
    }
}

RoomFanoutEvent RoomFanoutEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "RoomFanoutEvent");
    RoomFanoutEvent e;
    e.roomId = r.stringOr("room_id", {});
    e.messageId = r.stringOr("message_id", {});
    e.seq = wsNumberOr(r, "seq", 0);
    e.senderSpaceId = r.stringOr("sender_space_id", {});
    // Absent keys keep the struct's defaults, "incognito" and "text".
    e.trustLabel = r.stringOr("trust_label", e.trustLabel);
    e.msgType = r.stringOr("msg_type", e.msgType);
    e.content = decodeRoomContent(r.stringOr("content", {}));
    e.createdAt = r.stringOr("created_at", {});
    // sender_label is not kept, but it is still type-checked, so a wrong type fails the record.
    wsCheckTexts(r, {"sender_label"});
    return e;
}

RoomChangedEvent RoomChangedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "RoomChangedEvent");
    return {r.stringOr("room_id", {}), r.stringOr("poll_id", {})};
}

RoomEvents::RoomEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<RoomEvents> self(this);
    WsClient *raw = m_ws.get(); // the websocket outlives its handlers
    m_ws->registerFrameType("room_fanout", [self, raw](const Json &payload, std::string_view) {
        const RoomFanoutEvent e = RoomFanoutEvent::fromPayload(payload);
        // The sequence number is noted before the hub check, so the websocket's count advances
        // even after the hub is gone. An absent seq counts as 0.
        raw->noteReceivedSeq(e.seq);
        if (self)
            emit self->roomFanoutStream(e);
    });
    m_ws->registerFrameType("room_poll_updated", [self](const Json &payload, std::string_view) {
        const RoomChangedEvent e = RoomChangedEvent::fromPayload(payload);
        // Poll updates without a room id are dropped; room_created frames are not filtered.
        if (self && !e.roomId.isEmpty())
            emit self->roomPollUpdatedStream(e);
    });
    m_ws->registerFrameType("room_created", [self](const Json &payload, std::string_view) {
        const RoomChangedEvent e = RoomChangedEvent::fromPayload(payload);
        if (self)
            emit self->roomCreatedStream(e);
    });
}

void RoomEvents::sendRoomMessage(const QString &clientMessageId, const QString &roomId, const QString &text)
{
    Json payload = Json::object();
    payload["type"] = "room_message";
    payload["room_id"] = ss(roomId);
    payload["client_message_id"] = ss(clientMessageId);
    payload["msg_type"] = "text";
    payload["content"] = ss(encodeContent(text));
    m_ws->send("room_message", std::move(payload));
}

std::shared_ptr<RoomEvents> roomEventsProvider(AppContainer &c) { return wsEventHub(c, roomEventsProviderKey); }

} // namespace velto
