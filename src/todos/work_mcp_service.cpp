#include "todos/work_mcp_service.h"

#include "foundation/api_exception.h"
#include "foundation/rest_client.h"
#include "todos/work_todo.h"

#include <QUrl>
#include <exception>

namespace velto {

namespace {

const QString kConsentGiven = QStringLiteral("true");

const char *const kTaggingSystem =
    "You are a tagging assistant for a personal task manager. The user works in Korean. Given a single task title "
    "plus the user's existing categories and tags, suggest the single best-fit category, a priority, and up to 3 tag "
    "candidates. Prefer reusing an existing category/tag over inventing a new one. Output only the structured JSON. "
    "Do not explain. Respond in Korean for any new label text.";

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

const QString kCutShortNote =
    QStringLiteral("> ⚠️ 내용이 길어 일부만 생성됐어요. 항목을 줄여보세요.");

Json stringArray(const QStringList &items)
{
    Json out = Json::array();
    for (const QString &s : items)
        out.push_back(ss(s));
    return out;
}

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

// One client per request, bound to the key: it speaks only to the vendor's origin
// (a redirect elsewhere is refused, so the key header never follows one).
RestClient vendorClient(const QString &apiBase, const QString &key, int receiveTimeoutMs,
                        QNetworkAccessManager *network, bool httpsOnly, qint64 maxReplyBytes = 0)
{
    if (httpsOnly && QUrl(apiBase).scheme() != QLatin1String("https"))
        throw ApiException(ApiException::Kind::ConnectionError, std::nullopt, {},
                           QStringLiteral("the vendor's origin is not https: no key goes there"));
    RestOptions options;
    if (maxReplyBytes > 0)
        options.maxResponseBytes = maxReplyBytes;
    options.baseUrl = apiBase;
    options.connectTimeoutMs = WorkMcpService::kConnectTimeoutMs;
    options.receiveTimeoutMs = receiveTimeoutMs;
    options.defaultHeaders = {{"x-api-key", key.toUtf8()},
                              {"anthropic-version", WorkMcpService::kApiVersion.toUtf8()},
                              {"content-type", "application/json"}};
    options.redirects = RedirectPolicy::SameOrigin;
    return RestClient(std::move(options), network);
}

// The reply's JSON object; none when the reply carried no body at all.
std::optional<Json> replyObject(const RestResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return std::nullopt;
    const Json body = parseJson(response.body, JsonLimits::reply());
    if (body.is_null())
        return std::nullopt;
    if (!body.is_object())
        throw FormatError(QStringLiteral("the vendor's reply is not a JSON object"));
    return body;
}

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
    for (const Json &block : content) {
        if (!block.is_object())
            continue;
        const auto type = block.find("type");
        if (type == block.end() || *type != "text")
            continue;
        const auto text = block.find("text");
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
        return ai_reason::kParse;
    }
}

} // namespace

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

WorkMcpService::WorkMcpService(std::shared_ptr<CredentialStore> credentials, QString apiBase,
                               QNetworkAccessManager *network, bool httpsOnly)
    : m_credentials(std::move(credentials)), m_apiBase(std::move(apiBase)), m_network(network), m_httpsOnly(httpsOnly)
{}

QCoro::Task<std::optional<QString>> WorkMcpService::loadKey()
{
    const std::optional<QString> key = co_await m_credentials->read(kKeyEntry);
    co_return key;
}

QCoro::Task<> WorkMcpService::saveKey(QString key) { co_await m_credentials->write(kKeyEntry, key); }

QCoro::Task<> WorkMcpService::deleteKey()
{
    co_await m_credentials->remove(kKeyEntry);
    co_await m_credentials->remove(kConsentEntry);
}

QCoro::Task<bool> WorkMcpService::hasConsent()
{
    const std::optional<QString> consent = co_await m_credentials->read(kConsentEntry);
    co_return consent == kConsentGiven;
}

