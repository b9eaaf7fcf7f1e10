#pragma once
// The glass letters' REST client and its records. It always acts as the life login.
// Records are read strictly: a required key missing or of the wrong type, or one bad
// element of a list, fails the whole reply with a FormatError.
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <optional>

namespace velto {

// A letter of another account as the pool offers it; nothing names its author.
struct PoolLetter {
    QString id;
    QString body;
    QStringList tags;
    QString senderHandle = QStringLiteral("별빛-00");
    bool isRead = false;

    bool operator==(const PoolLetter &) const = default;
    static PoolLetter fromJson(const Json &json);
};

enum class GlassLetterStatus { sent, replied, expired, blocked };

// "replied", "expired" and "blocked" name their state; any other text, null or a
// missing key is `sent`.
GlassLetterStatus glassLetterStatusFrom(const JsonReader &r);

// One of the account's own letters.
struct GlassLetter {
    QString id;
    QString body;
    GlassLetterStatus status = GlassLetterStatus::sent;
    QString createdAt; // as the service wrote it
    std::optional<QString> conversationId;

    bool operator==(const GlassLetter &) const = default;
    static GlassLetter fromJson(const Json &json);
};

struct GlassLetterReplyResult {
    QString conversationId;

    bool operator==(const GlassLetterReplyResult &) const = default;
    static GlassLetterReplyResult fromJson(const Json &json);
};

class GlassLettersApiService : public RestService {
public:
    using RestService::RestService;

    // GET /glass-letters/pool.
    QCoro::Task<QList<PoolLetter>> fetchPool() const;
    // POST /glass-letters {"body", "tags" (when any), "filter_gender", "filter_age_range" (when given)}.
    QCoro::Task<GlassLetter> send(QString body, QStringList tags, std::optional<QString> genderFilter,
                                  std::optional<QString> ageFilter) const;
    // DELETE /glass-letters/{id}.
    QCoro::Task<> cancel(QString letterId) const;
    // POST /glass-letters/{id}/reply {"body"}.
    QCoro::Task<GlassLetterReplyResult> reply(QString letterId, QString body) const;
    // POST /glass-letters/{id}/report {"reason"}.
    QCoro::Task<> report(QString letterId, QString reason) const;
    // GET /glass-letters/me.
    QCoro::Task<QList<GlassLetter>> fetchMine() const;
};

} // namespace velto
