#include "core/ws_event_hub.h"

#include <QPointer>

namespace velto {

namespace {

struct FirstFrameHub {
    std::vector<std::string> frameTypes;
    WsFirstFrameTake take;
};

struct FirstFrameHubs {
    std::vector<FirstFrameHub> hubs;
};

VELTO_PROVIDER_KEY(wsFirstFrameHubs, FirstFrameHubs);

void armFirstFrameHub(AppContainer &c, WsClient &ws, const FirstFrameHub &hub)
{
    QPointer<AppContainer> container(&c);
    for (const std::string &type : hub.frameTypes)
        // The hub's own handlers replace these as it is made; the frame that made it is
        // then handed over, so none is lost.
        ws.registerFrameType(type, [container, take = hub.take](const Json &payload, std::string_view frameType) {
            if (container)
                take(*container, payload, frameType);
        });
}

} // namespace

void makeHubOnFirstFrame(AppContainer &c, std::vector<std::string> frameTypes, WsFirstFrameTake take)
{
    const auto hubs = c.get(wsFirstFrameHubsKey, [] { return std::make_shared<FirstFrameHubs>(); });
    hubs->hubs.push_back({std::move(frameTypes), std::move(take)});
    // A websocket made before the area said so (a test's container) hears it too.
    if (wsClientMade(c))
        armFirstFrameHub(c, *wsClientProvider(c), hubs->hubs.back());
}

void armFirstFrameHubs(AppContainer &c, WsClient &ws)
{
    if (const auto hubs = c.peek(wsFirstFrameHubsKey))
        for (const FirstFrameHub &hub : hubs->hubs)
            armFirstFrameHub(c, ws, hub);
}

} // namespace velto
