#pragma once
#include "foundation/app_container.h"

namespace velto {

// Installs the real platform layers into the container: the OS credential store
// (with its in-memory fallback), the local authenticator and local notifications.
void installPlatformProviders(AppContainer &container);

} // namespace velto
