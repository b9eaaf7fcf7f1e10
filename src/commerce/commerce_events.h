#pragma once
// The websocket events of order, gift and listing notices: their records, read from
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

// Bare signals keep nothing, but their keys must still have the right type.
struct TradeStatusUpdateEvent {
    static TradeStatusUpdateEvent fromPayload(const Json &payload);
    bool operator==(const TradeStatusUpdateEvent &) const = default;
};

struct GiftReceivedEvent {
    static GiftReceivedEvent fromPayload(const Json &payload);
    bool operator==(const GiftReceivedEvent &) const = default;
};

struct ListingExpiredEvent {
    static ListingExpiredEvent fromPayload(const Json &payload);
    bool operator==(const ListingExpiredEvent &) const = default;
};

// Registers the area's frame types on the websocket and publishes each on its stream.
class CommerceEvents : public QObject {
    Q_OBJECT
public:
    explicit CommerceEvents(std::shared_ptr<WsClient> ws);

signals:
    void tradeStatusStream(const velto::TradeStatusUpdateEvent &event);
    void giftReceivedStream(const velto::GiftReceivedEvent &event);
    void listingExpiredStream(const velto::ListingExpiredEvent &event);

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(commerceEventsProvider, WsHubSlot<CommerceEvents>);
std::shared_ptr<CommerceEvents> commerceEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::TradeStatusUpdateEvent)
Q_DECLARE_METATYPE(velto::GiftReceivedEvent)
Q_DECLARE_METATYPE(velto::ListingExpiredEvent)
