// The re-verification screen on "/reauth": the local check over a platform double
// (the real one is PAM), the real native library, the real account service over
// the fake service, and the navigation it causes.
#include "app/composition_root.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "app/ui/account_suspended_screen.h"
#include "app/ui/navigator_view.h"
#include "app/ui/reverify_session_screen.h"
#include "foundation/api_exception.h"
#include "foundation/app_container.h"
#include "core/core_providers.h"
#include "core/friendly_error.h"
#include "core/local_unlock_service.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/crypto_providers.h"
#include "foundation/local_authenticator.h"
#include "ui/widgets/progress_ring.h"

#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "sodium_keypair.h"
#include "platform_doubles.h"
#include "../crypto/native_lib_support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QCoroSignal>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

namespace {

CoreLib::Options realLibrary()
{
    CoreLib::Options options;
    options.searchDirs = QStringList{nativeLibDir()};
    return options;
}

CoreLib::Options unloadableLibrary()
{
    CoreLib::Options options;
    options.loader = [](QStringList) -> QCoro::Task<CoreLib::LoadedLibrary> {
        throw StateError(QStringLiteral("libvelto_crypto_ffi: cannot open shared object file"));
        co_return CoreLib::LoadedLibrary{};
    };
    return options;
}

// One installation on the fake service, with the screen on a navigator without redirect.
class ReverifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        build(service.origin());
        ASSERT_TRUE(QFileInfo::exists(QDir(nativeLibDir()).filePath(QStringLiteral("libvelto_crypto_ffi.so"))))
            << "build the velto_crypto_ffi target first";
    }

    void build(const QString &origin, CoreLib::Options libOptions = realLibrary())
    {
        view.reset();
        nav.reset();
        container.reset();
        lib = std::make_unique<CoreLib>(libOptions);
        AppSettings settings;
        settings.apiOrigin = origin;
        container = std::make_unique<AppContainer>(settings);
        container->override(credentialStoreProviderKey, credentials);
        auto secrets = this->secrets;
        container->override(identityKeypairFactoryProviderKey,
                            std::make_shared<IdentityKeypairFactory>([secrets](const QString &key) {
                                return std::make_shared<SodiumKeypairService>(secrets, key);
                            }));
        container->override(localAuthenticatorProviderKey, platform);
        container->override(coreLibProviderKey, std::shared_ptr<CoreLib>(lib.get(), [](CoreLib *) {}));
        // Failures are reported after the screen is gone too: the log outlives the fixture.
        container->override(failureReporterProviderKey, std::make_shared<TagLogReporter>(reportLog));
        nav = std::make_unique<NavigatorModel>();
        nav->setScreenFactory([this](const RouteMatch &m) -> QWidget * {
            if (m.screen() == ScreenId::ReverifySessionScreen)
                return new ReverifySessionScreen(*container, *nav);
            return nullptr;
        });
        view = std::make_unique<NavigatorView>(*container, *nav);
        view->resize(480, 720);
        view->show();
    }

    // An identity registered earlier whose login then expired.
    void registerIdentityThenExpire()
    {
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        runTask(authServiceProvider(*container)->registerAccount());
        runTask(authServiceProvider(*container)->clearSession());
        service.clearRequests();
    }

    ReverifySessionScreen *open()
    {
        nav->start(QStringLiteral("/reauth"));
        QCoreApplication::processEvents();
        return qobject_cast<ReverifySessionScreen *>(view->currentScreen());
    }

    int registrations() const { return service.countTo("POST", QStringLiteral("/v1/accounts")); }

    FakeService service;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<ScriptedAuthenticator> platform = std::make_shared<ScriptedAuthenticator>();
    std::unique_ptr<CoreLib> lib;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<NavigatorModel> nav;
    std::unique_ptr<NavigatorView> view;
    std::shared_ptr<QStringList> reportLog = std::make_shared<QStringList>();
    QStringList &reports = *reportLog;
};

} // namespace

TEST_F(ReverifyTest, UnlockLogsInAgainWithTheStoredIdentityAndGoesToMessages)
{
    registerIdentityThenExpire();
    ReverifySessionScreen *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel()->text(), ReverifySessionScreen::kTitle);
    EXPECT_EQ(screen->bodyLabel()->text(), ReverifySessionScreen::kBody);
    EXPECT_FALSE(screen->errorLabel()->isVisible());
    EXPECT_TRUE(screen->unlockButton()->isVisible());
    EXPECT_EQ(screen->unlockButton()->text(), QStringLiteral("다시 인증"));
    EXPECT_FALSE(screen->unlockButton()->icon().isNull());
    EXPECT_EQ(screen->unlockButton()->accessibleName(), QStringLiteral("다시 인증"));
    EXPECT_FALSE(screen->startButton()->isVisible());
    EXPECT_FALSE(screen->busyIndicator()->isVisible());

    // The button is reachable from the keyboard and Space presses it.
    QApplication::setActiveWindow(view.get());
    screen->setFocus();
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), screen->unlockButton());

    platform->holdUntilReleased = true;
    QTest::keyClick(screen->unlockButton(), Qt::Key_Space);
    // While the system prompt is open: the ring in the button's place.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_TRUE(screen->busyIndicator()->isVisible());
    EXPECT_FALSE(screen->unlockButton()->isVisible());
    screen->reverify(); // a second press while busy starts nothing
    EXPECT_EQ(platform->reasons, QStringList{LocalUnlockService::reverifyReason()});

    platform->release();
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/messages"); }, 15000));
    EXPECT_TRUE(lib->isInitialized()); // loaded on the way, since nothing had loaded it yet
    EXPECT_EQ(registrations(), 1);
    // The same account logged in again: no new identity, no new account.
    auto &accounts = service.state<FakeAccounts>();
    EXPECT_EQ(accounts.accounts.size(), 1u);
    const auto session = runTask(sessionProvider(*container).future());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accountId, accounts.accounts.front().accountId);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ReverifyTest, FailedLocalCheckShowsItsTextAndKeepsTheButton)
{
    registerIdentityThenExpire();
    platform->answer = ScriptedAuthenticator::Answer::No; // a cancelled or failed system prompt
    ReverifySessionScreen *screen = open();
    ASSERT_TRUE(screen);
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->errorText(), ReverifySessionScreen::kAuthFailed);
    EXPECT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("인증에 실패했습니다. 다시 시도해 주세요."));
    EXPECT_TRUE(screen->unlockButton()->isVisible());
    EXPECT_EQ(registrations(), 0);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/reauth"));

    // Trying again clears the text at once and can succeed.
    platform->answer = ScriptedAuthenticator::Answer::Yes;
    platform->holdUntilReleased = true;
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->errorLabel()->isVisible());
    platform->release();
    EXPECT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/messages"); }, 15000));
}

