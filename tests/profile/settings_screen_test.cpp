// The settings hub: every row reaches its page, the account dialog, the adult
// switch locked and failing, read receipts kept on the device, and deletion.
#include "calls/call_providers.h"
#include "calls/match_filters.h"
#include "core/colorblind_mode.h"
#include "core/read_receipt_mode.h"
#include "profile/profile_texts.h"
#include "profile/ui/about_screen.h"
#include "profile/ui/profile_widgets.h"
#include "profile/ui/settings_screen.h"

#include "profile_harness.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture on the profile harness. Each test calls open() first so that `screen` points at a hosted
// settings screen, and uses dialog() to find a dialog by its object name.
class SettingsScreenTest : public ProfileHarness {
protected:
    // Moves the navigator to the settings route before building the screen, so the hub is the
    // current location when the screen is constructed. The pointer is also kept in `screen`, so a
    // test that deletes the screen calls open() again before touching it, as the read receipt test
    // does.
    SettingsScreen *open()
    {
        nav.go(QStringLiteral("/profile/settings"));
        screen = host(new SettingsScreen(*container, nav));
        return screen;
    }
    // Walks every QDialog under the window that has the given object name and returns the first
    // visible one. A closed dialog can still be a child, so the visibility check is what lets a
    // test wait for a dialog to go away by waiting for nullptr.
    QDialog *dialog(const char *name) const
    {
        for (auto *d : window->findChildren<QDialog *>(QLatin1String(name)))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Null until open() runs; the fixture never deletes it itself.
    SettingsScreen *screen = nullptr;
};

} // namespace

// The account, adult-content, read-receipt, colour-blind and deletion rows have their own tests
// below, so this one covers only rows whose activation is judged by where the navigator ends up,
// plus About and the two inactive rows.
TEST_F(SettingsScreenTest, EveryRowReachesItsPage)
{
    open();
    struct Case {
        const char *title;
        const char *location;
    };
    // Each case pairs a title as the hub shows it with the route its row should push. The two
    // focus rows share one route, so this check cannot tell those two apart.
    const Case cases[] = {
        {"계정 복구", "/profile/settings/recovery"},
        {"연결된 기기", "/profile/settings/devices"},
        {"전화번호 관리", "/profile/numbers"},
        {"동의 관리", "/consents"},
        {"내 데이터 내보내기", "/data-export"},
        {"저장된 메시지", "/notes"},
        {"코인 지갑", "/wallet"},
        {"집중 시간", "/profile/settings/focus"},
        {"항상 울리는 연락처", "/profile/settings/focus"},
        {"가족 대시보드", "/profile/family"},
        {"Life / Work 공간 전환", "/profile/space-switch"},
        {"연결 정보 보기", "/profile/trust-panel"},
        {"발신자 확인", "/profile/call-seal-demo"},
    };
    // Every case starts again from the hub because the previous activation pushed another page.
    // The row is found by its shown title, so a renamed row stops the loop at ASSERT_TRUE with the
    // title in the message.
    for (const Case &c : cases) {
        nav.go(QStringLiteral("/profile/settings"));
        TileRow *row = screen->row(u8(c.title));
        ASSERT_TRUE(row) << c.title;
        // Activation is driven with the Return key on the row widget itself, so each case also
        // proves the row reacts to the keyboard and not only to clicks.
        QTest::keyClick(row, Qt::Key_Return);
        EXPECT_EQ(location(), u8(c.location)) << c.title;
        EXPECT_TRUE(nav.canPop()) << c.title; // pushed: back returns to the hub
    }
    // In the work space the numbers row opens the work numbers.
    nav.go(QStringLiteral("/profile/settings"));
    // The space is switched after the screen was built, so the numbers row must read the active
    // space when it is activated; the work space then shows up as a query parameter on the numbers
    // route.
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    screen->row(ptext::numbersTitle)->activate();
    EXPECT_EQ(location(), QStringLiteral("/profile/numbers?space=work"));
    // Back to Life so the About and inactive-row checks below run in the default space.
    activeSpaceProvider(*container).set(VeltoSpace::Life);
    // About is a page of its own, with a way back.
    nav.go(QStringLiteral("/profile/settings"));
    screen->row(QStringLiteral("VELTO 정보"))->activate();
    // About is not a routed location: the current page record is flagged as pushed, and its key is
    // handed to makePushedPage, which builds the widget that the test then casts and deletes.
    ASSERT_TRUE(nav.currentPage()->pushedPage);
    QWidget *about = nav.makePushedPage(nav.currentPage()->key);
    ASSERT_TRUE(qobject_cast<AboutScreen *>(about));
    delete about;
    // The two rows that are not built yet do nothing.
    for (const char *title : {"SOS 알림", "Warrant Canary"})
        EXPECT_FALSE(screen->row(u8(title))->isTappable()) << title;
}

