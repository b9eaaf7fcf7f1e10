#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace velto {

// One platform facility and what registering it takes.
struct PlatformPlugin {
    QString name;
    std::function<void()> registerFn; // throws when the facility cannot be set up
};

// The platform facilities the app rests on, in the order they are registered.
std::vector<PlatformPlugin> defaultPlatformPlugins();

// Registers each plug-in in order. A failure writes one debug line naming the
// plug-in and the error, and the rest are still registered. Answers how many failed.
int registerPlatformPlugins(const std::vector<PlatformPlugin> &plugins);

} // namespace velto
