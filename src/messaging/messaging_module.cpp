#include "messaging/messaging_module.h"

#include "messaging/messaging_events.h"
#include "messaging/messaging_providers.h"
#include "messaging/people_providers.h"
#include "router/screen_registry.h"
#include "messaging/ui/chat_list_screen.h"
#include "messaging/ui/group_settings_screen.h"
#include "messaging/ui/note_to_self_screen.h"
#include "messaging/ui/people_screen.h"

namespace velto {

void declareMessagingProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, mediaApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, lifeMediaApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, mediaCryptoServiceProvider);
    VELTO_DECLARE_PROVIDER(c, mediaContentServiceProvider);
    VELTO_DECLARE_PROVIDER(c, conversationsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, contactsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, albumsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, conversationsListProvider);
    VELTO_DECLARE_PROVIDER(c, contactsListProvider);
    VELTO_DECLARE_PROVIDER(c, deviceSettingsStoreProvider);
    VELTO_DECLARE_PROVIDER(c, localMessageStoreProvider);
    VELTO_DECLARE_PROVIDER(c, lastMessageCacheProvider);
    VELTO_DECLARE_PROVIDER(c, conversationDraftStoreProvider);
    VELTO_DECLARE_PROVIDER(c, readMarkerStoreProvider);
    VELTO_DECLARE_PROVIDER(c, chatFoldersProvider);
    VELTO_DECLARE_PROVIDER(c, aliasProvider);
    VELTO_DECLARE_PROVIDER(c, localConvProvider);
    VELTO_DECLARE_PROVIDER(c, linkPreviewServiceProvider);
    VELTO_DECLARE_PROVIDER(c, noteToSelfStoreProvider);
    VELTO_DECLARE_PROVIDER(c, messagingEventsProvider);
}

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

AreaModule messagingModule()
{
    return {.name = "messaging",
            .declareProviders = declareMessagingProviders,
            .registerScreens = registerMessagingScreens};
}

} // namespace velto
