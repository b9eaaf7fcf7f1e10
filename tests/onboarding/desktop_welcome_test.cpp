// The desktop's welcome step against the fake service, on a driven clock: the code it
// shows, its polls, the hand-off record written once, and what follows a link.
#include "core/auth_service.h"
#include "crypto/bridge/native_api.h"
#include "foundation/codec.h"
#include "onboarding/device_link_api_service.h"
#include "onboarding/onboarding_notifier.h"
#include "onboarding/ui/desktop_welcome_screen.h"
#include "router/navigator_model.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/velto_toast.h"

#include "fake_devices.h"
#include "link_test_support.h"
#include "qr_decode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Counts the writes of each key.
class CountingCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await inner.read(key); }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes[key];
        co_await inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
    InMemoryCredentialStore inner;
    QHash<QString, int> writes;
};

class DesktopWelcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        theme = std::make_unique<ThemeController>();
        phone = signedInClient(service);
        desktop = makeTestContainer(service, {.clock = clock, .credentials = store, .reporter = reporter});
    }
    void TearDown() override
    {
        screen.reset();
        qApp->setStyleSheet(QString());
    }

    void open()
    {
        screen = std::make_unique<DesktopWelcomeScreen>(*desktop, nav);
        screen->resize(480, 800);
        screen->show();
        ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Pending; }))
            << int(screen->phase());
    }
    // The phone approves the link of the code on screen.
    void approve()
    {
        const auto code = LinkTransferPayload::tryDecode(screen->transferCode());
        ASSERT_TRUE(code);
        const QByteArray sig =
            runTask(ffiKeypairServiceProvider(*phone)->sign(accountSignatureBytes(code->n, base64UrlDecode(code->k))));
        DeviceLinkApiService api(standardRestOptions(service.apiBase()));
        runTask(api.completeLink(tokenOf(*phone), base64UrlNoPad(sig), code->k, code->l));
    }
    // Moves the clock to the next poll and waits for its answer: for the phase it
    // should lead to, or a moment for an answer that changes nothing.
    void pollOnce(std::optional<DesktopWelcomeScreen::Phase> leadsTo = std::nullopt)
    {
        const int before = service.countTo("GET", u("/v1/devices/link/:id"));
        clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
        ASSERT_TRUE(runUntil([&] { return service.countTo("GET", u("/v1/devices/link/:id")) > before; }));
        if (leadsTo)
            ASSERT_TRUE(runUntil([&] { return screen->phase() == *leadsTo; }));
        else
            spin(30);
    }
    std::optional<QString> handoff() const { return store->inner.peek(kDesktopHandoffKey); }

    FakeService service;
    std::unique_ptr<ThemeController> theme;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<CountingCredentialStore> store = std::make_shared<CountingCredentialStore>();
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::unique_ptr<AppContainer> phone;
    std::unique_ptr<AppContainer> desktop;
    NavigatorModel nav;
    std::unique_ptr<DesktopWelcomeScreen> screen;
};

} // namespace

TEST_F(DesktopWelcomeTest, ShowsTheCodeAsACrispQrCodeAndCopiesItWhole)
{
    open();
    const QString code = screen->transferCode();
    const auto payload = LinkTransferPayload::tryDecode(code);
    ASSERT_TRUE(payload && payload->s);
    EXPECT_EQ(payload->l, *screen->linkId());
    // The device key is kept, and it signed the link.
    const auto kept = runTask(identityKeypairFactoryProvider(*desktop)(kDesktopIdentityStorageKey)->load());
    ASSERT_TRUE(kept.has_value());
    const QByteArray key = base64UrlDecode(payload->k);
    EXPECT_EQ(hexEncode(key), kept->publicKeyHex);
    EXPECT_TRUE(
        runTask(CoreLibApi(CoreLib::instance())
                    .verify(key, deviceSignatureBytes(payload->l, payload->n, key), base64UrlDecode(*payload->s))));

    EXPECT_EQ(decodeQr(screen->qrView()->grab().toImage()), code.toUtf8());
    EXPECT_EQ(screen->qrView()->size(), QSize(188, 188));
    EXPECT_EQ(screen->qrView()->matrix()->size() % 2, 1);
    EXPECT_EQ(screen->codeChip()->text(), code.left(24) + u("…"));
    EXPECT_EQ(screen->codeChip()->accessibleName(), u("연결 코드 복사"));
    QTest::mouseClick(screen->codeChip(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    ASSERT_TRUE(VeltoToast::current(screen.get()));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), u("코드가 복사됐습니다."));
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(2000));

    // The dot pulses only while the code is shown.
    EXPECT_TRUE(screen->isPulsing());
    screen->hide();
    EXPECT_FALSE(screen->isPulsing());
    EXPECT_TRUE(screen->hint()->isVisibleTo(screen.get()));
    EXPECT_TRUE(reporter->entries.isEmpty());
}

