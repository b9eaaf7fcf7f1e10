// The shell's providers wired in one container against the fake service: the
// session, account status, active space and the services rebuilt per space.
#include "core/core_providers.h"
#include "core/login_scope.h"
#include "foundation/ws_client.h"
#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "sodium_keypair.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets a started service and a fresh container with in-memory credential and keypair
// secret stores, so no provider state carries over between tests.
struct ProvidersFixture : ::testing::Test {
    FakeService service;
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service, {.credentials = credentials, .keypairSecrets = secrets});
    }

    // Drives the provider's current future to completion with runTask and returns its value.
    template <class T>
    T await(AsyncProvider<T> &p)
    {
        return runTask(p.future());
    }
};

} // namespace

// With no stored login, session and status read as std::nullopt and no request is sent. After
// registering, sessionProvider needs a reload to see the session, and status then loads
// asynchronously, hence runUntil. Marking the account suspended and reloading the session is
// enough for status to refresh on its own.
TEST_F(ProvidersFixture, SessionAndStatusFollowRegistrationAndSuspension)
{
    AppContainer &c = *container;
    EXPECT_EQ(await(sessionProvider(c)), std::nullopt);
    EXPECT_EQ(await(accountStatusProvider(c)), std::nullopt);
    EXPECT_EQ(service.requests().size(), 0); // no login: nothing asked

    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession s = runTask(authServiceProvider(c)->registerAccount());
    sessionProvider(c).reload();
    // Read twice: reading must not consume the held value.
    EXPECT_EQ(await(sessionProvider(c))->accountId, s.accountId);
    EXPECT_EQ(await(sessionProvider(c))->accountId, s.accountId);
    ASSERT_TRUE(runUntil([&] { return !accountStatusProvider(c).value().isLoading(); }));
    EXPECT_EQ(await(accountStatusProvider(c)), QStringLiteral("active"));

    service.state<FakeAccounts>().byId(s.accountId)->accountStatus = QStringLiteral("suspended");
    sessionProvider(c).reload();
    ASSERT_TRUE(runUntil([&] {
        const auto &v = accountStatusProvider(c).value();
        return v.hasValue() && *v.value == std::optional<QString>(QStringLiteral("suspended"));
    }));
}

// Before a login, the tier reads none and the profile service provider throws StateError. After a
// switch, the session, tier and profile service follow the work account. Setting Life back rebinds
// the profile service without another switchTo.
TEST_F(ProvidersFixture, ActiveSpaceRebindsSessionAndProfileServices)
{
    AppContainer &c = *container;
    EXPECT_EQ(runTask(myVerifiedTierProvider(c).future()), QStringLiteral("none"));
    EXPECT_THROW(profileApiServiceProvider(c), StateError);

    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    sessionProvider(c).reload();
    EXPECT_EQ(await(activeAuthSessionProvider(c))->accountId, life.accountId);
    service.state<FakeAccounts>().byId(life.accountId)->verifiedTier = QStringLiteral("gold");
    // The tier was already loaded as none, so the changed account is only seen after reload().
    myVerifiedTierProvider(c).reload();
    EXPECT_EQ(runTask(myVerifiedTierProvider(c).future()), QStringLiteral("gold"));

    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    // switchTo creates the work session and set() makes it active; the test needs both before the
    // providers follow.
    activeSpaceProvider(c).set(VeltoSpace::Work);
    const auto work = await(activeAuthSessionProvider(c));
    ASSERT_TRUE(work.has_value());
    EXPECT_NE(work->accountId, life.accountId);
    EXPECT_EQ(runTask(myVerifiedTierProvider(c).future()), QStringLiteral("none")); // the work account's tier
    EXPECT_EQ(runTask(profileApiServiceProvider(c)->getProfile()).accountId, work->accountId);

    activeSpaceProvider(c).set(VeltoSpace::Life);
    EXPECT_EQ(runTask(profileApiServiceProvider(c)->getProfile()).accountId, life.accountId);
}

