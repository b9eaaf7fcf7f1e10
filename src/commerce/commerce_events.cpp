#include "commerce/commerce_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

TradeStatusUpdateEvent TradeStatusUpdateEvent::fromPayload(const Json &payload)
{
    wsCheckTexts(JsonReader(payload, "TradeStatusUpdateEvent"), {"order_id", "status", "listing_id", "updated_at"});
    return {};
}

GiftReceivedEvent GiftReceivedEvent::fromPayload(const Json &payload)
{
    wsCheckTexts(JsonReader(payload, "GiftReceivedEvent"), {"grant_id", "product_id", "received_at"});
    return {};
}

ListingExpiredEvent ListingExpiredEvent::fromPayload(const Json &payload)
{
    wsCheckTexts(JsonReader(payload, "ListingExpiredEvent"), {"listing_id", "expired_at"});
    return {};
}

CommerceEvents::CommerceEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<CommerceEvents> self(this);
    m_ws->registerFrameType("trade_status_update", [self](const Json &payload, std::string_view) {
        const TradeStatusUpdateEvent e = TradeStatusUpdateEvent::fromPayload(payload);
        if (self)
            emit self->tradeStatusStream(e);
    });
    m_ws->registerFrameType("gift_received", [self](const Json &payload, std::string_view) {
        const GiftReceivedEvent e = GiftReceivedEvent::fromPayload(payload);
        if (self)
            emit self->giftReceivedStream(e);
    });
    m_ws->registerFrameType("listing_expired", [self](const Json &payload, std::string_view) {
        const ListingExpiredEvent e = ListingExpiredEvent::fromPayload(payload);
        if (self)
            emit self->listingExpiredStream(e);
    });
}

std::shared_ptr<CommerceEvents> commerceEventsProvider(AppContainer &c)
{
    return wsEventHub(c, commerceEventsProviderKey);
}

} // namespace velto
