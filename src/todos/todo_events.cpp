#include "todos/todo_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

TodoSyncEvent TodoSyncEvent::fromPayload(const Json &payload)
{
    wsCheckTexts(JsonReader(payload, "TodoSyncEvent"), {"todo_id"});
    return {};
}

TodoEvents::TodoEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<TodoEvents> self(this);
    m_ws->registerFrameType("todo_update", [self](const Json &payload, std::string_view) {
        const TodoSyncEvent e = TodoSyncEvent::fromPayload(payload);
        if (self)
            emit self->todoSyncStream(e);
    });
    m_ws->registerFrameType("todo_assigned", [self](const Json &payload, std::string_view) {
        const TodoSyncEvent e = TodoSyncEvent::fromPayload(payload);
        if (self)
            emit self->todoSyncStream(e);
    });
    m_ws->registerFrameType("todo_reviewed", [self](const Json &payload, std::string_view) {
        const TodoSyncEvent e = TodoSyncEvent::fromPayload(payload);
        if (self)
            emit self->todoSyncStream(e);
    });
}

std::shared_ptr<TodoEvents> todoEventsProvider(AppContainer &c) { return wsEventHub(c, todoEventsProviderKey); }

} // namespace velto
