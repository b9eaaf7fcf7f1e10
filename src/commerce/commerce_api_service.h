#pragma once
// The marketplace client: the user's orders and sales, the gifts that reached the
// user, one listing by id, and the buyer's confirmation that an order arrived. It
// maps no errors: a refused call is the HTTP client's exception with its status and
// body, a bad answer a FormatError.
#include "commerce/commerce_records.h"
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

template <class T>
struct SpaceScoped;

class CommerceApiService : public RestService {
public:
    using RestService::RestService;
    // GET /commerce/orders; an empty body is the empty list.
    QCoro::Task<QList<Order>> listOrders() const;
    // GET /commerce/sales; likewise.
    QCoro::Task<QList<Sale>> listSales() const;
    // GET /commerce/gifts/received; likewise.
    QCoro::Task<QList<ReceivedGift>> listReceivedGifts() const;
    // GET /commerce/listings/{id}; an answer without a body fails.
    QCoro::Task<Listing> getListing(QString listingId) const;
    // POST /commerce/orders/{id}/confirm without a body; the order after confirmation.
    // An answer without a body fails here (the service may well have applied it: the
    // screen reads the order again to tell).
    QCoro::Task<Order> confirmReceipt(QString orderId) const;
};

// Kept; rebuilt over the other identity when the active space or its login changes.
VELTO_PROVIDER_KEY(commerceApiServiceProvider, SpaceScoped<CommerceApiService>);
std::shared_ptr<CommerceApiService> commerceApiServiceProvider(AppContainer &c);

// The lists the marketplace screens watch: disposed when the last screen goes, read
// again after an invalidation and whenever the active login changes.
VELTO_PROVIDER_KEY(myOrdersProvider, AsyncProvider<QList<Order>>);
AsyncProvider<QList<Order>> &myOrdersProvider(AppContainer &c);
VELTO_PROVIDER_KEY(mySalesProvider, AsyncProvider<QList<Sale>>);
AsyncProvider<QList<Sale>> &mySalesProvider(AppContainer &c);
VELTO_PROVIDER_KEY(receivedGiftsProvider, AsyncProvider<QList<ReceivedGift>>);
AsyncProvider<QList<ReceivedGift>> &receivedGiftsProvider(AppContainer &c);

} // namespace velto
