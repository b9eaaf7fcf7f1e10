/*
 * Builds OpenAI chat-completions requests and turns the streamed server-sent-event lines of each
 * reply into chat deltas. stream hands streamDeltas a builder and a fresh OpenAiLineMapper. The
 * builder assembles the call (Bearer-key options, the "/chat/completions" path and the body from
 * requestBody) only when the stream is first read. requestBody converts every message through
 * appendWireMessages, which fixes OpenAI's form of the shared chat-completions shape. validate
 * sends a one-token request through probeKey. The mapper must see one response's lines in order,
 * because later tool-call chunks are matched to ids learned from earlier ones.
 */
#include "ai/providers/openai_provider.h"

namespace velto {

OpenAiProvider::OpenAiProvider(QString baseUrl, AiTimeouts timeouts)
    : AiProvider({.id = QStringLiteral("openai"),
                  .displayName = QStringLiteral("OpenAI"),
                  .models = {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini")},
                  .defaultBaseUrl = std::move(baseUrl),
                  .requiresKey = true,
                  .usesHost = false},
                 timeouts)
{}

RestOptions OpenAiProvider::options(const ProviderCreds &creds) const
{
    // The key goes in a Bearer authorization header; with no key the header holds only the "Bearer
    // " prefix.
    return vendorOptions(creds.baseUrl,
                         {{"authorization", "Bearer " + creds.apiKey.value_or(QString()).toUtf8()},
                          {"content-type", "application/json"}},
                         timeouts());
}

void OpenAiProvider::appendWireMessages(const ai::ChatMessage &message, Json &messages)
{
    // Built once for every call. Results become "tool" messages tied to their call id, and call
    // arguments are sent as JSON text rather than an object. The final true makes an assistant
    // message with calls but no text carry null content.
    static constexpr ChatCompletionsShape kShape{
        [](const ToolResultBlock &result) {
            return Json{{"role", "tool"}, {"tool_call_id", ss(result.toolUseId)}, {"content", ss(result.content)}};
        },
        [](const ToolUseBlock &use) {
            return Json{{"id", ss(use.id)},
                        {"type", "function"},
                        {"function", Json{{"name", ss(use.name)}, {"arguments", ss(jsonText(use.input))}}}};
        },
        true};
    appendChatCompletionsMessages(message, messages, kShape);
}

Json OpenAiProvider::requestBody(const ChatRequest &request)
{
    Json body = Json::object();
    body["model"] = ss(request.model);
    body["stream"] = true;
    // include_usage asks the vendor for a usage report in the stream, which map reads from the
    // chunk's "usage" object.
    body["stream_options"] = Json{{"include_usage", true}};
    body["max_tokens"] = request.maxTokens;
    Json messages = Json::array();
    for (const ai::ChatMessage &m : request.messages)
        appendWireMessages(m, messages);
    body["messages"] = std::move(messages);
    // The "tools" key is sent only when the request has tools.
    if (request.hasTools())
        body["tools"] = chatCompletionsTools(*request.tools);
    return body;
}

QCoro::AsyncGenerator<ChatDelta> OpenAiProvider::stream(ChatRequest request, ProviderCreds creds) const
{
    // Copied out before `request` is moved into the builder, where request.abort could no longer
    // be read.
    std::shared_ptr<AbortSignal> abort = request.abort;
    return streamDeltas(
        [this, request = std::move(request), creds = std::move(creds)] {
            return VendorCall{options(creds),
                              QStringLiteral("/chat/completions"),
                              dumpJson(requestBody(request)),
                              {{"accept", "text/event-stream"}},
                              httpsOnly()};
        },
        std::make_unique<OpenAiLineMapper>(), std::move(abort));
}

QCoro::Task<std::optional<QString>> OpenAiProvider::validate(ProviderCreds creds) const
{
    return probeKey(creds, [this, creds] {
        // A one-token reply is enough, since probeKey only looks at whether the call succeeds.
        const Json body{{"model", "gpt-4o-mini"},
                        {"max_tokens", 1},
                        {"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}};
        return VendorCall{options(creds), QStringLiteral("/chat/completions"), dumpJson(body), {}, httpsOnly()};
    });
}

namespace {

// Anything else, including "stop" and any unknown reason, ends the turn normally.
StopReason openAiStop(const QString &reason)
{
    if (reason == QLatin1String("tool_calls"))
        return StopReason::toolUse;
    if (reason == QLatin1String("length"))
        return StopReason::maxTokens;
    if (reason == QLatin1String("content_filter"))
        return StopReason::refusal;
    return StopReason::endTurn;
}

} // namespace

void OpenAiLineMapper::map(const QString &line, std::vector<ChatDelta> &out)
{
    const std::optional<QStringView> payload = dataPayload(line);
    if (!payload)
        return;
    if (*payload == QLatin1String("[DONE]")) {
        // ended() now answers true, so streamDeltas stops reading this body.
        m_done = true;
        return;
    }
    const std::optional<Json> chunk = lineObject(*payload);
    // A payload that is no JSON object is skipped without error.
    if (!chunk)
        return;
    const JsonReader r(*chunk, "openai chunk");
    // Only the first choice is read; further choices are ignored.
    if (const Json *choices = r.optArray("choices"); choices && !choices->empty()) {
        const JsonReader choice(choices->front(), "openai choice");
        if (const Json *deltaJson = choice.optObject("delta")) {
            const JsonReader delta(*deltaJson, "openai delta");
            if (const std::optional<QString> content = delta.optString("content"); content && !content->isEmpty())
                out.emplace_back(TextDelta{*content});
            if (const std::optional<QString> reasoning = delta.optString("reasoning");
                reasoning && !reasoning->isEmpty())
                out.emplace_back(ThinkingDelta{*reasoning});
            if (const Json *calls = delta.optArray("tool_calls")) {
                for (const Json &element : *calls) {
                    const JsonReader call(element, "openai tool call");
                    // A call without "index" counts as index 0.
                    const qint64 index = call.optNumberAsInt("index").value_or(0);
                    const Json *function = call.optObject("function");
                    const std::optional<JsonReader> fn =
                        function ? std::optional<JsonReader>(std::in_place, *function, "openai function")
                                 : std::nullopt;
                    const std::optional<QString> id = call.optString("id");
                    // Only the first id seen for an index starts a call. Later chunks for that
                    // index carry argument pieces found through m_callAt. Example: {index 0, id
                    // "a", function.name "f"} gives ToolCallStart("a", "f"), and a following
                    // {index 0, function.arguments "{\"x\""} gives ToolCallDelta("a", "{\"x\"").
                    if (id && !m_callAt.contains(index)) {
                        m_callAt.insert(index, *id);
                        m_started.append(*id);
                        out.emplace_back(ToolCallStart{*id, fn ? fn->stringOr("name", {}) : QString()});
                    }
                    const QString arguments = fn ? fn->stringOr("arguments", {}) : QString();
                    const auto known = m_callAt.constFind(index);
                    // Argument text for an index whose id has not yet come is dropped.
                    if (!arguments.isEmpty() && known != m_callAt.constEnd())
                        out.emplace_back(ToolCallDelta{*known, arguments});
                }
            }
        }
        // Every started call is closed, in start order, before Stop. m_finished makes complete()
        // true even if "[DONE]" never arrives.
        if (const std::optional<QString> finish = choice.optString("finish_reason")) {
            for (const QString &id : m_started)
                out.emplace_back(ToolCallEnd{id});
            out.emplace_back(Stop{openAiStop(*finish)});
            m_finished = true;
        }
    }
    // Usage is read whether or not the chunk had any choices.
    if (const Json *usage = r.optObject("usage")) {
        const JsonReader u(*usage, "openai usage");
        out.emplace_back(UsageDelta{u.optNumberAsInt("prompt_tokens"), u.optNumberAsInt("completion_tokens")});
    }
}

} // namespace velto
