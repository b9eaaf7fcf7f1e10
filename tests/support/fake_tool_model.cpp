/*
 * Builds scripted model replies in four vendors' streamed wire formats. Each vendor function turns
 * a list of text pieces and a list of tool calls into an ordered list of stream chunks, texts
 * first and calls after, and toolModelReply wraps that list as a FakeStream. Anthropic and OpenAI
 * split each call's argument text into pieces through toolModelArgumentPieces; Google and Ollama
 * send each call's arguments as one parsed object. The public entry points only choose the lead
 * text and the calls, and fakeModelVendor maps the same enum to the vendor state in the fake
 * service where such streams queue.
 */
#include "fake_tool_model.h"

#include "fake_anthropic.h"

namespace velto::test {

namespace {

// Writes the SSE event line ahead of the data line and also sets the payload's "type" to the same
// name, so the two always agree.
QByteArray toolModelAnthropicEvent(const char *type, Json payload)
{
    payload["type"] = type;
    return QByteArray("event: ") + type + "\n" + sseData(payload);
}

// The argument text in `fragments` pieces, cut between characters: each piece
// travels as a JSON string of its own.
QList<QByteArray> toolModelArgumentPieces(const FakeModelCall &call)
{
    const QString &text = call.arguments;
    // A `fragments` of zero or below counts as one piece. The piece length is the length divided
    // by the parts, rounded up: arguments `{"a":1}` (7 code units) with 2 fragments give a length
    // of 4, so the pieces are `{"a"` and `:1}`.
    const qsizetype parts = std::max(1, call.fragments);
    const qsizetype size = std::max<qsizetype>(1, (text.size() + parts - 1) / parts);
    QList<QByteArray> out;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = std::min(text.size(), at + size);
        // Lengths are in UTF-16 code units, so a cut that lands on a low surrogate moves one unit
        // on and keeps the pair in one piece; that piece is then one unit longer than the others.
        if (end < text.size() && text.at(end).isLowSurrogate())
            ++end;
        out << text.mid(at, end - at).toUtf8();
        at = end;
    }
    // Empty arguments still yield one empty piece, so each call sends at least one argument delta.
    if (out.isEmpty())
        out << QByteArray();
    return out;
}

Json toolModelArgumentObject(const FakeModelCall &call)
{
    // Text that is not a JSON object, such as `[]` or a broken fragment, becomes an empty object
    // instead of failing the reply.
    const Json parsed = parseJson(call.arguments.toUtf8());
    return parsed.is_object() ? parsed : Json::object();
}

QList<QByteArray> toolModelAnthropicReply(const QStringList &texts, const QList<FakeModelCall> &calls)
{
    QList<QByteArray> out{toolModelAnthropicEvent(
        "message_start", Json{{"message", Json{{"id", "msg_fake"}, {"usage", Json{{"input_tokens", 12}}}}}})};
    int index = 0;
    // All text pieces share one text block at index 0, and tool_use blocks take the following
    // indices: two texts and two calls give blocks 0, 1 and 2.
    if (!texts.isEmpty()) {
        out << toolModelAnthropicEvent("content_block_start",
                                       Json{{"index", index}, {"content_block", Json{{"type", "text"}, {"text", ""}}}});
        for (const QString &t : texts)
            out << toolModelAnthropicEvent(
                "content_block_delta",
                Json{{"index", index}, {"delta", Json{{"type", "text_delta"}, {"text", ss(t)}}}});
        out << toolModelAnthropicEvent("content_block_stop", Json{{"index", index}});
        ++index;
    }
    for (const FakeModelCall &call : calls) {
        out << toolModelAnthropicEvent("content_block_start", Json{{"index", index},
                                                                   {"content_block", Json{{"type", "tool_use"},
                                                                                          {"id", ss(call.id)},
                                                                                          {"name", ss(call.name)},
                                                                                          {"input", Json::object()}}}});
        for (const QByteArray &piece : toolModelArgumentPieces(call))
            out << toolModelAnthropicEvent(
                "content_block_delta",
                Json{{"index", index},
                     {"delta", Json{{"type", "input_json_delta"}, {"partial_json", piece.toStdString()}}}});
        out << toolModelAnthropicEvent("content_block_stop", Json{{"index", index}});
        ++index;
    }
    // The stop reason is "tool_use" whenever there is at least one call, and "end_turn" otherwise.
    out << toolModelAnthropicEvent("message_delta",
                                   Json{{"delta", Json{{"stop_reason", calls.isEmpty() ? "end_turn" : "tool_use"}}},
                                        {"usage", Json{{"output_tokens", 7}}}})
        << toolModelAnthropicEvent("message_stop", Json::object());
    return out;
}

QList<QByteArray> toolModelOpenAiReply(const QStringList &texts, const QList<FakeModelCall> &calls)
{
    const auto chunk = [](const Json &delta, const Json &finish) {
        return sseData(
            Json{{"id", "chatcmpl-fake"},
                 {"object", "chat.completion.chunk"},
                 {"choices", Json::array({Json{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}});
    };
    QList<QByteArray> out;
    for (const QString &t : texts)
        out << chunk(Json{{"content", ss(t)}}, nullptr);
    // Each call first sends a header chunk with its id, name and empty arguments, then argument
    // chunks that carry only the same `index` i, which is how a client joins the fragments to
    // their call.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const FakeModelCall &call = calls[i];
        out << chunk(
            Json{{"tool_calls", Json::array({Json{{"index", i},
                                                  {"id", ss(call.id)},
                                                  {"type", "function"},
                                                  {"function", Json{{"name", ss(call.name)}, {"arguments", ""}}}}})}},
            nullptr);
        for (const QByteArray &piece : toolModelArgumentPieces(call))
            out << chunk(
                Json{{"tool_calls",
                      Json::array({Json{{"index", i}, {"function", Json{{"arguments", piece.toStdString()}}}}})}},
                nullptr);
    }
    // After the finish chunk come a usage-only chunk with an empty choices array and the DONE line
    // that closes the stream.
    out << chunk(Json::object(), calls.isEmpty() ? "stop" : "tool_calls")
        << sseData(Json{{"choices", Json::array()}, {"usage", Json{{"prompt_tokens", 12}, {"completion_tokens", 7}}}})
        << "data: [DONE]\n\n";
    return out;
}

QList<QByteArray> toolModelGoogleReply(const QStringList &texts, const QList<FakeModelCall> &calls)
{
    const auto chunk = [](const Json &parts, const char *finish) {
        Json candidate{{"content", Json{{"role", "model"}, {"parts", parts}}}};
        if (finish)
            candidate["finishReason"] = finish;
        return sseData(Json{{"candidates", Json::array({candidate})}});
    };
    QList<QByteArray> out;
    for (const QString &t : texts)
        out << chunk(Json::array({Json{{"text", ss(t)}}}), nullptr);
    // All calls travel together in the final chunk with finishReason STOP; with no calls, that
    // chunk has an empty parts array, so a plain answer still ends with it.
    Json functionCalls = Json::array();
    for (const FakeModelCall &call : calls)
        functionCalls.push_back(
            Json{{"functionCall", Json{{"name", ss(call.name)}, {"args", toolModelArgumentObject(call)}}}});
    out << chunk(functionCalls, "STOP");
    return out;
}

QList<QByteArray> toolModelOllamaReply(const QStringList &texts, const QList<FakeModelCall> &calls)
{
    QList<QByteArray> out;
    for (const QString &t : texts)
        out << ndjsonLine(
            Json{{"model", "llama3.2"}, {"message", Json{{"role", "assistant"}, {"content", ss(t)}}}, {"done", false}});
    // All calls go into one line with empty content; a call has no id here, only a name and
    // arguments.
    if (!calls.isEmpty()) {
        Json toolCalls = Json::array();
        for (const FakeModelCall &call : calls)
            toolCalls.push_back(
                Json{{"function", Json{{"name", ss(call.name)}, {"arguments", toolModelArgumentObject(call)}}}});
        out << ndjsonLine(Json{{"model", "llama3.2"},
                               {"message", Json{{"role", "assistant"}, {"content", ""}, {"tool_calls", toolCalls}}},
                               {"done", false}});
    }
    // The closing line, with done true and fixed eval counts, is sent whether or not there are
    // calls.
    out << ndjsonLine(Json{{"model", "llama3.2"},
                           {"message", Json{{"role", "assistant"}, {"content", ""}}},
                           {"done", true},
                           {"done_reason", "stop"},
                           {"prompt_eval_count", 12},
                           {"eval_count", 7}});
    return out;
}

FakeStream toolModelReply(FakeModelVendor vendor, const QStringList &texts, const QList<FakeModelCall> &calls)
{
    // The ollama case leaves the switch, and so does any value outside the enum; both end with the
    // Ollama format below.
    switch (vendor) {
    case FakeModelVendor::anthropic:
        return FakeStream::ofPieces(toolModelAnthropicReply(texts, calls));
    case FakeModelVendor::openAi:
        return FakeStream::ofPieces(toolModelOpenAiReply(texts, calls));
    case FakeModelVendor::google:
        return FakeStream::ofPieces(toolModelGoogleReply(texts, calls));
    case FakeModelVendor::ollama:
        break;
    }
    return FakeStream::ofPieces(toolModelOllamaReply(texts, calls));
}

} // namespace

FakeStream fakeModelAnswer(FakeModelVendor vendor, const QStringList &pieces)
{
    return toolModelReply(vendor, pieces, {});
}

FakeStream fakeModelToolCalls(FakeModelVendor vendor, const QList<FakeModelCall> &calls, const QString &leadText)
{
    // An empty lead text sends no text at all, so for Anthropic no text block opens and the first
    // tool block takes index 0.
    return toolModelReply(vendor, leadText.isEmpty() ? QStringList{} : QStringList{leadText}, calls);
}

FakeAiVendor &fakeModelVendor(FakeService &service, FakeModelVendor vendor)
{
    // Anthropic resolves to the streamed member of its own state type, while the other three live
    // in the shared FakeAiVendors state; ollama and any other value reach the final return.
    switch (vendor) {
    case FakeModelVendor::anthropic:
        return service.state<FakeAnthropicVendor>().streamed;
    case FakeModelVendor::openAi:
        return service.state<FakeAiVendors>().openAi;
    case FakeModelVendor::google:
        return service.state<FakeAiVendors>().google;
    case FakeModelVendor::ollama:
        break;
    }
    return service.state<FakeAiVendors>().ollama;
}

} // namespace velto::test