TEST_F(DesktopWelcomeTest, ALinkApprovedByThePhoneIsHandedOverOnceAndCompletesOnboarding)
{
    open();
    EXPECT_EQ(clock->nextDueInMs(), DesktopWelcomeScreen::kPollIntervalMs);
    pollOnce();
    EXPECT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Pending);

    // Approved without a space id: still pending, still polling.
    approve();
    service.state<FakeDeviceLinks>().editStatus = [](Json &j) { j.erase("space_id"); };
    pollOnce();
    EXPECT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Pending);
    EXPECT_TRUE(screen->isPolling());
    EXPECT_FALSE(handoff());

    service.state<FakeDeviceLinks>().editStatus = nullptr;
    pollOnce(DesktopWelcomeScreen::Phase::Success);
    ASSERT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Success);
    EXPECT_FALSE(screen->isPolling());
    EXPECT_FALSE(screen->hint()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->successSpaceLabel()->text(), u("Life 공간으로 연결됐습니다."));
    ASSERT_TRUE(handoff());
    const FakeLink *link = service.state<FakeDeviceLinks>().byId(*screen->linkId());
    EXPECT_EQ(*handoff(), u(R"({"space_id":"%1","access_token":"%2","refresh_token":"%3"})")
                              .arg(link->spaceId, link->accessToken, link->refreshToken));
    EXPECT_EQ(store->writes.value(kDesktopHandoffKey), 1);

    // After a moment the login is taken over and onboarding completes.
    clock->advance(DesktopWelcomeScreen::kSuccessHoldMs);
    ASSERT_TRUE(
        runUntil([&] { return preferenceStoreProvider(*desktop)->getBool(kOnboardingCompleteKey).value_or(false); }));
    const auto session = authServiceProvider(*desktop)->currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accountId, accountIdOf(*phone));
    EXPECT_EQ(session->deviceId, link->linkedDeviceId); // learnt from the device list
    EXPECT_FALSE(handoff());
    EXPECT_TRUE(reporter->entries.isEmpty());
}

TEST_F(DesktopWelcomeTest, APollThatReturnsLateWritesNothing)
{
    open();
    approve();
    // Two polls overlap: the first is held back and answers after the second.
    service.delayNext("GET", u("/v1/devices/link/:id"), 400);
    clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", u("/v1/devices/link/:id")) == 1; }));
    clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Success; }));
    // The session's loader takes the record over (and deletes it) before the late poll lands.
    runTask(store->remove(kDesktopHandoffKey));
    spin(600);
    EXPECT_EQ(store->writes.value(kDesktopHandoffKey), 1);
    EXPECT_FALSE(handoff());

    // A poll that answers after the screen went writes nothing either.
    screen.reset();
    store->writes.clear();
    auto second = std::make_unique<DesktopWelcomeScreen>(*desktop, nav);
    second->show();
    ASSERT_TRUE(runUntil([&] { return second->phase() == DesktopWelcomeScreen::Phase::Pending; }));
    screen = std::move(second);
    approve();
    service.delayNext("GET", u("/v1/devices/link/:id"), 300);
    const int before = service.countTo("GET", u("/v1/devices/link/:id"));
    clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", u("/v1/devices/link/:id")) > before; }));
    screen.reset();
    spin(500);
    EXPECT_EQ(store->writes.value(kDesktopHandoffKey), 0);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(DesktopWelcomeTest, AnApprovalWithoutARefreshTokenIsAnErrorThatCanBeRetried)
{
    open();
    approve();
    service.state<FakeDeviceLinks>().editStatus = [](Json &j) { j.erase("refresh_token"); };
    pollOnce(DesktopWelcomeScreen::Phase::Error);
    EXPECT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Error);
    EXPECT_FALSE(screen->isPolling());
    EXPECT_FALSE(handoff());
    ASSERT_EQ(reporter->tags(), QStringList{DesktopWelcomeScreen::kTag});
    // Nothing of the answer reaches the report.
    const FakeLink *link = service.state<FakeDeviceLinks>().byId(*screen->linkId());
    EXPECT_FALSE(reporter->entries.first().message.contains(link->accessToken));

    service.state<FakeDeviceLinks>().editStatus = nullptr;
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Pending; }));
    EXPECT_NE(*screen->linkId(), link->linkId);
}

