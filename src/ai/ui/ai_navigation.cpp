#include "ai/ui/ai_navigation.h"

#include "foundation/signal_wait.h"
#include "router/navigator_model.h"

#include <QPointer>

namespace velto {

namespace {

bool aiPageOnStacks(const NavigatorModel &nav, quint64 key)
{
    for (const RootEntry &e : nav.rootStack())
        if (e.page.key == key)
            return true;
    for (int b = 0; b < 8; ++b)
        for (const NavPage &p : nav.branchStack(b))
            if (p.key == key)
                return true;
    return false;
}

} // namespace

QCoro::Task<> pushAndWaitForReturn(NavigatorModel *nav, QString location)
{
    if (!nav)
        co_return;
    const NavPage *before = nav->currentPage();
    const quint64 beforeKey = before ? before->key : 0;
    nav->push(location);
    const NavPage *top = nav->currentPage();
    if (!top || top->key == beforeKey)
        co_return;
    const quint64 key = top->key;
    QPointer<NavigatorModel> guard(nav);
    while (guard && aiPageOnStacks(*guard, key))
        co_await nextEmission(guard.data(), &NavigatorModel::stacksChanged);
}

} // namespace velto
