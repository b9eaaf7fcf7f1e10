/*
 * Sends chats to a local or user-named chat host and reads its reply as one JSON object per line.
 * Requests go to /api/chat as chat-completions-shaped messages with no key. Tool calls come back
 * whole and without ids, so OllamaLineMapper numbers them by position, and tool results go back by
 * their order rather than by id. validate only checks that /api/tags answers.
 */
#include "ai/providers/ollama_provider.h"

#include "ai/ai_texts.h"

namespace velto {

OllamaProvider::OllamaProvider(QString baseUrl, AiTimeouts timeouts)
    : AiProvider({.id = QStringLiteral("ollama"),
                  .displayName = QStringLiteral("Ollama (로컬)"),
                  .models = {QStringLiteral("llama3.2"), QStringLiteral("qwen2.5"), QStringLiteral("gemma2")},
                  .defaultBaseUrl = std::move(baseUrl),
                  .requiresKey = false,
                  .usesHost = true},
                 timeouts)
{}

RestOptions OllamaProvider::options(const ProviderCreds &creds) const
{
    // No key goes to a host: it is the user's own machine or one the user named.
    return vendorOptions(creds.baseUrl, {{"content-type", "application/json"}}, timeouts());
}

void OllamaProvider::appendWireMessages(const ai::ChatMessage &message, Json &messages)
{
    // A host names a result by its place after the calls, not by an id.
    static constexpr ChatCompletionsShape kShape{
        [](const ToolResultBlock &result) {
            return Json{{"role", "tool"}, {"content", ss(result.content)}};
        },
        [](const ToolUseBlock &use) {
            return Json{{"function", Json{{"name", ss(use.name)}, {"arguments", use.input}}}};
        },
        false};
    appendChatCompletionsMessages(message, messages, kShape);
}

Json OllamaProvider::requestBody(const ChatRequest &request)
{
    Json body = Json::object();
    body["model"] = ss(request.model);
    body["stream"] = true;
    Json messages = Json::array();
    for (const ai::ChatMessage &m : request.messages)
        appendWireMessages(m, messages);
    body["messages"] = std::move(messages);
    if (request.hasTools())
        body["tools"] = chatCompletionsTools(*request.tools);
    return body;
}

QCoro::AsyncGenerator<ChatDelta> OllamaProvider::stream(ChatRequest request, ProviderCreds creds) const
{
    std::shared_ptr<AbortSignal> abort = request.abort;
    return streamDeltas(
        [this, request = std::move(request), creds = std::move(creds)] {
            // Same path for every model; the model name travels inside the body.
            return VendorCall{options(creds), QStringLiteral("/api/chat"), dumpJson(requestBody(request)), {}};
        },
        std::make_unique<OllamaLineMapper>(), std::move(abort));
}

QCoro::Task<std::optional<QString>> OllamaProvider::validate(ProviderCreds creds) const
{
    const RestClient client(options(creds));
    bool unreachable = false;
    try {
        const RestResponse response = co_await client.get(QStringLiteral("/api/tags"));
        // Only status 200 counts as valid. Any other status returns a text that includes that
        // status.
        if (response.status == 200)
            co_return std::nullopt;
        co_return ai_text::ollamaUnexpectedStatus(response.status);
    } catch (const ApiException &) {
        unreachable = true;
    } catch (const std::exception &) {
        unreachable = false;
    }
    // An ApiException selects the not-found text. Any other exception selects the cannot-connect
    // text.
    co_return unreachable ? ai_text::ollamaNotFound() : ai_text::ollamaCannotConnect();
}

void OllamaLineMapper::map(const QString &line, std::vector<ChatDelta> &out)
{
    // Blank lines are skipped. Trimming lets a line with a stray carriage return or spaces still
    // parse.
    const QStringView trimmed = QStringView(line).trimmed();
    if (trimmed.isEmpty())
        return;
    const std::optional<Json> object = lineObject(trimmed);
    if (!object)
        return;
    const JsonReader r(*object, "ollama line");
    if (const Json *messageJson = r.optObject("message")) {
        const JsonReader message(*messageJson, "ollama message");
        // Only a text is a reply; any other "content" is ignored.
        if (const auto it = messageJson->find("content");
            it != messageJson->end() && it->is_string() && !it->get_ref<const std::string &>().empty())
            out.emplace_back(TextDelta{qs(it->get<std::string>())});
        // Calls are read from the same message as the text, so one line can yield both text and
        // calls.
        if (const Json *calls = message.optArray("tool_calls")) {
            for (const Json &element : *calls) {
                // Malformed entries are skipped one by one, so they don't fail the whole line.
                if (!element.is_object() || !element.contains("function") || !element["function"].is_object())
                    continue;
                const JsonReader fn(element["function"], "ollama function");
                const QString name = fn.stringOr("name", {});
                const auto args = element["function"].find("arguments");
                // Missing or null arguments become "{}".
                const Json arguments =
                    args == element["function"].end() || args->is_null() ? Json::object() : Json(*args);
                // The counter carries across lines, so call ids keep rising through the whole
                // reply.
                const QString id = positionalCallId(m_calls++);
                out.emplace_back(ToolCallStart{id, name});
                out.emplace_back(ToolCallDelta{id, jsonText(arguments)});
                out.emplace_back(ToolCallEnd{id});
                m_calledTool = true;
            }
        }
    }
    // The done line carries the token counts and the reason. The stop is toolUse if any call came,
    // maxTokens for "length", and otherwise endTurn.
    if (r.boolOr("done", false)) {
        m_done = true;
        out.emplace_back(UsageDelta{r.optNumberAsInt("prompt_eval_count"), r.optNumberAsInt("eval_count")});
        const std::optional<QString> reason = r.optString("done_reason");
        out.emplace_back(Stop{m_calledTool                        ? StopReason::toolUse
                              : reason == QLatin1String("length") ? StopReason::maxTokens
                                                                  : StopReason::endTurn});
    }
}

} // namespace velto