TEST_F(DesktopWelcomeTest, ExpiryStartFailuresPollFailuresAndASpaceTypeInOtherCase)
{
    open();
    const FakeRequest firstStart = service.requestsTo("POST", u("/v1/devices/link/start")).last();
    const QString firstLink = *screen->linkId();

    // A failed poll is reported; the code stays and polling goes on.
    service.failNext("GET", u("/v1/devices/link/:id"), 500);
    pollOnce();
    // The failed answer may come after the request was counted: wait for its report.
    ASSERT_TRUE(runUntil([&] { return !reporter->tags().isEmpty(); }));
    EXPECT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Pending);
    EXPECT_TRUE(screen->isPolling());
    EXPECT_EQ(reporter->tags(), QStringList{DesktopWelcomeScreen::kTag});

    service.state<FakeAccounts>().clockShiftMs += 301 * 1000;
    pollOnce(DesktopWelcomeScreen::Phase::Expired);
    EXPECT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Expired);
    EXPECT_FALSE(screen->isPolling());

    // "새 QR 생성": a new link and ephemeral key, the same device key.
    QTest::mouseClick(screen->newQrButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Pending; }));
    EXPECT_NE(*screen->linkId(), firstLink);
    const Json a = firstStart.json();
    const Json b = service.requestsTo("POST", u("/v1/devices/link/start")).last().json();
    EXPECT_EQ(a["ik_desktop_pub"], b["ik_desktop_pub"]);
    EXPECT_NE(a["ephemeral_pub"], b["ephemeral_pub"]);

    // A start that fails shows the error phase; "다시 시도" starts again.
    service.failNext("POST", u("/v1/devices/link/start"), 503);
    screen->startAttempt();
    ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Error; }));
    EXPECT_EQ(reporter->tags().size(), 2);
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Pending; }));

    // Only exactly "work" names the work space.
    approve();
    service.state<FakeDeviceLinks>().editStatus = [](Json &j) { j["space_type"] = "Work"; };
    pollOnce(DesktopWelcomeScreen::Phase::Success);
    ASSERT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Success);
    EXPECT_EQ(screen->successSpaceLabel()->text(), u("Life 공간으로 연결됐습니다."));
    EXPECT_EQ(DesktopWelcomeScreen::spaceLine(u("work")), u("Work 공간으로 연결됐습니다."));
}

TEST_F(DesktopWelcomeTest, AHandOffThatYieldsNoLoginLeavesOnboardingOpen)
{
    open();
    approve();
    pollOnce(DesktopWelcomeScreen::Phase::Success);
    ASSERT_EQ(screen->phase(), DesktopWelcomeScreen::Phase::Success);
    // The take-over's check of the handed-over login fails.
    service.failNext("GET", u("/v1/accounts/me"), 500);
    clock->advance(DesktopWelcomeScreen::kSuccessHoldMs);
    ASSERT_TRUE(runUntil([&] { return screen->phase() == DesktopWelcomeScreen::Phase::Error; }));
    EXPECT_EQ(reporter->tags(), QStringList{DesktopWelcomeScreen::kTag});
    EXPECT_FALSE(preferenceStoreProvider(*desktop)->getBool(kOnboardingCompleteKey).value_or(false));
    EXPECT_FALSE(authServiceProvider(*desktop)->currentSession());
    EXPECT_FALSE(handoff());
}
TEST_F(DesktopWelcomeTest, KeepsItsTypeScaleWhenTheNavigatorTakesItIn)
{
    // Moving a screen under the window re-polishes it; labels inside its scroll area
    // would fall back to the application font.
    QWidget window;
    auto *stack = new QStackedWidget(&window);
    auto *welcome = new DesktopWelcomeScreen(*desktop, nav);
    QLabel *title = nullptr;
    for (QLabel *l : welcome->findChildren<QLabel *>())
        if (l->text() == u("조용하고 안전한 메신저"))
            title = l;
    ASSERT_TRUE(title);
    stack->addWidget(welcome);
    window.show();
    EXPECT_EQ(title->font().pixelSize(), qRound(24 * VeltoTextStyles::textScale()));
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
}
