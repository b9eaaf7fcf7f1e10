#include "rooms/rooms_module.h"

#include "rooms/room_events.h"

namespace velto {

void declareRoomsProviders(AppContainer &c) { VELTO_DECLARE_PROVIDER(c, roomEventsProvider); }

AreaModule roomsModule() { return {.name = "rooms", .declareProviders = declareRoomsProviders}; }

} // namespace velto
