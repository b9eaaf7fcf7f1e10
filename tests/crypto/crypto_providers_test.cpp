// The container with the native identity keys: registration signs with the real
// library, the fake service checks the signature, and re-registration with the
// stored key returns the same account.
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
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
    for (int run = 0; run < 2; ++run) { // the second run is a restart over the same stores
        auto container = makeTestContainer(service, {.credentials = credentials, .sodiumKeypairs = false});
        AppContainer &c = *container;
        installCryptoProviders(c);
        auto keys = ffiKeypairServiceProvider(c);
        if (run == 0)
            runTask(keys->generateKeypair());
        else
            ASSERT_TRUE(runTask(keys->load()).has_value());
        const AuthSession s = runTask(authServiceProvider(c)->registerAccount());
        if (run == 0)
            firstAccount = s.accountId;
        else
            EXPECT_EQ(s.accountId, firstAccount);
        EXPECT_TRUE(credentials->peek(QStringLiteral("velto.identity.secret.v1")).has_value());
    }
}
