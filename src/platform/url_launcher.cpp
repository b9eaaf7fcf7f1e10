/*
 * Desktop browser launcher, plus the provider that asks the container for one under its key,
 * building the default when needed.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace velto {

bool DesktopUrlLauncher::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

std::shared_ptr<UrlLauncher> urlLauncherProvider(AppContainer &c)
{
    return c.get(urlLauncherProviderKey,
                 [] { return std::static_pointer_cast<UrlLauncher>(std::make_shared<DesktopUrlLauncher>()); });
}

} // namespace velto
