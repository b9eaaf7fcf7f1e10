#include "account_test_support.h"
#include "foundation/api_exception.h"
#include "core/auth_service.h"
#include "foundation/codec.h"
#include "core/device_platform.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

QString handoffJson(const QString &token, const QString &spaceId = QStringLiteral("space-h"))
{
    return QString::fromUtf8(
        dumpJson(Json{{"space_id", ss(spaceId)}, {"access_token", ss(token)}, {"refresh_token", "refresh-h"}}));
}

class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(started); }
    FakeAccounts &accounts() { return service.state<FakeAccounts>(); }

    FakeService service;
    bool started = service.start(); // before the client, which needs the port
    ClientStack client{service};
};

} // namespace

TEST(AuthSessionRecord, RoundTripsWithKeysInOrderAndRejectsIncompleteRecords)
{
    const AuthSession s{QStringLiteral("a"), QString(), QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("r")};
    EXPECT_EQ(
        s.toJsonText(),
        QStringLiteral(R"({"account_id":"a","device_id":"","space_id":"s","access_token":"t","refresh_token":"r"})"));
    EXPECT_EQ(AuthSession::fromJsonText(s.toJsonText()), s);
    for (const char *bad :
         {"", "not json", "[]", R"({"account_id":"a","device_id":"d","space_id":"s","access_token":"t"})",
          R"({"account_id":"a","device_id":null,"space_id":"s","access_token":"t","refresh_token":"r"})",
          R"({"account_id":1,"device_id":"d","space_id":"s","access_token":"t","refresh_token":"r"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AuthSession::fromJsonText(QString::fromUtf8(bad)), FormatError);
    }
    EXPECT_EQ(veltoSpaceFromText(veltoSpaceText(VeltoSpace::Work)), VeltoSpace::Work);
    EXPECT_EQ(veltoSpaceText(VeltoSpace::Life), QStringLiteral("life"));
    EXPECT_THROW(veltoSpaceFromText(QStringLiteral("Work")), FormatError);
}

TEST_F(AuthServiceTest, RegisterSignsTheNonceAndPersistsTheLogin)
{
    const AuthSession s = client.registerLife();

    const auto sent = service.requestsTo("POST", QStringLiteral("/v1/accounts"));
    ASSERT_EQ(sent.size(), 1);
    const Json body = parseJson(sent[0].body);
    EXPECT_EQ(qs(body["device_platform"]), devicePlatformName());
    EXPECT_EQ(devicePlatformName(), QStringLiteral("linux"));
    EXPECT_EQ(qs(body["identity_public_key"]), base64UrlNoPad(client.lifeKey->publicKeyBytes()));
    // The fake verified the Ed25519 signature over the nonce; it created one account.
    ASSERT_EQ(accounts().accounts.size(), 1u);
    EXPECT_EQ(accounts().accounts[0].accountId, s.accountId);
    EXPECT_FALSE(s.deviceId.isEmpty());

    EXPECT_EQ(client.stored(kLifeSessionKey), s.toJsonText());
    EXPECT_EQ(client.auth->currentSession(), s);
    EXPECT_EQ(client.api->accessToken(), s.accessToken);

    // The shared client now acts as the login.
    EXPECT_EQ(runTask(client.api->getMe()).accountId, s.accountId);

    // Registering the same key again logs the same account in (re-verification).
    const AuthSession again = runTask(client.auth->registerAccount(QStringLiteral("windows")));
    EXPECT_EQ(again.accountId, s.accountId);
    EXPECT_NE(again.accessToken, s.accessToken);
    EXPECT_EQ(qs(parseJson(service.requestsTo("POST", QStringLiteral("/v1/accounts"))[1].body)["device_platform"]),
              QStringLiteral("windows"));
    EXPECT_EQ(client.stored(kLifeSessionKey), again.toJsonText());
}

TEST_F(AuthServiceTest, FailedRegistrationStoresNothing)
{
    // No keypair loaded: the signer refuses, and no registration is sent.
    try {
        runTask(client.auth->registerAccount());
        FAIL() << "expected a StateError";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No keypair — call generateKeypair() or load() first"));
    }
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/accounts")), 0);

    runTask(client.lifeKey->generateKeypair());
    service.failNext("POST", QStringLiteral("/v1/accounts"), 503, R"({"detail":"maintenance"})");
    EXPECT_THROW(runTask(client.auth->registerAccount()), ApiException);

    // The service registered it, but the credential store refuses to keep it.
    client.flaky->failWrites = true;
    EXPECT_THROW(runTask(client.auth->registerAccount()), CredentialStoreError);

    EXPECT_EQ(client.stored(kLifeSessionKey), std::nullopt);
    EXPECT_EQ(client.auth->currentSession(), std::nullopt);
    EXPECT_EQ(client.api->accessToken(), std::nullopt);
}

TEST_F(AuthServiceTest, LoadSessionReadsTheStoredLoginWithoutRequests)
{
    const AuthSession s = client.registerLife();
    client.restart();
    service.clearRequests();

    EXPECT_EQ(runTask(client.auth->loadSession()), s);
    EXPECT_EQ(client.auth->currentSession(), s);
    EXPECT_EQ(client.api->accessToken(), s.accessToken);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AuthServiceTest, UnreadableStoredLoginIsDeleted)
{
    for (const char *bad :
         {"{not json", "[]", R"({"account_id":"a","device_id":"d","space_id":"s","access_token":"t"})",
          R"({"account_id":"a","device_id":"d","space_id":"s","access_token":"t","refresh_token":7})"}) {
        SCOPED_TRACE(bad);
        client.put(kLifeSessionKey, QString::fromUtf8(bad));
        EXPECT_EQ(runTask(client.auth->loadSession()), std::nullopt);
        EXPECT_EQ(client.stored(kLifeSessionKey), std::nullopt);
        EXPECT_EQ(client.api->accessToken(), std::nullopt);
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AuthServiceTest, HandOffIsTakenOverWhenTheStoredLoginIsUnusable)
{
    const AuthSession phone = client.registerLife(); // the phone's login of the same account
    ClientStack desktop(service);
    desktop.put(kLifeSessionKey,
                QStringLiteral(R"({"account_id":"x","device_id":"d","space_id":"s","access_token":"t"})"));
    desktop.put(kDesktopHandoffKey, handoffJson(phone.accessToken, phone.spaceId));

    const auto taken = runTask(desktop.auth->loadSession());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->accountId, phone.accountId); // from /accounts/me of the handed-over token
    EXPECT_EQ(taken->deviceId, phone.deviceId);   // the device the device list marks as the token's
    EXPECT_EQ(taken->spaceId, phone.spaceId);
    EXPECT_EQ(taken->accessToken, phone.accessToken);
    EXPECT_EQ(taken->refreshToken, QStringLiteral("refresh-h"));
    EXPECT_EQ(desktop.stored(kLifeSessionKey), taken->toJsonText());
    EXPECT_EQ(desktop.stored(kDesktopHandoffKey), std::nullopt);
    EXPECT_EQ(desktop.auth->currentSession(), taken);
    EXPECT_EQ(desktop.api->accessToken(), phone.accessToken);

    // The next start reads the persisted login; no hand-off any more.
    desktop.restart();
    EXPECT_EQ(runTask(desktop.auth->loadSession()), taken);
}

TEST_F(AuthServiceTest, StoredLoginWinsAndLeavesTheHandOffUntouched)
{
    const AuthSession s = client.registerLife();
    client.put(kDesktopHandoffKey, handoffJson(QStringLiteral("tok-other")));
    service.clearRequests();

    EXPECT_EQ(runTask(client.auth->loadSession()), s);
    EXPECT_EQ(client.stored(kDesktopHandoffKey), handoffJson(QStringLiteral("tok-other")));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AuthServiceTest, FailedTakeOverDeletesTheHandOffAndYieldsNoLogin)
{
    struct Case {
        const char *name;
        QString record;
        int expectedRequests;
    };
    const Case cases[] = {
        {"token the service rejects", handoffJson(QStringLiteral("tok-revoked")), 1},
        {"record without refresh token", QStringLiteral(R"({"space_id":"s","access_token":"t"})"), 0},
        {"not json", QStringLiteral("{"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        client.put(kDesktopHandoffKey, c.record);
        EXPECT_EQ(runTask(client.auth->loadSession()), std::nullopt);
        EXPECT_EQ(client.stored(kDesktopHandoffKey), std::nullopt);
        EXPECT_EQ(client.stored(kLifeSessionKey), std::nullopt);
        EXPECT_EQ(client.auth->currentSession(), std::nullopt);
        // the rejected token does not linger in the shared client
        EXPECT_EQ(client.api->accessToken(), std::nullopt);
        EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/accounts/me")), c.expectedRequests);
    }
}

TEST_F(AuthServiceTest, ClearSessionForgetsTheLoginUntilAHandOffArrives)
{
    const AuthSession s = client.registerLife();
    runTask(client.auth->clearSession());
    EXPECT_EQ(client.stored(kLifeSessionKey), std::nullopt);
    EXPECT_EQ(client.auth->currentSession(), std::nullopt);
    EXPECT_EQ(client.api->accessToken(), std::nullopt);
    EXPECT_THROW(runTask(client.api->getMe()), StateError);
    EXPECT_EQ(runTask(client.auth->loadSession()), std::nullopt);

    client.put(kDesktopHandoffKey, handoffJson(s.accessToken));
    const auto taken = runTask(client.auth->loadSession());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->accountId, s.accountId);
}

TEST_F(AuthServiceTest, StoreFailuresReachTheCaller)
{
    client.flaky->failReads = true;
    EXPECT_THROW(runTask(client.auth->loadSession()), CredentialStoreError);
}

// --- accountStatusProvider's computation

TEST_F(AuthServiceTest, AccountStatusFollowsTheSession)
{
    auto auth = client.auth;
    SessionProvider sessions([auth] { return auth->loadSession(); });

    // No login: absent, and nothing is asked.
    EXPECT_EQ(runTask(loadAccountStatus(sessions, client.api)), std::nullopt);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/accounts/me")), 0);

    const AuthSession s = client.registerLife();
    sessions.reload();
    EXPECT_EQ(runTask(loadAccountStatus(sessions, client.api)), QStringLiteral("active"));
    accounts().byId(s.accountId)->accountStatus = QStringLiteral("suspended");
    EXPECT_EQ(runTask(loadAccountStatus(sessions, client.api)), QStringLiteral("suspended"));

    // A failing getMe is not caught; neither is a failing session read.
    service.failNext("GET", QStringLiteral("/v1/accounts/me"), 500);
    EXPECT_THROW(runTask(loadAccountStatus(sessions, client.api)), ApiException);
    client.flaky->failReads = true;
    sessions.reload();
    EXPECT_THROW(runTask(loadAccountStatus(sessions, client.api)), CredentialStoreError);
}
