/*
 * Exercises the space session service against a fake backend, switching between the life and work
 * spaces. On the first switch to work, the service registers a second account under a separate
 * work key. It activates that account with the registration's own token and stores the work login
 * and the active space, while the shared client keeps the life token. Later tests cover reuse of
 * the stored login after a restart, replacement of an unreadable one, a failed activation, the
 * work-enabled flag, and how REST services and the active-session loader pick a login. Every
 * asynchronous call is driven to completion with runTask.
 */
#include "account_test_support.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "core/space_session_service.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture that owns one fake service and one client stack bound to it, shared by every test in the
// file.
class SpaceSessionTest : public ::testing::Test {
protected:
    // start() has already run during member initialization, because ASSERT macros cannot be used
    // in an initializer; SetUp only turns its result into a fatal check before the test body.
    void SetUp() override { ASSERT_TRUE(started); }
    FakeAccounts &accounts() { return service.state<FakeAccounts>(); }
    // Reads the work identity key directly from the client's secret store, so tests can tell
    // whether a switch kept, made or replaced the key; nullopt means nothing is stored.
    std::optional<QByteArray> storedWorkKey() { return runTask(client.secrets->read(kWorkIdentityStorageKey)); }

    // Members are initialized in declaration order: service, then started, then client.
    FakeService service;
    bool started = service.start(); // before the client, which needs the port
    ClientStack client{service};
};

} // namespace

// The first work switch must create and activate a distinct account without disturbing the life
// login, then be a no-op once held.
TEST_F(SpaceSessionTest, FirstSwitchToWorkRegistersAndActivatesASecondAccount)
{
    const AuthSession life = client.registerLife();
    // Clears the life registration's requests so the request counts below see only what the work
    // switch sent.
    service.clearRequests();

    runTask(client.spaces->switchTo(VeltoSpace::Work));

    const auto work = client.spaces->workSession();
    ASSERT_TRUE(work);
    EXPECT_NE(work->accountId, life.accountId);
    // Exactly two accounts exist afterwards: the life one from registerLife and the work one from
    // this switch.
    ASSERT_EQ(accounts().accounts.size(), 2u);
    EXPECT_EQ(accounts().byId(work->accountId)->spaceType, QStringLiteral("work"));
    EXPECT_EQ(work->spaceId, accounts().byId(work->accountId)->spaceId);
    // The stored work login is the exact JSON text of the in-memory session, so a restart can
    // rebuild the same value.
    EXPECT_EQ(client.stored(kWorkSessionKey), work->toJsonText());
    EXPECT_EQ(client.stored(kActiveSpaceKey), QStringLiteral("work"));

    // Registered with the work key, activated as the registration's own token,
    // while the shared client keeps acting as the life login.
    const auto reg = service.requestsTo("POST", QStringLiteral("/v1/accounts"));
    ASSERT_EQ(reg.size(), 1);
    // The registration carries the work key's public key as unpadded base64url, not the life key.
    EXPECT_EQ(qs(parseJson(reg[0].body)["identity_public_key"]), base64UrlNoPad(client.workKey->publicKeyBytes()));
    EXPECT_EQ(qs(parseJson(reg[0].body)["device_platform"]), QStringLiteral("linux"));
    const auto act = service.requestsTo("POST", QStringLiteral("/v1/spaces/work/activate"));
    ASSERT_EQ(act.size(), 1);
    // The activation's bearer is not the life token, and the fake's token table maps it to the new
    // work account.
    EXPECT_NE(act[0].bearer(), life.accessToken);
    EXPECT_EQ(accounts().accessTokens.value(act[0].bearer()), work->accountId);
    // The shared API client still carries the life token after the switch.
    EXPECT_EQ(client.api->accessToken(), life.accessToken);
    EXPECT_TRUE(storedWorkKey().has_value());
    EXPECT_EQ(client.spaces->lifeSession(), life);

    // Once held, a second switch asks nothing.
    service.clearRequests();
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    // No request at all proves that the held work session is returned from memory.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(client.spaces->workSession(), work);
}

// A restart drops the in-memory work session, and the next switch must rebuild it from storage
// alone.
TEST_F(SpaceSessionTest, AfterARestartTheStoredWorkLoginIsReused)
{
    client.registerLife();
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    const auto work = client.spaces->workSession();
    const auto key = storedWorkKey();

    client.restart();
    EXPECT_EQ(client.spaces->workSession(), std::nullopt); // nothing held before the switch
    service.clearRequests();
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    EXPECT_EQ(client.spaces->workSession(), work);
    // No request, the same key and still two accounts together show that nothing was registered
    // again.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(storedWorkKey(), key);
    EXPECT_EQ(accounts().accounts.size(), 2u);
}

TEST_F(SpaceSessionTest, UnreadableStoredWorkLoginIsReplacedByANewRegistration)
{
    // The stored text has only account_id and device_id, which the switch treats as unreadable; it
    // registers anew and overwrites the stored value.
    client.put(kWorkSessionKey, QStringLiteral(R"({"account_id":"a","device_id":"d"})"));
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    ASSERT_TRUE(client.spaces->workSession());
    EXPECT_EQ(client.stored(kWorkSessionKey), client.spaces->workSession()->toJsonText());
    // Exactly one activation shows the broken login was replaced once and not retried.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/spaces/work/activate")), 1);
}

