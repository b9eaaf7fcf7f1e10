/*
 * Shared base for the profile screen tests. SetUp runs in a fixed order: the service and its
 * routes come first, then the container, then a keypair, then account registration, and last the
 * session reload, which is awaited so that every screen a test builds already sees a signed-in
 * account. Subclasses change the container only through parts(). The fixture's recording reporter
 * always replaces whatever parts() gives, while the manual clock is used only when parts() leaves
 * the clock unset. Screens are shown inside one shared window, and the toast and dialog helpers
 * search only that window.
 */
#pragma once
// What the profile tests share: the fake service with every route, a container
// signed in as a real life account of it (the native library loaded), a window the
// screens live in, and a navigator started inside the life shell.
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "foundation/clock.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"
#include "fake_account.h"
#include "fake_profile.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "widget_texts.h"
#include "../crypto/native_lib_support.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace velto::test {

// Tests compare against Korean UI strings, which are written as UTF-8 literals and decoded here.
inline QString u8(const char *utf8) { return QString::fromUtf8(utf8); }

class ProfileHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        AppLocalizations::install(QStringLiteral("ko"));
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        theme = std::make_unique<ThemeController>();
        // This is the hook a subclass overrides to supply its own container parts.
        TestContainerParts p = parts();
        p.reporter = reporter;
        // A subclass that brings its own clock keeps it, so the clock member is then unused by the
        // container.
        if (!p.clock)
            p.clock = clock;
        container = makeTestContainer(service, std::move(p));
        // Awaiting the session's future after reload means the account is fully signed in before
        // the window and navigator exist.
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        me = runTask(authServiceProvider(*container)->registerAccount());
        sessionProvider(*container).reload();
        runTask(sessionProvider(*container).future());
        window = std::make_unique<QWidget>();
        window->resize(480, 900);
        // The window takes ownership of the layout through Qt parenting, and host() adds each
        // screen to it.
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->show();
        nav.start(QStringLiteral("/profile"));
    }
    void TearDown() override
    {
        // Destroying the window deletes every hosted screen still alive. processEvents then
        // flushes deferred deletions and pending events before the container and service members
        // are torn down.
        window.reset();
        QCoreApplication::processEvents();
        // Clearing the application style sheet stops theme styling from leaking into the next
        // test.
        qApp->setStyleSheet(QString());
    }
    virtual TestContainerParts parts() { return {}; }

    // The screen is reparented into the window's layout, so the window owns it. A test may still
    // delete it early to simulate closing.
    template <class S>
    S *host(S *screen)
    {
        window->layout()->addWidget(screen);
        screen->show();
        return screen;
    }
    FakeAccount &account() { return *service.state<FakeAccounts>().byId(me.accountId); }
    QString toastText() const
    {
        // Only a toast attached to this window counts, and with none shown the helper returns an
        // empty string.
        VeltoToast *t = VeltoToast::current(window.get());
        return t ? t->text() : QString();
    }
    bool waitToast(const QString &text)
    {
        return runUntil([&] { return toastText() == text; });
    }
    // Returns the first visible alert dialog under the window. Hidden dialogs that are still
    // parented are skipped.
    VeltoAlertDialog *alert() const
    {
        for (auto *d : window->findChildren<VeltoAlertDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QString location() const { return nav.currentLocation(); }

    FakeService service;
    std::unique_ptr<ThemeController> theme;
    // The clock starts at a fixed moment and moves only when a test advances it, so timed steps in
    // screens are deterministic.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc()));
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    std::unique_ptr<QWidget> window;
    NavigatorModel nav;
};

} // namespace velto::test
