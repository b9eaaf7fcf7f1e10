// The marketplace's records, its text rules and its client through the fake service.
#include "commerce/commerce_api_service.h"
#include "commerce/commerce_format.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/gift_recipients.h"
#include "core/core_providers.h"
#include "foundation/api_exception.h"
#include "fake_account.h"
#include "fake_commerce.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <optional>

using namespace velto;
using namespace velto::test;
namespace mt = market_text;

namespace {

// Pins the local zone for the duration of a test, and puts the old one back.
class PinnedZone {
public:
    explicit PinnedZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~PinnedZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

Order orderOf(const char *json) { return Order::fromJson(parseJson(json)); }

} // namespace

TEST(MarketRecords, StatusesFromTheWire)
{
    const struct {
        const char *json;
        OrderStatus status;
    } cases[] = {
        {R"({"id":"o"})", OrderStatus::Pending},
        {R"({"id":"o","status":null})", OrderStatus::Pending},
        {R"({"id":"o","status":"pending"})", OrderStatus::Pending},
        {R"({"id":"o","status":"shipped"})", OrderStatus::Pending},
        {R"({"id":"o","status":"PAID"})", OrderStatus::Pending},
        {R"({"id":"o","status":"paid"})", OrderStatus::Paid},
        {R"({"id":"o","status":"in_transit"})", OrderStatus::InTransit},
        {R"({"id":"o","status":"delivered"})", OrderStatus::Delivered},
        {R"({"id":"o","status":"confirmed"})", OrderStatus::Confirmed},
        {R"({"id":"o","status":"disputed"})", OrderStatus::Disputed},
        {R"({"id":"o","status":"canceled"})", OrderStatus::Canceled},
        {R"({"id":"o","status":"refunded"})", OrderStatus::Refunded},
    };
    for (const auto &c : cases)
        EXPECT_EQ(orderOf(c.json).status, c.status) << c.json;
    EXPECT_EQ(Sale::fromJson(parseJson(R"({"order_id":"o","status":"bogus"})")).status, OrderStatus::Pending);
    EXPECT_THROW(orderOf(R"({"id":"o","status":3})"), FormatError);
}

TEST(MarketRecords, RecordsAreReadStrictly)
{
    const Order full = orderOf(R"({"id":"o1","status":"in_transit","buyer_account_id":"b","invoice_id":null,
        "shipping_carrier":"cj","tracking_number":"T1","paid_at":"2025-03-07T01:00:00Z","confirmed_at":null,
        "created_at":"2025-03-06T10:00:00Z","items":[{"id":"i","listing_id":"l","title_snapshot":"컵",
        "quantity":2.9,"unit_price_krw":1500.7},{}]})");
    EXPECT_EQ(full.trackingNumber, QStringLiteral("T1"));
    EXPECT_EQ(full.paidAt, QStringLiteral("2025-03-07T01:00:00Z"));
    EXPECT_FALSE(full.confirmedAt);
    ASSERT_EQ(full.items.size(), 2);
    EXPECT_EQ(full.items[0], (OrderItem{2, 1500, QStringLiteral("컵")})); // fractions cut
    EXPECT_EQ(full.items[1], (OrderItem{1, 0, QString()}));               // one piece, free
    EXPECT_TRUE(orderOf(R"({"id":"o"})").items.isEmpty());

    const ReceivedGift gift = ReceivedGift::fromJson(parseJson(R"({"grant_id":"g","product_id":"p"})"));
    EXPECT_EQ(gift, (ReceivedGift{QString(), std::nullopt, std::nullopt}));
    EXPECT_TRUE(Listing::fromJson(parseJson(R"({"id":"l"})")).imageMediaIds.isEmpty());

    const char *bad[] = {
        R"({"status":"paid"})",                     // no id
        R"({"id":7})",                              // id not text
        R"({"id":"o","buyer_account_id":5})",       // dropped, still checked
        R"({"id":"o","items":{}})",                 // items not a list
        R"({"id":"o","items":["x"]})",              // a line that is no object
        R"({"id":"o","items":[{"quantity":"2"}]})", // quantity not a number
        R"({"id":"o","items":[{"listing_id":1}]})", // dropped line key, checked
        R"({"id":"o","tracking_number":12})",
    };
    for (const char *json : bad)
        EXPECT_THROW(orderOf(json), FormatError) << json;
    EXPECT_THROW(Sale::fromJson(parseJson(R"({"id":"o"})")), FormatError);
    EXPECT_THROW(ReceivedGift::fromJson(parseJson(R"({"grant_id":1})")), FormatError);
    EXPECT_THROW(Listing::fromJson(parseJson(R"({"id":"l","image_media_ids":[1]})")), FormatError);
    EXPECT_THROW(Listing::fromJson(parseJson(R"({"id":"l","allow_offer":"yes"})")), FormatError);

