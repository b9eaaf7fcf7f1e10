#include "todos/todo_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"
#include "todos/todo_review_book.h"

#include <QPointer>

namespace velto {

TodoSyncEvent TodoSyncEvent::fromPayload(const Json &payload)
{
    wsCheckTexts(JsonReader(payload, "TodoSyncEvent"), {"todo_id"});
    return {};
}

std::optional<TodoReviewEvent> TodoReviewEvent::fromPayload(std::string_view type, const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto review = payload.find("review");
    if (review == payload.end() || review->is_null())
        return std::nullopt;
    const auto todo = payload.find("todo");
    TodoReviewEvent e;
    e.decided = type == "todo_reviewed";
    e.review = TodoReviewNotice::fromJson(*review, todo == payload.end() ? nullptr : &*todo);
    const std::optional<QString> todoId = JsonReader(payload, "TodoReviewEvent").optString("todo_id");
    if (todoId && *todoId != e.review.todoId)
        throw FormatError(QStringLiteral("TodoReviewEvent: the review is of another to-do"));
    return e;
}

TodoEvents::TodoEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<TodoEvents> self(this);
    const auto handler = [self](const Json &payload, std::string_view type) { publish(self, type, payload); };
    for (const char *type : kFrameTypes)
        m_ws->registerFrameType(type, handler);
}

void TodoEvents::take(std::string_view type, const Json &payload) { publish(this, type, payload); }

void TodoEvents::publish(QPointer<TodoEvents> self, std::string_view type, const Json &payload)
{
    // A review frame is read whole before anything is published: a malformed review
    // drops the frame.
    const TodoSyncEvent e = TodoSyncEvent::fromPayload(payload);
    const std::optional<TodoReviewEvent> review =
        type == "todo_update" ? std::nullopt : TodoReviewEvent::fromPayload(type, payload);
    if (!self)
        return;
    emit self->todoSyncStream(e);
    if (review && self)
        emit self->todoReviewStream(*review);
}

std::shared_ptr<TodoEvents> todoEventsProvider(AppContainer &c)
{
    std::shared_ptr<TodoEvents> hub = wsEventHub(c, todoEventsProviderKey);
    // The reviews asked of this member and the outcomes of those it asked are kept
    // whichever screen is open.
    followTodoReviews(c, hub);
    return hub;
}

void makeTodoEventsOnFirstFrame(AppContainer &c)
{
    std::vector<std::string> types(std::begin(TodoEvents::kFrameTypes), std::end(TodoEvents::kFrameTypes));
    makeHubOnFirstFrame(c, std::move(types), [](AppContainer &container, const Json &payload, std::string_view type) {
        todoEventsProvider(container)->take(type, payload);
    });
}

} // namespace velto
