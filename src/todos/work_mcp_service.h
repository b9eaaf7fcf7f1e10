#pragma once
// The work space's AI features on the member's own Anthropic key: a key test, a
// category and tag suggestion for a new to-do, and a Markdown work document from
// chosen to-dos. The device talks to the vendor directly (core/anthropic_client.h,
// whose credential-store entries the key and consent live in); neither the key nor a
// title passes through the service, and neither reaches a log or a failure report.
#include "foundation/credential_store.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace velto {

class AnthropicClient;

struct WorkTodo;

// A category and tags the vendor suggests for one title.
struct AiTagSuggestion {
    QString category;
    QStringList tags;

    // Reads the structured reply: "category" text (absent or null: empty), "tags" a
    // list of texts (absent or null: none); "category_is_new" must be a boolean and
    // "priority" text where present (neither is kept). Any other type: FormatError.
    static AiTagSuggestion fromJson(const Json &json);
    bool operator==(const AiTagSuggestion &) const = default;
};

template <class T>
struct AiSuccess {
    T value;
};

// Why a work AI call gave nothing; `reason` is one of the fixed texts below.
struct AiUnavailable {
    QString reason;
};

// The outcome of a work AI call: a value or a fixed reason. The calls never throw.
template <class T>
class AiResult {
public:
    AiResult(AiSuccess<T> success) : m_value(std::move(success)) {}
    AiResult(AiUnavailable unavailable) : m_value(std::move(unavailable)) {}

    bool isSuccess() const { return std::holds_alternative<AiSuccess<T>>(m_value); }
    // The value, or null when the call was unavailable.
    const T *value() const
    {
        const auto *s = std::get_if<AiSuccess<T>>(&m_value);
        return s ? &s->value : nullptr;
    }
    // The reason, or the empty text on success.
    QString reason() const
    {
        const auto *u = std::get_if<AiUnavailable>(&m_value);
        return u ? u->reason : QString();
    }

private:
    std::variant<AiSuccess<T>, AiUnavailable> m_value;
};

// The reasons of `AiUnavailable`; the document sheet maps them to its own texts.
namespace ai_reason {
inline const QString kNoKey = QStringLiteral("키 없음");
inline const QString kNoConsent = QStringLiteral("동의 없음");
inline const QString kEmptyReply = QStringLiteral("빈 응답");
inline const QString kRefusal = QStringLiteral("refusal");
inline const QString kMaxTokens = QStringLiteral("max_tokens");
inline const QString kNoTextBlock = QStringLiteral("no text block");
inline const QString kKeyRejected = QStringLiteral("키 인증 실패");
inline const QString kForbidden = QStringLiteral("권한 없음");
inline const QString kRateLimited = QStringLiteral("레이트 리밋");
inline const QString kNetwork = QStringLiteral("네트워크 오류");
inline const QString kParse = QStringLiteral("파싱 오류");
} // namespace ai_reason

class WorkMcpService {
public:
    static constexpr int kConnectTimeoutMs = 15'000;
    static constexpr int kReceiveTimeoutMs = 30'000;
    static constexpr int kDocumentReceiveTimeoutMs = 120'000;
    static inline const QString kTagModel = QStringLiteral("claude-haiku-4-5");
    static inline const QString kDocumentModel = QStringLiteral("claude-opus-4-8");

    // What a work document keeps (UTF-16 code units): the model is asked for 8,000
    // tokens; a longer text is cut there and says so. The vendor's whole reply to a
    // document request is taken up to kMaxDocumentReplyBytes.
    static constexpr qsizetype kMaxDocumentChars = 64 * 1024;
    static constexpr qint64 kMaxDocumentReplyBytes = 1024 * 1024;

    // `apiBase`: the vendor's base URL up to and including "/v1". `httpsOnly`: the key
    // goes to an https origin or nowhere (every build but a development one).
    WorkMcpService(std::shared_ptr<CredentialStore> credentials, QString apiBase,
                   QNetworkAccessManager *network = nullptr, bool httpsOnly = false);

    // The stored key, or none. Credential-store failures reach the caller.
    QCoro::Task<std::optional<QString>> loadKey();
    // Stores the key unchanged.
    QCoro::Task<> saveKey(QString key);
    // Removes the key, then the consent flag: a new key needs a new consent.
    QCoro::Task<> deleteKey();
    // Whether the consent entry holds exactly "true". This service never writes it.
    QCoro::Task<bool> hasConsent();

    // None when the vendor takes the key with 200, else a text for the member.
    QCoro::Task<std::optional<QString>> validateKey(QString key);

    // A category and tags for a new to-do's title. Sends nothing without a key or
    // without consent: a new title is work data like any other.
    QCoro::Task<AiResult<AiTagSuggestion>> suggestTags(QStringList existingCategories, QStringList existingTags,
                                                       QString title);

    // A Markdown document ("summary", "report" or "checklist") from the to-dos, in
    // their order; only each to-do's status and title are sent.
    QCoro::Task<AiResult<QString>> generateWorkDocument(QString format, QList<WorkTodo> todos, QString title);

private:
    QCoro::Task<AiResult<QString>> requestDocument(QString userMessage);
    // Sends `body` with the stored key, when there is one and consent to use it, and
    // gives the vendor's reply object; no reply object or a refusal is a reason.
    // Failures of the call reach the caller.
    QCoro::Task<AiResult<Json>> ask(Json body, int receiveTimeoutMs, qint64 maxReplyBytes = 0);
    AnthropicClient vendor(const QString &key, int receiveTimeoutMs, qint64 maxReplyBytes = 0) const;

    std::shared_ptr<CredentialStore> m_credentials;
    QString m_apiBase;
    QNetworkAccessManager *m_network;
    bool m_httpsOnly;
};

} // namespace velto
