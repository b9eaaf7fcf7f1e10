/*
 * Defines the two to-do tools. Each has a fixed schema, reads the work to-do client from the
 * context when invoked, and maps the client's reply to a small JSON object for the model. Listing
 * takes no arguments and turns each to-do's id, title and status into JSON strings. Creating trims
 * and checks the title before the client is touched. Any std::exception from the client becomes a
 * ToolError.
 */
#include "ai/tools/todo_tool.h"

#include "ai/ai_texts.h"
#include "todos/work_todos_api_service.h"

namespace velto {

namespace {

// An object with no properties and additionalProperties false tells the model to send no
// arguments; invoke ignores any that come anyway.
Json todoListSchema()
{
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    schema["additionalProperties"] = false;
    return schema;
}

Json todoCreateSchema()
{
    Json title = Json::object();
    title["type"] = "string";
    title["description"] = "할 일 제목";
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json{{"title", title}};
    schema["required"] = Json::array({"title"});
    schema["additionalProperties"] = false;
    return schema;
}

} // namespace

TodoListTool::TodoListTool()
    : McpTool(QStringLiteral("todo.list"), ai_text::todoListDescription(), todoListSchema(), ToolRiskTier::readLocal)
{}

QCoro::Task<ToolResult> TodoListTool::invoke(ToolCall call, ToolContext context) const
{
    Q_UNUSED(call);
    try {
        const std::shared_ptr<WorkTodosApiService> client = context.read(workTodosApiServiceProvider);
        const QList<WorkTodo> todos = co_await client->listTodos();
        Json list = Json::array();
        for (const WorkTodo &todo : todos) {
            Json entry = Json::object();
            entry["id"] = ss(todo.id);
            entry["title"] = ss(todo.title);
            entry["status"] = ss(todoStatusWire(todo.status));
            list.push_back(std::move(entry));
        }
        co_return ToolOk{Json{{"todos", std::move(list)}}};
    } catch (const std::exception &) {
        co_return ToolError{ai_text::todoListFailed()};
    }
}

TodoCreateTool::TodoCreateTool()
    : McpTool(QStringLiteral("todo.create"), ai_text::todoCreateDescription(), todoCreateSchema(),
              ToolRiskTier::writeReversible)
{}

QCoro::Task<ToolResult> TodoCreateTool::invoke(ToolCall call, ToolContext context) const
{
    QString title;
    // A missing or null title falls to the empty check, and a non-string one is refused. After
    // trimming, "   " counts as empty.
    if (const auto it = call.args.find("title"); it != call.args.end() && !it->is_null()) {
        if (!it->is_string())
            co_return ToolError{ai_text::todoTitleNotText()};
        title = qs(it->get<std::string>()).trimmed();
    }
    if (title.isEmpty())
        co_return ToolError{ai_text::todoTitleEmpty()};
    try {
        const std::shared_ptr<WorkTodosApiService> client = context.read(workTodosApiServiceProvider);
        const WorkTodo created = co_await client->createTodo(title);
        // The id and title are taken from the created to-do as the client returned it, not from
        // the request.
        co_return ToolOk{Json{{"id", ss(created.id)}, {"title", ss(created.title)}}};
    } catch (const std::exception &) {
        co_return ToolError{ai_text::todoCreateFailed()};
    }
}

} // namespace velto
