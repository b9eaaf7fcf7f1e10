#include "commerce/commerce_records.h"

#include "foundation/errors.h"
#include "foundation/json_list.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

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

// Reads a list of trades (orders or sales) straight from the parser's events, with
// the same rules as `Order::fromJson` and `Sale::fromJson` but without building a
// document first: a long list of purchases is the one answer here that runs to
// megabytes. Any key the records do not know is skipped whatever it holds.
template <class T>
class TradeListReader {
public:
    // The parser's event interface names these.
    // NOLINTBEGIN(readability-identifier-naming)
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    static constexpr bool kOrder = std::is_same_v<T, Order>;

    explicit TradeListReader(QList<T> &out) : m_out(out) {}

    bool null() { return element() && value(Kind::Null, nullptr); }
    bool boolean(bool) { return element() && value(Kind::Other, nullptr); }
    bool number_integer(number_integer_t v) { return element() && number(double(v), true, v); }
    bool number_unsigned(number_unsigned_t v)
    {
        const bool fits = v <= number_unsigned_t(std::numeric_limits<qint64>::max());
        return element() && number(double(v), fits, fits ? qint64(v) : 0);
    }
    bool number_float(number_float_t v, const string_t &) { return element() && number(v, false, 0); }
    bool string(string_t &v) { return element() && value(Kind::Text, &v); }
    bool binary(binary_t &) { return element() && value(Kind::Other, nullptr); }
    bool key(string_t &k)
    {
        if (!countEntry())
            return false;
        if (m_skip == 0)
            m_key = std::move(k);
        return true;
    }
    bool start_object(std::size_t)
    {
        if (!element())
            return false;
        if (m_skip > 0 || ((m_level == Level::Record || m_level == Level::Item) && !knownKey()))
            return skipIn(false);
        if (m_level == Level::List) {
            m_level = Level::Record;
            m_record = T{};
            m_hasId = false;
            return true;
        }
        if (m_level == Level::Items) {
            m_level = Level::Item;
            m_item = OrderItem{};
            return true;
        }
        return m_level == Level::Top ? notAList() : typeError();
    }
    bool end_object()
    {
        if (m_skip > 0)
            return skipOut();
        if (m_level == Level::Item) {
            m_record.items.append(m_item);
            m_level = Level::Items;
            return true;
        }
        if (!m_hasId)
            return fail(kOrder ? "id" : "order_id", "text");
        m_out.append(std::move(m_record));
        m_level = Level::List;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (!element())
            return false;
        if (m_skip > 0 || ((m_level == Level::Record || m_level == Level::Item) && !knownKey()))
            return skipIn(true);
        if (m_level == Level::Top) {
            m_level = Level::List;
            return true;
        }
        if (m_level == Level::Record && m_key == "items") {
            m_record.items.clear(); // a repeated key: its last value counts
            m_level = Level::Items;
            return true;
        }
        if (m_level == Level::Items)
            return fail("items", "an array of objects");
        return m_level == Level::List ? notAnObject() : typeError();
    }
    bool end_array()
    {
        if (m_skip > 0)
            return skipOut();
        m_level = m_level == Level::Items ? Level::Record : Level::Done;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        if (!m_error)
            m_error = std::make_exception_ptr(
                FormatError(QStringLiteral("invalid JSON: %1").arg(QString::fromUtf8(e.what()))));
        return false;
    }

    // NOLINTEND(readability-identifier-naming)

    bool sawNull() const { return m_topNull; }
    bool notList() const { return m_notList; }
    std::exception_ptr error() const { return m_error; }

private:
    enum class Level { Top, List, Record, Items, Item, Done };
    enum class Kind { Null, Text, Number, Other };

