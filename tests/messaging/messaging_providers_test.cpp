// The media providers follow the active space's login: a switch of space, or a login
// that appears, gives new services bound to the right account.
#include "core/core_providers.h"
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"
#include "fake_account.h"
#include "fake_media.h"
#include "fake_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_container.h"
#include "sodium_keypair.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

struct MessagingProvidersTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<AppContainer> container;

    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service);
    }

    // The account that owns what the current media provider uploads.
    QString uploaderAccount()
    {
        const MediaInfo info = runTask(mediaApiServiceProvider(*container)
                                           ->uploadMedia(QByteArrayLiteral("x"), false, QStringLiteral("audio/aac")));
        return service.state<FakeMedia>().objects[info.mediaId].ownerAccountId;
    }
};

} // namespace

TEST_F(MessagingProvidersTest, RebuiltForTheActiveSpaceAndItsLogin)
{
    AppContainer &c = *container;
    // No login yet: the provider still answers, its calls fail at the bearer.
    const auto anonymous = mediaApiServiceProvider(c);
    EXPECT_THROW(runTask(anonymous->getMedia(QStringLiteral("m"))), StateError);
    EXPECT_EQ(mediaApiServiceProvider(c), anonymous);

    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    const auto lifeApi = mediaApiServiceProvider(c);
    EXPECT_NE(lifeApi, anonymous); // the new login is picked up without a space switch
    EXPECT_EQ(mediaApiServiceProvider(c), lifeApi);
    EXPECT_EQ(uploaderAccount(), life.accountId);
    const auto lifeCrypto = mediaCryptoServiceProvider(c);
    EXPECT_EQ(lifeCrypto->mediaApi(), lifeApi);
    EXPECT_EQ(mediaCryptoServiceProvider(c), lifeCrypto);

    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    const auto workApi = mediaApiServiceProvider(c);
    EXPECT_NE(workApi, lifeApi);
    const QString workAccount = uploaderAccount();
    EXPECT_NE(workAccount, life.accountId);
    EXPECT_EQ(service.state<FakeAccounts>().byId(workAccount)->spaceType, QStringLiteral("work"));
    const auto workCrypto = mediaCryptoServiceProvider(c);
    EXPECT_NE(workCrypto, lifeCrypto);
    EXPECT_EQ(workCrypto->mediaApi(), workApi);

    // A sealed upload in the work space opens for a reader of the same space.
    const MediaRef ref =
        runTask(workCrypto->encryptAndUpload(QByteArrayLiteral("work photo"), QStringLiteral("image/png")));
    EXPECT_EQ(service.state<FakeMedia>().objects[ref.mediaId].ownerAccountId, workAccount);
    EXPECT_EQ(runTask(mediaCryptoServiceProvider(c)->downloadAndDecrypt(ref)), QByteArrayLiteral("work photo"));

    activeSpaceProvider(c).set(VeltoSpace::Life);
    EXPECT_NE(mediaApiServiceProvider(c), workApi);
    EXPECT_EQ(uploaderAccount(), life.accountId);
    EXPECT_EQ(mediaCryptoServiceProvider(c)->mediaApi(), mediaApiServiceProvider(c));
}
