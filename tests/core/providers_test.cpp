// The shell's providers wired in one container against the fake service: the
// session, account status, active space and the services rebuilt per space.
#include "core/core_providers.h"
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

    template <class T>
    T await(AsyncProvider<T> &p)
    {
        return runTask(p.future());
    }
};

} // namespace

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
    myVerifiedTierProvider(c).reload();
    EXPECT_EQ(runTask(myVerifiedTierProvider(c).future()), QStringLiteral("gold"));

    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    const auto work = await(activeAuthSessionProvider(c));
    ASSERT_TRUE(work.has_value());
    EXPECT_NE(work->accountId, life.accountId);
    EXPECT_EQ(runTask(myVerifiedTierProvider(c).future()), QStringLiteral("none")); // the work account's tier
    EXPECT_EQ(runTask(profileApiServiceProvider(c)->getProfile()).accountId, work->accountId);

    activeSpaceProvider(c).set(VeltoSpace::Life);
    EXPECT_EQ(runTask(profileApiServiceProvider(c)->getProfile()).accountId, life.accountId);
}

TEST_F(ProvidersFixture, MissingPlatformLayersFailLoudly)
{
    AppContainer bare;
    EXPECT_THROW(credentialStoreProvider(bare), StateError);
    EXPECT_THROW(ffiKeypairServiceProvider(bare), StateError);
}

TEST_F(ProvidersFixture, WebsocketFollowsTheActiveSession)
{
    AppContainer &c = *container;
    WsClient &ws = *wsClientProvider(c);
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
    disposeWsClientProvider(c);
}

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
    spin(100);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/accounts/me")), reads + 4);
}