    // List answers: empty body is empty, null and objects fail, one bad element fails all.
    EXPECT_TRUE(Order::listFromBody(QByteArray()).isEmpty());
    EXPECT_TRUE(Sale::listFromBody(" \n").isEmpty());
    EXPECT_THROW(Order::listFromBody("null"), FormatError);
    EXPECT_THROW(Order::listFromBody(R"({"id":"o"})"), FormatError);
    EXPECT_THROW(Order::listFromBody(R"([{"id":"o"},{"status":"paid"}])"), FormatError);
    EXPECT_THROW(Sale::listFromBody(R"([{"order_id":"o"},{"id":"x"}])"), FormatError);
    EXPECT_THROW(ReceivedGift::listFromBody(R"([1])"), FormatError);
}

TEST(MarketRecords, SummariesTotalsAndAmounts)
{
    const auto line = [](const char *title, qint64 q, qint64 p) { return OrderItem{q, p, QString::fromUtf8(title)}; };
    const struct {
        QList<OrderItem> items;
        QString summary;
        QString total;
    } cases[] = {
        {{}, mt::kNoItems, mt::kFree},
        {{line("컵", 1, 0)}, QStringLiteral("컵"), mt::kFree},
        {{line("컵", 3, 4000)}, QStringLiteral("컵"), QStringLiteral("₩12,000")},
        {{line("컵", 1, 500), line("접시", 2, 1000), line("숟가락", 1, 28500)},
         QStringLiteral("컵 외 2건"),
         QStringLiteral("₩31,000")},
        {{line("a", 2, 0), line("b", 5, 0)}, QStringLiteral("a 외 1건"), mt::kFree},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tradeSummary(c.items), c.summary);
        EXPECT_EQ(marketAmount(tradeTotal(c.items)), c.total) << c.summary.toStdString();
    }
    // Absurd figures hold at the end of the range instead of wrapping into a small or negative sum.
    const qint64 big = std::numeric_limits<qint64>::max() / 2;
    EXPECT_EQ(tradeTotal({line("x", 4, big)}), std::numeric_limits<qint64>::max());
    EXPECT_EQ(tradeTotal({line("x", 1, big), line("y", 1, big), line("z", 1, big)}),
              std::numeric_limits<qint64>::max());

    const struct {
        qint64 amount;
        const char *text;
    } amounts[] = {{-5, "무료"},           {0, "무료"}, {1, "₩1"}, {999, "₩999"}, {1000, "₩1,000"}, {30000, "₩30,000"},
                   {1234567, "₩1,234,567"}};
    for (const auto &a : amounts)
        EXPECT_EQ(marketAmount(a.amount), QString::fromUtf8(a.text)) << a.amount;
}

TEST(MarketRecords, ShortDatesInLocalTime)
{
    const PinnedZone seoul("Asia/Seoul");
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"2025-03-07T01:00:00Z", "2025.03.07"},
        {"2025-03-06T15:00:00Z", "2025.03.07"},        // next day in Seoul
        {"2025-03-06T14:59:59.999999Z", "2025.03.06"}, // microseconds
        {"2025-03-06T15:00:00.1+00:00", "2025.03.07"},
        {"2025-03-07T00:30:00+09:00", "2025.03.07"},
        {"2025-03-07T00:30:00-0500", "2025.03.07"},
        {"2025-03-07T23:30:00-05", "2025.03.08"},
        {"2025-03-07 08:00:00Z", "2025.03.07"},
        {"2025-03-07T08:00", "2025.03.07"}, // no zone: local
        {"2025-03-06T23:30", "2025.03.06"}, // no zone: local, also for a time late in the day
        {"2025-03-07", "2025.03.07"},       // a bare date: its local midnight, as the staff console reads it
        {"어제", "어제"},
        {"", ""},
        {"2025-02-30T00:00:00Z", "2025-02-30T00:00:00Z"},
        {"2025-03-07T24:00:00Z", "2025-03-07T24:00:00Z"},
        {"2025-03-07T10:00:00+25:00", "2025-03-07T10:00:00+25:00"},
        {"2025-03-07T10:00:00.1234567890Z", "2025-03-07T10:00:00.1234567890Z"},
        {"2025-03-07T10:00:00Zjunk", "2025-03-07T10:00:00Zjunk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortDate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    const PinnedZone newYork("America/New_York");
    EXPECT_EQ(shortDate(QStringLiteral("2025-03-07T01:00:00Z")), QStringLiteral("2025.03.06"));
}

