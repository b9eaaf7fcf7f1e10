#include "ai/providers/provider_common.h"

#include "ai/ai_texts.h"
#include "ai/sse_decoder.h"

namespace velto {

StreamError streamErrorFrom(std::optional<int> status)
{
    if (status == 401)
        return {ai_text::keyInvalid()};
    if (status == 403)
        return {ai_text::keyForbidden()};
    if (status == 429)
        return {ai_text::rateLimited()};
    return {ai_text::cannotConnect()};
}

StreamError streamErrorFrom(const ApiException &failure) { return streamErrorFrom(failure.status()); }

RestOptions vendorOptions(const QString &baseUrl, const HttpHeaders &headers, AiTimeouts timeouts)
{
    RestOptions options;
    options.baseUrl = baseUrl;
    while (options.baseUrl.endsWith(QLatin1Char('/')))
        options.baseUrl.chop(1);
    options.defaultHeaders = headers;
    options.connectTimeoutMs = timeouts.connectMs;
    options.receiveTimeoutMs = timeouts.receiveMs;
    // The key rides in a header: it goes to the vendor's origin and nowhere else.
    options.redirects = RedirectPolicy::SameOrigin;
    return options;
}

QCoro::AsyncGenerator<ChatDelta> streamDeltas(std::function<VendorCall()> build, std::unique_ptr<DeltaMapper> mapper)
{
    const VendorCall call = build();
    const RestClient client(call.options);
    std::unique_ptr<StreamedResponse> response;
    std::optional<StreamError> refused;
    try {
        response = co_await client.openStreamed("POST", call.path, call.body, call.extraHeaders);
    } catch (const ApiException &e) {
        refused = streamErrorFrom(e);
    } catch (const std::exception &) {
        refused = streamErrorFrom(std::nullopt);
    }
    if (refused) {
        co_yield ChatDelta(*refused);
        co_return;
    }

    QCoro::AsyncGenerator<QString> lines = decodeByteLines(streamedBody(std::move(response)));
    std::vector<ChatDelta> out;
    bool broken = false;
    try {
        auto it = co_await lines.begin();
        while (it != lines.end()) {
            out.clear();
            mapper->map(*it, out);
            for (ChatDelta &delta : out)
                co_yield delta;
            if (mapper->ended())
                co_return;
            co_await ++it;
        }
        broken = !mapper->complete();
    } catch (const std::exception &) {
        // A broken connection, an endless line and a mistyped field read alike: the
        // reply cannot be trusted from here on.
        broken = true;
    }
    if (broken)
        co_yield ChatDelta(StreamError{ai_text::cannotReadReply()});
}

QCoro::Task<std::optional<QString>> probeKey(ProviderCreds creds, std::function<VendorCall()> build)
{
    if (!creds.apiKey || creds.apiKey->isEmpty())
        co_return ai_text::keyEmpty();
    const VendorCall call = build();
    const RestClient client(call.options);
    std::optional<int> failedStatus;
    try {
        const RestResponse response = co_await client.send("POST", call.path, call.body, call.extraHeaders);
        if (response.status == 200)
            co_return std::nullopt;
        co_return ai_text::unexpectedStatus(response.status);
    } catch (const ApiException &e) {
        failedStatus = e.status();
    } catch (const std::exception &) {
        failedStatus = std::nullopt;
    }
    co_return streamErrorFrom(failedStatus).message;
}

std::optional<Json> lineObject(QStringView line)
{
    try {
        Json value = parseJson(line.toUtf8(), JsonLimits::document());
        if (value.is_object())
            return value;
    } catch (const FormatError &) {
        // not JSON: skipped
    }
    return std::nullopt;
}

std::optional<QStringView> dataPayload(const QString &line)
{
    if (!line.startsWith(QLatin1String("data:")))
        return std::nullopt;
    QStringView payload = QStringView(line).mid(5);
    while (!payload.isEmpty() && payload.front().isSpace())
        payload = payload.mid(1);
    if (payload.isEmpty())
        return std::nullopt;
    return payload;
}

std::optional<Json> dataLineObject(const QString &line)
{
    const std::optional<QStringView> payload = dataPayload(line);
    return payload ? lineObject(*payload) : std::nullopt;
}

QString jsonText(const Json &value) { return QString::fromUtf8(dumpJson(value)); }

void appendChatCompletionsMessages(const ai::ChatMessage &message, Json &messages, const ChatCompletionsShape &shape)
{
    if (message.role == ChatRole::tool) {
        for (const ContentBlock &block : message.blocks)
            if (const auto *result = std::get_if<ToolResultBlock>(&block))
                messages.push_back(shape.toolResult(*result));
        return;
    }
    const char *role = message.role == ChatRole::assistant ? "assistant" : "user";
    if (message.blocks.empty()) {
        messages.push_back(Json{{"role", role}, {"content", ss(message.text)}});
        return;
    }
    QString text;
    Json calls = Json::array();
    for (const ContentBlock &block : message.blocks) {
        if (const auto *t = std::get_if<TextBlock>(&block))
            text += t->text;
        else if (const auto *use = std::get_if<ToolUseBlock>(&block))
            calls.push_back(shape.toolCall(*use));
    }
    Json wire{{"role", role},
              {"content", text.isEmpty() && shape.nullContentWithoutText ? Json(nullptr) : Json(ss(text))}};
    if (!calls.empty())
        wire["tool_calls"] = std::move(calls);
    messages.push_back(std::move(wire));
}

Json chatCompletionsTools(const std::vector<ToolSpec> &tools)
{
    Json out = Json::array();
    for (const ToolSpec &t : tools)
        out.push_back(
            Json{{"type", "function"},
                 {"function",
                  Json{{"name", ss(t.name)}, {"description", ss(t.description)}, {"parameters", t.inputSchema}}}});
    return out;
}

} // namespace velto
