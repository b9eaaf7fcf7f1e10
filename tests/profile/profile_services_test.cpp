// The profile area's clients against the fake service, and focus mode's notifier
// on a driven clock.
#include "calls/call_providers.h"
#include "calls/match_filters.h"
#include "core/read_receipt_mode.h"
#include "profile/account_data_api.h"
#include "profile/canary_api_service.h"
#include "profile/focus_mode_service.h"
#include "profile/open_profile_api_service.h"
#include "profile/profile_providers.h"
#include "foundation/api_exception.h"
#include "foundation/preference_store.h"

#include "profile_harness.h"

using namespace velto;
using namespace velto::test;

namespace {

// Uses the harness as it is; the focus tests further down build their own fixture instead.
class ProfileServicesTest : public ProfileHarness {};

// Runs the call and returns the HTTP status of an ApiException. It gives -1 when that exception
// has no status and 0 when the call succeeds; other exceptions propagate.
int statusOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ApiException &e) {
        return e.status().value_or(-1);
    }
    return 0;
}

} // namespace

// Going public without a username is refused with 409. Once the account has one, the save succeeds
// and returns the public link. An empty bio argument is still sent, as an empty string.
TEST_F(ProfileServicesTest, OwnOpenProfileLoadsSavesAndNeedsAUsernameToGoPublic)
{
    const auto api = openProfileApiServiceProvider(*container);
    const OwnOpenProfile first = runTask(api->getOwn());
    EXPECT_FALSE(first.isPublic);
    EXPECT_TRUE(first.showVerified);
    EXPECT_EQ(statusOf([&] { runTask(api->update(QStringLiteral("hi"), true, true)); }), 409);
    account().username = QStringLiteral("alice");
    const OwnOpenProfile saved = runTask(api->update(QString(), true, false));
    EXPECT_TRUE(saved.isPublic);
    EXPECT_EQ(saved.publicUrl, QStringLiteral("https://velto.example/u/alice"));
    const Json sent = service.requestsTo("PATCH", QStringLiteral("/v1/open-profiles/me")).last().json();
    EXPECT_EQ(dumpJson(sent), QByteArray(R"({"bio":"","show_verified":false,"is_public":true})"));
}

// Public cards are fetched without an Authorization header. The handle is percent-escaped as one
// path segment, so slashes and a query cannot reach another route. An empty handle fails with 404
// before any request is made.
TEST_F(ProfileServicesTest, PublicCardsGoWithoutALoginAndTheHandleStaysOneSegment)
{
    account().username = QStringLiteral("alice");
    service.state<FakeProfile>().openProfiles[me.accountId].isPublic = true;
    const PublicProfileApi api(service.apiBase());
    EXPECT_EQ(runTask(api.fetch(QStringLiteral("alice"))).username, QStringLiteral("alice"));
    const FakeRequest req = service.requestsTo("GET", QStringLiteral("/v1/open-profiles/alice")).last();
    EXPECT_TRUE(req.header("Authorization").isEmpty());
    // A link text cannot reach another path: it travels escaped as one segment.
    service.clearRequests();
    EXPECT_EQ(statusOf([&] { runTask(api.fetch(QStringLiteral("../accounts/me?x=1"))); }), 404);
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().rawPath, QStringLiteral("/v1/open-profiles/..%2Faccounts%2Fme%3Fx%3D1"));
    // "@" alone names nobody, so nothing is asked.
    service.clearRequests();
    EXPECT_EQ(statusOf([&] { runTask(api.fetch(publicProfileHandle(QStringLiteral("@")))); }), 404);
    EXPECT_TRUE(service.requests().isEmpty());
}

