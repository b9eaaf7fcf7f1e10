#include "commerce/creator_api_service.h"

#include "core/space_scoped.h"
#include "foundation/json_list.h"
#include "foundation/rest_client.h"

namespace velto {

namespace {
qint64 wonOf(const JsonReader &r, const char *key) { return r.optNumberAsInt(key).value_or(0); }
} // namespace

CreatorEarnings CreatorEarnings::fromJson(const Json &json)
{
    const JsonReader r(json, "CreatorEarnings");
    return {wonOf(r, "pending_krw"), wonOf(r, "available_krw"), wonOf(r, "paid_krw")};
}

PackSales PackSales::fromJson(const Json &json)
{
    const JsonReader r(json, "PackSales");
    PackSales out;
    out.packId = r.reqString("pack_id");
    out.name = r.stringOr("name", QString());
    out.salesCount = wonOf(r, "sales_count");
    out.grossKrw = wonOf(r, "gross_krw");
    return out;
}

PayoutRequestResult PayoutRequestResult::fromJson(const Json &json)
{
    const JsonReader r(json, "PayoutRequestResult");
    PayoutRequestResult out;
    out.payoutRequestId = r.reqString("payout_request_id");
    out.amountKrw = wonOf(r, "amount_krw");
    out.status = r.optString("status");
    return out;
}

QCoro::Task<CreatorEarnings> CreatorApiService::getEarnings() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/creator/earnings"), auth);
    co_return CreatorEarnings::fromJson(response.jsonObject("CreatorEarnings"));
}

QCoro::Task<QList<PackSales>> CreatorApiService::getSales() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/creator/sales"), auth);
    co_return readJsonList<PackSales>(response.body, "creator sales", &PackSales::fromJson);
}

QCoro::Task<PayoutRequestResult> CreatorApiService::requestPayout() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->post(QStringLiteral("/creator/payout-request"), std::nullopt, auth);
    co_return PayoutRequestResult::fromJson(response.jsonObject("PayoutRequestResult"));
}

std::shared_ptr<CreatorApiService> creatorApiServiceProvider(AppContainer &c)
{
    return lifeScoped(c, creatorApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        return std::make_shared<CreatorApiService>(std::move(auth), standardRestOptions(c.settings().apiBase()));
    });
}

AsyncProvider<CreatorEarnings> &creatorEarningsProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(creatorEarningsProviderKey, [container] {
        return std::make_shared<AsyncProvider<CreatorEarnings>>([container]() -> QCoro::Task<CreatorEarnings> {
            const std::shared_ptr<CreatorApiService> api = creatorApiServiceProvider(*container);
            co_return co_await api->getEarnings();
        });
    });
}

AsyncProvider<QList<PackSales>> &creatorSalesProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(creatorSalesProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<PackSales>>>([container]() -> QCoro::Task<QList<PackSales>> {
            const std::shared_ptr<CreatorApiService> api = creatorApiServiceProvider(*container);
            co_return co_await api->getSales();
        });
    });
}

} // namespace velto