// Covers the account row signed in, where it opens the account dialog, and signed out, where it
// only says so.
TEST_F(SettingsScreenTest, AccountRowShowsTheShortenedIdsOfTheActiveLogin)
{
    open();
    // The account row becomes tappable only once the session is known, so the test waits for that
    // before reading the subtitle.
    ASSERT_TRUE(runUntil([&] { return screen->accountRow()->isTappable(); }));
    // The expected subtitle is built with the screen's own static truncateId, so the test keeps
    // passing whatever number of characters the screen keeps.
    EXPECT_EQ(screen->accountRow()->subtitleLabel()->text(),
              ptext::accountIdPrefix + SettingsScreen::truncateId(me.accountId));
    screen->accountRow()->activate();
    QDialog *d = dialog("accountDialog");
    ASSERT_TRUE(d);
    // The dialog shows the shortened space id as well; visibleTexts gathers only the texts on
    // screen, so a hidden label would not count.
    const QStringList texts = visibleTexts(d);
    EXPECT_TRUE(texts.contains(SettingsScreen::truncateId(me.spaceId)));
    // Closes through the button named closeButton and then waits until dialog() finds no visible
    // account dialog.
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return dialog("accountDialog") == nullptr; }));
    // Signed out: the row says so and opens nothing.
    runTask(authServiceProvider(*container)->clearSession());
    sessionProvider(*container).reload();
    ASSERT_TRUE(runUntil([&] { return screen->accountRow()->subtitleLabel()->text() == ptext::noSession; }));
    EXPECT_FALSE(screen->accountRow()->isTappable());
}

TEST_F(SettingsScreenTest, AdultSwitchIsLockedUntilVerifiedAndFallsBackWhenTheSaveFails)
{
    // The filters say yes, but an unverified account shows off and cannot change it.
    matchFiltersProvider(*container).set(matchFiltersProvider(*container).value().copyWith(true));
    open();
    // Waits until the age-verified value has finished loading, so the switch is read in its
    // settled state rather than while loading.
    ASSERT_TRUE(runUntil([&] { return !myAgeVerified18Provider(*container).value().isLoading(); }));
    // The filters were set to allow adult content before open(), yet the switch shows off because
    // the account is not verified.
    EXPECT_FALSE(screen->adultSwitch()->isChecked());
    EXPECT_FALSE(screen->adultSwitch()->isEnabled());
    EXPECT_TRUE(screen->adultSwitch()->accessibleName().endsWith(u8("꺼짐")));
    // The switch itself is disabled, so the locked explanation comes from activating the row;
    // reject() closes it before the next step.
    screen->adultRow()->activate();
    ASSERT_TRUE(dialog("lockedDialog"));
    dialog("lockedDialog")->reject();

    // Marking the fake account verified and reloading the provider enables the switch without
    // reopening the screen. The filters are set to false first so that a click turns the switch
    // on.
    account().ageVerified18 = true;
    matchFiltersProvider(*container).set(matchFiltersProvider(*container).value().copyWith(false));
    myAgeVerified18Provider(*container).reload();
    ASSERT_TRUE(runUntil([&] { return screen->adultSwitch()->isEnabled(); }));
    // One click must send exactly one PUT to the filters endpoint. The second wait for the switch
    // to be enabled lets the save settle before the switch is read.
    QTest::mouseClick(screen->adultSwitch(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return service.countTo("PUT", QStringLiteral("/v1/match/filters")) == 1; }));
    ASSERT_TRUE(runUntil([&] { return screen->adultSwitch()->isEnabled(); }));
    EXPECT_TRUE(screen->adultSwitch()->isChecked());
    EXPECT_TRUE(screen->adultSwitch()->accessibleName().endsWith(u8("켜짐")));
    // A save the service refuses puts the switch back and says so.
    service.failNext("PUT", QStringLiteral("/v1/match/filters"), 503);
    QTest::mouseClick(screen->adultSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitToast(ptext::adultFailed));
    EXPECT_TRUE(screen->adultSwitch()->isChecked());
    EXPECT_TRUE(matchFiltersProvider(*container).value().allowAdultContent);
}