    const char *record() const { return m_level == Level::Item ? "OrderItem" : kOrder ? "Order" : "Sale"; }
    bool fail(const char *key, const char *expected)
    {
        m_error = std::make_exception_ptr(
            FormatError(QStringLiteral("%1.%2: expected %3")
                            .arg(QLatin1String(record()), QString::fromStdString(key), QLatin1String(expected))));
        return false;
    }
    bool typeError()
    {
        return fail(m_key.c_str(), m_level == Level::Record && m_key == "items" ? "an array" : "a value of its type");
    }
    bool notAList()
    {
        m_notList = true;
        return false;
    }
    bool notAnObject()
    {
        m_error = std::make_exception_ptr(
            FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(kOrder ? "Order" : "Sale"))));
        return false;
    }
    bool skipIn(bool array)
    {
        if (++m_skip > 60)
            return fail(m_key.c_str(), "less nesting");
        m_skipKinds.push_back(array);
        return true;
    }
    bool skipOut()
    {
        --m_skip;
        m_skipKinds.pop_back();
        return true;
    }
    // The same bound on members and elements as a document read as one reply.
    bool countEntry()
    {
        if (++m_entries > JsonLimits::reply().maxEntries) {
            m_error = std::make_exception_ptr(JsonLimitError(
                JsonLimitError::Limit::Entries, JsonLimits::reply().maxEntries,
                QStringLiteral("JSON holds more than %1 members and elements").arg(JsonLimits::reply().maxEntries)));
            return false;
        }
        return true;
    }
    // A value that starts inside an array is an element of it.
    bool element()
    {
        const bool inArray = m_skip > 0 ? m_skipKinds.back() : (m_level == Level::List || m_level == Level::Items);
        return !inArray || countEntry();
    }
    bool knownKey() const
    {
        if (m_level == Level::Item)
            return m_key == "quantity" || m_key == "unit_price_krw" || m_key == "title_snapshot" || m_key == "id" ||
                   m_key == "listing_id";
        static const char *const order[] = {"id",         "status",          "items",      "tracking_number",
                                            "paid_at",    "confirmed_at",    "created_at", "buyer_account_id",
                                            "invoice_id", "shipping_carrier"};
        static const char *const sale[] = {"order_id", "status", "items", "created_at"};
        if constexpr (kOrder) {
            for (const char *k : order)
                if (m_key == k)
                    return true;
        } else {
            for (const char *k : sale)
                if (m_key == k)
                    return true;
        }
        return false;
    }

    bool number(double d, bool integral, qint64 i)
    {
        if (m_skip > 0)
            return true;
        if (m_level != Level::Item || (m_key != "quantity" && m_key != "unit_price_krw"))
            return value(Kind::Number, nullptr);
        if (!integral) {
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                return fail(m_key.c_str(), "a number in range");
            i = static_cast<qint64>(std::trunc(d));
        }
        (m_key == "quantity" ? m_item.quantity : m_item.unitPriceKrw) = i;
        return true;
    }

    // A scalar value of the current key.
    bool value(Kind kind, string_t *text)
    {
        if (m_skip > 0)
            return true;
        if (m_level == Level::Top) {
            if (kind == Kind::Null) {
                m_topNull = true;
                return true;
            }
            return notAList();
        }
        if (m_level == Level::List)
            return notAnObject();
        if (m_level == Level::Items)
            return fail("items", "an array of objects");
        if (!knownKey())
            return true;
        if (m_level == Level::Item) {
            if (kind == Kind::Null) {
                if (m_key == "quantity")
                    m_item.quantity = 1;
                else if (m_key == "unit_price_krw")
                    m_item.unitPriceKrw = 0;
                else if (m_key == "title_snapshot")
                    m_item.titleSnapshot.clear();
                return true;
            }
            if (m_key == "quantity" || m_key == "unit_price_krw")
                return fail(m_key.c_str(), "a number");
            if (kind != Kind::Text)
                return fail(m_key.c_str(), "text");
            if (m_key == "title_snapshot")
                m_item.titleSnapshot = qs(*text);
            return true;
        }
        if (m_key == "items") {
            if (kind != Kind::Null)
                return fail("items", "an array");
            m_record.items.clear();
            return true;
        }
        if (kind != Kind::Null && kind != Kind::Text)
            return fail(m_key.c_str(), "text");
        const std::optional<QString> v = kind == Kind::Text ? std::optional<QString>(qs(*text)) : std::nullopt;
        assign(v);
        return true;
    }

    void assign(const std::optional<QString> &v)
    {
        if (m_key == "status") {
            m_record.status = orderStatusFromWire(v);
        } else if (m_key == "created_at") {
            m_record.createdAt = v;
        } else if (m_key == (kOrder ? "id" : "order_id")) {
            m_hasId = v.has_value();
            if constexpr (kOrder)
                m_record.id = v.value_or(QString());
            else
                m_record.orderId = v.value_or(QString());
        } else if constexpr (kOrder) {
            if (m_key == "tracking_number")
                m_record.trackingNumber = v;
            else if (m_key == "paid_at")
                m_record.paidAt = v;
            else if (m_key == "confirmed_at")
                m_record.confirmedAt = v;
        }
    }

    QList<T> &m_out;
    Level m_level = Level::Top;
    int m_skip = 0;
    std::vector<bool> m_skipKinds; // the skipped containers now open, true for an array
    qint64 m_entries = 0;
    std::string m_key;
    T m_record;
    OrderItem m_item;
    bool m_hasId = false;
    bool m_topNull = false;
    bool m_notList = false;
    std::exception_ptr m_error;
};

template <class T>
QList<T> readTradeList(const QByteArray &body, const char *what)
{
    if (body.trimmed().isEmpty())
        return {};
    const JsonLimits limits = JsonLimits::reply();
    if (body.size() > limits.maxBytes)
        throw JsonLimitError(JsonLimitError::Limit::Bytes, limits.maxBytes,
                             QStringLiteral("JSON text of %1 bytes exceeds %2").arg(body.size()).arg(limits.maxBytes));
    QList<T> out;
    TradeListReader<T> reader(out);
    bool ok = false;
    try {
        ok = Json::sax_parse(body.constData(), body.constData() + body.size(), &reader);
    } catch (const nlohmann::json::exception &e) {
        throw FormatError(QStringLiteral("invalid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (reader.error())
        std::rethrow_exception(reader.error());
    if (!ok || reader.sawNull() || reader.notList())
        throw FormatError(QStringLiteral("%1: expected a JSON list").arg(QLatin1String(what)));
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

QList<Order> Order::listFromBody(const QByteArray &body) { return readTradeList<Order>(body, "orders"); }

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

QList<Sale> Sale::listFromBody(const QByteArray &body) { return readTradeList<Sale>(body, "sales"); }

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
