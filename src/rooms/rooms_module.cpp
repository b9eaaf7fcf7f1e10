/*
 * Wires the rooms area into the app. One function declares its four providers on the container.
 * Another maps four screen ids to factories that build each screen from the container, the
 * navigator and the matched route. roomsModule bundles both under the name "rooms".
 */
#include "rooms/rooms_module.h"

#include "rooms/room_events.h"
#include "rooms/room_preview_api_service.h"
#include "rooms/room_state.h"
#include "rooms/rooms_api_service.h"
#include "rooms/ui/create_room_screen.h"
#include "rooms/ui/openchat_discovery_screen.h"
#include "rooms/ui/openchat_room_screen.h"
#include "rooms/ui/room_preview_screen.h"
#include "router/screen_registry.h"

namespace velto {

void declareRoomsProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, roomEventsProvider);
    VELTO_DECLARE_PROVIDER(c, roomsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, roomPreviewApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, roomsDirectoryProvider);
}

void registerRoomsScreens(ScreenRegistry &registry)
{
    // The room id is read from the leaf route segment's "roomId" parameter, and the screen gets
    // the navigator by address.
    registry.add(ScreenId::OpenChatRoomScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new OpenChatRoomScreen(c, &nav, m.leaf().text(QStringLiteral("roomId")));
    });
    // An invite link carries its token as "invite".
    registry.add(ScreenId::RoomPreviewScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new RoomPreviewScreen(c, &nav, m.leaf().text(QStringLiteral("roomId")),
                                     m.query.value(QStringLiteral("invite")));
    });
    // Neither the creation form nor discovery takes anything from the route, so the match is
    // ignored.
    registry.add(ScreenId::CreateRoomScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new CreateRoomScreen(c, &nav);
    });
    // No route of its own: the open-chat portal's chat mode builds it through the registry.
    registry.add(ScreenId::OpenChatDiscoveryScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new OpenChatDiscoveryScreen(c, &nav);
    });
}

AreaModule roomsModule()
{
    return {.name = "rooms", .declareProviders = declareRoomsProviders, .registerScreens = registerRoomsScreens};
}

} // namespace velto
