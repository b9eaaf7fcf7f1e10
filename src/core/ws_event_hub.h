#pragma once
// The providers of the areas' websocket streams. Each area owns its event records
// and a hub object that registers its frame types on the websocket and publishes
// them on one Qt signal per stream; the hub follows the container's websocket (a
// new client gets a new hub).
#include "core/core_providers.h"
#include "foundation/ws_client.h"

#include <memory>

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

} // namespace velto
