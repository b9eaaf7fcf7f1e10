#include "conversation/conversation_screens.h"

namespace velto {

void registerConversationScreens(ScreenRegistry &registry) { (void)registry; }

} // namespace velto
