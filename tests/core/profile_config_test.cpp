/*
 * Tests AppConfig parsing and fetching, and the profile API service built for a login space,
 * against FakeService. ProfileConfigTest starts the service before building ClientStack and hands
 * out profileFor, a deferred builder. Each call of that builder makes a profile service for the
 * chosen space from the login state at that moment. The tests cover the video-matching switch, the
 * headers and time-outs of the config fetch, how fetch failures surface, and how the derived tier
 * and age values fall back when there is no login or the service fails.
 */
#include "account_test_support.h"
#include "foundation/api_exception.h"
#include "core/app_config.h"
#include "foundation/errors.h"
#include "core/profile_api_service.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class ProfileConfigTest : public ::testing::Test {
protected:
    // started holds the result of service.start() from member initialisation; asserting here stops
    // any test whose service is not listening.
    void SetUp() override { ASSERT_TRUE(started); }
    FakeAccounts &accounts() { return service.state<FakeAccounts>(); }
    // Returns a callable rather than a service. A StateError from the build can then be seen
    // either by calling it directly or inside the fetch helpers, and each call sees the logins
    // that exist at call time.
    ProfileServiceSource profileFor(VeltoSpace space)
    {
        auto spaces = client.spaces;
        const QString base = service.apiBase();
        return [spaces, space, base] { return buildProfileApiService(space, *spaces, standardRestOptions(base)); };
    }

    FakeService service;
    bool started = service.start(); // before the client, which needs the port
    // Members are built in declaration order, so keeping this after started is what puts it after
    // start().
    ClientStack client{service};
};

} // namespace

// A missing or null match_video_mode_enabled means true, and unknown keys are ignored. A string, a
// number or a top-level array throws FormatError instead of being coerced to a boolean.
TEST(AppConfigRecord, SwitchDefaultsToOnAndRejectsNonBooleans)
{
    struct Case {
        const char *doc;
        bool enabled;
    };
    for (const Case &c : {Case{"{}", true}, Case{R"({"match_video_mode_enabled":null})", true},
                          Case{R"({"match_video_mode_enabled":false})", false},
                          Case{R"({"match_video_mode_enabled":true,"other":1})", true}}) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(AppConfig::fromJson(parseJson(c.doc)).matchVideoModeEnabled, c.enabled);
    }
    for (const char *bad : {R"({"match_video_mode_enabled":"false"})", R"({"match_video_mode_enabled":0})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AppConfig::fromJson(parseJson(bad)), FormatError);
    }

    // Video matching shows only once a document said so.
    EXPECT_FALSE(videoMatchingEnabled(AsyncValue<AppConfig>::loading()));
    // Loading and failed values both count as off, so only a loaded document saying true turns
    // video matching on.
    EXPECT_FALSE(videoMatchingEnabled(
        AsyncValue<AppConfig>::failure(std::make_exception_ptr(FormatError(QStringLiteral("x"))))));
    EXPECT_FALSE(videoMatchingEnabled(AsyncValue<AppConfig>::data(AppConfig{false})));
    EXPECT_TRUE(videoMatchingEnabled(AsyncValue<AppConfig>::data(AppConfig{true})));
}

// The config fetch must carry no Authorization, Content-Type or Accept header. Its options use a
// 5000 ms connect and 8000 ms receive time-out on the same base URL as the service.
TEST_F(ProfileConfigTest, ConfigIsFetchedBareWithItsOwnTimeouts)
{
    accounts().appConfig = Json{{"match_video_mode_enabled", false}};
    EXPECT_FALSE(runTask(fetchAppConfig(service.apiBase())).matchVideoModeEnabled);

    const auto sent = service.requestsTo("GET", QStringLiteral("/v1/app/config"));
    ASSERT_EQ(sent.size(), 1);
    // The header name is streamed into the failure message so a failing check says which header
    // was sent.
    for (const QByteArray h : {"Authorization", "Content-Type", "Accept"})
        EXPECT_TRUE(sent[0].header(h).isEmpty()) << h.constData();
    const RestOptions o = appConfigRestOptions(service.apiBase());
    EXPECT_EQ(o.connectTimeoutMs, 5000);
    EXPECT_EQ(o.receiveTimeoutMs, 8000);
    EXPECT_EQ(o.baseUrl, service.apiBase());
}

// A 503 surfaces as ApiException, an empty 200 body or a JSON array as FormatError, and an
// unreachable port as ApiException. No failure is replaced by a default config.
TEST_F(ProfileConfigTest, ConfigFailuresAreNotPapered)
{
    service.failNext("GET", QStringLiteral("/v1/app/config"), 503);
    EXPECT_THROW(runTask(fetchAppConfig(service.apiBase())), ApiException);
    service.failNext("GET", QStringLiteral("/v1/app/config"), 200, QByteArray());
    EXPECT_THROW(runTask(fetchAppConfig(service.apiBase())), FormatError);
    service.failNext("GET", QStringLiteral("/v1/app/config"), 200, QByteArray("[true]"));
    EXPECT_THROW(runTask(fetchAppConfig(service.apiBase())), FormatError);
    // nothing listens there
    EXPECT_THROW(runTask(fetchAppConfig(QStringLiteral("http://127.0.0.1:1/v1"))), ApiException);
}