TEST(MarketRecords, TheProductNameTakesItsOwnParticle)
{
    EXPECT_EQ(commerce_text::recommendedCaption(), QStringLiteral("VELTO가 고른 기본 표정"));
}

TEST(MarketRecords, ChipAndGiftTexts)
{
    const struct {
        OrderStatus status;
        QString label;
        StatusTone tone;
    } orders[] = {
        {OrderStatus::Pending, mt::kPending, StatusTone::Caution},
        {OrderStatus::Paid, mt::kPaid, StatusTone::Accent},
        {OrderStatus::InTransit, mt::kInTransit, StatusTone::Accent},
        {OrderStatus::Delivered, mt::kDelivered, StatusTone::Accent},
        {OrderStatus::Confirmed, mt::kConfirmedStatus, StatusTone::Accent},
        {OrderStatus::Disputed, mt::kDisputed, StatusTone::Caution},
        {OrderStatus::Canceled, mt::kCanceled, StatusTone::Neutral},
        {OrderStatus::Refunded, mt::kRefunded, StatusTone::Neutral},
    };
    for (const auto &o : orders) {
        EXPECT_EQ(orderStatusLabel(o.status), o.label);
        EXPECT_EQ(orderStatusTone(o.status), o.tone) << o.label.toStdString();
        EXPECT_EQ(orderAwaitsReceipt(o.status), o.status == OrderStatus::Paid || o.status == OrderStatus::InTransit ||
                                                    o.status == OrderStatus::Delivered);
    }
    const struct {
        const char *status;
        QString label;
        StatusTone tone;
    } gifts[] = {
        {"active", mt::kGiftActive, StatusTone::Accent},    {"redeemed", mt::kGiftRedeemed, StatusTone::Neutral},
        {"expired", mt::kGiftExpired, StatusTone::Neutral}, {"revoked", mt::kGiftRevoked, StatusTone::Neutral},
        {"", mt::kGiftWaiting, StatusTone::Caution},        {"Active", mt::kGiftWaiting, StatusTone::Caution}};
    for (const auto &g : gifts) {
        EXPECT_EQ(giftStatusLabel(QString::fromUtf8(g.status)), g.label) << g.status;
        EXPECT_EQ(giftStatusTone(QString::fromUtf8(g.status)), g.tone) << g.status;
    }
    const PinnedZone seoul("Asia/Seoul");
    EXPECT_EQ(giftName(ReceivedGift{}), mt::kGiftFallbackName);
    EXPECT_EQ(giftArrival(ReceivedGift{}), mt::kArrivedGift);
    EXPECT_EQ(giftArrival(ReceivedGift{QString(), std::nullopt, QStringLiteral("2025-03-07T01:00:00Z")}),
              QStringLiteral("2025.03.07") + mt::kArrivedSuffix);
    EXPECT_EQ(giftArrival(ReceivedGift{QString(), std::nullopt, QStringLiteral("곧")}),
              QStringLiteral("곧") + mt::kArrivedSuffix);
}

