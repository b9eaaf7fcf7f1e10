#include "commerce/commerce_records.h"

#include "foundation/errors.h"
#include "foundation/json_list.h"

#include <limits>

namespace velto {

namespace {

QList<OrderItem> readOrderItems(const JsonReader &r)
{
    QList<OrderItem> out;
    if (const Json *items = r.optArray("items")) {
        out.reserve(qsizetype(items->size()));
        for (const Json &item : *items) {
            if (!item.is_object())
                r.fail("items", "an array of objects");
            out.append(OrderItem::fromJson(item));
        }
    }
    return out;
}

} // namespace

OrderStatus orderStatusFromWire(const std::optional<QString> &text)
{
    if (!text)
        return OrderStatus::Pending;
    static const struct {
        const char *wire;
        OrderStatus status;
    } known[] = {{"paid", OrderStatus::Paid},           {"in_transit", OrderStatus::InTransit},
                 {"delivered", OrderStatus::Delivered}, {"confirmed", OrderStatus::Confirmed},
                 {"disputed", OrderStatus::Disputed},   {"canceled", OrderStatus::Canceled},
                 {"refunded", OrderStatus::Refunded}};
    for (const auto &k : known)
        if (*text == QLatin1String(k.wire))
            return k.status;
    return OrderStatus::Pending;
}

bool orderAwaitsReceipt(OrderStatus status)
{
    return status == OrderStatus::Paid || status == OrderStatus::InTransit || status == OrderStatus::Delivered;
}

OrderItem OrderItem::fromJson(const Json &json)
{
    const JsonReader r(json, "OrderItem");
    OrderItem item;
    item.quantity = r.optNumberAsInt("quantity").value_or(1);
    item.unitPriceKrw = r.optNumberAsInt("unit_price_krw").value_or(0);
    item.titleSnapshot = r.stringOr("title_snapshot", QString());
    r.optString("id");
    r.optString("listing_id");
    return item;
}

qint64 OrderItem::lineTotal() const
{
    // Figures come from the service: an absurd line saturates instead of wrapping.
    qint64 out = 0;
    if (__builtin_mul_overflow(quantity, unitPriceKrw, &out))
        return (quantity < 0) != (unitPriceKrw < 0) ? std::numeric_limits<qint64>::min()
                                                    : std::numeric_limits<qint64>::max();
    return out;
}

qint64 tradeTotal(const QList<OrderItem> &items)
{
    qint64 total = 0;
    for (const OrderItem &item : items) {
        const qint64 line = item.lineTotal();
        if (__builtin_add_overflow(total, line, &total))
            return line < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return total;
}

Order Order::fromJson(const Json &json)
{
    const JsonReader r(json, "Order");
    Order order;
    order.id = r.reqString("id");
    order.status = orderStatusFromWire(r.optString("status"));
    order.items = readOrderItems(r);
    order.trackingNumber = r.optString("tracking_number");
    order.paidAt = r.optString("paid_at");
    order.confirmedAt = r.optString("confirmed_at");
    order.createdAt = r.optString("created_at");
    for (const char *key : {"buyer_account_id", "invoice_id", "shipping_carrier"})
        r.optString(key);
    return order;
}

QList<Order> Order::listFromBody(const QByteArray &body)
{
    return readJsonList<Order>(body, "orders", &Order::fromJson, JsonNullList::Fails);
}

Sale Sale::fromJson(const Json &json)
{
    const JsonReader r(json, "Sale");
    Sale sale;
    sale.orderId = r.reqString("order_id");
    sale.status = orderStatusFromWire(r.optString("status"));
    sale.items = readOrderItems(r);
    sale.createdAt = r.optString("created_at");
    return sale;
}

QList<Sale> Sale::listFromBody(const QByteArray &body)
{
    return readJsonList<Sale>(body, "sales", &Sale::fromJson, JsonNullList::Fails);
}

ReceivedGift ReceivedGift::fromJson(const Json &json)
{
    const JsonReader r(json, "ReceivedGift");
    ReceivedGift gift;
    gift.status = r.stringOr("status", QString());
    gift.productName = r.optString("product_name");
    gift.receivedAt = r.optString("received_at");
    r.optString("grant_id");
    r.optString("product_id");
    return gift;
}

QList<ReceivedGift> ReceivedGift::listFromBody(const QByteArray &body)
{
    return readJsonList<ReceivedGift>(body, "gifts", &ReceivedGift::fromJson, JsonNullList::Fails);
}

Listing Listing::fromJson(const Json &json)
{
    const JsonReader r(json, "Listing");
    Listing out;
    out.id = r.reqString("id");
    out.title = r.stringOr("title", QString());
    out.priceKrw = r.optNumberAsInt("price_krw").value_or(0);
    if (const Json *images = r.optArray("image_media_ids")) {
        for (const Json &item : *images) {
            if (!item.is_string())
                r.fail("image_media_ids", "an array of texts");
            out.imageMediaIds.append(qs(item.get<std::string>()));
        }
    }
    for (const char *key : {"listing_type", "status", "seller_account_id", "description", "condition_grade",
                            "category_id", "moderation_status", "expires_at", "created_at"})
        r.optString(key);
    for (const char *key : {"quantity", "shipping_fee_krw", "view_count", "like_count"})
        r.optDouble(key);
    r.optBool("allow_offer");
    return out;
}

} // namespace velto
