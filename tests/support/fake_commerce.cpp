#include "fake_commerce.h"
#include "fake_account.h"
#include "fake_service.h"

#include <QUrl>

namespace velto::test {

namespace {

Json optText(const std::optional<QString> &value) { return value ? Json(ss(*value)) : Json(); }

void tellParties(FakeService &service, const FakeOrder &order)
{
    Json payload = Json::object();
    payload["order_id"] = ss(order.id);
    payload["status"] = ss(order.status);
    payload["updated_at"] = ss(nowIso());
    const QString frame = service.wsFrame(QStringLiteral("trade_status_update"), payload);
    service.pushToAccount(order.buyer, frame);
    service.pushToAccount(order.seller, frame);
}

bool confirmable(const QString &status)
{
    return status == QLatin1String("paid") || status == QLatin1String("in_transit") ||
           status == QLatin1String("delivered");
}

// The order of a confirm request's raw path ("/v1/commerce/orders/<id>/confirm"), or
// empty when the path is another.
QString confirmedOrderId(const FakeRequest &req)
{
    const QStringList segs = req.rawPath.section(QLatin1Char('?'), 0, 0).split(QLatin1Char('/'));
    if (req.method != "POST" || segs.size() != 6 || segs.at(1) != QLatin1String("v1") ||
        segs.at(2) != QLatin1String("commerce") || segs.at(3) != QLatin1String("orders") ||
        segs.at(5) != QLatin1String("confirm"))
        return {};
    return QUrl::fromPercentEncoding(segs.at(4).toUtf8());
}

// Applies a confirmation by the buyer: the answer's status and the order after it.
std::pair<int, const FakeOrder *> applyConfirm(FakeService &service, const QString &account, const QString &id)
{
    FakeOrder *order = service.state<FakeCommerce>().order(id);
    if (!order || order->buyer != account)
        return {404, nullptr};
    if (!confirmable(order->status))
        return {409, order};
    order->status = QStringLiteral("confirmed");
    order->confirmedAt = nowIso();
    tellParties(service, *order);
    return {200, order};
}

// The records of one side, newest first, as the list routes answer them.
template <class T, class Mine, class Record>
Json newestFirst(const QList<T> &items, Mine mine, Record record)
{
    Json out = Json::array();
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        if (mine(*it))
            out.push_back(record(*it));
    return out;
}

} // namespace

Json FakeOrder::orderJson() const
{
    Json o = Json::object();
    o["id"] = ss(id);
    o["status"] = ss(status);
    o["items"] = items;
    o["buyer_account_id"] = ss(buyer);
    o["tracking_number"] = optText(trackingNumber);
    o["paid_at"] = optText(paidAt);
    o["confirmed_at"] = optText(confirmedAt);
    o["created_at"] = ss(createdAt);
    return o;
}

Json FakeOrder::saleJson() const
{
    Json o = Json::object();
    o["order_id"] = ss(id);
    o["status"] = ss(status);
    o["items"] = items;
    o["created_at"] = ss(createdAt);
    return o;
}

FakeOrder *FakeCommerce::order(const QString &id)
{
    for (FakeOrder &o : orders)
        if (o.id == id)
            return &o;
    return nullptr;
}

FakeOrder &FakeCommerce::addOrder(const QString &buyer, const QString &seller, Json items, const QString &status)
{
    FakeOrder o;
    o.id = QStringLiteral("ord-%1").arg(nextId++);
    o.buyer = buyer;
    o.seller = seller;
    o.status = status;
    o.items = std::move(items);
    o.createdAt = nowIso();
    if (status != QLatin1String("pending"))
        o.paidAt = o.createdAt;
    orders.append(o);
    return orders.last();
}

Json fakeOrderLine(const QString &title, qint64 quantity, qint64 unitPriceKrw)
{
    Json line = Json::object();
    line["id"] = ss(QStringLiteral("line-") + title);
    line["listing_id"] = ss(QStringLiteral("lst-") + title);
    line["title_snapshot"] = ss(title);
    line["quantity"] = quantity;
    line["unit_price_krw"] = unitPriceKrw;
    return line;
}

void setOrderStatus(FakeService &service, const QString &orderId, const QString &status)
{
    FakeOrder *order = service.state<FakeCommerce>().order(orderId);
    if (!order)
        return;
    order->status = status;
    tellParties(service, *order);
}

void shipOrder(FakeService &service, const QString &orderId)
{
    if (FakeOrder *order = service.state<FakeCommerce>().order(orderId))
        order->trackingNumber = QStringLiteral("TRK-") + orderId;
    setOrderStatus(service, orderId, QStringLiteral("in_transit"));
}

void giveGift(FakeService &service, const QString &recipient, const QString &productName)
{
    FakeCommerce &commerce = service.state<FakeCommerce>();
    const QString grant = QStringLiteral("grant-%1").arg(commerce.nextId++);
    Json record = Json::object();
    record["grant_id"] = ss(grant);
    record["product_id"] = ss(QStringLiteral("prod-") + grant);
    record["product_name"] = ss(productName);
    record["status"] = "active";
    record["received_at"] = ss(nowIso());
    commerce.gifts.append({recipient, record});
    Json payload = Json::object();
    payload["grant_id"] = ss(grant);
    payload["received_at"] = record["received_at"];
    service.pushToAccount(recipient, service.wsFrame(QStringLiteral("gift_received"), payload));
}

void installCommerceFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    const auto who = [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        return a ? a->accountId : QString();
    };
    // A confirmation that is applied and then never answered: the client cannot
    // tell whether it went through. (Once, however often the routes are installed.)
    FakeCommerce &state = service.state<FakeCommerce>();
    if (!state.observing)
        service.observeRequests([svc, who](const FakeRequest &req) {
            FakeCommerce &commerce = svc->state<FakeCommerce>();
            const QString id = confirmedOrderId(req);
            if (commerce.dropAfterConfirming <= 0 || id.isEmpty())
                return;
            --commerce.dropAfterConfirming;
            applyConfirm(*svc, who(req), id);
            svc->dropNext("POST", QStringLiteral("/v1/commerce/orders/:id/confirm"));
        });
    state.observing = true;
    service.route("GET", QStringLiteral("/v1/commerce/orders"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        return FakeResponse::json(newestFirst(
            svc->state<FakeCommerce>().orders, [&](const FakeOrder &x) { return x.buyer == account; },
            [](const FakeOrder &x) { return x.orderJson(); }));
    });
    service.route("GET", QStringLiteral("/v1/commerce/sales"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        return FakeResponse::json(newestFirst(
            svc->state<FakeCommerce>().orders, [&](const FakeOrder &x) { return x.seller == account; },
            [](const FakeOrder &x) { return x.saleJson(); }));
    });
    service.route("GET", QStringLiteral("/v1/commerce/gifts/received"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        return FakeResponse::json(newestFirst(
            svc->state<FakeCommerce>().gifts, [&](const FakeGift &x) { return x.recipient == account; },
            [](const FakeGift &x) { return x.record; }));
    });
    service.route("GET", QStringLiteral("/v1/commerce/listings/:id"), [svc, who](const FakeRequest &req) {
        if (who(req).isEmpty())
            return FakeResponse::unauthorized();
        const FakeCommerce &commerce = svc->state<FakeCommerce>();
        const auto it = commerce.listings.constFind(req.params.value(QStringLiteral("id")));
        if (it == commerce.listings.constEnd())
            return FakeResponse::error(404, QStringLiteral("listing_not_found"));
        return FakeResponse::json(*it);
    });
    service.route("POST", QStringLiteral("/v1/commerce/orders/:id/confirm"), [svc, who](const FakeRequest &req) {
        const QString account = who(req);
        if (account.isEmpty())
            return FakeResponse::unauthorized();
        const auto [status, order] = applyConfirm(*svc, account, req.params.value(QStringLiteral("id")));
        if (status == 404)
            return FakeResponse::error(404, QStringLiteral("order_not_found"));
        if (status == 409)
            return FakeResponse::error(409, QStringLiteral("order_not_confirmable"));
        FakeCommerce &commerce = svc->state<FakeCommerce>();
        if (commerce.emptyConfirmAnswers > 0) {
            --commerce.emptyConfirmAnswers;
            return FakeResponse::raw(200, QByteArray(), "application/json");
        }
        return FakeResponse::json(order->orderJson());
    });
}

} // namespace velto::test
