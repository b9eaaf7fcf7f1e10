#pragma once
// Marketplace endpoints of the fake service, between its accounts:
//   GET  /v1/commerce/orders              the caller's purchases, newest first
//   GET  /v1/commerce/sales               the caller's sales: {"order_id","status","items","created_at"}
//   GET  /v1/commerce/gifts/received      the gifts given to the caller, newest first
//   GET  /v1/commerce/listings/:id        a listing put in `listings`; 404 "listing_not_found"
//   POST /v1/commerce/orders/:id/confirm  the buyer only (404 "order_not_found" otherwise); an order
//                                         that is paid, in transit or delivered turns "confirmed" and
//                                         is answered, any other 409 "order_not_confirmable"
// Every change (a confirmation, `setOrderStatus`, `shipOrder`) pushes "trade_status_update" to
// the buyer's and the seller's sockets; `giveGift` pushes "gift_received" to the recipient's.
// Every route answers 401 without a known token.
#include "foundation/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace velto::test {

class FakeService;

struct FakeOrder {
    QString id;
    QString buyer;
    QString seller;
    QString status = QStringLiteral("paid");
    Json items = Json::array(); // as answered
    std::optional<QString> trackingNumber;
    std::optional<QString> paidAt;
    std::optional<QString> confirmedAt;
    QString createdAt;

    Json orderJson() const;
    Json saleJson() const;
};

struct FakeGift {
    QString recipient;
    Json record; // as answered
};

struct FakeCommerce {
    QList<FakeOrder> orders;      // oldest first; answered newest first
    QList<FakeGift> gifts;        // likewise
    QMap<QString, Json> listings; // by id, answered as they stand
    int nextId = 1;
    // The next confirmations are applied and answered 200 with an empty body.
    int emptyConfirmAnswers = 0;
    // The next confirmations are applied, then the connection is closed unanswered.
    int dropAfterConfirming = 0;
    bool observing = false;

    FakeOrder *order(const QString &id);
    // A new order from `buyer` to `seller` of `items` (objects with "title_snapshot",
    // "quantity", "unit_price_krw"), created now.
    FakeOrder &addOrder(const QString &buyer, const QString &seller, Json items,
                        const QString &status = QStringLiteral("paid"));
};

// A line of an order as the service sends it.
Json fakeOrderLine(const QString &title, qint64 quantity, qint64 unitPriceKrw);
// Sets the order's status and tells both parties.
void setOrderStatus(FakeService &service, const QString &orderId, const QString &status);
// The seller ships: "in_transit" with a tracking number, both parties told.
void shipOrder(FakeService &service, const QString &orderId);
// A gift of `productName` to `recipient`, received now, "active"; the recipient is told.
void giveGift(FakeService &service, const QString &recipient, const QString &productName);

} // namespace velto::test