TEST_F(SettingsScreenTest, ReadReceiptChoiceSurvivesReopening)
{
    open();
    // Ambient is the option shown as selected on a fresh screen; selection is exposed through the
    // dynamic "selected" property.
    EXPECT_TRUE(screen->readReceiptOption(ReadReceiptMode::Ambient)->property("selected").toBool());
    // The default says the rule it keeps: read marks show where both sides agreed.
    EXPECT_EQ(screen->readReceiptOption(ReadReceiptMode::Ambient)->accessibleDescription(),
              QStringLiteral("서로 동의한 경우에만 읽음이 표시됩니다. 일방적인 감시 없음. (대칭 원칙)"));
    // Space on the Ghost option selects it, and the options behave as a single choice: Ambient
    // loses its selected mark at the same time.
    QTest::keyClick(screen->readReceiptOption(ReadReceiptMode::Ghost), Qt::Key_Space);
    EXPECT_TRUE(screen->readReceiptOption(ReadReceiptMode::Ghost)->property("selected").toBool());
    EXPECT_FALSE(screen->readReceiptOption(ReadReceiptMode::Ambient)->property("selected").toBool());
    // Deleting and reopening builds a new screen, which has to take Ghost from the stored mode.
    // The provider check shows the choice was kept outside the widget.
    delete screen;
    open();
    EXPECT_EQ(screen->shownReadReceiptMode(), ReadReceiptMode::Ghost);
    EXPECT_TRUE(screen->readReceiptOption(ReadReceiptMode::Ghost)->property("selected").toBool());
    EXPECT_EQ(readReceiptModeProvider(*container).value(), ReadReceiptMode::Ghost);
}

TEST_F(SettingsScreenTest, ColourBlindSwitchStoresTheFlag)
{
    open();
    // One click must both set the provider and write the flag to the preference store under the
    // notifier's key; the store read proves it was persisted and not only held in memory.
    QTest::mouseClick(screen->colorblindSwitch(), Qt::LeftButton);
    EXPECT_TRUE(colorblindModeProvider(*container).value());
    EXPECT_EQ(preferenceStoreProvider(*container)->getBool(QString::fromLatin1(ColorblindModeNotifier::kPreferenceKey)),
              true);
}

// Covers the deletion confirmation: cancelling sends no DELETE, while confirming shows a toast
// with the scheduled date and ends the session.
TEST_F(SettingsScreenTest, DeletionAsksThenSignsOutWithTheScheduledDate)
{
    open();
    // Activating the deletion row opens an alert. Cancelling it and spinning the event loop
    // briefly gives a stray request time to show up before the DELETE count is checked against
    // zero.
    screen->row(ptext::deletionTitle)->activate();
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
    spin(50);
    EXPECT_EQ(service.countTo("DELETE", QStringLiteral("/v1/accounts/me")), 0);

    screen->row(ptext::deletionTitle)->activate();
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    // The second attempt confirms. The toast is awaited by its suffix because the date part
    // depends on the time zone.
    QTest::mouseClick(alert()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return toastText().endsWith(ptext::deletionScheduledSuffix); }));
    // The scheduled time is read from the fake account after the service set it. The expected text
    // is formed with the screen's own deletionDateText in the system zone, so the check follows
    // whatever zone the machine runs in.
    const QString scheduled = *account().deletionScheduledAt;
    EXPECT_EQ(toastText(), SettingsScreen::deletionDateText(scheduled, QTimeZone::systemTimeZone()) +
                               ptext::deletionScheduledSuffix);
    // After confirming, the session provider reloads to an empty optional, which is how signing
    // out shows up here.
    ASSERT_TRUE(runUntil([&] { return !sessionProvider(*container).value().isLoading(); }));
    EXPECT_FALSE(sessionProvider(*container).value().value->has_value());
}

TEST_F(SettingsScreenTest, FailedDeletionIsReportedAndKeepsTheSession)
{
    open();
    // Only the next DELETE fails with 500. requestDeletion is called directly, so it goes through
    // the same alert without the row.
    service.failNext("DELETE", QStringLiteral("/v1/accounts/me"), 500);
    screen->requestDeletion();
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    QTest::mouseClick(alert()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitToast(ptext::deletionFailed));
    // The failure is sent to the reporter under the screen's deletion tag, and the auth service
    // still holds the session.
    EXPECT_TRUE(reporter->tags().contains(SettingsScreen::kDeletionTag));
    EXPECT_TRUE(authServiceProvider(*container)->currentSession().has_value());
}
