// Pact records, the pact client between two accounts of the fake service, and the
// list state the family screens watch.
#include "care/pacts_api_service.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "foundation/api_exception.h"
#include "fake_account.h"
#include "fake_care.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(PactRecords, PactKeysAreStrictAndNumbersLenient)
{
    const PactResponse full = PactResponse::fromJson(parseJson(
        R"({"pact_id":"p1","status":"active","pact_type":null,"partner_account_id":"b","created_at":"t","can_accept":true})"));
    EXPECT_EQ(full, (PactResponse{"p1", "active", "b", true}));
    EXPECT_TRUE(full.isActive());
    const PactResponse bare = PactResponse::fromJson(
        parseJson(R"({"pact_id":"p1","status":"Active","partner_account_id":"b","created_at":"t"})"));
    EXPECT_FALSE(bare.canAccept);
    EXPECT_FALSE(bare.isActive()); // letter case matters
    for (const char *bad : {
             R"({"status":"active","partner_account_id":"b","created_at":"t"})",
             R"({"pact_id":"p1","status":3,"partner_account_id":"b","created_at":"t"})",
             R"({"pact_id":"p1","status":"active","partner_account_id":"b"})",
             R"({"pact_id":"p1","status":"active","partner_account_id":"b","created_at":"t","pact_type":1})",
             R"({"pact_id":"p1","status":"active","partner_account_id":"b","created_at":"t","can_accept":"yes"})",
             R"({"pact_id":"p1","status":"active","partner_account_id":null,"created_at":"t"})",
         })
        EXPECT_THROW(PactResponse::fromJson(parseJson(QByteArray(bad))), FormatError) << bad;

    const struct {
        const char *json;
        qint64 notified;
    } receipts[] = {
        {R"({"sos_id":"s","pact_id":"p","sent_at":"t","recipients_notified":2.9})", 2},
        {R"({"sos_id":"s","pact_id":"p","sent_at":"t"})", 0},
        {R"({"sos_id":"s","pact_id":"p","sent_at":"t","recipients_notified":null})", 0},
        {R"({"sos_id":"s","pact_id":"p","sent_at":"t","recipients_notified":3})", 3},
    };
    for (const auto &r : receipts)
        EXPECT_EQ(SOSResponse::fromJson(parseJson(QByteArray(r.json))).recipientsNotified, r.notified) << r.json;
    for (const char *bad :
         {R"({"pact_id":"p","sent_at":"t"})", R"({"sos_id":"s","sent_at":"t"})", R"({"sos_id":"s","pact_id":"p"})",
          R"({"sos_id":"s","pact_id":"p","sent_at":"t","recipients_notified":"2"})"})
        EXPECT_THROW(SOSResponse::fromJson(parseJson(QByteArray(bad))), FormatError) << bad;

    CreatePactRequest create;
    create.partnerAccountId = QStringLiteral("acc-bob");
    create.allowDndBreakthrough = true;
    create.sosEnabled = true;
    EXPECT_EQ(
        dumpJson(create.toJson()),
        QByteArray(
            R"({"partner_account_id":"acc-bob","pact_type":"family_safety","allow_dnd_breakthrough":true,"read_receipts_mode":"transparent","sos_enabled":true})"));
}

