#pragma once
// Two accounts of the fake service, a buyer and a seller, each with its own
// container, and a window to show the marketplace's screens in, built through the
// area's screen registry.
#include "commerce/commerce_events.h"
#include "commerce/commerce_module.h"
#include "core/core_providers.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_toast.h"
#include "fake_commerce.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <QCoreApplication>
#include <QChildEvent>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace velto::test {

// Counts the snack bars shown over a window.
class ToastCounter : public QObject {
public:
    explicit ToastCounter(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ChildPolished && qobject_cast<VeltoToast *>(static_cast<QChildEvent *>(e)->child()))
            ++count;
        return false;
    }
};

class MarketHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        setAnimationsDisabled(true);
        ASSERT_TRUE(service.start());
        buyer = makeTestContainer(service);
        buyerLogin = registerNewAccount(*buyer);
        seller = makeTestContainer(service);
        sellerLogin = registerNewAccount(*seller);
        registerMarketScreens(registry);
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override
    {
        delete shown;
        QCoreApplication::processEvents();
        setAnimationsDisabled(false);
    }

    // The screen of `location` for `c` on `nav`, over the window in place of the one shown.
    template <class T>
    T *openRoute(AppContainer &c, NavigatorModel &nav, const QString &location)
    {
        if (nav.currentPage())
            nav.push(location);
        else
            nav.start(location);
        delete shown;
        auto *screen = qobject_cast<T *>(registry.create(c, nav, nav.currentPage()->match));
        EXPECT_NE(screen, nullptr);
        screen->setParent(&window);
        screen->resize(window.size());
        screen->show();
        shown = screen;
        return screen;
    }
    // The container's websocket, connected, with the area's hub listening.
    static void listen(AppContainer &c)
    {
        commerceEventsProvider(c);
        const std::shared_ptr<WsClient> ws = wsClientProvider(c);
        ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }, 5000));
    }
    QString toastText() const
    {
        VeltoToast *toast = VeltoToast::current(const_cast<QWidget *>(&window));
        return toast ? toast->text() : QString();
    }
    int requestCount(const QByteArray &method, const QString &path) const { return service.countTo(method, path); }
    // A picture for review beside the test executable (under build/).
    void picture(const char *name)
    {
        QTest::qWait(120);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }

    FakeService service;
    std::unique_ptr<AppContainer> buyer;
    AuthSession buyerLogin;
    std::unique_ptr<AppContainer> seller;
    AuthSession sellerLogin;
    ScreenRegistry registry;
    QWidget window;
    QPointer<QWidget> shown;
};

} // namespace velto::test
