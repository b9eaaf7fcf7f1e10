/*
 * Serves the two work AI features: a tag suggestion for a captured to-do title, and a Markdown
 * work document over a list of to-dos. Both requests go through ask, which reads the key and then
 * the consent from the credential store at every call, builds a fresh vendor client, posts the
 * body, and turns an empty reply or a refusal into an unavailable reason. The parsing helpers
 * below throw FormatError on shapes they cannot read; suggestTags and requestDocument catch every
 * exception and map it through reasonOf, so their callers get an AiResult instead of a throw. Key
 * storage, removal and testing use the same credential entries as AnthropicClient.
 */
#include "todos/work_mcp_service.h"

#include "foundation/codec.h"
#include "core/anthropic_client.h"
#include "foundation/api_exception.h"
#include "foundation/rest_client.h"
#include "todos/work_todo.h"

#include <exception>

namespace velto {

namespace {

// Consent counts only when the stored entry is exactly this text; any other value, or no entry,
// reads as no consent.
const QString kConsentGiven = QStringLiteral("true");

// Sent as the system prompt of every tag request; the reply's shape is fixed separately by
// tagSchema.
const char *const kTaggingSystem =
    "You are a tagging assistant for a personal task manager. The user works in Korean. Given a single task title "
    "plus the user's existing categories and tags, suggest the single best-fit category, a priority, and up to 3 tag "
    "candidates. Prefer reusing an existing category/tag over inventing a new one. Output only the structured JSON. "
    "Do not explain. Respond in Korean for any new label text.";

// Joined with newlines into one system prompt; the model matches the format line of the user
// message against the three names listed here.
const QString kDocumentSystem =
    QStringList{
        QStringLiteral(
            "You are a documentation assistant. Produce a clean Korean Markdown document from the user's selected tasks, "
            "in the requested format. Use only the information given; do not fabricate dates, owners, or metrics. Do not "
            "reference any person by real name (the input uses anonymized labels). Output Markdown only — no preamble, no "
            "code fence around the whole document."),
        QStringLiteral("Formats:"),
        QStringLiteral("- summary: a tight 1-page overview with a short intro and bulleted highlights."),
        QStringLiteral("- report: sections (개요 / 진행 현황 / 완료 항목 / 다음 단계), bullet lists, a status table."),
        QStringLiteral("- checklist: a flat actionable checklist grouped by category, using - [ ] / - [x]."),
    }
        .join(QLatin1Char('\n'));

// Appended after a blank line to a document cut short, either by the character cap or by the
// vendor stopping at max_tokens.
const QString kCutShortNote =
    QStringLiteral("> ⚠️ 내용이 길어 일부만 생성됐어요. 항목을 줄여보세요.");

// Dumped into the tag request's user message, so the lists read as JSON text: {"a", "b"} becomes
// ["a","b"].
Json stringArray(const QStringList &items)
{
    Json out = Json::array();
    for (const QString &s : items)
        out.push_back(ss(s));
    return out;
}

// All four fields are required and no others are allowed; fromJson keeps only category and tags
// and merely type-checks the other two.
Json tagSchema()
{
    return Json{
        {"type", "object"},
        {"additionalProperties", false},
        {"properties", Json{{"category", Json{{"type", "string"}}},
                            {"category_is_new", Json{{"type", "boolean"}}},
                            {"priority", Json{{"type", "string"}, {"enum", Json::array({"high", "normal", "low"})}}},
                            {"tags", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}}}},
        {"required", Json::array({"category", "category_is_new", "priority", "tags"})}};
}

// The reply's JSON object; none when the reply carried no body at all.
std::optional<Json> replyObject(const RestResponse &response)
{
    // A blank or whitespace-only body gives none, which ask reports as kEmptyReply; a body that
    // parses to JSON null does the same.
    if (response.body.trimmed().isEmpty())
        return std::nullopt;
    const Json body = parseJson(response.body, JsonLimits::reply());
    if (body.is_null())
        return std::nullopt;
    // Any other non-object throws, which reasonOf turns into kParse.
    if (!body.is_object())
        throw FormatError(QStringLiteral("the vendor's reply is not a JSON object"));
    return body;
}

// Empty when stop_reason is absent or not a string, so the comparisons against "refusal" and
// "max_tokens" are simply false.
QString stopReasonOf(const Json &reply)
{
    const auto it = reply.find("stop_reason");
    return it != reply.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

// The reply's content blocks; absent or null: none.
Json contentOf(const Json &reply)
{
    const auto it = reply.find("content");
    if (it == reply.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw FormatError(QStringLiteral("the vendor's content is not a list"));
    return *it;
}

// The text of the first block of type "text" (absent text: empty), or none.
std::optional<QString> firstTextBlock(const Json &content)
{
    // Blocks that are not objects or not of type "text" are passed over, and only the first text
    // block counts; later ones are ignored.
    for (const Json &block : content) {
        if (!block.is_object())
            continue;
        const auto type = block.find("type");
        if (type == block.end() || *type != "text")
            continue;
        const auto text = block.find("text");
        // Null or missing text gives an empty string; requestDocument then reports kNoTextBlock,
        // while suggestTags fails on parsing it.
        if (text == block.end() || text->is_null())
            return QString();
        if (!text->is_string())
            throw FormatError(QStringLiteral("a text block's text is not text"));
        return qs(text->get<std::string>());
    }
    return std::nullopt;
}

// Every failure of a work AI call as its fixed reason.
QString reasonOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A missing status reads as 0 and so as a network failure, like any status other than 401,
        // 403 or 429.
        switch (e.status().value_or(0)) {
        case 401:
            return ai_reason::kKeyRejected;
        case 403:
            return ai_reason::kForbidden;
        case 429:
            return ai_reason::kRateLimited;
        default:
            return ai_reason::kNetwork;
        }
    } catch (...) {
        // Anything that is not an ApiException, FormatError included, counts as a parse failure.
        return ai_reason::kParse;
    }
}

// The key test's text for the settings screen. It names only a refused key; every
// other failure, an origin that is not https among them, reads as no connection.
std::optional<QString> keyProbeText(const VendorKeyProbe &probe)
{
    using Outcome = VendorKeyProbe::Outcome;
    // OtherStatus shows its status number in the cannot-connect text. NotHttps and Refused fall
    // through to the status check below: a Refused probe with status 403 gets the probe's own
    // text, and one with no status gets cannotConnect.
    switch (probe.outcome) {
    case Outcome::Accepted:
    case Outcome::EmptyKey:
        return probe.failureText();
    case Outcome::OtherStatus:
        return QStringLiteral("연결할 수 없어요 (%1)").arg(probe.status.value_or(0));
    case Outcome::NotHttps:
    case Outcome::Refused:
        break;
    }
    if (probe.status == 401 || probe.status == 403)
        return probe.failureText();
    return vendor_text::cannotConnect();
}

} // namespace

