#pragma once
#include "router/screen_registry.h"

namespace velto {

// The shell's own screens: splash, re-verification, suspension, forced update.
void registerAppScreens(ScreenRegistry &registry);

} // namespace velto