TEST_F(SpaceSessionTest, SwitchToLifeSendsNothing)
{
    // Switching to life needs no login here (none was registered), yet still records "life" as the
    // active space.
    runTask(client.spaces->switchTo(VeltoSpace::Life));
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(client.stored(kActiveSpaceKey), QStringLiteral("life"));
    EXPECT_EQ(client.spaces->workSession(), std::nullopt);
}

TEST_F(SpaceSessionTest, FailedSwitchHoldsNoLoginButKeepsTheNewWorkKey)
{
    // failNext makes only the next activation answer 500, so the registration before it succeeds.
    service.failNext("POST", QStringLiteral("/v1/spaces/work/activate"), 500, R"({"detail":"boom"})");
    // The ApiException reaches the caller. Neither the work login nor the active space is written,
    // but the freshly made work key stays in the secret store.
    EXPECT_THROW(runTask(client.spaces->switchTo(VeltoSpace::Work)), ApiException);
    EXPECT_EQ(client.spaces->workSession(), std::nullopt);
    EXPECT_EQ(client.stored(kWorkSessionKey), std::nullopt);
    EXPECT_EQ(client.stored(kActiveSpaceKey), std::nullopt);
    EXPECT_TRUE(storedWorkKey().has_value());

    // The next attempt makes another key and completes.
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    // The retry then goes through a new registration and activation.
    EXPECT_TRUE(client.spaces->workSession());
    EXPECT_EQ(accounts().accounts.size(), 2u); // one orphaned by the failed activation, one new
}

// Only the exact text "true" enables work: case changes, a trailing space, "1", "yes", an empty
// string and an absent value all read as false.
TEST_F(SpaceSessionTest, WorkEnabledFlagReadsOnlyTheExactText)
{
    struct Case {
        std::optional<QString> stored;
        bool expected;
    };
    const Case cases[] = {{std::nullopt, false},           {QStringLiteral("true"), true},
                          {QStringLiteral("TRUE"), false}, {QStringLiteral("True"), false},
                          {QStringLiteral("1"), false},    {QStringLiteral("true "), false},
                          {QStringLiteral(""), false},     {QStringLiteral("yes"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<absent>")).toStdString());
        // Each case builds its own ClientStack and, when the case has text, puts it under
        // kWorkEnabledKey before loading.
        ClientStack fresh(service);
        if (c.stored)
            fresh.put(kWorkEnabledKey, *c.stored);
        // loadWorkEnabled both returns the value and leaves it in workEnabled() for later
        // synchronous reads.
        EXPECT_EQ(runTask(fresh.spaces->loadWorkEnabled()), c.expected);
        EXPECT_EQ(fresh.spaces->workEnabled(), c.expected);
    }

    EXPECT_FALSE(client.spaces->workEnabled());
    // setWorkEnabled writes the text "true", which is read back as enabled after a restart.
    runTask(client.spaces->setWorkEnabled());
    EXPECT_TRUE(client.spaces->workEnabled());
    EXPECT_EQ(client.stored(kWorkEnabledKey), QStringLiteral("true"));
    client.restart();
    EXPECT_TRUE(runTask(client.spaces->loadWorkEnabled()));

    // With store reads failing, loadWorkEnabled throws CredentialStoreError instead of falling
    // back to false.
    client.flaky->failReads = true;
    EXPECT_THROW(runTask(client.spaces->loadWorkEnabled()), CredentialStoreError);
}

// sessionFor is captured when a RestService is built, so a service built before the work login
// exists keeps failing even after the switch.
TEST_F(SpaceSessionTest, ServicesBindTheLoginPresentWhenBuilt)
{
    const AuthSession life = client.registerLife();
    const RestOptions options = standardRestOptions(service.apiBase());
    // A work-always service built before the first switch holds no login.
    const RestService workEarly(AuthSessionFacade(client.spaces->sessionFor(VeltoSpace::Work)), options);
    // With no work login at construction, asking for a bearer throws StateError.
    EXPECT_THROW(workEarly.bearer(), StateError);

    runTask(client.spaces->switchTo(VeltoSpace::Work));
    EXPECT_THROW(workEarly.bearer(), StateError); // it keeps what it was built with
    const RestService workLater(AuthSessionFacade(client.spaces->sessionFor(VeltoSpace::Work)), options);
    // A service built after the switch carries the work token, and one built for life carries the
    // life token.
    EXPECT_EQ(workLater.accessToken(), client.spaces->workSession()->accessToken);
    EXPECT_EQ(RestService(AuthSessionFacade(client.spaces->sessionFor(VeltoSpace::Life)), options).accessToken(),
              life.accessToken);
}

// loadActiveAuthSession takes the life session from the SessionProvider and the work session from
// the space service, and gives nullopt for either before anything is registered.
TEST_F(SpaceSessionTest, ActiveAuthSessionFollowsTheSpace)
{
    auto auth = client.auth;
    // The provider runs the client's loadSession each time it loads.
    SessionProvider sessions([auth] { return auth->loadSession(); });
    EXPECT_EQ(runTask(loadActiveAuthSession(VeltoSpace::Life, sessions, client.spaces)), std::nullopt);
    EXPECT_EQ(runTask(loadActiveAuthSession(VeltoSpace::Work, sessions, client.spaces)), std::nullopt);

    const AuthSession life = client.registerLife();
    // reload is called after registering so the provider re-runs loadSession and sees the new life
    // login.
    sessions.reload();
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    EXPECT_EQ(runTask(loadActiveAuthSession(VeltoSpace::Life, sessions, client.spaces)), life);
    EXPECT_EQ(runTask(loadActiveAuthSession(VeltoSpace::Work, sessions, client.spaces)), client.spaces->workSession());
}
