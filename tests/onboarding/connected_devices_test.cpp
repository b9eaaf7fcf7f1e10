// The connected-devices screen against the fake device registry.
#include "core/rest_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_manager.h"
#include "crypto/e2e_session_managers.h"
#include "foundation/foundation_providers.h"
#include "onboarding/ui/add_device_screen.h"
#include "onboarding/ui/connected_devices_screen.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/velto_toast.h"

#include "fake_prekeys.h"
#include "link_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test starts the fake service, signs a client in on the driven clock with the recording
// reporter, and opens the navigator at the devices route; the screen itself is built later by
// open, so a test can first seed devices or queue failed answers.
class ConnectedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        theme = std::make_unique<ThemeController>();
        phone = signedInClient(service, {.clock = clock, .reporter = reporter});
        nav.start(u("/profile/settings/devices"));
    }
    void TearDown() override
    {
        // The screen is dropped first, while the container and navigator it was built on still
        // exist; the application style sheet is then cleared so the next test starts without it.
        screen.reset();
        qApp->setStyleSheet(QString());
    }
    void open(AppContainer *on = nullptr)
    {
        // Builds the screen on the signed-in phone unless another container is given, as the
        // linked-desktop test does.
        screen = std::make_unique<ConnectedDevicesScreen>(on ? *on : *phone, nav);
        screen->resize(420, 700);
        screen->show();
        // The wait needs both a settled body and a value from canApprove, so tests may dereference
        // canApprove right after open.
        ASSERT_TRUE(runUntil([&] { return screen->bodyState() != u("loading") && screen->canApprove(); }));
    }
    QString rowText(int i, const char *name) const
    {
        // Rows are read in the order the screen shows them; the label is found by its object name.
        return screen->rows().at(i)->findChild<QLabel *>(QLatin1String(name))->text();
    }
    // Answers the open confirmation dialog.
    void answer(bool yes, const QString &title = u("기기 연결 해제"))
    {
        // Waits for the dialog to appear, then looks it up again because the lambda's result is
        // not kept.
        ASSERT_TRUE(runUntil([&] { return openAlertOver(screen.get()) != nullptr; }));
        VeltoAlertDialog *d = openAlertOver(screen.get());
        // Checking the title makes sure the intended dialog is answered; the default is the revoke
        // dialog's title.
        EXPECT_EQ(d->titleLabel()->text(), title);
        QTest::mouseClick(yes ? d->actionButton() : d->cancelButton(), Qt::LeftButton);
    }

    FakeService service;
    std::unique_ptr<ThemeController> theme;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::unique_ptr<AppContainer> phone;
    NavigatorModel nav;
    std::unique_ptr<ConnectedDevicesScreen> screen;
};

} // namespace

TEST_F(ConnectedDevicesTest, ShowsTheSortedDevicesAndRevokesAfterAYes)
{
    auto &accounts = service.state<FakeAccounts>();
    const auto revoked = accounts.addDevice(accountIdOf(*phone), std::nullopt, u("macos"));
    // A revoked device: it should sort last and show no revoke button.
    accounts.device(accountIdOf(*phone), revoked.deviceId)->active = false;
    const auto desktop = accounts.addDevice(accountIdOf(*phone), std::nullopt, u("windows"));
    // Last seen 90 minutes before the driven clock's now, which the row below shows as one hour
    // ago, so 90 minutes rounds down to whole hours.
    accounts.device(accountIdOf(*phone), desktop.deviceId)->lastSeenAt =
        clock->nowUtc().addSecs(-90 * 60).toString(Qt::ISODate);
    open();
    ASSERT_EQ(screen->bodyState(), u("list"));
    // Three rows: the phone's own device plus the two added here.
    ASSERT_EQ(screen->rows().size(), 3);
    // The device in use first with its badge, then the active one, then the revoked one.
    EXPECT_EQ(rowText(0, "devicePlatform"), u("linux"));
    EXPECT_TRUE(screen->rows().at(0)->findChild<QLabel *>(u("currentBadge")));
    EXPECT_EQ(rowText(1, "devicePlatform"), u("Windows"));
    EXPECT_EQ(rowText(1, "deviceLastSeen"), u("마지막 활동: 1시간 전"));
    EXPECT_EQ(rowText(2, "deviceLastSeen"), u("해제됨"));
    // Neither the device in use nor an already revoked one offers a revoke button.
    EXPECT_FALSE(screen->revokeButtonFor(accounts.deviceByToken(tokenOf(*phone))->deviceId));
    EXPECT_FALSE(screen->revokeButtonFor(revoked.deviceId));
    QPushButton *revoke = screen->revokeButtonFor(desktop.deviceId);
    ASSERT_TRUE(revoke);

    // "취소" changes nothing.
    QTest::mouseClick(revoke, Qt::LeftButton);
    answer(false);
    // The short spin gives any stray request time to arrive before counting.
    spin(50);
    EXPECT_EQ(service.countTo("DELETE", u("/v1/devices/:id")), 0);

    QTest::mouseClick(screen->revokeButtonFor(desktop.deviceId), Qt::LeftButton);
    answer(true);
    ASSERT_TRUE(runUntil([&] { return service.countTo("DELETE", u("/v1/devices/:id")) == 1; }));
    // After the revoke the list is reloaded and the desktop's button is gone, since it now counts
    // as revoked.
    ASSERT_TRUE(
        runUntil([&] { return screen->bodyState() == u("list") && !screen->revokeButtonFor(desktop.deviceId); }));
    EXPECT_FALSE(accounts.device(accountIdOf(*phone), desktop.deviceId)->active);
    EXPECT_EQ(rowText(2, "deviceLastSeen"), u("해제됨"));
    // A successful run reports nothing.
    EXPECT_TRUE(reporter->entries.isEmpty());
}

