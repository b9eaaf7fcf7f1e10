// The container with the native identity keys: registration signs with the real
// library, the fake service checks the signature, and re-registration with the
// stored key returns the same account.
#include "core/core_providers.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
#include "crypto/mls_api_service.h"
#include "fake_conversations.h"
#include "fake_kt.h"
#include "fake_service.h"
#include "native_lib_support.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(CryptoProviders, NativeKeysRegisterAndLogInAgain)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    QString firstAccount;
    QStringList firstPhrase;
    for (int run = 0; run < 2; ++run) { // the second run is a restart over the same stores
        auto container = makeTestContainer(service, {.credentials = credentials, .sodiumKeypairs = false});
        AppContainer &c = *container;
        installCryptoProviders(c);
        auto keys = ffiKeypairServiceProvider(c);
        if (run == 0)
            runTask(keys->generateKeypair());
        else
            ASSERT_TRUE(runTask(keys->load()).has_value());
        // The recovery phrase through the provider's own interface, the same after a restart.
        const QStringList phrase = runTask(keys->generateRecoveryPhrase());
        ASSERT_EQ(phrase.size(), 12);
        EXPECT_TRUE(runTask(keys->verifyRecoveryPhrasePrefix(phrase.mid(0, 3))));
        if (run == 0)
            firstPhrase = phrase;
        else
            EXPECT_EQ(phrase, firstPhrase);
        const AuthSession s = runTask(authServiceProvider(c)->registerAccount());
        if (run == 0)
            firstAccount = s.accountId;
        else
            EXPECT_EQ(s.accountId, firstAccount);
        EXPECT_TRUE(credentials->peek(QStringLiteral("velto.identity.secret.v1")).has_value());
    }
}

TEST(CryptoProviders, MembersClientFollowsTheLoginOfTheActiveSpace)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    service.state<FakeConversationMembers>().byConversation[QStringLiteral("c1")] =
        Json::array({Json{{"space_id", "sp-a"}, {"role", "member"}, {"joined_at", "2026-01-01T00:00:00Z"}}});
    auto container = makeTestContainer(service);
    AppContainer &c = *container;
    auto bearerOfLastCall = [&] {
        const auto calls = service.requestsTo("GET", QStringLiteral("/v1/conversations/c1/members"));
        return calls.isEmpty() ? QString() : calls.last().bearer();
    };

    // No login: the client answers and its calls fail before any request.
    const auto anonymous = mlsApiServiceProvider(c);
    EXPECT_THROW(runTask(anonymous->listMembers(QStringLiteral("c1"))), StateError);
    EXPECT_EQ(mlsApiServiceProvider(c), anonymous);

    // A login appears, goes and is replaced: each time a client bound to what is current.
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession first = runTask(authServiceProvider(c)->registerAccount());
    const auto firstClient = mlsApiServiceProvider(c);
    EXPECT_NE(firstClient, anonymous);
    EXPECT_EQ(mlsApiServiceProvider(c), firstClient);
    EXPECT_EQ(runTask(firstClient->listMembers(QStringLiteral("c1"))).size(), 1);
    EXPECT_EQ(bearerOfLastCall(), first.accessToken);

    runTask(authServiceProvider(c)->clearSession());
    EXPECT_THROW(runTask(mlsApiServiceProvider(c)->listMembers(QStringLiteral("c1"))), StateError);
    const AuthSession second = runTask(authServiceProvider(c)->registerAccount());
    ASSERT_NE(second.accessToken, first.accessToken);
    runTask(mlsApiServiceProvider(c)->listMembers(QStringLiteral("c1")));
    EXPECT_EQ(bearerOfLastCall(), second.accessToken);

    // A space switch binds the work login.
    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    runTask(mlsApiServiceProvider(c)->listMembers(QStringLiteral("c1")));
    EXPECT_EQ(bearerOfLastCall(), spaceSessionServiceProvider(c)->workSession()->accessToken);
}