// A bare AppContainer has no platform layers registered, so these providers throw StateError
// rather than hand back empty objects.
TEST_F(ProvidersFixture, MissingPlatformLayersFailLoudly)
{
    AppContainer bare;
    EXPECT_THROW(credentialStoreProvider(bare), StateError);
    EXPECT_THROW(ffiKeypairServiceProvider(bare), StateError);
}

// The socket stays disconnected without a session, connects with space=life and the access token
// in the query after sign-in, and reconnects with space=work after a switch.
TEST_F(ProvidersFixture, WebsocketFollowsTheActiveSession)
{
    AppContainer &c = *container;
    WsClient &ws = *wsClientProvider(c);
    // Waits for the session lookup to settle so the disconnected state is checked after the
    // provider has decided, not before.
    ASSERT_TRUE(runUntil([&] { return !activeAuthSessionProvider(c).value().isLoading(); }));
    EXPECT_EQ(ws.state(), WsConnectionState::disconnected);

    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    sessionProvider(c).reload();
    ASSERT_TRUE(runUntil([&] { return ws.state() == WsConnectionState::connected; }));
    EXPECT_TRUE(service.socketUrls().last().query().contains(QStringLiteral("space=life")));
    EXPECT_TRUE(service.socketUrls().last().query().contains(life.accessToken));

    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    ASSERT_TRUE(runUntil([&] {
        return ws.state() == WsConnectionState::connected &&
               service.socketUrls().last().query().contains(QStringLiteral("space=work"));
    }));
    // Disposes the provider's client before the fixture tears the service down.
    disposeWsClientProvider(c);
}

// The tier and adult values reload without being asked, both when a login appears and after the
// own profile is updated through the profile service. Each reload costs one GET of accounts/me per
// value.
TEST_F(ProvidersFixture, ProfileDerivedValuesFollowTheLoginAndTheOwnProfile)
{
    AppContainer &c = *container;
    AsyncProvider<QString> &tier = myVerifiedTierProvider(c);
    AsyncProvider<bool> &adult = myAgeVerified18Provider(c);
    EXPECT_EQ(await(tier), QStringLiteral("none"));
    EXPECT_FALSE(await(adult));

    // A login appears: read again without anybody asking.
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    service.state<FakeAccounts>().byId(life.accountId)->verifiedTier = QStringLiteral("gold");
    sessionProvider(c).reload();
    ASSERT_TRUE(runUntil([&] { return tier.value().hasValue() && *tier.value().value == QStringLiteral("gold"); }));

    // The own profile changes through the profile service: both are read again.
    service.state<FakeAccounts>().byId(life.accountId)->ageVerified18 = true;
    // Baseline count: the update must add exactly two reads, one per derived value.
    const int reads = service.countTo("GET", QStringLiteral("/v1/accounts/me"));
    runTask(profileApiServiceProvider(c)->updateProfile(encodeDisplayName(QStringLiteral("새 이름"))));
    ASSERT_TRUE(runUntil([&] { return adult.value().hasValue() && *adult.value().value; }));
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/accounts/me")) == reads + 2; }));

    // A space switch asks once per value, as the work login.
    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    ASSERT_TRUE(runUntil([&] { return !activeAuthSessionProvider(c).value().isLoading(); }));
    EXPECT_EQ(await(tier), QStringLiteral("none"));
    EXPECT_FALSE(await(adult));
    // Gives any extra reloads time to happen before counting, so reads + 4 means two from the
    // update and two from the space switch, nothing more.
    spin(100);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/accounts/me")), reads + 4);
}