// Two consent changes of the same type leave the later one in force. The first POST shows the
// body's shape, with a list and a locale. The export request carries the bearer token, and an
// empty export body throws FormatError.
TEST_F(ProfileServicesTest, ConsentsAndExportAsTheActiveLogin)
{
    const AccountDataApi api(service.apiBase(), me.accessToken);
    EXPECT_EQ(runTask(api.listConsents()).size(), 0);
    runTask(api.setConsent(QStringLiteral("marketing"), QStringLiteral("2026-06-19"), true));
    runTask(api.setConsent(QStringLiteral("marketing"), QStringLiteral("2026-06-19"), false));
    const ConsentRecords records = runTask(api.listConsents());
    EXPECT_EQ(records.find(QStringLiteral("marketing")), (AccountConsentState{false, QStringLiteral("2026-06-19")}));
    const Json posted = service.requestsTo("POST", QStringLiteral("/v1/accounts/me/consents")).first().json();
    EXPECT_EQ(
        dumpJson(posted),
        QByteArray(
            R"({"consents":[{"consent_type":"marketing","policy_version":"2026-06-19","granted":true}],"locale":"ko"})"));

    const DataExport exported = runTask(api.fetchExport());
    EXPECT_EQ(exported.consents, 2);
    EXPECT_EQ(exported.devices, 1);
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/accounts/me/export")).last().header("Authorization"),
              QByteArray("Bearer ") + me.accessToken.toUtf8());
    service.state<FakeProfile>().exportBody = QByteArray();
    EXPECT_THROW(runTask(api.fetchExport()), FormatError);
}

// Canary and report are read without a login. Checking the fetched canary against the fake's key
// with the native verifier gives Pinned. A 200 answer whose body is an array instead of an object
// throws FormatError.
TEST_F(ProfileServicesTest, CanaryAndReportAreReadWithoutALogin)
{
    const CanaryApiService api(service.apiBase());
    const CanaryStatement canary = runTask(api.fetchCanary());
    EXPECT_TRUE(canary.published);
    EXPECT_TRUE(canarySignedFields(canary).statement);
    int calls = 0;
    SignatureVerifier native = nativeSignatureVerifier();
    EXPECT_EQ(runTask(verifyCanarySignature(canary, service.state<FakeProfile>().canaryPublicKeyText(), native)),
              CanarySignatureState::Pinned);
    (void)calls;
    EXPECT_EQ(runTask(api.fetchTransparency()).governmentRequests, 3);
    EXPECT_TRUE(service.requestsTo("GET", QStringLiteral("/v1/kt/canary")).last().header("Authorization").isEmpty());
    service.failNext("GET", QStringLiteral("/v1/kt/transparency"), 200, "[]");
    EXPECT_THROW(runTask(api.fetchTransparency()), FormatError);
}

// A successful update sends the new filters and keeps them. A failed PUT throws and leaves the
// earlier value in place.
TEST_F(ProfileServicesTest, MatchFiltersPutsAsLifeAndRestoresOnFailure)
{
    MatchFiltersNotifier &filters = matchFiltersProvider(*container);
    runTask(filters.update(filters.value().copyWith(true)));
    EXPECT_TRUE(filters.value().allowAdultContent);
    EXPECT_EQ(dumpJson(service.requestsTo("PUT", QStringLiteral("/v1/match/filters")).last().json()),
              QByteArray(R"({"allow_adult_content":true})"));
    service.failNext("PUT", QStringLiteral("/v1/match/filters"), 500);
    EXPECT_THROW(runTask(filters.update(filters.value().copyWith(false))), ApiException);
    EXPECT_TRUE(filters.value().allowAdultContent);
}

// The default mode is Ambient. Ghost neither shows, sends nor announces read state. The choice is
// written to the preference store, so a new notifier reads Ghost back, and an unknown stored value
// falls back to Ambient.
TEST_F(ProfileServicesTest, ReadReceiptChoiceIsStoredOnTheDevice)
{
    auto prefs = preferenceStoreProvider(*container);
    ReadReceiptModeNotifier first(prefs);
    EXPECT_EQ(first.value(), ReadReceiptMode::Ambient);
    first.choose(ReadReceiptMode::Ghost);
    EXPECT_FALSE(first.showsReadState());
    EXPECT_FALSE(first.sendsReadState(true));
    EXPECT_FALSE(first.announcesSharing());
    // Ambient sends only where the others share; transparent always. Both say that they share.
    first.choose(ReadReceiptMode::Ambient);
    EXPECT_TRUE(first.showsReadState());
    EXPECT_FALSE(first.sendsReadState(false));
    EXPECT_TRUE(first.sendsReadState(true));
    EXPECT_TRUE(first.announcesSharing());
    first.choose(ReadReceiptMode::Transparent);
    EXPECT_TRUE(first.sendsReadState(false));
    EXPECT_TRUE(first.announcesSharing());
    first.choose(ReadReceiptMode::Ghost);
    EXPECT_EQ(ReadReceiptModeNotifier(prefs).value(), ReadReceiptMode::Ghost);
    prefs->setString(ReadReceiptModeNotifier::kPreferenceKey, QStringLiteral("loud"));
    EXPECT_EQ(ReadReceiptModeNotifier(prefs).value(), ReadReceiptMode::Ambient);
}

