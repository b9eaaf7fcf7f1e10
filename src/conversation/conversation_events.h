#pragma once
// The websocket events of typing and delivery hints of conversations: their records, read from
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

struct TypingEvent {
    QString conversationId;
    bool isTyping = false;

    static TypingEvent fromPayload(const Json &payload);
    bool operator==(const TypingEvent &) const = default;
};

// A hint that a conversation has a new message for this device.
struct MessageDeliveredEvent {
    QString conversationId;
    qint64 seq = 0;

    static MessageDeliveredEvent fromPayload(const Json &payload);
    bool operator==(const MessageDeliveredEvent &) const = default;
};

// Registers the area's frame types on the websocket and publishes each on its stream.
class ConversationEvents : public QObject {
    Q_OBJECT
public:
    explicit ConversationEvents(std::shared_ptr<WsClient> ws);
    // Dropped silently while not connected.
    void sendTyping(const QString &conversationId, bool isTyping);

signals:
    void typingStream(const velto::TypingEvent &event);
    void messageDeliveredStream(const velto::MessageDeliveredEvent &event);

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(conversationEventsProvider, WsHubSlot<ConversationEvents>);
std::shared_ptr<ConversationEvents> conversationEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::TypingEvent)
Q_DECLARE_METATYPE(velto::MessageDeliveredEvent)
