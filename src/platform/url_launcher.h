#pragma once
// Opens a web page in the user's browser.
#include "foundation/app_container.h"

#include <QUrl>
#include <memory>

namespace velto {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when the platform could not hand the address to a browser.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The desktop's default browser.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl &url) override;
};

// The platform's browser; tests install a recorder.
VELTO_PROVIDER_KEY(urlLauncherProvider, UrlLauncher);
std::shared_ptr<UrlLauncher> urlLauncherProvider(AppContainer &c);

} // namespace velto