// Without any login, the build throws StateError with this exact message, while the tier and age
// fetches absorb it and give none and false. After a life login only, the work build still throws,
// and the work tier still reads none. clearRequests makes it checkable that none of this sent a
// request.
TEST_F(ProfileConfigTest, WithoutALoginTheBuildFailsAndTheDerivedValuesFallBack)
{
    try {
        buildProfileApiService(VeltoSpace::Life, *client.spaces, standardRestOptions(service.apiBase()));
        FAIL() << "expected a StateError";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No active session — profileApiServiceProvider requires authentication"));
    }
    EXPECT_EQ(runTask(fetchVerifiedTier(profileFor(VeltoSpace::Life))), QStringLiteral("none"));
    EXPECT_FALSE(runTask(fetchAgeVerified18(profileFor(VeltoSpace::Life))));
    client.registerLife(); // a life login does not make a work one
    service.clearRequests();
    EXPECT_THROW(profileFor(VeltoSpace::Work)(), StateError);
    EXPECT_EQ(runTask(fetchVerifiedTier(profileFor(VeltoSpace::Work))), QStringLiteral("none"));
    EXPECT_TRUE(service.requests().isEmpty());
}

// Each space has its own account, so tiers set on each must come back per space. With accounts/me
// answering 500, both fetches fall back to none and false instead of throwing.
TEST_F(ProfileConfigTest, DerivedValuesFollowTheSpaceAndSwallowServiceFailures)
{
    const AuthSession life = client.registerLife();
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    FakeAccount *lifeAccount = accounts().byId(life.accountId);
    FakeAccount *workAccount = accounts().byId(client.spaces->workSession()->accountId);
    lifeAccount->verifiedTier = QStringLiteral("basic");
    workAccount->verifiedTier = QStringLiteral("gold");
    workAccount->ageVerified18 = true;

    EXPECT_EQ(runTask(fetchVerifiedTier(profileFor(VeltoSpace::Life))), QStringLiteral("basic"));
    EXPECT_FALSE(runTask(fetchAgeVerified18(profileFor(VeltoSpace::Life))));
    EXPECT_EQ(runTask(fetchVerifiedTier(profileFor(VeltoSpace::Work))), QStringLiteral("gold"));
    EXPECT_TRUE(runTask(fetchAgeVerified18(profileFor(VeltoSpace::Work))));

    service.failNext("GET", QStringLiteral("/v1/accounts/me"), 500, {}, 2);
    EXPECT_EQ(runTask(fetchVerifiedTier(profileFor(VeltoSpace::Work))), QStringLiteral("none"));
    EXPECT_FALSE(runTask(fetchAgeVerified18(profileFor(VeltoSpace::Work))));
}

// The life service carries the life access token. An update with std::nullopt for username must
// leave the key out of the PATCH body entirely. Once the work account holds sky, the life account
// asking for it gets a 409 with detail username_taken, passed through unchanged.
TEST_F(ProfileConfigTest, ProfileServiceReadsAndUpdatesTheLoginsAccount)
{
    const AuthSession life = client.registerLife();
    const auto profiles = profileFor(VeltoSpace::Life)();
    EXPECT_EQ(profiles->apiClient()->accessToken(), life.accessToken);
    EXPECT_EQ(runTask(profiles->getProfile()).accountId, life.accountId);

    const AccountProfile updated =
        runTask(profiles->updateProfile(encodeDisplayName(QStringLiteral("하늘")), std::nullopt, true));
    EXPECT_EQ(updated.decodedDisplayName(), QStringLiteral("하늘"));
    EXPECT_TRUE(updated.discoveryEnabled);
    EXPECT_EQ(updated.username, std::nullopt);
    const auto patches = service.requestsTo("PATCH", QStringLiteral("/v1/accounts/me"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_FALSE(parseJson(patches[0].body).contains("username"));

    // A username another account holds: the code reaches the caller.
    runTask(client.spaces->switchTo(VeltoSpace::Work));
    runTask(profileFor(VeltoSpace::Work)()->updateProfile(std::nullopt, QStringLiteral("sky")));
    try {
        runTask(profiles->updateProfile(std::nullopt, QStringLiteral("sky")));
        FAIL() << "expected a conflict";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 409);
        EXPECT_EQ(e.detail(), QStringLiteral("username_taken"));
    }
}
