#pragma once
// What the wallet screens' tests share: the fake service with every route (its chain
// and Bitcoin balance service among them), a container signed in as a real life
// account with the native library loaded, and a window the screens live in.
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"
#include "wallet/wallet_service.h"
#include "fake_account.h"
#include "fake_chain.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace velto::test {

// A credential store that fails every call while `broken` is set, the way a locked
// or vanished OS key store does; writes can fail on their own.
class FlakyCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (broken)
            throw StateError(QStringLiteral("the credential store is locked"));
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (broken || failWrites)
            throw StateError(QStringLiteral("the credential store refused the write"));
        co_await inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    bool broken = false;
    bool failWrites = false;
    InMemoryCredentialStore inner;
};

class WalletScreenHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        AppLocalizations::install(QStringLiteral("ko"));
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        theme = std::make_unique<ThemeController>();
        TestContainerParts p;
        p.credentials = credentials;
        container = makeTestContainer(service, std::move(p));
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        me = runTask(authServiceProvider(*container)->registerAccount());
        sessionProvider(*container).reload();
        runTask(sessionProvider(*container).future());
        window = std::make_unique<QWidget>();
        window->resize(480, 1100);
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->show();
        // Focus moves only within the active window.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        nav.start(QStringLiteral("/wallet"));
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    template <class S>
    S *host(S *screen)
    {
        window->layout()->addWidget(screen);
        screen->show();
        return screen;
    }
    FakeChain &chain() { return service.state<FakeChain>(); }
    FakeAccount &account() { return *service.state<FakeAccounts>().byId(me.accountId); }
    std::shared_ptr<WalletService> wallet() { return walletServiceProvider(*container); }
    QString createWallet(const QString &space = QStringLiteral("life"))
    {
        const WalletResult<QString> made = runTask(wallet()->createWallet(space));
        const QString *address = okValue(made);
        return address ? *address : QString();
    }
    QString toastText() const
    {
        VeltoToast *t = VeltoToast::current(window.get());
        return t ? t->text() : QString();
    }
    VeltoBottomSheet *sheet() const { return VeltoBottomSheet::current(window.get()); }
    // The window as shown, beside the test program (build/ci/tests), for the README.
    void savePicture(const char *name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            window->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(name))));
    }

    FakeService service;
    std::shared_ptr<FlakyCredentialStore> credentials = std::make_shared<FlakyCredentialStore>();
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    std::unique_ptr<QWidget> window;
    NavigatorModel nav;
};

} // namespace velto::test