TEST_F(ConnectedDevicesTest, FailuresEmptyListsAndTheAddDevicePage)
{
    // A failed revoke: reported, a snack bar, and the list as it was.
    const auto other = service.state<FakeAccounts>().addDevice(accountIdOf(*phone), std::nullopt, u("ios"));
    open();
    // Only the next DELETE fails with 500; later requests are answered normally.
    service.failNext("DELETE", u("/v1/devices/:id"), 500);
    // The count of list loads so far, to show that a failed revoke does not reload the list.
    const int lists = service.countTo("GET", u("/v1/devices"));
    // Called directly rather than through a button; it still asks for confirmation.
    screen->revoke(other.deviceId);
    answer(true);
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), ConnectedDevicesScreen::kRevokeFailed);
    EXPECT_EQ(reporter->tags(), QStringList{ConnectedDevicesScreen::kRevokeTag});
    EXPECT_EQ(service.countTo("GET", u("/v1/devices")), lists);
    EXPECT_EQ(screen->bodyState(), u("list"));

    // The plus pushes the add-device page; closing it, approved or not, reloads the list.
    EXPECT_EQ(screen->addButton()->toolTip(), u("기기 추가"));
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    ASSERT_TRUE(nav.currentPage()->pushedPage);
    // The pushed page is built through the navigator's factory only to check its type, and is
    // owned here.
    std::unique_ptr<QWidget> page(nav.makePushedPage(nav.currentPage()->key));
    EXPECT_TRUE(qobject_cast<AddDeviceScreen *>(page.get()));
    // Closing the add-device page reloads the list, one more GET than the baseline.
    nav.pop();
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", u("/v1/devices")) == lists + 1; }));
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == u("list"); }));

    // A list that fails to load: reported once, then "다시 시도" loads it again.
    service.failNext("GET", u("/v1/devices"), 200, R"([{"device_id":"x"}])");
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    // Opening and closing the add-device page triggers the reload that receives that answer.
    nav.pop();
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == u("error"); }));
    EXPECT_EQ(reporter->tags().count(ConnectedDevicesScreen::kListTag), 1);
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->bodyState() == u("list"); }));

    // An answer of null is the empty view.
    screen.reset();
    service.failNext("GET", u("/v1/devices"), 200, "null");
    // The list provider is checked after the screen is dropped, so the next open fetches the list
    // again and gets the null answer.
    EXPECT_FALSE(phone->peek(devicesListProviderKey)); // the list went with its screen
    open();
    EXPECT_EQ(screen->bodyState(), u("empty"));
}

