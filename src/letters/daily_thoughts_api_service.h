#pragma once
// The daily thoughts' REST client and its records. It always acts as the life
// login. The service refuses a second thought of one day with the status 429.
// Records are read strictly: a required key missing or of the wrong type, or one
// bad element of a list, fails the whole reply with a FormatError.
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

// A thought of another account as the pool offers it.
struct PoolThought {
    QString id;
    QString body;
    QString tag;
    QString senderHandle = QStringLiteral("달빛-00");
    bool didResonate = false;

    bool operator==(const PoolThought &) const = default;
    static PoolThought fromJson(const Json &json);
};

// The account's own thought as sending returns it; only its arrival matters.
struct DailyThought {
    QString id;
    QString body;
    QString tag;
    QString createdAt;
    QString expiresAt;
    qint64 resonanceCount = 0;
    bool didResonate = false;

    bool operator==(const DailyThought &) const = default;
    static DailyThought fromJson(const Json &json);
};

struct ThoughtReplyResult {
    QString conversationId;

    bool operator==(const ThoughtReplyResult &) const = default;
    static ThoughtReplyResult fromJson(const Json &json);
};

class DailyThoughtsApiService : public RestService {
public:
    using RestService::RestService;

    // GET /daily-thoughts/pool.
    QCoro::Task<QList<PoolThought>> fetchPool() const;
    // POST /daily-thoughts {"body", "tag"}.
    QCoro::Task<DailyThought> send(QString body, QString tag) const;
    // POST /daily-thoughts/{id}/reply {"body"}.
    QCoro::Task<ThoughtReplyResult> reply(QString body, QString thoughtId) const;
    // POST /daily-thoughts/{id}/resonate.
    QCoro::Task<> resonate(QString thoughtId) const;
    // POST /daily-thoughts/{id}/report {"reason"}.
    QCoro::Task<> report(QString reason, QString thoughtId) const;
};

} // namespace velto
