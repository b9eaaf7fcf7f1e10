/*
 * Converts chat requests into the vendor's contents-and-parts JSON, and converts its streamed
 * chunks back into chat deltas. The vendor's function calls carry no ids. requestBody therefore
 * keeps, while walking the messages, a table of call ids to function names from the latest
 * assistant message, so wireContent can send each result under its function's name. When
 * streaming, GoogleLineMapper numbers each call by its position instead. stream and validate both
 * give shared helpers a factory that builds a VendorCall, with the key sent in a header.
 */
#include "ai/providers/google_provider.h"

#include <QHash>
#include <QUrl>

namespace velto {

GoogleProvider::GoogleProvider(QString baseUrl, AiTimeouts timeouts)
    : AiProvider({.id = QStringLiteral("google"),
                  .displayName = QStringLiteral("Google Gemini"),
                  .models = {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro")},
                  .defaultBaseUrl = std::move(baseUrl),
                  .requiresKey = true,
                  .usesHost = false},
                 timeouts)
{}

RestOptions GoogleProvider::options(const ProviderCreds &creds) const
{
    // The key travels in a request header, not in the URL.
    return vendorOptions(
        creds.baseUrl,
        {{"x-goog-api-key", creds.apiKey.value_or(QString()).toUtf8()}, {"content-type", "application/json"}},
        timeouts());
}

Json GoogleProvider::wireContent(const ai::ChatMessage &message, const QHash<QString, QString> &callNames)
{
    Json parts = Json::array();
    if (message.blocks.empty()) {
        parts.push_back(Json{{"text", ss(message.text)}});
    } else {
        for (const ContentBlock &block : message.blocks) {
            if (const auto *text = std::get_if<TextBlock>(&block)) {
                if (!text->text.isEmpty())
                    parts.push_back(Json{{"text", ss(text->text)}});
            } else if (const auto *use = std::get_if<ToolUseBlock>(&block)) {
                parts.push_back(Json{{"functionCall", Json{{"name", ss(use->name)}, {"args", use->input}}}});
            } else if (const auto *result = std::get_if<ToolResultBlock>(&block)) {
                // The vendor matches a result to its call by the function's name.
                const QString name = callNames.value(result->toolUseId, result->toolUseId);
                // If the id is not found in the previous assistant message, the id itself is sent
                // as the name.
                parts.push_back(Json{{"functionResponse",
                                      Json{{"name", ss(name)}, {"response", Json{{"result", ss(result->content)}}}}}});
            }
        }
    }
    // The assistant role is sent as "model". Every other role is sent as "user".
    return Json{{"role", message.role == ChatRole::assistant ? "model" : "user"}, {"parts", std::move(parts)}};
}

Json GoogleProvider::requestBody(const ChatRequest &request)
{
    Json body = Json::object();
    Json contents = Json::array();
    // A result answers a call of the assistant message just before it. Call ids are
    // only unique within one reply (each reply numbers its calls from the start), so
    // the names are taken from that message alone, never from the whole turn.
    QHash<QString, QString> answeredCalls;
    for (const ai::ChatMessage &m : request.messages) {
        // Only an assistant message resets the table. A run of user messages after it all resolve
        // results against that same assistant's calls.
        if (m.role == ChatRole::assistant) {
            // Clearing matters when ids repeat: if one reply's call 0 was "search" and a later
            // reply's call 0 was "read", a result after the later reply must resolve to "read".
            answeredCalls.clear();
            for (const ContentBlock &block : m.blocks)
                if (const auto *use = std::get_if<ToolUseBlock>(&block))
                    answeredCalls.insert(use->id, use->name);
        }
        contents.push_back(wireContent(m, answeredCalls));
    }
    body["contents"] = std::move(contents);
    if (request.hasTools()) {
        Json declarations = Json::array();
        for (const ToolSpec &t : *request.tools)
            declarations.push_back(
                Json{{"name", ss(t.name)}, {"description", ss(t.description)}, {"parameters", t.inputSchema}});
        // All declarations go inside one tool object, wrapped in an array.
        body["tools"] = Json::array({Json{{"functionDeclarations", std::move(declarations)}}});
    }
    body["generationConfig"] = Json{{"maxOutputTokens", request.maxTokens}};
    return body;
}

QString GoogleProvider::streamPath(const QString &model)
{
    // Percent-encoding keeps the model name as one path segment. "a/b" becomes "a%2Fb", so a slash
    // cannot add a segment.
    return QStringLiteral("/v1beta/models/") + QString::fromLatin1(QUrl::toPercentEncoding(model)) +
           QStringLiteral(":streamGenerateContent?alt=sse");
}

QCoro::AsyncGenerator<ChatDelta> GoogleProvider::stream(ChatRequest request, ProviderCreds creds) const
{
    std::shared_ptr<AbortSignal> abort = request.abort;
    return streamDeltas(
        [this, request = std::move(request), creds = std::move(creds)] {
            return VendorCall{options(creds),
                              streamPath(request.model),
                              dumpJson(requestBody(request)),
                              {{"accept", "text/event-stream"}},
                              httpsOnly()};
        },
        std::make_unique<GoogleLineMapper>(), std::move(abort));
}

QCoro::Task<std::optional<QString>> GoogleProvider::validate(ProviderCreds creds) const
{
    return probeKey(creds, [this, creds] {
        // The smallest possible request: one "hi" part and a one-token limit, sent to a fixed
        // model no matter which model the user chose.
        const Json body{{"contents", Json::array({Json{{"parts", Json::array({Json{{"text", "hi"}}})}}})},
                        {"generationConfig", Json{{"maxOutputTokens", 1}}}};
        return VendorCall{options(creds),
                          QStringLiteral("/v1beta/models/gemini-2.5-flash:generateContent"),
                          dumpJson(body),
                          {},
                          httpsOnly()};
    });
}

StopReason GoogleProvider::mapStop(const QString &finishReason)
{
    // Unknown finish reasons map to endTurn.
    if (finishReason == QLatin1String("MAX_TOKENS"))
        return StopReason::maxTokens;
    if (finishReason == QLatin1String("SAFETY") || finishReason == QLatin1String("RECITATION") ||
        finishReason == QLatin1String("BLOCKLIST") || finishReason == QLatin1String("PROHIBITED_CONTENT"))
        return StopReason::refusal;
    return StopReason::endTurn;
}

void GoogleLineMapper::map(const QString &line, std::vector<ChatDelta> &out)
{
    const std::optional<Json> chunk = dataLineObject(line);
    if (!chunk)
        return;
    const JsonReader r(*chunk, "google chunk");
    // Only the first candidate is read. Any others in the chunk are ignored.
    if (const Json *candidates = r.optArray("candidates"); candidates && !candidates->empty()) {
        const JsonReader candidate(candidates->front(), "google candidate");
        if (const Json *content = candidate.optObject("content")) {
            if (const Json *parts = JsonReader(*content, "google content").optArray("parts")) {
                for (const Json &partJson : *parts) {
                    const JsonReader part(partJson, "google part");
                    if (const Json *call = part.optObject("functionCall")) {
                        const JsonReader fn(*call, "google function call");
                        const QString name = fn.stringOr("name", {});
                        const Json *args = fn.optObject("args");
                        // A call arrives whole in one part, so its start, its full argument text
                        // and its end are emitted together. The counter carries across chunks, so
                        // ids keep counting up through the whole response.
                        const QString id = positionalCallId(m_calls++);
                        out.emplace_back(ToolCallStart{id, name});
                        // Missing args are sent as "{}", so the call's argument text is always a
                        // JSON object.
                        out.emplace_back(ToolCallDelta{id, jsonText(args ? *args : Json::object())});
                        out.emplace_back(ToolCallEnd{id});
                        m_calledFunction = true;
                        continue;
                    }
                    const QString text = part.stringOr("text", {});
                    // Parts with no text or empty text emit nothing.
                    if (text.isEmpty())
                        continue;
                    if (part.boolOr("thought", false))
                        out.emplace_back(ThinkingDelta{text});
                    else
                        out.emplace_back(TextDelta{text});
                }
            }
        }
        if (const std::optional<QString> finish = candidate.optString("finishReason")) {
            // Once any function call has come in this response, the stop is toolUse, whatever
            // finish reason the vendor sent.
            out.emplace_back(Stop{m_calledFunction ? StopReason::toolUse : GoogleProvider::mapStop(*finish)});
            m_finished = true;
        }
    }
    if (const Json *usage = r.optObject("usageMetadata")) {
        const JsonReader u(*usage, "google usage");
        // Usage can come in any chunk, with or without candidates. Both counts go out together in
        // one delta.
        out.emplace_back(UsageDelta{u.optNumberAsInt("promptTokenCount"), u.optNumberAsInt("candidatesTokenCount")});
    }
}

} // namespace velto
