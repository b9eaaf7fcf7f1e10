/*
 * Keeps one maker per screen id, keyed by the id's integer value; create builds the widget for the
 * matched route's screen, and the provider shares one registry through the container.
 */
#include "router/screen_registry.h"

namespace velto {

void ScreenRegistry::add(ScreenId screen, Maker make) { m_makers.insert(int(screen), std::move(make)); }

QWidget *ScreenRegistry::create(AppContainer &c, NavigatorModel &nav, const RouteMatch &match) const
{
    const auto it = m_makers.constFind(int(match.screen()));
    return it == m_makers.constEnd() ? nullptr : (*it)(c, nav, match);
}

std::shared_ptr<ScreenRegistry> screenRegistryProvider(AppContainer &c)
{
    return c.get(screenRegistryProviderKey, [] { return std::make_shared<ScreenRegistry>(); });
}

} // namespace velto
