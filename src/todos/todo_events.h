#pragma once
// The websocket events of to-do sync signals: their records, read from
// the frame payloads, and the hub that publishes them. Every payload key is
// optional: an absent or null key takes the field's default, and a present key of
// the wrong type fails the whole record with a FormatError (the frame is dropped
// and reported). Keys that a record does not keep are still type-checked.
#include "foundation/app_container.h"
#include "foundation/json.h"
#include "todos/todo_collab.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace velto {

class WsClient;

// Bare signals keep nothing, but their keys must still have the right type.
struct TodoSyncEvent {
    static TodoSyncEvent fromPayload(const Json &payload);
    bool operator==(const TodoSyncEvent &) const = default;
};

// A "todo_assigned" or "todo_reviewed" frame that carries a review ("review": its
// record; for the reviewer also "todo": the to-do's record). Frames without one
// (a hand-off, an older service) reach only the sync stream.
struct TodoReviewEvent {
    bool decided = false; // "todo_reviewed": the outcome, to the one who asked
    TodoReviewNotice review;

    static std::optional<TodoReviewEvent> fromPayload(std::string_view type, const Json &payload);
    bool operator==(const TodoReviewEvent &) const = default;
};

// Registers the area's frame types on the websocket and publishes each on its stream.
class TodoEvents : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kFrameTypes[] = {"todo_update", "todo_assigned", "todo_reviewed"};

    explicit TodoEvents(std::shared_ptr<WsClient> ws);
    // One frame of the area's types, as if its handler had heard it.
    void take(std::string_view type, const Json &payload);

signals:
    void todoSyncStream(const velto::TodoSyncEvent &event);
    void todoReviewStream(const velto::TodoReviewEvent &event);

private:
    static void publish(QPointer<TodoEvents> self, std::string_view type, const Json &payload);

    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket; the review book hears every hub it makes.
VELTO_PROVIDER_KEY(todoEventsProvider, WsHubSlot<TodoEvents>);
std::shared_ptr<TodoEvents> todoEventsProvider(AppContainer &c);
// Has the container make the hub on the first to-do frame of a connection, so that
// reviews asked before the panel first opens are kept (the area's `extend`).
void makeTodoEventsOnFirstFrame(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::TodoSyncEvent)
Q_DECLARE_METATYPE(velto::TodoReviewEvent)
