#include "platform/platform_plugins.h"
#include "foundation/errors.h"

#include "foundation/build_config.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace velto {

namespace {
// Facilities that Qt provides in-process need nothing registered; they keep their
// place in the list so the order stays visible and a later one can hook in.
void nothingToRegister() {}

void registerPackageInfo()
{
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(VELTO_APP_VERSION));
}

void registerAppDirectories()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw StateError(QStringLiteral("application data directory \"%1\" cannot be created").arg(dir));
}
} // namespace

std::vector<PlatformPlugin> defaultPlatformPlugins()
{
    return {
        {QStringLiteral("device_info"), nothingToRegister},
        {QStringLiteral("file_selector"), nothingToRegister},
        {QStringLiteral("web_view"), nothingToRegister},
        {QStringLiteral("local_notifications"), nothingToRegister}, // set up after login
        {QStringLiteral("secure_storage"), nothingToRegister},      // probed on first use
        {QStringLiteral("image_picker"), nothingToRegister},
        {QStringLiteral("local_auth"), nothingToRegister},
        {QStringLiteral("package_info"), registerPackageInfo},
        {QStringLiteral("app_directories"), registerAppDirectories},
        {QStringLiteral("preferences"), nothingToRegister},
        {QStringLiteral("speech_to_text"), nothingToRegister}, // the dictation gate is closed
        {QStringLiteral("url_launcher"), nothingToRegister},
    };
}

int registerPlatformPlugins(const std::vector<PlatformPlugin> &plugins)
{
    int failures = 0;
    for (const auto &plugin : plugins) {
        try {
            if (plugin.registerFn)
                plugin.registerFn();
        } catch (...) {
            ++failures;
            qDebug().noquote() << QStringLiteral("[PlatformPlugins] %1 failed to register: %2")
                                      .arg(plugin.name, errorText(std::current_exception()));
        }
    }
    return failures;
}

} // namespace velto