// An absent or null category or tags leaves that field default-constructed; a wrong type throws. A
// null category_is_new or priority throws too, since null is neither boolean nor string. Example:
// {"category":null,"tags":["a"],"priority":"high"} gives a default category and tags ["a"].
AiTagSuggestion AiTagSuggestion::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("a tag suggestion is not a JSON object"));
    AiTagSuggestion out;
    if (const auto it = json.find("category"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            throw FormatError(QStringLiteral("\"category\" is not text"));
        out.category = qs(it->get<std::string>());
    }
    if (const auto it = json.find("tags"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw FormatError(QStringLiteral("\"tags\" is not a list"));
        for (const Json &tag : *it) {
            if (!tag.is_string())
                throw FormatError(QStringLiteral("a tag is not text"));
            out.tags << qs(tag.get<std::string>());
        }
    }
    if (const auto it = json.find("category_is_new"); it != json.end() && !it->is_boolean())
        throw FormatError(QStringLiteral("\"category_is_new\" is not a boolean"));
    if (const auto it = json.find("priority"); it != json.end() && !it->is_string())
        throw FormatError(QStringLiteral("\"priority\" is not text"));
    return out;
}

// The network manager may be null; the provider passes nullptr. It is handed on to each vendor
// client built.
WorkMcpService::WorkMcpService(std::shared_ptr<CredentialStore> credentials, QString apiBase,
                               QNetworkAccessManager *network, bool httpsOnly)
    : m_credentials(std::move(credentials)), m_apiBase(std::move(apiBase)), m_network(network), m_httpsOnly(httpsOnly)
{}

QCoro::Task<std::optional<QString>> WorkMcpService::loadKey()
{
    const std::optional<QString> key = co_await m_credentials->read(AnthropicClient::kKeyEntry);
    co_return key;
}

QCoro::Task<> WorkMcpService::saveKey(QString key) { co_await m_credentials->write(AnthropicClient::kKeyEntry, key); }

// Consent is removed along with the key, so a key saved later needs consent again before ask goes
// ahead.
QCoro::Task<> WorkMcpService::deleteKey()
{
    co_await m_credentials->remove(AnthropicClient::kKeyEntry);
    co_await m_credentials->remove(AnthropicClient::kConsentEntry);
}

QCoro::Task<bool> WorkMcpService::hasConsent()
{
    const std::optional<QString> consent = co_await m_credentials->read(AnthropicClient::kConsentEntry);
    co_return consent == kConsentGiven;
}

// Builds a new client per call: the connect timeout is fixed, while the receive timeout and reply
// cap come from the caller.
AnthropicClient WorkMcpService::vendor(const QString &key, int receiveTimeoutMs, qint64 maxReplyBytes) const
{
    return AnthropicClient({.baseUrl = m_apiBase,
                            .connectTimeoutMs = kConnectTimeoutMs,
                            .receiveTimeoutMs = receiveTimeoutMs,
                            .maxReplyBytes = maxReplyBytes,
                            .httpsOnly = m_httpsOnly},
                           key, m_network);
}

// The key is checked before consent, so a missing key reports kNoKey even when consent is also
// missing. Any stop reason other than refusal, max_tokens included, passes through as success for
// the caller to judge. Exceptions from the post or from replyObject propagate to the caller.
QCoro::Task<AiResult<Json>> WorkMcpService::ask(Json body, int receiveTimeoutMs, qint64 maxReplyBytes)
{
    const std::optional<QString> key = co_await loadKey();
    if (!key)
        co_return AiUnavailable{ai_reason::kNoKey};
    if (!co_await hasConsent())
        co_return AiUnavailable{ai_reason::kNoConsent};
    const AnthropicClient client = vendor(*key, receiveTimeoutMs, maxReplyBytes);
    const RestResponse response = co_await client.post(std::move(body));
    std::optional<Json> reply = replyObject(response);
    if (!reply)
        co_return AiUnavailable{ai_reason::kEmptyReply};
    if (stopReasonOf(*reply) == QLatin1String("refusal"))
        co_return AiUnavailable{ai_reason::kRefusal};
    Json object = std::move(*reply);
    co_return AiSuccess<Json>{std::move(object)};
}

// Skips the consent check and leaves the reply cap at vendor's default argument; the probe's
// outcome becomes text through keyProbeText.
QCoro::Task<std::optional<QString>> WorkMcpService::validateKey(QString key)
{
    const AnthropicClient client = vendor(key, kReceiveTimeoutMs);
    const VendorKeyProbe probe = co_await client.probeKey();
    co_return keyProbeText(probe);
}

QCoro::Task<AiResult<AiTagSuggestion>> WorkMcpService::suggestTags(QStringList existingCategories,
                                                                   QStringList existingTags, QString title)
{
    std::exception_ptr failure;
    try {
        // Three lines: existing categories as a JSON array, existing tags likewise, then the
        // quoted title; with categories {"Work"} and no tags, the first two lines end in ["Work"]
        // and [].
        const QString userMessage =
            QStringList{
                QStringLiteral("기존 카테고리: ") + qs(stringArray(existingCategories).dump()),
                QStringLiteral("기존 태그: ") + qs(stringArray(existingTags).dump()),
                QStringLiteral("할 일 제목: \"") + title + QLatin1Char('"'),
            }
                .join(QLatin1Char('\n'));
        // The json_schema output format holds the reply to tagSchema; the structured result still
        // arrives as the text of the first text block.
        const Json body{
            {"model", ss(kTagModel)},
            {"max_tokens", 256},
            {"system", kTaggingSystem},
            {"messages", Json::array({Json{{"role", "user"}, {"content", ss(userMessage)}}})},
            {"output_config", Json{{"format", Json{{"type", "json_schema"}, {"json_schema", tagSchema()}}}}}};
        const AiResult<Json> reply = co_await ask(body, kReceiveTimeoutMs);
        if (!reply.isSuccess())
            co_return AiUnavailable{reply.reason()};
        // Checked before parsing, because a reply stopped at the token limit would hold partial
        // JSON.
        if (stopReasonOf(*reply.value()) == QLatin1String("max_tokens"))
            co_return AiUnavailable{ai_reason::kMaxTokens};
        const std::optional<QString> text = firstTextBlock(contentOf(*reply.value()));
        if (!text)
            co_return AiUnavailable{ai_reason::kNoTextBlock};
        // fromJson or the parse may throw; the catch below maps that to kParse.
        co_return AiSuccess<AiTagSuggestion>{AiTagSuggestion::fromJson(parseJson(text->toUtf8()))};
    } catch (...) {
        // The failure is kept and mapped to its reason after the try block.
        failure = std::current_exception();
    }
    co_return AiUnavailable{reasonOf(failure)};
}

// The message has a format line, a quoted title line, a heading line, then one "- [status label]
// title" line per to-do in the given order; an empty list still sends the first three lines.
QCoro::Task<AiResult<QString>> WorkMcpService::generateWorkDocument(QString format, QList<WorkTodo> todos,
                                                                    QString title)
{
    // Each to-do's status and title, nothing else of it.
    QStringList lines{QStringLiteral("형식: ") + format, QStringLiteral("제목: \"") + title + QLatin1Char('"'),
                      QStringLiteral("항목:")};
    for (const WorkTodo &t : std::as_const(todos))
        lines << QStringLiteral("- [") + todoStatusLabel(t.status) + QStringLiteral("] ") + t.title;
    co_return co_await requestDocument(lines.join(QLatin1Char('\n')));
}

QCoro::Task<AiResult<QString>> WorkMcpService::requestDocument(QString userMessage)
{
    std::exception_ptr failure;
    try {
        // Unlike tags, the document request allows 8000 tokens, turns on adaptive thinking, and
        // uses a longer receive timeout and a larger reply cap.
        const Json body{{"model", ss(kDocumentModel)},
                        {"max_tokens", 8000},
                        {"thinking", Json{{"type", "adaptive"}}},
                        {"system", ss(kDocumentSystem)},
                        {"messages", Json::array({Json{{"role", "user"}, {"content", ss(userMessage)}}})}};
        const AiResult<Json> reply = co_await ask(body, kDocumentReceiveTimeoutMs, kMaxDocumentReplyBytes);
        if (!reply.isSuccess())
            co_return AiUnavailable{reply.reason()};
        const QString stop = stopReasonOf(*reply.value());
        // Missing, null or whitespace-only text all trim to empty and report kNoTextBlock.
        QString text = firstTextBlock(contentOf(*reply.value())).value_or(QString()).trimmed();
        if (text.isEmpty())
            co_return AiUnavailable{ai_reason::kNoTextBlock};
        // Text over kMaxDocumentChars is cut to whole characters and gets the note, and the
        // max_tokens check is skipped, so the note appears at most once even when both hold.
        if (text.size() > kMaxDocumentChars) {
            text = leftWholeChars(text, kMaxDocumentChars);
            co_return AiSuccess<QString>{text + QStringLiteral("\n\n") + kCutShortNote};
        }
        // A max_tokens stop within the character limit keeps the text as delivered and marks it as
        // cut short.
        if (stop == QLatin1String("max_tokens"))
            co_return AiSuccess<QString>{text + QStringLiteral("\n\n") + kCutShortNote};
        co_return AiSuccess<QString>{text};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return AiUnavailable{reasonOf(failure)};
}

} // namespace velto
