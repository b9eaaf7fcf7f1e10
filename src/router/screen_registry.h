#pragma once
// Which widget each screen id shows. Every area registers its own screens in its
// module file (`registerOnboardingScreens(registry)` and so on), which the
// composition root calls, so the navigator grows no branch per screen; a screen
// nobody registered shows its placeholder.
#include "foundation/app_container.h"
#include "router/route_matcher.h"
#include "router/route_table.h"

#include <QHash>
#include <functional>

class QWidget;

namespace velto {

class NavigatorModel;

class ScreenRegistry {
public:
    // Builds the screen for one matched route; the navigator owns the widget.
    using Maker = std::function<QWidget *(AppContainer &, NavigatorModel &, const RouteMatch &)>;

    // A later registration of the same screen replaces the earlier one.
    void add(ScreenId screen, Maker make);
    bool has(ScreenId screen) const { return m_makers.contains(int(screen)); }
    // Null when no area registered the screen.
    QWidget *create(AppContainer &c, NavigatorModel &nav, const RouteMatch &match) const;

private:
    QHash<int, Maker> m_makers;
};

VELTO_PROVIDER_KEY(screenRegistryProvider, ScreenRegistry);
std::shared_ptr<ScreenRegistry> screenRegistryProvider(AppContainer &c);

} // namespace velto