TEST_F(ReverifyTest, WithoutAStoredIdentityOnlyStartRemainsAndLeadsToWelcome)
{
    ReverifySessionScreen *screen = open();
    ASSERT_TRUE(screen);
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->hasNoIdentity(); }, 15000));
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("이 기기에 신원이 없습니다"));
    EXPECT_EQ(
        screen->bodyLabel()->text(),
        QStringLiteral("이 기기에 저장된 신원을 찾을 수 없습니다. 새로 시작하거나 복구키로 계정을 복원해 주세요."));
    EXPECT_TRUE(screen->startButton()->isVisible());
    EXPECT_EQ(screen->startButton()->accessibleName(), QStringLiteral("시작하기"));
    EXPECT_FALSE(screen->unlockButton()->isVisible());
    EXPECT_FALSE(screen->busyIndicator()->isVisible());
    EXPECT_EQ(registrations(), 0);

    // Final for the screen's life: no further re-verification starts.
    screen->reverify();
    EXPECT_EQ(platform->reasons.size(), 1);

    QTest::mouseClick(screen->startButton(), Qt::LeftButton);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/onboarding/welcome"));
}

TEST_F(ReverifyTest, ANativeLibraryThatWillNotLoadStopsBeforeTheLogin)
{
    build(service.origin(), unloadableLibrary());
    registerIdentityThenExpire();
    ReverifySessionScreen *screen = open();
    ASSERT_TRUE(screen);
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->errorText(), QStringLiteral("보안 모듈을 불러오지 못했습니다. 앱을 다시 시작해 주세요."));
    EXPECT_EQ(reports, QStringList{QStringLiteral("reverify.ffi_reinit")});
    EXPECT_EQ(registrations(), 0);
    EXPECT_TRUE(screen->unlockButton()->isVisible());
}

TEST_F(ReverifyTest, RegistrationFailuresShowTheNetworkOrTheServerText)
{
    struct Case {
        const char *name;
        bool noNetwork;
        QString expected;
    };
    const Case cases[] = {
        {"server error", false, QStringLiteral("다시 로그인하는 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.")},
        {"no network", true, QStringLiteral("서버에 연결할 수 없습니다. 네트워크를 확인해 주세요.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        build(service.origin());
        registerIdentityThenExpire();
        if (c.noNetwork)
            build(QStringLiteral("http://127.0.0.1:1")); // nothing listens there; the stores stay
        else
            service.failNext("POST", QStringLiteral("/v1/accounts"), 500, R"({"detail":"internal"})");
        ReverifySessionScreen *screen = open();
        ASSERT_TRUE(screen);
        QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return !screen->isBusy(); }, 15000));
        EXPECT_EQ(screen->errorText(), c.expected);
        EXPECT_EQ(reports, QStringList{QStringLiteral("reverify.register")});
        EXPECT_EQ(nav->currentLocation(), QStringLiteral("/reauth"));
        EXPECT_TRUE(screen->unlockButton()->isVisible());
        EXPECT_FALSE(runTask(sessionProvider(*container).future()).has_value());
    }
}

TEST(ReverifyClassify, ConnectionFailuresAreTheOnesWithoutAnyAnswer)
{
    using K = ApiException::Kind;
    auto api = [](K kind, std::optional<int> status) {
        return std::make_exception_ptr(ApiException(kind, status, {}, QStringLiteral("failed")));
    };
    EXPECT_TRUE(isConnectionFailure(api(K::ConnectionError, std::nullopt)));
    EXPECT_TRUE(isConnectionFailure(api(K::ConnectTimeout, std::nullopt)));
    EXPECT_FALSE(isConnectionFailure(api(K::BadResponse, 503)));
    EXPECT_FALSE(isConnectionFailure(api(K::ReceiveTimeout, std::nullopt)));
    EXPECT_TRUE(isConnectionFailure(std::make_exception_ptr(std::runtime_error("SocketException: host unreachable"))));
    EXPECT_FALSE(isConnectionFailure(std::make_exception_ptr(StateError(QStringLiteral("no key")))));
}

TEST(FrameScreens, TheNavigatorBuildsTheReauthAndSuspendedScreens)
{
    AppContainer container;
    registerAllScreens(*screenRegistryProvider(container));
    NavigatorModel nav;
    NavigatorView view(container, nav);
    nav.start(QStringLiteral("/reauth"));
    EXPECT_TRUE(qobject_cast<ReverifySessionScreen *>(view.currentScreen()));
    nav.go(QStringLiteral("/account/suspended"));
    EXPECT_TRUE(qobject_cast<AccountSuspendedScreen *>(view.currentScreen()));
}