QCoro::Task<std::optional<QString>> WorkMcpService::validateKey(QString key)
{
    if (key.isEmpty())
        co_return QStringLiteral("키가 비어 있어요.");
    const Json body{{"model", ss(kTagModel)},
                    {"max_tokens", 1},
                    {"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}};
    int status = 0;
    try {
        const RestClient client = vendorClient(m_apiBase, key, kReceiveTimeoutMs, m_network, m_httpsOnly);
        const RestResponse response = co_await client.post(QStringLiteral("/messages"), body);
        status = response.status;
    } catch (const ApiException &e) {
        if (e.status() == 401)
            co_return QStringLiteral("키가 올바르지 않아요.");
        if (e.status() == 403)
            co_return QStringLiteral("이 키에 권한이 없어요.");
        co_return QStringLiteral("연결할 수 없어요 (네트워크 확인).");
    } catch (...) {
        co_return QStringLiteral("연결할 수 없어요 (네트워크 확인).");
    }
    if (status == 200)
        co_return std::nullopt;
    co_return QStringLiteral("연결할 수 없어요 (%1)").arg(status);
}

QCoro::Task<AiResult<AiTagSuggestion>> WorkMcpService::suggestTags(QStringList existingCategories,
                                                                   QStringList existingTags, QString title)
{
    std::exception_ptr failure;
    try {
        const std::optional<QString> key = co_await loadKey();
        if (!key)
            co_return AiUnavailable{ai_reason::kNoKey};
        if (!co_await hasConsent())
            co_return AiUnavailable{ai_reason::kNoConsent};
        const QString userMessage =
            QStringList{
                QStringLiteral("기존 카테고리: ") + qs(stringArray(existingCategories).dump()),
                QStringLiteral("기존 태그: ") + qs(stringArray(existingTags).dump()),
                QStringLiteral("할 일 제목: \"") + title + QLatin1Char('"'),
            }
                .join(QLatin1Char('\n'));
        const Json body{
            {"model", ss(kTagModel)},
            {"max_tokens", 256},
            {"system", kTaggingSystem},
            {"messages", Json::array({Json{{"role", "user"}, {"content", ss(userMessage)}}})},
            {"output_config", Json{{"format", Json{{"type", "json_schema"}, {"json_schema", tagSchema()}}}}}};
        const RestClient client = vendorClient(m_apiBase, *key, kReceiveTimeoutMs, m_network, m_httpsOnly);
        const RestResponse response = co_await client.post(QStringLiteral("/messages"), body);
        const std::optional<Json> reply = replyObject(response);
        if (!reply)
            co_return AiUnavailable{ai_reason::kEmptyReply};
        const QString stop = stopReasonOf(*reply);
        if (stop == QLatin1String("refusal"))
            co_return AiUnavailable{ai_reason::kRefusal};
        if (stop == QLatin1String("max_tokens"))
            co_return AiUnavailable{ai_reason::kMaxTokens};
        const std::optional<QString> text = firstTextBlock(contentOf(*reply));
        if (!text)
            co_return AiUnavailable{ai_reason::kNoTextBlock};
        co_return AiSuccess<AiTagSuggestion>{AiTagSuggestion::fromJson(parseJson(text->toUtf8()))};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return AiUnavailable{reasonOf(failure)};
}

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
        const std::optional<QString> key = co_await loadKey();
        if (!key)
            co_return AiUnavailable{ai_reason::kNoKey};
        if (!co_await hasConsent())
            co_return AiUnavailable{ai_reason::kNoConsent};
        const Json body{{"model", ss(kDocumentModel)},
                        {"max_tokens", 8000},
                        {"thinking", Json{{"type", "adaptive"}}},
                        {"system", ss(kDocumentSystem)},
                        {"messages", Json::array({Json{{"role", "user"}, {"content", ss(userMessage)}}})}};
        const RestClient client =
            vendorClient(m_apiBase, *key, kDocumentReceiveTimeoutMs, m_network, m_httpsOnly, kMaxDocumentReplyBytes);
        const RestResponse response = co_await client.post(QStringLiteral("/messages"), body);
        const std::optional<Json> reply = replyObject(response);
        if (!reply)
            co_return AiUnavailable{ai_reason::kEmptyReply};
        const QString stop = stopReasonOf(*reply);
        if (stop == QLatin1String("refusal"))
            co_return AiUnavailable{ai_reason::kRefusal};
        QString text = firstTextBlock(contentOf(*reply)).value_or(QString()).trimmed();
        if (text.isEmpty())
            co_return AiUnavailable{ai_reason::kNoTextBlock};
        if (text.size() > kMaxDocumentChars) {
            qsizetype cut = kMaxDocumentChars;
            if (text.at(cut - 1).isHighSurrogate())
                --cut;
            text.truncate(cut);
            co_return AiSuccess<QString>{text + QStringLiteral("\n\n") + kCutShortNote};
        }
        if (stop == QLatin1String("max_tokens"))
            co_return AiSuccess<QString>{text + QStringLiteral("\n\n") + kCutShortNote};
        co_return AiSuccess<QString>{text};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return AiUnavailable{reasonOf(failure)};
}

} // namespace velto