TEST_F(ConnectedDevicesTest, ALinkedDesktopOffersNoApprovalAndSaysThePhoneApproves)
{
    // A desktop linked to the phone's account: the login the phone handed over, no account key.
    const auto linked = service.state<FakeAccounts>().addDevice(accountIdOf(*phone), std::nullopt, u("linux"));
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    // The seeded login carries the linked device's token, and the phone's account key is not in
    // this container.
    credentials->poke(kLifeSessionKey,
                      AuthSession{accountIdOf(*phone), {}, u("sp"), linked.accessToken, u("r")}.toJsonText());
    auto desktop = makeTestContainer(service, {.credentials = credentials, .reporter = reporter});
    sessionProvider(*desktop).reload();
    // Waits for the session to load so the screen reads this login and not an empty one.
    ASSERT_TRUE(runTask(sessionProvider(*desktop).future()));
    open(desktop.get());
    EXPECT_EQ(screen->bodyState(), u("list"));
    EXPECT_FALSE(*screen->canApprove());
    EXPECT_FALSE(screen->addButton()->isVisible());
    ASSERT_TRUE(screen->approveOnPhoneNote()->isVisible());
    EXPECT_EQ(screen->approveOnPhoneNote()->text(), kApproveOnPhone);
    EXPECT_EQ(screen->approveOnPhoneNote()->accessibleName(), kApproveOnPhone);
    // Even when asked directly, nothing is pushed that could only be refused.
    screen->openAddDevice();
    spin(50);
    EXPECT_FALSE(nav.currentPage()->pushedPage);
    EXPECT_TRUE(reporter->entries.isEmpty());
    // The first screen is dropped before the same fixture opens one on the phone.
    screen.reset();

    // The phone, which holds the key, offers the plus button and no note.
    open();
    EXPECT_TRUE(*screen->canApprove());
    EXPECT_TRUE(screen->addButton()->isVisible());
    EXPECT_FALSE(screen->approveOnPhoneNote()->isVisible());
}

TEST_F(ConnectedDevicesTest, AnUnreadableStateIsSaidAndANewIdentityIsPublishedAfterAYes)
{
    // Makes sure the core library instance exists before the crypto calls below.
    ensureCoreLibInstance();
    const QString account = accountIdOf(*phone);
    const QString deviceId = service.state<FakeAccounts>().deviceByToken(tokenOf(*phone))->deviceId;
    const std::shared_ptr<SecretStore> store = secretStoreProvider(*phone);
    const auto api = std::make_shared<PreKeysApiService>(tokenOf(*phone), standardRestOptions(service.apiBase()));
    // Creates or loads the life E2E state and uploads a bundle, so the service holds an identity
    // key for this device.
    runTask(runTask(E2eSessionManager::loadOrCreate(account, u("life"), store))->generateAndUploadBundle(api));
    const QString oldKey = service.state<FakePreKeys>().device(account, deviceId)->identityKey;
    QByteArray broken = *runTask(store->read(e2eStateKey(u("life"))));
    // Cutting bytes off the stored state leaves it unreadable to the session manager.
    broken.chop(7);
    runTask(store->write(e2eStateKey(u("life")), broken));

    open();
    ASSERT_TRUE(runUntil([&] { return screen->unreadableNote()->isVisible(); }));
    // Reads the service's current identity key on each call, so it reflects later uploads.
    const auto identityKey = [&] { return service.state<FakePreKeys>().device(account, deviceId)->identityKey; };

    // "취소" starts nothing.
    QTest::mouseClick(screen->newIdentityButton(), Qt::LeftButton);
    // Cancels the new-identity dialog, whose title differs from the revoke dialog's.
    answer(false, ConnectedDevicesScreen::kNewIdentityTitle);
    spin(50);
    EXPECT_EQ(identityKey(), oldKey);

    QTest::mouseClick(screen->newIdentityButton(), Qt::LeftButton);
    answer(true, ConnectedDevicesScreen::kNewIdentityTitle);
    // Waits for the done toast in particular, since another toast may be showing.
    ASSERT_TRUE(runUntil([&] {
        VeltoToast *t = VeltoToast::current(screen.get());
        return t && t->text() == ConnectedDevicesScreen::kNewIdentityDone;
    }));
    EXPECT_NE(identityKey(), oldKey);
    EXPECT_FALSE(screen->unreadableNote()->isVisible());
    // Reopening the life session manager now finds readable state.
    EXPECT_FALSE(runTask(e2eSessionManagersProvider(*phone)->open(account, VeltoSpace::Life))->isStateUnreadable());
}