namespace {

// Probe service that records the account it was built for and whether the dispose callback ran on
// it.
struct Scoped {
    QString accountId;
    bool disposed = false;
};
VELTO_PROVIDER_KEY(scopedProbeProvider, LoginScoped<Scoped>);
std::shared_ptr<int> scopedBinding = std::make_shared<int>(1); // what the service is bound to besides the login
// Counts builder calls; the test resets it first because the counter outlives tests.
int scopedBuilds = 0;
// When true the builder throws, to show that a failed build leaves nothing cached.
bool scopedBuildThrows = false;

// Passes the key, this function as the slot's identity, a builder, a dispose callback and
// scopedBinding to loginScoped. The test below expects one instance per active login and binding,
// with the old one disposed when either changes.
std::shared_ptr<Scoped> scopedProbeProvider(AppContainer &c)
{
    return loginScoped(
        c, scopedProbeProviderKey, &scopedProbeProvider,
        [&c] {
            ++scopedBuilds;
            if (scopedBuildThrows)
                throw StateError(QStringLiteral("not now"));
            return std::make_shared<Scoped>(Scoped{activeLoginProvider(c).value().accountId});
        },
        [](Scoped &s) { s.disposed = true; }, scopedBinding);
}

} // namespace

// The login notifier must fire once per distinct login, not once per provider reload: sign-in
// reloads the session twice but is told once. The probe built while signed out is disposed and
// rebuilt eagerly on sign-in, rebuilt again on a space switch or a new binding, and a throwing
// build caches nothing.
TEST_F(ProvidersFixture, TheActiveLoginChangesOncePerLoginAndItsServicesGoWithIt)
{
    AppContainer &c = *container;
    ActiveLoginNotifier &login = activeLoginProvider(c);
    QStringList told;
    QObject::connect(&login, &ChangeNotifier::changed,
                     [&] { told << veltoSpaceText(login.value().space) + QLatin1Char('/') + login.value().accountId; });
    scopedBuilds = 0;
    // First build, made while signed out; reads between login changes must return this same
    // pointer.
    const std::shared_ptr<Scoped> signedOut = scopedProbeProvider(c);
    EXPECT_FALSE(login.value().signedIn());
    EXPECT_EQ(scopedProbeProvider(c), signedOut); // the same service between changes
    int replacements = 0;
    // replaced fires each time the slot swaps its service, so one sign-in must count exactly one
    // replacement.
    QObject::connect(&loginScopeSlot(c, scopedProbeProviderKey, &scopedProbeProvider)->replaced,
                     &ChangeNotifier::changed, [&] { ++replacements; });

    // Signing in: told once, however often the session providers reload.
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    sessionProvider(c).reload();
    ASSERT_TRUE(runUntil([&] { return !activeAuthSessionProvider(c).value().isLoading(); }));
    sessionProvider(c).reload();
    ASSERT_TRUE(runUntil([&] { return sessionProvider(c).value().hasValue(); }));
    EXPECT_EQ(told, QStringList{QStringLiteral("life/") + life.accountId});
    // The old service went at once and the new one was built without anyone asking.
    EXPECT_TRUE(signedOut->disposed);
    EXPECT_EQ(replacements, 1);
    const std::shared_ptr<Scoped> asLife = scopedProbeProvider(c);
    EXPECT_EQ(asLife->accountId, life.accountId);
    // Two builds, the signed-out one and the rebuild on sign-in, so the read just above reused the
    // eager one rather than building a third.
    EXPECT_EQ(scopedBuilds, 2);

    // Another space is another login; the object it is bound to changing rebuilds too.
    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    EXPECT_EQ(told.size(), 2);
    EXPECT_TRUE(asLife->disposed);
    const std::shared_ptr<Scoped> asWork = scopedProbeProvider(c);
    EXPECT_NE(asWork->accountId, life.accountId);
    // Only the binding object changes here, with the same login, yet the next read must give a new
    // instance and dispose the old.
    scopedBinding = std::make_shared<int>(2);
    EXPECT_NE(scopedProbeProvider(c), asWork);
    EXPECT_TRUE(asWork->disposed);

    // A build that fails keeps nothing; the next read builds again.
    scopedBuildThrows = true;
    // Back to life is the third login change. With the builder throwing, the read throws
    // StateError; once throwing is off, the next read builds for the life account.
    activeSpaceProvider(c).set(VeltoSpace::Life);
    EXPECT_THROW(scopedProbeProvider(c), StateError);
    scopedBuildThrows = false;
    EXPECT_EQ(scopedProbeProvider(c)->accountId, life.accountId);
    EXPECT_EQ(told.size(), 3);
}
