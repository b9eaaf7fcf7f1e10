#pragma once
// The websocket's delivery hints: a conversation has a new message for this device.
// They live here, below the conversation screen, because the chat list follows them
// as well as an open conversation does. Every payload key is optional: an absent or
// null key takes the field's default, and a present key of the wrong type fails the
// whole record with a FormatError (the frame is dropped and reported). Keys that the
// record does not keep are still type-checked.
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>

namespace velto {

class WsClient;

struct MessageDeliveredEvent {
    QString conversationId;
    qint64 seq = 0;

    static MessageDeliveredEvent fromPayload(const Json &payload);
    bool operator==(const MessageDeliveredEvent &) const = default;
};

// Registers "message_delivered" on the websocket and publishes it on its stream;
// `connected` follows the websocket's `ready`: hints sent while the socket was away
// were never heard.
class MessagingEvents : public QObject {
    Q_OBJECT
public:
    explicit MessagingEvents(std::shared_ptr<WsClient> ws);

signals:
    void messageDeliveredStream(const velto::MessageDeliveredEvent &event);
    void connected();

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(messagingEventsProvider, WsHubSlot<MessagingEvents>);
std::shared_ptr<MessagingEvents> messagingEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::MessageDeliveredEvent)
