#pragma once
// What the four vendor back ends share: the failure texts, the stream frame, the
// key probe and the readers of a line's JSON.
#include "ai/ai_provider.h"
#include "core/vendor_call.h"
#include "foundation/api_exception.h"
#include "foundation/rest_client.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// The StreamError of a failure the HTTP client reported before the body, by the
// answer's status (none: no answer at all).
StreamError streamErrorFrom(std::optional<int> status);
StreamError streamErrorFrom(const ApiException &failure);

// Reads one response's lines into deltas; one mapper per response, holding that
// response's state.
class DeltaMapper {
public:
    virtual ~DeltaMapper() = default;
    // Appends what `line` gives to `out`. Throws FormatError when a field has an
    // unexpected type; a line that is no JSON object gives nothing.
    virtual void map(const QString &line, std::vector<ChatDelta> &out) = 0;
    // The answer said it is complete; nothing after it is read.
    virtual bool ended() const { return false; }
    // The vendor's own end of an answer has come (its stop, or its end event). A
    // body that ends before it was cut short: the HTTP layer does not always report
    // a connection that closes in the middle of a chunked body.
    virtual bool complete() const = 0;
};

// Client options for one call (see `vendorRestOptions`) with the back end's time-outs.
RestOptions vendorOptions(const QString &baseUrl, const HttpHeaders &headers, AiTimeouts timeouts);

// The frame of every stream. `build` runs at the first read, so a stream never
// read builds and sends nothing. A refusal before the body gives streamErrorFrom;
// a broken body, a body that ends before the vendor's own end, a line beyond the
// limit or a mistyped field gives "응답을 해석하지 못했어요."; either ends the stream.
// Destroying the stream aborts the request; so does `abort`, and the stream then
// ends without an error.
//
// The body is taken kSliceBytes at a time, and each slice is split into lines and
// read into deltas on a worker thread: the UI thread only moves bytes and hands on
// what one slice gave, and returns to its event loop between slices.
inline constexpr qint64 kSliceBytes = 16 * 1024;
QCoro::AsyncGenerator<ChatDelta> streamDeltas(std::function<VendorCall()> build, std::unique_ptr<DeltaMapper> mapper,
                                              std::shared_ptr<AbortSignal> abort = {});

// The key probe of a vendor that needs a key: none when `call` answers 200.
QCoro::Task<std::optional<QString>> probeKey(ProviderCreds creds, std::function<VendorCall()> build);

// The payload of a server-sent event's "data:" line (leading whitespace removed);
// none for any other line or an empty payload.
std::optional<QStringView> dataPayload(const QString &line);
// The JSON object of a server-sent event's "data:" line; none for any other line,
// an empty payload, or a payload that is no JSON object.
std::optional<Json> dataLineObject(const QString &line);
// The JSON object of a whole line; none when it is no JSON object.
std::optional<Json> lineObject(QStringView line);

// The id of the reply's `position`-th tool call (from 0), for the vendors that name
// no call: two calls of one function in one reply are two calls.
QString positionalCallId(int position);

// The JSON text of an arguments map, as the vendors' wire forms carry it.
QString jsonText(const Json &value);

// What differs between the two back ends that speak the chat-completions message
// shape (OpenAI and Ollama): how a tool result and a tool call are written, and
// the content of an assistant message that carries calls but no text.
struct ChatCompletionsShape {
    Json (*toolResult)(const ToolResultBlock &result);
    Json (*toolCall)(const ToolUseBlock &call);
    bool nullContentWithoutText;
};

// Zero, one or several wire messages of one message: a `tool` message gives one
// per result; a message without blocks its role and text; any other one message
// with its texts joined and its calls under "tool_calls" when it has any.
void appendChatCompletionsMessages(const ai::ChatMessage &message, Json &messages, const ChatCompletionsShape &shape);
// The "tools" list of that shape: one "function" entry for each offered tool.
Json chatCompletionsTools(const std::vector<ToolSpec> &tools);

} // namespace velto
