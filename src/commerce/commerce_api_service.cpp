#include "commerce/commerce_api_service.h"

#include "core/core_providers.h"
#include "core/login_scope.h"
#include "core/space_scoped.h"
#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/rest_client.h"

namespace velto {

QCoro::Task<QList<Order>> CommerceApiService::listOrders() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/commerce/orders"), auth);
    co_return Order::listFromBody(response.body);
}

QCoro::Task<QList<Sale>> CommerceApiService::listSales() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/commerce/sales"), auth);
    co_return Sale::listFromBody(response.body);
}

QCoro::Task<QList<ReceivedGift>> CommerceApiService::listReceivedGifts() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/commerce/gifts/received"), auth);
    co_return ReceivedGift::listFromBody(response.body);
}

QCoro::Task<Listing> CommerceApiService::getListing(QString listingId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // The id comes from a care event the service sent: one path segment, whatever it holds.
    const QString path = QStringLiteral("/commerce/listings/") + pathSegment(listingId);
    const RestResponse response = co_await http->get(path, auth);
    co_return Listing::fromJson(response.jsonObject("Listing"));
}

QCoro::Task<Order> CommerceApiService::confirmReceipt(QString orderId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = QStringLiteral("/commerce/orders/") + pathSegment(orderId) + QStringLiteral("/confirm");
    const RestResponse response = co_await http->post(path, std::nullopt, auth);
    co_return Order::fromJson(response.jsonObject("Order"));
}

std::shared_ptr<CommerceApiService> commerceApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, commerceApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return std::make_shared<CommerceApiService>(AuthSessionFacade(spaces.sessionFor(space)),
                                                    standardRestOptions(c.settings().apiBase()));
    });
}

namespace {

// A list of the active login's: another space or login reads it anew.
template <class T>
struct LoginList : AsyncProvider<QList<T>> {
    using AsyncProvider<QList<T>>::AsyncProvider;
    std::unique_ptr<LoginFollower> follower;
};

template <class T, class Load>
AsyncProvider<QList<T>> &commerceList(AppContainer &c, const ProviderKey<AsyncProvider<QList<T>>> &key, Load load)
{
    return *c.get(key, [&c, load]() -> std::shared_ptr<AsyncProvider<QList<T>>> {
        AppContainer *container = &c;
        auto p = std::make_shared<LoginList<T>>([container, load]() -> QCoro::Task<QList<T>> {
            const std::shared_ptr<CommerceApiService> api = commerceApiServiceProvider(*container);
            co_return co_await load(*api);
        });
        LoginList<T> *raw = p.get();
        p->follower = std::make_unique<LoginFollower>(c, [raw] { raw->reload(); });
        return p;
    });
}

} // namespace

AsyncProvider<QList<Order>> &myOrdersProvider(AppContainer &c)
{
    return commerceList<Order>(c, myOrdersProviderKey, [](const CommerceApiService &api) { return api.listOrders(); });
}

AsyncProvider<QList<Sale>> &mySalesProvider(AppContainer &c)
{
    return commerceList<Sale>(c, mySalesProviderKey, [](const CommerceApiService &api) { return api.listSales(); });
}

AsyncProvider<QList<ReceivedGift>> &receivedGiftsProvider(AppContainer &c)
{
    return commerceList<ReceivedGift>(c, receivedGiftsProviderKey,
                                      [](const CommerceApiService &api) { return api.listReceivedGifts(); });
}

} // namespace velto
