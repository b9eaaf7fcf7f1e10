#pragma once
// One installation for the wizard's screen tests: a container on the fake service
// with in-memory stores, the real native library and native identity keys, the
// unlock, image picker and browser doubles, and the application's screens on a
// navigator shown in a window.
#include "app/composition_root.h"
#include "app/ui/navigator_view.h"
#include "core/core_providers.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "onboarding/onboarding_providers.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/theme_controller.h"

#include "fake_account.h"
#include "fake_guardian.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "platform_doubles.h"
#include "run_task.h"
#include "test_container.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace velto::test {

void installAllFakeRoutes(FakeService &service);

// The local unlock: answers yes or no as told, or fails as a platform would.
class ScriptedAuthenticator final : public LocalAuthenticator {
public:
    enum class Answer { Yes, No, Throw };
    QCoro::Task<bool> isSupported() override { co_return true; }
    QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions) override
    {
        ++prompts;
        reasons << reason;
        if (answer == Answer::Throw)
            throw LocalAuthError(LocalAuthError::Code::NotAvailable, QStringLiteral("no PAM service"));
        co_return answer == Answer::Yes;
    }
    Answer answer = Answer::Yes;
    int prompts = 0;
    QStringList reasons;
};

// The process's binding of the built native library, loaded once.
inline void ensureNativeLibrary()
{
    if (CoreLib::instance().isInitialized())
        return;
    if (qEnvironmentVariableIsEmpty("VELTO_CRYPTO_LIB_DIR"))
        qputenv("VELTO_CRYPTO_LIB_DIR",
                QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../native")).absolutePath().toUtf8());
    runTask(initCoreLib());
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLocalizations::install(QStringLiteral("ko"));
        theme = std::make_unique<ThemeController>();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        ensureNativeLibrary();
        container = makeTestContainer(service, {.clock = clock,
                                                .credentials = credentials,
                                                .preferences = preferences,
                                                .reporter = reporter,
                                                .authenticator = authenticator,
                                                .sodiumKeypairs = false});
        installCryptoProviders(*container);
        container->override(urlLauncherProviderKey, launcher);
        container->override(imagePickerProviderKey, picker);
        registerAllScreens(*screenRegistryProvider(*container));
        nav = std::make_unique<NavigatorModel>();
        view = std::make_unique<NavigatorView>(*container, *nav);
        view->resize(1100, 760);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override
    {
        view.reset();
        nav.reset();
        runUntil([&] { return !sessionProvider(*container).value().isLoading(); }, 2000);
        container.reset();
        theme.reset();
        qApp->setStyleSheet(QString());
    }

    OnboardingNotifier &onboarding() { return onboardingProvider(*container); }

    // Starts the navigation at `location` (no redirect: these tests place the user).
    void open(const QString &location) { nav->start(location); }

    template <class T>
    T *screen() const
    {
        return qobject_cast<T *>(view->currentScreen());
    }

    QString location() const { return nav->currentLocation(); }

    // An account registered with a native identity, as account creation leaves it.
    AuthSession registerAccount()
    {
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        const AuthSession session = runTask(authServiceProvider(*container)->registerAccount());
        // The reload settles before the test goes on: the test starts from a
        // session that no longer changes under it.
        sessionProvider(*container).reload();
        runUntil([&] { return !sessionProvider(*container).value().isLoading(); }, 5000);
        return session;
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<StubImagePicker> picker = std::make_shared<StubImagePicker>();
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<NavigatorModel> nav;
    std::unique_ptr<NavigatorView> view;
};

} // namespace velto::test
