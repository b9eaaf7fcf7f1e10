#pragma once
// A person of the end-to-end tests: registered and signed in on a container of
// their own, with the program's screens under a navigator in a shown window.
#include "app/composition_root.h"
#include "app/ui/navigator_view.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace velto::test {

struct NavigatedPerson {
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<NavigatorModel> nav;
    std::unique_ptr<QWidget> window;
    NavigatorView *view = nullptr;
    AuthSession login;
};

// Registers `p` (an administrator or not) and opens `start`; `prepare` runs on the
// container before the account is made (providers a test replaces go there).
inline void joinNavigated(FakeService &service, NavigatedPerson &p, bool admin, const QString &start,
                          TestContainerParts parts = {}, const std::function<void(AppContainer &)> &prepare = {})
{
    p.container = makeTestContainer(service, std::move(parts));
    registerAllScreens(*screenRegistryProvider(*p.container));
    if (prepare)
        prepare(*p.container);
    runTask(ffiKeypairServiceProvider(*p.container)->generateKeypair());
    p.login = runTask(authServiceProvider(*p.container)->registerAccount());
    sessionProvider(*p.container).reload();
    runTask(sessionProvider(*p.container).future());
    service.state<FakeAccounts>().byId(p.login.accountId)->isAdmin = admin;
    p.nav = std::make_unique<NavigatorModel>();
    p.window = std::make_unique<QWidget>();
    p.window->resize(480, 900);
    auto *layout = new QVBoxLayout(p.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    p.view = new NavigatorView(*p.container, *p.nav, p.window.get());
    layout->addWidget(p.view);
    p.window->show();
    p.nav->start(start);
}

// The screen on top once it is an `S`, or null when it does not become one.
template <class S>
S *current(NavigatedPerson &p)
{
    S *screen = nullptr;
    runUntil([&] { return (screen = qobject_cast<S *>(p.view->currentScreen())) != nullptr; });
    return screen;
}

} // namespace velto::test
