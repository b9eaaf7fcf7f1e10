#include "messaging/messaging_screens.h"

namespace velto {

void registerMessagingScreens(ScreenRegistry &registry) { (void)registry; }

} // namespace velto