TEST(PactsApiService, ProposeAcceptSosAndDissolveBetweenTwoAccounts)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    const QString aliceToken = addAccountWithToken(service, QStringLiteral("acc-alice"));
    const QString bobToken = addAccountWithToken(service, QStringLiteral("acc-bob"));
    PactsApiService alice(aliceToken, standardRestOptions(service.apiBase()));
    PactsApiService bob(bobToken, standardRestOptions(service.apiBase()));
    const auto status = [](auto &&call) {
        try {
            runTask(call());
        } catch (const ApiException &e) {
            return e.status().value_or(0);
        }
        return 200;
    };

    EXPECT_TRUE(runTask(alice.listPacts()).isEmpty());
    CreatePactRequest create;
    create.partnerAccountId = QStringLiteral("acc-bob");
    const PactResponse proposed = runTask(alice.createPact(create));
    EXPECT_FALSE(proposed.canAccept);
    EXPECT_EQ(runTask(bob.listPacts()), (QList<PactResponse>{{proposed.pactId, "pending", "acc-alice", true}}));
    EXPECT_EQ(status([&] { return alice.triggerSOS(proposed.pactId); }), 409);
    EXPECT_EQ(status([&] { return alice.acceptPact(proposed.pactId); }), 409); // not the proposer's to accept
    EXPECT_TRUE(runTask(bob.acceptPact(proposed.pactId)).isActive());

    const SOSResponse receipt = runTask(alice.triggerSOS(proposed.pactId));
    EXPECT_EQ(receipt.recipientsNotified, 1);
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"encrypted_message":null})"));

    const QString hostile = QStringLiteral("p/../x?y");
    EXPECT_EQ(status([&] { return alice.acceptPact(hostile); }), 404);
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/pacts/p%2F..%2Fx%3Fy/accept"));
    EXPECT_EQ(status([&] { return bob.dissolvePact(proposed.pactId); }), 200);
    EXPECT_TRUE(runTask(alice.listPacts()).isEmpty());

    // No token: nothing is sent.
    PactsApiService nobody(AuthSessionFacade(), standardRestOptions(service.apiBase()));
    service.clearRequests();
    EXPECT_THROW(runTask(nobody.listPacts()), StateError);
    EXPECT_THROW(runTask(nobody.createPact(create)), StateError);
    EXPECT_THROW(runTask(nobody.acceptPact(QStringLiteral("p"))), StateError);
    EXPECT_THROW(runTask(nobody.dissolvePact(QStringLiteral("p"))), StateError);
    EXPECT_THROW(runTask(nobody.triggerSOS(QStringLiteral("p"))), StateError);
    EXPECT_TRUE(service.requests().isEmpty());

    // A null list is empty; a broken element fails the whole list.
    service.failNext("GET", QStringLiteral("/v1/pacts"), 200, "null");
    EXPECT_TRUE(runTask(alice.listPacts()).isEmpty());
    service.failNext("GET", QStringLiteral("/v1/pacts"), 200,
                     R"([{"pact_id":"p","status":"active","partner_account_id":"b"}])");
    EXPECT_THROW(runTask(alice.listPacts()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/pacts"), 200, R"({"pacts":[]})");
    EXPECT_THROW(runTask(alice.listPacts()), FormatError);
}

TEST(PactsListNotifier, AcceptRefreshesOnlyAfterSuccess)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    auto container = makeTestContainer(service);
    runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
    const AuthSession me = runTask(authServiceProvider(*container)->registerAccount());
    const QString aliceToken = addAccountWithToken(service, QStringLiteral("acc-alice"));
    CreatePactRequest create;
    create.partnerAccountId = me.accountId;
    const PactResponse proposed =
        runTask(PactsApiService(aliceToken, standardRestOptions(service.apiBase())).createPact(create));

    PactsListNotifier &list = pactsListProvider(*container);
    ASSERT_EQ(runTask(list.future()).size(), 1);
    EXPECT_TRUE(list.value().value->at(0).canAccept);

    service.failNext("POST", QStringLiteral("/v1/pacts/:id/accept"), 500);
    const int listsBefore = service.countTo("GET", QStringLiteral("/v1/pacts"));
    EXPECT_THROW(runTask(list.acceptPact(proposed.pactId)), ApiException);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/pacts")), listsBefore);

    EXPECT_TRUE(runTask(list.acceptPact(proposed.pactId)).isActive());
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/pacts")), listsBefore + 1);
    ASSERT_TRUE(list.value().hasValue());
    EXPECT_TRUE(list.value().value->at(0).isActive());

    // A failed refresh is stored, not thrown.
    service.failNext("GET", QStringLiteral("/v1/pacts"), 503);
    runTask(list.refresh());
    EXPECT_TRUE(list.value().hasError());
}
