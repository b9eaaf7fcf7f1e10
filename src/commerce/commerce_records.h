#pragma once
// The marketplace's records as the service sends them: the buyer's orders, the
// seller's sales, the gifts that reached the user and one listing. Every reader is
// strict: a required key missing, or any known key (kept or not) of another type,
// is a FormatError for the whole record.
#include "foundation/json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

enum class OrderStatus { Pending, Paid, InTransit, Delivered, Confirmed, Disputed, Canceled, Refunded };

// The wire text of a status: the seven known words give their status; every other
// word, "pending" included, and an absent or null value are Pending.
OrderStatus orderStatusFromWire(const std::optional<QString> &text);
// Whether the buyer may still confirm the arrival of an order in this status.
bool orderAwaitsReceipt(OrderStatus status);

// One line of a trade.
struct OrderItem {
    qint64 quantity = 1;
    qint64 unitPriceKrw = 0;
    QString titleSnapshot;

    // Quantity times unit price, held at the ends of the range rather than wrapping.
    qint64 lineTotal() const;
    bool operator==(const OrderItem &) const = default;
    static OrderItem fromJson(const Json &json);
};

// The sum of the line totals; a trade without lines is 0.
qint64 tradeTotal(const QList<OrderItem> &items);

// The buyer's view of a trade.
struct Order {
    QString id;
    OrderStatus status = OrderStatus::Pending;
    QList<OrderItem> items;
    std::optional<QString> trackingNumber;
    std::optional<QString> paidAt;      // ISO 8601 as sent, kept unparsed
    std::optional<QString> confirmedAt; // likewise
    std::optional<QString> createdAt;   // likewise

    bool operator==(const Order &) const = default;
    static Order fromJson(const Json &json);
    // A list answer: an empty body is the empty list; anything but an array fails.
    static QList<Order> listFromBody(const QByteArray &body);
};

// The seller's view of a trade.
struct Sale {
    QString orderId;
    OrderStatus status = OrderStatus::Pending;
    QList<OrderItem> items;
    std::optional<QString> createdAt;

    bool operator==(const Sale &) const = default;
    static Sale fromJson(const Json &json);
    static QList<Sale> listFromBody(const QByteArray &body);
};

// A gift that reached the user.
struct ReceivedGift {
    QString status; // "active", "redeemed", "expired", "revoked", or another word
    std::optional<QString> productName;
    std::optional<QString> receivedAt;

    bool operator==(const ReceivedGift &) const = default;
    static ReceivedGift fromJson(const Json &json);
    static QList<ReceivedGift> listFromBody(const QByteArray &body);
};

// One marketplace listing.
struct Listing {
    QString id;
    QString title;
    qint64 priceKrw = 0;
    QStringList imageMediaIds;

    bool operator==(const Listing &) const = default;
    // "id" required text; "title" text or null (""); "price_krw" a number cut toward
    // zero, or null (0); "image_media_ids" an array of texts or null. The other keys a
    // listing carries are checked for their type and dropped.
    static Listing fromJson(const Json &json);
};

} // namespace velto

Q_DECLARE_METATYPE(velto::Order)
Q_DECLARE_METATYPE(velto::Sale)
Q_DECLARE_METATYPE(velto::ReceivedGift)
