#include "messaging/messaging_screens.h"

#include "messaging/ui/chat_list_screen.h"

namespace velto {

void registerMessagingScreens(ScreenRegistry &registry)
{
    // Both "/messages" and "/work/messages" build the same screen.
    registry.add(ScreenId::ChatListScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new ChatListScreen(c, nav); });
}

} // namespace velto
