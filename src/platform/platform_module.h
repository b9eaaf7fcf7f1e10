#pragma once
// The platform area's front door: its providers, and the real OS layers that a new
// container gets before anything reads them.
#include "foundation/area_module.h"

namespace velto {

void declarePlatformProviders(AppContainer &c);
// Installs the real platform layers into the container: the OS credential store
// (with its in-memory fallback), the local authenticator and local notifications.
void installPlatformProviders(AppContainer &container);

AreaModule platformModule();

} // namespace velto
