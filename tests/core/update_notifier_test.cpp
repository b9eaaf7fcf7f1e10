/*
 * Exercises AppUpdateNotifier, which asks the fake service's version endpoint for the latest,
 * minimum and forced versions. The notifier turns the answer into an AppUpdateState, emits changed
 * with it and records the check time in a preference store. The fixture pins a ManualClock at a
 * fixed local midday. Its reporting callback collects the error tag and exception, so tests can
 * see failures that checkNow reports rather than throws. Other tests cover banner dismissal
 * counted per day and per version, the six-hour recheck window, and a notifier destroyed while its
 * check is still pending.
 */
#include "foundation/api_exception.h"
#include "core/app_update.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/preference_store.h"
#include "fake_diagnostics.h"
#include "fake_service.h"
#include "run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// One hour in milliseconds, 3,600,000, the unit ManualClock::advance is given here.
constexpr qint64 kHour = 60LL * 60 * 1000;
const QString kVersionPath = QStringLiteral("/v1/app/version");

class UpdateNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // Midday local time, so that a few hours never cross a date line.
        clock->setNow(QDateTime(QDate(2026, 3, 4), QTime(12, 0)).toUTC());
        // Options give the base URL, the running version "1.4.0" and the platform "windows". The
        // callback receives the exception, a string this file ignores and a tag.
        notifier = std::make_unique<AppUpdateNotifier>(
            AppUpdateNotifier::Options{service.apiBase(), QStringLiteral("1.4.0"), QStringLiteral("windows")}, &prefs,
            clock, [this](std::exception_ptr e, const QString &, const QString &tag) {
                reports << tag;
                lastError = e;
            });
    }

    // Sets the JSON document the fake serves from the version endpoint; a raw body set elsewhere
    // takes its place.
    void answer(Json doc) { service.state<FakeDiagnosticsState>().versionDocument = std::move(doc); }
    void check() { runTask(notifier->checkNow()); }
    void dismiss() { runTask(notifier->dismissBanner()); }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    InMemoryPreferenceStore prefs;
    std::unique_ptr<AppUpdateNotifier> notifier;
    QStringList reports;
    std::exception_ptr lastError;
};

} // namespace

// The cases run in sequence on one notifier, so each answer replaces the state left by the one
// before.
TEST_F(UpdateNotifierTest, StatusFromTheAnswer)
{
    // Before any check, the state equals a default AppUpdateState.
    EXPECT_EQ(notifier->state(), AppUpdateState{}); // none, no banner, nothing else

    struct Case {
        Json doc;
        AppUpdateStatus status;
        bool banner;
        const char *what;
    } cases[] = {
        {Json{{"latest", "1.4.0"}, {"force", true}}, AppUpdateStatus::Force, false, "forced at the same version"},
        {Json{{"latest", "1.5.0"}, {"min_supported", "1.4.1"}, {"force", false}}, AppUpdateStatus::Force, false,
         "minimum above the running version"},
        {Json{{"latest", "1.5.0"}}, AppUpdateStatus::Soft, true, "only a newer latest"},
        {Json::object(), AppUpdateStatus::None, false, "no keys at all"},
        {Json{{"latest", nullptr}, {"min_supported", nullptr}, {"force", nullptr}, {"notes", nullptr}},
         AppUpdateStatus::None, false, "null counts as absent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.doc);
        check();
        EXPECT_EQ(notifier->state().status, c.status);
        EXPECT_EQ(notifier->state().showBanner, c.banner);
    }
    // None of these answers, including the all-null one, counts as a failure.
    EXPECT_TRUE(reports.isEmpty());
    // With no latest named, the running version stands in for it.
    EXPECT_EQ(notifier->state().latest, QStringLiteral("1.4.0"));
}

// Checks the request itself: a GET with platform=windows and no Authorization header.
TEST_F(UpdateNotifierTest, RequestAndPublishedState)
{
    answer(Json{{"latest", "1.5.0+7"},
                {"min_supported", "1.0.0"},
                {"force", false},
                {"download_url", "https://dl.example/velto-1.5.0.msi"},
                {"notes", "빨라졌어요"}});
    // The spy is attached before the check, so it catches the single emission that check makes.
    QSignalSpy spy(notifier.get(), &AppUpdateNotifier::changed);
    check();

    const auto reqs = service.requestsTo("GET", kVersionPath);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].query.queryItemValue(QStringLiteral("platform")), QStringLiteral("windows"));
    EXPECT_TRUE(reqs[0].header("Authorization").isEmpty());

    AppUpdateState expected;
    expected.status = AppUpdateStatus::Soft;
    expected.latest = QStringLiteral("1.5.0+7");
    expected.downloadUrl = QStringLiteral("https://dl.example/velto-1.5.0.msi");
    expected.notes = QStringLiteral("빨라졌어요");
    expected.showBanner = true;
    // min_supported 1.0.0 is below the running 1.4.0, so the status is Soft. The build suffix "+7"
    // is kept as given in latest.
    EXPECT_EQ(notifier->state(), expected);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<AppUpdateState>(), expected);
    // A successful check stores the clock's current milliseconds as the last-checked time.
    EXPECT_EQ(prefs.getInt(app_update_keys::lastCheckedMs), clock->nowMs());
}

