// The creator client: its records, its three calls through the fake service, and its
// binding to the life login.
#include "commerce/creator_api_service.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_account.h"
#include "fake_creator.h"
#include "fake_service.h"
#include "foundation/api_exception.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(CreatorRecords, ReadStrictlyWithZeroDefaults)
{
    EXPECT_EQ(CreatorEarnings::fromJson(parseJson("{}")), (CreatorEarnings{0, 0, 0}));
    EXPECT_EQ(CreatorEarnings::fromJson(parseJson(R"({"pending_krw":1234.9,"available_krw":null,"paid_krw":-5.5})")),
              (CreatorEarnings{1234, 0, -5}));
    EXPECT_EQ(PackSales::fromJson(parseJson(R"({"pack_id":"p1","sales_count":3,"gross_krw":9000})")),
              (PackSales{QStringLiteral("p1"), QString(), 3, 9000}));
    const PayoutRequestResult payout = PayoutRequestResult::fromJson(parseJson(R"({"payout_request_id":"r1"})"));
    EXPECT_EQ(payout.amountKrw, 0);
    EXPECT_FALSE(payout.status);

    // Each of these fails the parse.
    for (const char *bad : {R"({"available_krw":"30000"})", R"({"paid_krw":true})", R"([])"})
        EXPECT_THROW(CreatorEarnings::fromJson(parseJson(bad)), FormatError) << bad;
    for (const char *bad : {R"({"name":"x"})", R"({"pack_id":7})", R"({"pack_id":"p","gross_krw":"1"})"})
        EXPECT_THROW(PackSales::fromJson(parseJson(bad)), FormatError) << bad;
    for (const char *bad : {R"({"amount_krw":1})", R"({"payout_request_id":"r","status":3})"})
        EXPECT_THROW(PayoutRequestResult::fromJson(parseJson(bad)), FormatError) << bad;
}

TEST(CreatorApiService, CallsAnswerAsTheServiceSaysAndFailWithoutAToken)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    const QString token = addAccountWithToken(service, QStringLiteral("acc-creator"));
    CreatorApiService api(token, standardRestOptions(service.apiBase()));
    FakeCreator &creator = service.state<FakeCreator>();

    EXPECT_EQ(runTask(api.getEarnings()), CreatorEarnings{});
    creator.earnings.insert(QStringLiteral("acc-creator"), parseJson(R"({"available_krw":45000,"pending_krw":100})"));
    EXPECT_EQ(runTask(api.getEarnings()), (CreatorEarnings{100, 45000, 0}));

    creator.sales.insert(QStringLiteral("acc-creator"), Json());
    EXPECT_TRUE(runTask(api.getSales()).isEmpty());
    creator.sales.insert(QStringLiteral("acc-creator"),
                         parseJson(R"([{"pack_id":"b","name":"둘"},{"pack_id":"a","sales_count":2}])"));
    const QList<PackSales> sales = runTask(api.getSales());
    ASSERT_EQ(sales.size(), 2);
    EXPECT_EQ(sales[0].packId, QStringLiteral("b"));
    EXPECT_EQ(sales[1].salesCount, 2);
    // One bad element fails the whole list.
    creator.sales.insert(QStringLiteral("acc-creator"), parseJson(R"([{"pack_id":"a"},{"name":"no id"}])"));
    EXPECT_THROW(runTask(api.getSales()), FormatError);

    const PayoutRequestResult payout = runTask(api.requestPayout());
    EXPECT_EQ(payout.amountKrw, 45000);
    const QList<FakeRequest> posts = service.requestsTo("POST", QStringLiteral("/v1/creator/payout-request"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].body.isEmpty());

    service.failNext("GET", QStringLiteral("/v1/creator/earnings"), 500);
    EXPECT_THROW(runTask(api.getEarnings()), ApiException);

    service.clearRequests();
    CreatorApiService anonymous(AuthSessionFacade(std::nullopt), standardRestOptions(service.apiBase()));
    EXPECT_THROW(runTask(anonymous.getEarnings()), StateError);
    EXPECT_THROW(runTask(anonymous.getSales()), StateError);
    EXPECT_THROW(runTask(anonymous.requestPayout()), StateError);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/creator/earnings")), 0);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/creator/payout-request")), 0);
}

TEST(CreatorProviders, ActAsTheLifeLoginInEitherSpace)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    auto container = makeTestContainer(service);
    AppContainer &c = *container;
    const AuthSession life = registerNewAccount(c);
    service.state<FakeCreator>().earnings.insert(life.accountId, parseJson(R"({"available_krw":30000})"));
    const auto api = creatorApiServiceProvider(c);

    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    ASSERT_TRUE(spaceSessionServiceProvider(c)->workSession());
    EXPECT_EQ(creatorApiServiceProvider(c), api);
    EXPECT_EQ(runTask(creatorEarningsProvider(c).future()).availableKrw, 30000);
    runTask(creatorApiServiceProvider(c)->requestPayout());
    EXPECT_EQ(service.state<FakeCreator>().payoutsBy, QStringList{life.accountId});
}
