/*
 * Turns chat requests into the vendor's messages JSON, and turns its streamed server-sent events
 * back into chat deltas. stream builds the request body inside the call factory it passes to
 * streamDeltas. streamDeltas feeds each response line to a fresh AnthropicLineMapper. The mapper
 * links content indexes to tool-call ids for that one response and marks when the response is
 * complete. validate asks the client to probe the key and returns the probe's failure text, or
 * nothing.
 */
#include "ai/providers/anthropic_provider.h"

#include "ai/ai_texts.h"

namespace velto {

AnthropicProvider::AnthropicProvider(QString baseUrl, AiTimeouts timeouts)
    : AiProvider({.id = QStringLiteral("anthropic"),
                  .displayName = QStringLiteral("Anthropic Claude"),
                  .models = {QStringLiteral("claude-opus-4-8"), QStringLiteral("claude-sonnet-4-6"),
                             QStringLiteral("claude-haiku-4-5")},
                  .defaultBaseUrl = std::move(baseUrl),
                  .requiresKey = true,
                  .usesHost = false},
                 timeouts)
{}

AnthropicClient AnthropicProvider::client(const ProviderCreds &creds) const
{
    return AnthropicClient({.baseUrl = creds.baseUrl,
                            .connectTimeoutMs = timeouts().connectMs,
                            .receiveTimeoutMs = timeouts().receiveMs,
                            .httpsOnly = httpsOnly()},
                           creds.apiKey.value_or(QString()));
}

Json AnthropicProvider::wireMessage(const ai::ChatMessage &message)
{
    Json wire = Json::object();
    wire["role"] = message.role == ChatRole::assistant ? "assistant" : "user";
    // A message without blocks is sent with its text as a plain string. Otherwise content is an
    // array built from the blocks in order.
    if (message.blocks.empty()) {
        wire["content"] = ss(message.text);
        return wire;
    }
    Json content = Json::array();
    for (const ContentBlock &block : message.blocks) {
        if (const auto *text = std::get_if<TextBlock>(&block)) {
            // Empty text blocks are dropped, so they never reach the wire as empty parts.
            if (!text->text.isEmpty())
                content.push_back(Json{{"type", "text"}, {"text", ss(text->text)}});
        } else if (const auto *use = std::get_if<ToolUseBlock>(&block)) {
            content.push_back(
                Json{{"type", "tool_use"}, {"id", ss(use->id)}, {"name", ss(use->name)}, {"input", use->input}});
        } else if (const auto *result = std::get_if<ToolResultBlock>(&block)) {
            Json entry{
                {"type", "tool_result"}, {"tool_use_id", ss(result->toolUseId)}, {"content", ss(result->content)}};
            // is_error is added only for failed results, so a successful result has no such key.
            if (result->isError)
                entry["is_error"] = true;
            content.push_back(std::move(entry));
        }
    }
    wire["content"] = std::move(content);
    return wire;
}

Json AnthropicProvider::requestBody(const ChatRequest &request)
{
    Json body = Json::object();
    body["model"] = ss(request.model);
    body["max_tokens"] = request.maxTokens;
    body["stream"] = true;
    Json messages = Json::array();
    for (const ai::ChatMessage &m : request.messages)
        messages.push_back(wireMessage(m));
    body["messages"] = std::move(messages);
    // The tools key is sent only when the request has tools.
    if (request.hasTools()) {
        Json tools = Json::array();
        for (const ToolSpec &t : *request.tools)
            tools.push_back(
                Json{{"name", ss(t.name)}, {"description", ss(t.description)}, {"input_schema", t.inputSchema}});
        body["tools"] = std::move(tools);
    }
    return body;
}

QCoro::AsyncGenerator<ChatDelta> AnthropicProvider::stream(ChatRequest request, ProviderCreds creds) const
{
    // The abort signal is copied out before request is moved into the lambda, because streamDeltas
    // needs it as well.
    std::shared_ptr<AbortSignal> abort = request.abort;
    return streamDeltas(
        [this, request = std::move(request), creds = std::move(creds)] {
            // A client is built from the credentials each time the factory runs, using the
            // provider's timeouts and its httpsOnly setting.
            return client(creds).call(dumpJson(requestBody(request)), {{"accept", "text/event-stream"}});
        },
        std::make_unique<AnthropicLineMapper>(), std::move(abort));
}

QCoro::Task<std::optional<QString>> AnthropicProvider::validate(ProviderCreds creds) const
{
    const AnthropicClient vendor = client(creds);
    const VendorKeyProbe probe = co_await vendor.probeKey();
    co_return probe.failureText();
}

namespace {

StopReason anthropicStop(const QString &reason)
{
    // Any reason not listed here, including a new one, maps to endTurn.
    if (reason == QLatin1String("tool_use"))
        return StopReason::toolUse;
    if (reason == QLatin1String("max_tokens"))
        return StopReason::maxTokens;
    if (reason == QLatin1String("refusal"))
        return StopReason::refusal;
    return StopReason::endTurn;
}

} // namespace

void AnthropicLineMapper::map(const QString &line, std::vector<ChatDelta> &out)
{
    const std::optional<Json> event = dataLineObject(line);
    if (!event)
        return;
    const JsonReader r(*event, "anthropic event");
    const std::optional<QString> type = r.optString("type");
    if (!type)
        return;
    // A missing index counts as 0. It is wrapped in a lambda so it is read only in the branches
    // that use it.
    const auto index = [&r] { return r.optNumberAsInt("index").value_or(0); };
    if (*type == QLatin1String("message_start")) {
        if (const Json *message = r.optObject("message")) {
            const JsonReader m(*message, "anthropic message");
            // message_start carries only the input count. The output slot stays empty and is
            // filled by a later message_delta.
            if (const Json *usage = m.optObject("usage"))
                out.emplace_back(UsageDelta{JsonReader(*usage, "anthropic usage").optNumberAsInt("input_tokens"), {}});
        }
    } else if (*type == QLatin1String("content_block_start")) {
        const Json *block = r.optObject("content_block");
        if (!block)
            return;
        const JsonReader b(*block, "anthropic content block");
        // Only tool-use blocks are recorded. Text and thinking blocks start nothing, and their
        // content arrives in deltas.
        if (b.optString("type") != QLatin1String("tool_use"))
            return;
        // A tool-use block without an id is named by its index, so index 2 gives "tool_2".
        // Recording the id under its index lets later deltas and the stop at that index find the
        // call.
        const QString id = b.optString("id").value_or(QStringLiteral("tool_%1").arg(index()));
        m_callAt.insert(index(), id);
        out.emplace_back(ToolCallStart{id, b.stringOr("name", {})});
    } else if (*type == QLatin1String("content_block_delta")) {
        const Json *delta = r.optObject("delta");
        if (!delta)
            return;
        const JsonReader d(*delta, "anthropic delta");
        const std::optional<QString> kind = d.optString("type");
        if (kind == QLatin1String("text_delta")) {
            out.emplace_back(TextDelta{d.stringOr("text", {})});
        } else if (kind == QLatin1String("thinking_delta")) {
            out.emplace_back(ThinkingDelta{d.stringOr("thinking", {})});
        } else if (kind == QLatin1String("input_json_delta")) {
            const QString fragment = d.stringOr("partial_json", {});
            // A JSON fragment at an index with no recorded tool call is dropped.
            const auto call = m_callAt.constFind(index());
            if (call != m_callAt.constEnd())
                out.emplace_back(ToolCallDelta{*call, fragment});
        }
    } else if (*type == QLatin1String("content_block_stop")) {
        const auto call = m_callAt.constFind(index());
        // A stop for a text block finds no call at its index and emits nothing.
        if (call != m_callAt.constEnd())
            out.emplace_back(ToolCallEnd{*call});
    } else if (*type == QLatin1String("message_delta")) {
        // Output tokens come here with the input slot empty, so the input and output counts arrive
        // in separate deltas.
        if (const Json *usage = r.optObject("usage"))
            out.emplace_back(UsageDelta{{}, JsonReader(*usage, "anthropic usage").optNumberAsInt("output_tokens")});
        if (const Json *delta = r.optObject("delta")) {
            if (const std::optional<QString> reason = JsonReader(*delta, "anthropic delta").optString("stop_reason")) {
                out.emplace_back(Stop{anthropicStop(*reason)});
                // The response counts as complete once a stop reason arrives, even before
                // message_stop.
                m_complete = true;
            }
        }
    } else if (*type == QLatin1String("message_stop")) {
        m_complete = true;
    } else if (*type == QLatin1String("error")) {
        std::optional<QString> message;
        if (const Json *error = r.optObject("error"))
            message = JsonReader(*error, "anthropic error").optString("message");
        // An error event without a message falls back to the generic vendor error text.
        out.emplace_back(StreamError{message.value_or(ai_text::vendorError())});
    }
}

} // namespace velto