// Any failed check must report once under "app_update.check", emit nothing, and leave both the
// state and the last-checked time as they were.
TEST_F(UpdateNotifierTest, FailuresAreReportedAndKeepTheState)
{
    answer(Json{{"latest", "1.5.0"}});
    check();
    const AppUpdateState before = notifier->state();
    const auto lastChecked = prefs.getInt(app_update_keys::lastCheckedMs);
    ASSERT_EQ(before.status, AppUpdateStatus::Soft);
    // Advancing an hour makes any wrongly renewed last-checked time differ from the saved one.
    clock->advance(kHour);

    // versionRawBody makes the fake send these exact bytes instead of the JSON document.
    auto &st = service.state<FakeDiagnosticsState>();
    struct Case {
        std::function<void()> arrange;
        const char *what;
    } cases[] = {
        {[&] { service.failNext("GET", kVersionPath, 503, "{}"); }, "server error"},
        {[&] { st.versionRawBody = QByteArray("[1,2]"); }, "not an object"},
        {[&] { st.versionRawBody = QByteArray("{\"latest\":"); }, "not JSON"},
        {[&] { st.versionRawBody = QByteArray(); }, "empty body"},
        {[&] { st.versionRawBody = QByteArray("{\"latest\": 2}"); }, "latest of another type"},
        {[&] { st.versionRawBody = QByteArray("{\"force\": \"yes\"}"); }, "force of another type"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        // Resets the raw body before each case, so one case's body cannot leak into a case that
        // only arranges a server error.
        st.versionRawBody.reset();
        c.arrange();
        QSignalSpy spy(notifier.get(), &AppUpdateNotifier::changed);
        // checkNow swallows the failure: the error goes to the callback rather than out of the
        // task.
        EXPECT_NO_THROW(check());
        EXPECT_EQ(reports, QStringList{QStringLiteral("app_update.check")});
        EXPECT_TRUE(lastError);
        EXPECT_EQ(spy.size(), 0);
        EXPECT_EQ(notifier->state(), before);
        EXPECT_EQ(prefs.getInt(app_update_keys::lastCheckedMs), lastChecked);
    }
}

// A base on port 1 of the loopback address, where the test expects the connection itself to fail,
// on a notifier that has never checked.
TEST_F(UpdateNotifierTest, UnreachableServiceOnFirstCheckOffersNothing)
{
    AppUpdateNotifier offline(
        {QStringLiteral("http://127.0.0.1:1/v1"), QStringLiteral("1.4.0"), QStringLiteral("windows")}, &prefs, clock,
        [this](std::exception_ptr e, const QString &, const QString &tag) {
            reports << tag;
            lastError = e;
        });
    runTask(offline.checkNow());
    EXPECT_EQ(reports, QStringList{QStringLiteral("app_update.check")});
    EXPECT_THROW(std::rethrow_exception(lastError), ApiException);
    EXPECT_EQ(offline.state(), AppUpdateState{});
    // With no successful check, no last-checked time exists, so the recheck window is not open.
    EXPECT_FALSE(offline.isWithinRecheckWindow());
}

// The banner for one version may be dismissed once a day and stops returning after the third
// dismissal. A newer version starts its own count.
TEST_F(UpdateNotifierTest, DismissalsPerDayAndPerVersion)
{
    answer(Json{{"latest", "1.5.0"}});
    check();
    ASSERT_TRUE(notifier->state().showBanner);

    // Three days, one dismissal each: shown again the next day until the third.
    for (int day = 1; day <= 3; ++day) {
        // Day 1: the dismiss count is 1 and the banner is hidden, still hidden on a same-day
        // check, and shown 24 hours later. On day 3 the count reaches 3 and it stays hidden.
        SCOPED_TRACE(day);
        dismiss();
        EXPECT_FALSE(notifier->state().showBanner);
        EXPECT_EQ(notifier->state().status, AppUpdateStatus::Soft);
        EXPECT_EQ(prefs.getInt(app_update_keys::softDismissCount), day);
        EXPECT_EQ(prefs.getString(app_update_keys::softDismissVersion), QStringLiteral("1.5.0"));
        EXPECT_EQ(prefs.getString(app_update_keys::softDismissDate), localDateString(clock->nowUtc()));
        check(); // same day: stays hidden
        EXPECT_FALSE(notifier->state().showBanner);
        clock->advance(24 * kHour);
        check();
        EXPECT_EQ(notifier->state().showBanner, day < 3);
    }

    // A newer version is offered again and its count starts over.
    answer(Json{{"latest", "1.6.0"}});
    // Offering 1.6.0 brings the banner back although 1.5.0 reached three, and dismissing it resets
    // the count to 1.
    check();
    EXPECT_TRUE(notifier->state().showBanner);
    dismiss();
    EXPECT_EQ(prefs.getInt(app_update_keys::softDismissCount), 1);
    EXPECT_EQ(prefs.getString(app_update_keys::softDismissVersion), QStringLiteral("1.6.0"));
}

// The window is strictly shorter than six hours: 5 h 59 min is inside, and adding one minute to
// reach exactly 6 h is outside.
TEST_F(UpdateNotifierTest, RecheckWindowIsSixHours)
{
    EXPECT_FALSE(notifier->isWithinRecheckWindow()); // never checked
    check();
    EXPECT_TRUE(notifier->isWithinRecheckWindow());
    clock->advance(5 * kHour + 59 * 60 * 1000);
    EXPECT_TRUE(notifier->isWithinRecheckWindow());
    clock->advance(60 * 1000);
    EXPECT_FALSE(notifier->isWithinRecheckWindow());

    // A failed check does not renew the window.
    service.failNext("GET", kVersionPath, 500);
    // The failed check leaves the last successful time six hours old, so the window stays closed
    // until the next check succeeds.
    check();
    EXPECT_FALSE(notifier->isWithinRecheckWindow());
    check();
    EXPECT_TRUE(notifier->isWithinRecheckWindow());
}

// The answer is delayed and the notifier destroyed before the task runs.
TEST_F(UpdateNotifierTest, NotifierGoneWhileChecking)
{
    service.delayNext("GET", kVersionPath, 100);
    auto task = notifier->checkNow();
    notifier.reset();
    // The task still completes without throwing, reports nothing and writes no last-checked time.
    EXPECT_NO_THROW(runTask(std::move(task)));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(prefs.contains(app_update_keys::lastCheckedMs));
}
