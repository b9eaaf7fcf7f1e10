#pragma once
// The websocket events of the community rooms' live messages: their records, read from
// the frame payloads, and the hub that publishes them. Every payload key is
// optional: an absent or null key takes the field's default, and a present key of
// the wrong type fails the whole record with a FormatError (the frame is dropped
// and reported). Keys that a record does not keep are still type-checked.
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace velto {

class WsClient;

// A message of a community room.
struct RoomFanoutEvent {
    QString roomId;
    QString messageId;
    qint64 seq = 0;
    QString senderSpaceId;
    QString trustLabel = QStringLiteral("incognito");
    QString msgType = QStringLiteral("text");
    QString content; // decoded text; empty when it could not be decoded
    QString createdAt;

    static RoomFanoutEvent fromPayload(const Json &payload);
    bool operator==(const RoomFanoutEvent &) const = default;
};

// A change the service announces in the rooms (frame types "room_poll_updated": a
// poll of a room was voted in, closed or made, with "room_id" and "poll_id"; and
// "room_created": a room was made, with "room_id"). It names what changed and
// carries none of it: a poll's own votes differ for every reader, so each client
// asks for its view again.
struct RoomChangedEvent {
    QString roomId;
    QString pollId; // empty for a new room

    static RoomChangedEvent fromPayload(const Json &payload);
    bool operator==(const RoomChangedEvent &) const = default;
};

// Room text travels as base64; both the standard and the URL alphabet are read,
// with or without "=" padding. Anything undecodable (not base64, not UTF-8) is
// the empty text rather than garbage.
QString decodeRoomContent(const QString &content);

// Registers the area's frame types on the websocket and publishes each on its stream.
class RoomEvents : public QObject {
    Q_OBJECT
public:
    explicit RoomEvents(std::shared_ptr<WsClient> ws);
    // Throws StateError "WS not connected (state=...)" while not connected.
    void sendRoomMessage(const QString &clientMessageId, const QString &roomId, const QString &text);

signals:
    void roomFanoutStream(const velto::RoomFanoutEvent &event);
    void roomPollUpdatedStream(const velto::RoomChangedEvent &event);
    void roomCreatedStream(const velto::RoomChangedEvent &event);

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(roomEventsProvider, WsHubSlot<RoomEvents>);
std::shared_ptr<RoomEvents> roomEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::RoomFanoutEvent)
Q_DECLARE_METATYPE(velto::RoomChangedEvent)
