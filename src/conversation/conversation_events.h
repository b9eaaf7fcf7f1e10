#pragma once
// The websocket events of conversations: typing, read from its frames here, and the
// delivery hints, which the messaging area reads (the chat list follows them too) and
// this hub passes on. Every payload key is
// optional: an absent or null key takes the field's default, and a present key of
// the wrong type fails the whole record with a FormatError (the frame is dropped
// and reported). Keys that a record does not keep are still type-checked.
#include "foundation/app_container.h"
#include "foundation/json.h"
#include "messaging/messaging_events.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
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

// Registers the area's frame types on the websocket and publishes each on its stream,
// with the delivery hints of `deliveries`.
class ConversationEvents : public QObject {
    Q_OBJECT
public:
    ConversationEvents(std::shared_ptr<WsClient> ws, MessagingEvents &deliveries);
    const MessagingEvents *deliveries() const { return m_deliveries; }
    // Dropped silently while not connected.
    void sendTyping(const QString &conversationId, bool isTyping);

signals:
    void typingStream(const velto::TypingEvent &event);
    void messageDeliveredStream(const velto::MessageDeliveredEvent &event);

private:
    std::shared_ptr<WsClient> m_ws;
    QPointer<MessagingEvents> m_deliveries;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket (through the messaging hub).
VELTO_PROVIDER_KEY(conversationEventsProvider, WsHubSlot<ConversationEvents>);
std::shared_ptr<ConversationEvents> conversationEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::TypingEvent)
