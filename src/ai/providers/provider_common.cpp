#include "ai/providers/provider_common.h"

#include "ai/ai_texts.h"
#include "ai/sse_decoder.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace velto {

StreamError streamErrorFrom(std::optional<int> status) { return {vendor_text::refusal(status)}; }

StreamError streamErrorFrom(const ApiException &failure) { return streamErrorFrom(failure.status()); }

RestOptions vendorOptions(const QString &baseUrl, const HttpHeaders &headers, AiTimeouts timeouts)
{
    return vendorRestOptions(baseUrl, headers, timeouts.connectMs, timeouts.receiveMs);
}

namespace {

// What one slice of the body gave: its deltas, and whether the answer ended there.
struct ParsedSlice {
    std::vector<ChatDelta> deltas;
    bool ended = false;    // the vendor said the answer is complete
    bool broken = false;   // a line beyond the limit or a mistyped field
    bool complete = false; // at the body's end: the vendor's own end had come
};

// The line reader of one response. It is used by one worker at a time, each slice
// awaited before the next is handed over.
struct SliceReader {
    explicit SliceReader(std::unique_ptr<DeltaMapper> m) : mapper(std::move(m)) {}

    // `chunk` none: the body ended.
    ParsedSlice read(const std::optional<QByteArray> &chunk)
    {
        ParsedSlice out;
        try {
            const auto take = [&](const QString &line) {
                mapper->map(line, out.deltas);
                return mapper->ended();
            };
            if (chunk) {
                qsizetype pos = 0;
                while (std::optional<QString> line = decoder.next(*chunk, pos))
                    if (take(*line)) {
                        out.ended = true;
                        return out;
                    }
            } else {
                if (std::optional<QString> last = decoder.finish())
                    out.ended = take(*last);
                out.complete = out.ended || mapper->complete();
            }
        } catch (const std::exception &) {
            // An endless line and a mistyped field read alike: the reply cannot be
            // trusted from here on.
            out.broken = true;
        }
        return out;
    }

    ByteLineDecoder decoder;
    std::unique_ptr<DeltaMapper> mapper;
};

// One slice read on a worker thread.
QCoro::Task<ParsedSlice> readSliceOffThread(std::shared_ptr<SliceReader> reader, std::optional<QByteArray> chunk)
{
    // The work and its future are named locals: a capturing lambda as a temporary
    // inside the awaited expression is destroyed twice by this compiler.
    auto work = [reader = std::move(reader), chunk = std::move(chunk)] { return reader->read(chunk); };
    QFuture<ParsedSlice> future = QtConcurrent::run(std::move(work));
    ParsedSlice slice = co_await future;
    co_return slice;
}

} // namespace

QCoro::AsyncGenerator<ChatDelta> streamDeltas(std::function<VendorCall()> build, std::unique_ptr<DeltaMapper> mapper,
                                              std::shared_ptr<AbortSignal> abort)
{
    const VendorCall call = build();
    if (!call.allowed()) {
        co_yield ChatDelta(StreamError{ai_text::insecureVendor()});
        co_return;
    }
    const auto aborted = [&abort] { return abort && abort->isAborted(); };
    if (aborted())
        co_return;
    const RestClient client(call.options);
    std::unique_ptr<StreamedResponse> response;
    std::optional<StreamError> refused;
    try {
        response = co_await client.openStreamed("POST", call.path, call.body, call.extraHeaders, abort);
    } catch (const ApiException &e) {
        refused = streamErrorFrom(e);
    } catch (const std::exception &) {
        refused = streamErrorFrom(std::nullopt);
    }
    if (aborted())
        co_return;
    if (refused) {
        co_yield ChatDelta(*refused);
        co_return;
    }

    // Shared with the worker: a slice still being read when the stream is let go
    // finishes on state that is still there.
    auto reader = std::make_shared<SliceReader>(std::move(mapper));
    QCoro::AsyncGenerator<QByteArray> body = streamedBody(std::move(response), kSliceBytes);
    bool broken = false;
    try {
        auto it = co_await body.begin();
        for (;;) {
            std::optional<QByteArray> chunk;
            if (it != body.end())
                chunk = *it;
            const bool last = !chunk;
            ParsedSlice slice = co_await readSliceOffThread(reader, std::move(chunk));
            for (ChatDelta &delta : slice.deltas)
                co_yield std::move(delta);
            if (slice.ended)
                co_return;
            if (slice.broken || last) {
                broken = slice.broken || !slice.complete;
                break;
            }
            co_await ++it;
        }
    } catch (const std::exception &) {
        // A connection that broke in the middle of the body.
        broken = true;
    }
    if (broken && !aborted())
        co_yield ChatDelta(StreamError{ai_text::cannotReadReply()});
}

QCoro::Task<std::optional<QString>> probeKey(ProviderCreds creds, std::function<VendorCall()> build)
{
    const VendorKeyProbe probe = co_await probeVendorKey(creds.apiKey, std::move(build));
    co_return probe.failureText();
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

QString positionalCallId(int position) { return QStringLiteral("call_") + QString::number(position); }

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
