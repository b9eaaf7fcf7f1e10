#pragma once
// The providers of the areas' websocket streams. Each area owns its event records
// and a hub object that registers its frame types on the websocket and publishes
// them on one Qt signal per stream; the hub follows the container's websocket (a
// new client gets a new hub).
#include "core/core_providers.h"
#include "foundation/ws_client.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

template <class Hub>
struct WsHubSlot {
    std::weak_ptr<WsClient> client;
    std::shared_ptr<Hub> hub;
};

template <class Hub>
std::shared_ptr<Hub> wsEventHub(AppContainer &c, const ProviderKey<WsHubSlot<Hub>> &key)
{
    auto slot = c.get(key, [] { return std::make_shared<WsHubSlot<Hub>>(); });
    const std::shared_ptr<WsClient> ws = wsClientProvider(c);
    if (!slot->hub || slot->client.lock() != ws) {
        slot->hub = std::make_shared<Hub>(ws);
        slot->client = ws;
    }
    return slot->hub;
}

// A hub that must hear its frames from the start of a connection, not only once a
// screen first asks for it: its area names the frame types (in its module's
// `extend`), and every websocket the container makes hands the first of those
// frames to `take`, which makes the hub (whose handlers then take the later ones)
// and gives it that frame. Nothing is made before such a frame arrives, so the way
// to the first window stays as short as it was.
using WsFirstFrameTake = std::function<void(AppContainer &, const Json &payload, std::string_view frameType)>;
void makeHubOnFirstFrame(AppContainer &c, std::vector<std::string> frameTypes, WsFirstFrameTake take);
// Called for each websocket the container makes (and for one made already).
void armFirstFrameHubs(AppContainer &c, WsClient &ws);
// Whether the container made its websocket already (nothing is made by asking).
bool wsClientMade(const AppContainer &c);

} // namespace velto