TEST(MarketRecords, RecipientsPeersNewestFirstThenContacts)
{
    const auto conv = [](const char *id, const char *type, const char *at) {
        return ConversationListItem{
            QString::fromUtf8(id), QString::fromUtf8(type), 0, QString::fromUtf8(at), false, {}};
    };
    const QList<ConversationListItem> conversations = {
        conv("c-old", "direct", "2025-01-01T00:00:00Z"), conv("c-new", "direct", "2025-03-01T00:00:00Z"),
        conv("c-group", "group", "2025-04-01T00:00:00Z"), conv("c-blocked", "direct", "2025-02-01T00:00:00Z"),
        conv("c-bad", "direct", "soon")};
    const QHash<QString, QString> peers = {{QStringLiteral("c-old"), QStringLiteral("acc-old")},
                                           {QStringLiteral("c-new"), QStringLiteral("acc-new")},
                                           {QStringLiteral("c-group"), QStringLiteral("acc-g")},
                                           {QStringLiteral("c-blocked"), QStringLiteral("acc-blocked")},
                                           {QStringLiteral("c-bad"), QStringLiteral("acc-bad")}};
    const QList<ContactEntry> contacts = {{QStringLiteral("acc-old"), QStringLiteral("oldie"), false},
                                          {QStringLiteral("acc-blocked"), QStringLiteral("b"), true},
                                          {QStringLiteral("acc-c"), QStringLiteral("카라"), false},
                                          {QStringLiteral("me"), QStringLiteral("나"), false}};
    const QHash<QString, QString> aliases = {{QStringLiteral("c-new"), QStringLiteral(" 엄마 ")}};
    const QList<GiftRecipient> got = giftRecipientsFrom(conversations, peers, contacts, aliases, QStringLiteral("me"));
    const QList<GiftRecipient> want = {{QStringLiteral("acc-new"), QStringLiteral("엄마")},
                                       {QStringLiteral("acc-old"), QStringLiteral("oldie")},
                                       {QStringLiteral("acc-bad"), QStringLiteral("acc-bad")},
                                       {QStringLiteral("acc-c"), QStringLiteral("카라")}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(filterGiftRecipients(want, QStringLiteral("OLD")).size(), 1);
    EXPECT_EQ(filterGiftRecipients(want, QString()).size(), 4);
    EXPECT_TRUE(filterGiftRecipients(want, QStringLiteral("zz")).isEmpty());
}

TEST(MarketClient, CallsBetweenTwoAccounts)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    auto buyer = makeTestContainer(service);
    const AuthSession a = registerNewAccount(*buyer);
    auto seller = makeTestContainer(service);
    const AuthSession b = registerNewAccount(*seller);
    FakeCommerce &fake = service.state<FakeCommerce>();
    const FakeOrder &first = fake.addOrder(a.accountId, b.accountId, Json::array({fakeOrderLine("컵", 2, 3000)}));
    const QString firstId = first.id;
    fake.addOrder(a.accountId, b.accountId, Json::array(), QStringLiteral("pending"));
    const auto api = commerceApiServiceProvider(*buyer);

    const QList<Order> orders = runTask(api->listOrders());
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[1].id, firstId); // the service's order: newest first
    EXPECT_EQ(orders[1].status, OrderStatus::Paid);
    EXPECT_TRUE(runTask(api->listSales()).isEmpty());
    const QList<Sale> sales = runTask(commerceApiServiceProvider(*seller)->listSales());
    ASSERT_EQ(sales.size(), 2);
    EXPECT_EQ(tradeTotal(sales[1].items), 6000);

    giveGift(service, a.accountId, QStringLiteral("커피"));
    ASSERT_EQ(runTask(api->listReceivedGifts()).size(), 1);
    EXPECT_TRUE(runTask(commerceApiServiceProvider(*seller)->listReceivedGifts()).isEmpty());

    // Confirmation: the buyer only, once, and only while it awaits receipt.
    EXPECT_EQ(runTask(api->confirmReceipt(firstId)).status, OrderStatus::Confirmed);
    const auto statusOf = [](const auto &call) {
        try {
            runTask(call());
        } catch (const ApiException &e) {
            return e.status().value_or(0);
        }
        return 200;
    };
    EXPECT_EQ(statusOf([&] { return api->confirmReceipt(firstId); }), 409);
    EXPECT_EQ(statusOf([&] { return commerceApiServiceProvider(*seller)->confirmReceipt(firstId); }), 404);
    // An empty 2xx answer fails the call, although the service applied it.
    const QString third = fake.addOrder(a.accountId, b.accountId, Json::array()).id;
    fake.emptyConfirmAnswers = 1;
    EXPECT_THROW(runTask(api->confirmReceipt(third)), FormatError);
    EXPECT_EQ(fake.order(third)->status, QStringLiteral("confirmed"));

    // Ids go into the path as one segment.
    service.clearRequests();
    EXPECT_THROW(runTask(api->confirmReceipt(QStringLiteral("../x?y#z"))), ApiException);
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/commerce/orders/..%2Fx%3Fy%23z/confirm"));
    fake.listings.insert(QStringLiteral("l/1"), parseJson(R"({"id":"l/1","title":"꽃","image_media_ids":["m1"]})"));
    EXPECT_EQ(runTask(api->getListing(QStringLiteral("l/1"))).imageMediaIds, QStringList{QStringLiteral("m1")});
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/commerce/listings/l%2F1"));

    // An answer that is no list fails the call.
    service.failNext("GET", QStringLiteral("/v1/commerce/orders"), 200, R"({"id":"o"})");
    EXPECT_THROW(runTask(api->listOrders()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/commerce/gifts/received"), 200, "");
    EXPECT_TRUE(runTask(api->listReceivedGifts()).isEmpty());
}

TEST(MarketClient, NoTokenFailsBeforeAnyRequest)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    CommerceApiService api(QString(), standardRestOptions(service.apiBase()));
    const auto noToken = [](const auto &call) {
        try {
            runTask(call());
        } catch (const StateError &e) {
            return e.message() == QStringLiteral("No access token — not authenticated");
        }
        return false;
    };
    EXPECT_TRUE(noToken([&] { return api.listOrders(); }));
    EXPECT_TRUE(noToken([&] { return api.listSales(); }));
    EXPECT_TRUE(noToken([&] { return api.listReceivedGifts(); }));
    EXPECT_TRUE(noToken([&] { return api.getListing(QStringLiteral("l")); }));
    EXPECT_TRUE(noToken([&] { return api.confirmReceipt(QStringLiteral("o")); }));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST(MarketRecords, ListsReadAsTheirRecordsDo)
{
    // A long list of trades is read straight from the parser: it must agree with the
    // record readers on every element, accepted or refused.
    const char *orders[] = {
        R"({"id":"o"})",
        R"({"id":"o","status":"paid","items":[{"title_snapshot":"a","quantity":2.7,"unit_price_krw":100},{}]})",
        R"({"id":"o","id":null})",
        R"({"id":null,"id":"o"})",
        R"({"id":"o","items":[{"quantity":1}],"items":null})",
        R"({"id":"o","extra":{"deep":[1,{"x":[]}]},"more":[{"id":5}],"n":18446744073709551615})",
        R"({"id":"o","tracking_number":"T","paid_at":"p","confirmed_at":"c","created_at":"d","invoice_id":null})",
        R"({"id":"o","items":[{"quantity":-3,"unit_price_krw":1e3,"note":{"a":1},"listing_id":"l"}]})",
        R"({"status":"paid"})",
        R"({"id":1})",
        R"({"id":"o","status":{}})",
        R"({"id":"o","status":["paid"]})",
        R"({"id":"o","items":{}})",
        R"({"id":"o","items":"none"})",
        R"({"id":"o","items":[1]})",
        R"({"id":"o","items":[[]]})",
        R"({"id":"o","items":[null]})",
        R"({"id":"o","items":[{"quantity":"2"}]})",
        R"({"id":"o","items":[{"quantity":1e300}]})",
        R"({"id":"o","items":[{"quantity":[1]}]})",
        R"({"id":"o","items":[{"quantity":18446744073709551615}]})",
        R"({"id":"o","items":[{"title_snapshot":7}]})",
        R"({"id":"o","items":[{"id":true}]})",
        R"({"id":"o","buyer_account_id":5})",
        R"({"id":"o","shipping_carrier":{}})",
        R"({"id":"o","paid_at":false})",
    };
    for (const char *json : orders) {
        std::optional<Order> one;
        try {
            one = Order::fromJson(parseJson(json));
        } catch (const FormatError &) {
        }
        std::optional<QList<Order>> listed;
        try {
            listed = Order::listFromBody(QByteArray("[") + json + "]");
        } catch (const FormatError &) {
        }
        ASSERT_EQ(one.has_value(), listed.has_value()) << json;
        if (one) {
            EXPECT_EQ(*listed, QList<Order>{*one}) << json;
        }
    }
    const char *sales[] = {R"({"order_id":"o","status":"delivered","items":[{"quantity":2}],"created_at":"c"})",
                           R"({"order_id":"o","id":7,"tracking_number":{}})", R"({"id":"o"})",
                           R"({"order_id":"o","created_at":3})"};
    for (const char *json : sales) {
        std::optional<Sale> one;
        try {
            one = Sale::fromJson(parseJson(json));
        } catch (const FormatError &) {
        }
        std::optional<QList<Sale>> listed;
        try {
            listed = Sale::listFromBody(QByteArray("[") + json + "]");
        } catch (const FormatError &) {
        }
        ASSERT_EQ(one.has_value(), listed.has_value()) << json;
        if (one) {
            EXPECT_EQ(*listed, QList<Sale>{*one}) << json;
        }
    }
    // The whole answer: lists of several, and what is no list.
    EXPECT_EQ(Order::listFromBody(R"([{"id":"a"},{"id":"b"}])").size(), 2);
    EXPECT_TRUE(Order::listFromBody("[]").isEmpty());
    for (const char *bad :
         {"null", "{}", "\"x\"", "3", "[1]", "[[]]", "[null]", "[{\"id\":\"a\"}", "[{\"id\":\"a\"}] x"})
        EXPECT_THROW(Order::listFromBody(bad), FormatError) << bad;
}
