#include "messaging/messaging_screens.h"

#include "messaging/ui/chat_list_screen.h"
#include "messaging/ui/group_settings_screen.h"
#include "messaging/ui/note_to_self_screen.h"
#include "messaging/ui/people_screen.h"

namespace velto {

void registerMessagingScreens(ScreenRegistry &registry)
{
    // Both "/messages" and "/work/messages" build the same screen.
    registry.add(ScreenId::ChatListScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new ChatListScreen(c, nav); });
    registry.add(ScreenId::PeopleScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new PeopleScreen(c, nav); });
    registry.add(ScreenId::NoteToSelfScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new NoteToSelfScreen(c, nav); });
    // Under both message routes; a path without a group id asks for the empty id.
    registry.add(ScreenId::GroupSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new GroupSettingsScreen(c, nav, m.leaf().text(QStringLiteral("groupId")),
                                       m.leaf().text(QStringLiteral("groupName")));
    });
}

} // namespace velto
