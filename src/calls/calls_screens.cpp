/*
 * Defines a screen registration that takes the registry and adds nothing.
 */
#include "calls/calls_screens.h"

namespace velto {

void registerCallsScreens(ScreenRegistry &registry) { (void)registry; }

} // namespace velto