namespace {

// The clock starts at 12:30 UTC, which Seoul (UTC+9) shows as 21:30. The zone is read through a
// lambda on each use, so assigning zone changes what the notifier sees. active is the holder that
// the notifier writes.
struct FocusFixture {
    std::shared_ptr<InMemoryPreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    // 21:30 in Seoul.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 7, 1), QTime(12, 30), QTimeZone::utc()));
    QTimeZone zone{"Asia/Seoul"};
    StateHolder<bool> active{false};
    std::unique_ptr<FocusModeNotifier> make()
    {
        return std::make_unique<FocusModeNotifier>(
            prefs, clock, [this] { return zone; }, active);
    }
};

} // namespace

// Trace: enabled with no schedule is active, and the 22:00–07:00 window at 21:30 is not. 30
// minutes later it is 22:00 and active; 9 hours later it is 07:00, the exclusive end, and
// inactive. After one more minute the clock reads 22:01 UTC, which Berlin places inside the
// window. Clearing the schedule keeps it active all day; disabling ends it.
TEST(FocusModeNotifierTest, FeedsTheActiveValueAcrossWindowEdgesAndZoneChanges)
{
    FocusFixture f;
    auto focus = f.make();
    focus->setEnabled(true);
    EXPECT_TRUE(f.active.value());
    focus->setSchedule(QTime(22, 0), QTime(7, 0));
    EXPECT_FALSE(f.active.value());
    f.clock->advance(30 * 60 * 1000); // 22:00 in Seoul
    EXPECT_TRUE(f.active.value());
    f.clock->advance(9 * 60 * 60 * 1000); // 07:00
    EXPECT_FALSE(f.active.value());
    // The same instant seen from a zone where it is 23:00 is inside the window.
    f.zone = QTimeZone("Europe/Berlin");
    f.clock->advance(60 * 1000);
    EXPECT_TRUE(f.active.value());
    focus->clearSchedule();
    EXPECT_TRUE(f.active.value());
    focus->setEnabled(false);
    EXPECT_FALSE(f.active.value());
}

// The stored state is read when the notifier is built. Toggling adds "m" and removes "k", each
// change is written back in the stored form, and the lone start minute survives the rewrite.
TEST(FocusModeNotifierTest, LoadsBeforeAnyChangeAndPersistsEachOne)
{
    FocusFixture f;
    f.prefs->setString(FocusModeState::kPreferenceKey,
                       QStringLiteral(R"({"enabled":true,"startMin":1320,"exceptions":["k"]})"));
    auto focus = f.make();
    EXPECT_TRUE(focus->state().enabled);
    EXPECT_EQ(focus->state().exceptionContactIds, QStringList{QStringLiteral("k")});
    focus->toggleException(QStringLiteral("m"));
    focus->toggleException(QStringLiteral("k"));
    EXPECT_EQ(*f.prefs->getString(FocusModeState::kPreferenceKey),
              QStringLiteral(R"({"enabled":true,"startMin":1320,"exceptions":["m"]})"));
    // A record of the wrong shape is the default state, silently.
    f.prefs->setString(FocusModeState::kPreferenceKey, QStringLiteral(R"({"exceptions":[1]})"));
    // A record that does not parse, or has the wrong shape, gives the default state without an
    // error.
    EXPECT_EQ(f.make()->state(), FocusModeState{});
    f.prefs->setString(FocusModeState::kPreferenceKey, QStringLiteral("not json"));
    EXPECT_EQ(f.make()->state(), FocusModeState{});
}
