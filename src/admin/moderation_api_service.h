#pragma once
// The REST client of the sticker-pack review: the packs creators submitted that wait
// for a reviewer, and the reviewer's decision on one. It follows the active space's
// login under "/v1"; the service decides who may review.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/rest_client.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;
template <class T>
struct SpaceScoped;

struct ReviewQueueItem {
    QString packId;
    QString code;
    QString name;
    std::optional<QString> creatorAccountId;

    bool operator==(const ReviewQueueItem &) const = default;
    // "pack_id" required text; "code", "name" optional texts ("" when absent);
    // "creator_account_id" optional text; "status" optional text, read and dropped.
    static ReviewQueueItem fromJson(const Json &json);
};

struct ReviewDecision {
    QString packId;
    std::optional<QString> status;

    static ReviewDecision fromJson(const Json &json);
};

namespace review_decision {
inline QString approved() { return QStringLiteral("approved"); }
inline QString rejected() { return QStringLiteral("rejected"); }
} // namespace review_decision

class ModerationApiService : public RestService {
public:
    using RestService::RestService;

    // The account the client acts as (empty without a login), so that a decision can
    // carry an elevation issued to that same account and no other.
    QString accountId() const { return m_accountId; }
    void setAccountId(QString accountId) { m_accountId = std::move(accountId); }

    // GET /stickers/admin/reviews: a JSON array of objects; null is the empty list.
    virtual QCoro::Task<QList<ReviewQueueItem>> getReviewQueue() const;
    // POST /stickers/admin/reviews/{packId} with {"decision"} and "note" when given
    // and not empty; `extraHeaders` go along with the bearer.
    virtual QCoro::Task<ReviewDecision> decideReview(QString packId, QString decision, std::optional<QString> note,
                                                     HttpHeaders extraHeaders = {}) const;

private:
    QString m_accountId;
};

// Kept; built again over the other login when the active space or its login changes.
VELTO_PROVIDER_KEY(moderationApiServiceProvider, SpaceScoped<ModerationApiService>);
std::shared_ptr<ModerationApiService> moderationApiServiceProvider(AppContainer &c);

// The queue as the current client reads it; the console reloads it after a decision
// and disposes of it when it closes.
VELTO_PROVIDER_KEY(reviewQueueProvider, AsyncProvider<QList<ReviewQueueItem>>);
AsyncProvider<QList<ReviewQueueItem>> &reviewQueueProvider(AppContainer &c);
void disposeReviewQueueProvider(AppContainer &c);

} // namespace velto
