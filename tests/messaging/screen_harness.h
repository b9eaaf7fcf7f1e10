#pragma once
// What the people, album, notes and group screen tests share: the fake service
// with every route, a container logged in as a real account of it, and a window
// the screens live in (toasts and sheets attach to the window).
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_toast.h"
#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace velto::test {
void installAllFakeRoutes(FakeService &service);

class ScreenHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        container = makeTestContainer(service, parts());
        me = registerNewAccount(*container);
        window = std::make_unique<QWidget>();
        window->resize(480, 860);
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->show();
        nav = std::make_unique<NavigatorModel>();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
    }
    virtual TestContainerParts parts() { return {}; }

    // Puts the screen into the window (the window owns it).
    template <class S>
    S *host(S *screen)
    {
        window->layout()->addWidget(screen);
        screen->show();
        return screen;
    }
    QString toastText() const
    {
        VeltoToast *t = VeltoToast::current(window.get());
        return t ? t->text() : QString();
    }
    VeltoBottomSheet *sheet() const { return VeltoBottomSheet::current(window.get()); }
    VeltoAlertDialog *dialog() const { return VeltoAlertDialog::current(window.get()); }
    // Another account of the fake service with a user name others may find.
    QString addPeer(const QString &id, const QString &username)
    {
        const QString token = addAccountWithToken(service, id);
        FakeAccount *a = service.state<FakeAccounts>().byId(id);
        a->username = username;
        a->discoveryEnabled = true;
        return token;
    }

    FakeService service;
    std::unique_ptr<AppContainer> container;
    AuthSession me;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<NavigatorModel> nav;
};

} // namespace velto::test
