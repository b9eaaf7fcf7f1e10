// The moderation queue's reads and decisions on the staff console's client.
#include "admin/admin_api_service.h"
#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

namespace {

struct ModQueueCall {
    const char *path;
    const char *key;
    const char *value;
};

ModQueueCall modQueueCall(ModQueueKind kind)
{
    switch (kind) {
    case ModQueueKind::stickerPack:
        return {"sticker-packs", "status", "pending_review"};
    case ModQueueKind::stickerReport:
        return {"sticker-reports", "status", "open"};
    case ModQueueKind::messageReport:
        return {"message-reports", "status", "pending"};
    case ModQueueKind::roomReport:
        return {"room-reports", "resolved", "false"};
    case ModQueueKind::matchReport:
        return {"match-reports", "status", "pending"};
    }
    return {};
}

// "/admin/moderation/<queue>/<id>/<verb>"; ids come from answers and go as one
// segment, and an empty one would name the queue itself.
QString modDecisionPath(const char *queue, const QString &id, const char *verb)
{
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("empty moderation id"));
    return QStringLiteral("/admin/moderation/") + QLatin1String(queue) + QLatin1Char('/') + pathSegment(id) +
           QLatin1Char('/') + QLatin1String(verb);
}

Json modStatusBody(const QString &status)
{
    Json body = Json::object();
    body["status"] = status.toStdString();
    return body;
}

} // namespace

QCoro::Task<QList<ModQueueRow>> AdminApiService::moderationQueue(ModQueueKind kind) const
{
    const ModQueueCall call = modQueueCall(kind);
    AdminQuery query;
    query.append({QLatin1String(call.key), QLatin1String(call.value)});
    const QList<Json> items =
        co_await list(QStringLiteral("/admin/moderation/") + QLatin1String(call.path), std::move(query));
    QList<ModQueueRow> rows;
    rows.reserve(items.size());
    for (const Json &item : items)
        rows.append(ModQueueRow::fromJson(kind, item));
    co_return rows;
}

QCoro::Task<> AdminApiService::resolveMatchReport(QString reportId, QString status,
                                                  std::optional<int> suspendHours) const
{
    Json body = modStatusBody(status);
    if (suspendHours)
        body["suspend_hours"] = *suspendHours;
    co_await post(modDecisionPath("match-reports", reportId, "resolve"), std::move(body));
}

QCoro::Task<> AdminApiService::resolveRoomReport(QString reportId, QString actionTaken) const
{
    Json body = Json::object();
    body["action_taken"] = actionTaken.toStdString();
    co_await post(modDecisionPath("room-reports", reportId, "resolve"), std::move(body));
}

QCoro::Task<> AdminApiService::resolveMessageReport(QString reportId, QString status) const
{
    co_await post(modDecisionPath("message-reports", reportId, "resolve"), modStatusBody(status));
}

QCoro::Task<> AdminApiService::resolveStickerReport(QString reportId, QString status) const
{
    co_await post(modDecisionPath("sticker-reports", reportId, "resolve"), modStatusBody(status));
}

QCoro::Task<> AdminApiService::decideStickerPack(QString packId, QString decision, std::optional<QString> note) const
{
    Json body = Json::object();
    body["decision"] = decision.toStdString();
    if (note && !note->isEmpty())
        body["note"] = note->toStdString();
    co_await post(modDecisionPath("sticker-packs", packId, "decision"), std::move(body));
}

} // namespace velto
