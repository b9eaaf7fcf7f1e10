#include "rooms/rooms_module.h"

#include "rooms/room_events.h"
#include "rooms/room_preview_api_service.h"
#include "rooms/rooms_api_service.h"

namespace velto {

void declareRoomsProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, roomEventsProvider);
    VELTO_DECLARE_PROVIDER(c, roomsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, roomPreviewApiServiceProvider);
}

AreaModule roomsModule() { return {.name = "rooms", .declareProviders = declareRoomsProviders}; }

} // namespace velto
