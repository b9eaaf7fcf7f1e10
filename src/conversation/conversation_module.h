#pragma once
// The conversation area's front door: its providers (the typing and delivery
// hints' hub, the kept history, the photo picker, the kinds of message, the
// controllers) and its screen.
#include "foundation/area_module.h"

namespace velto {

void declareConversationProviders(AppContainer &c);
void registerConversationScreens(ScreenRegistry &registry);

AreaModule conversationModule();

} // namespace velto
