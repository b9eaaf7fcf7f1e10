#include "admin/moderation_api_service.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/json_list.h"

namespace velto {

ReviewQueueItem ReviewQueueItem::fromJson(const Json &json)
{
    const JsonReader r(json, "ReviewQueueItem");
    ReviewQueueItem out;
    out.packId = r.reqString("pack_id");
    out.code = r.stringOr("code", QString());
    out.name = r.stringOr("name", QString());
    out.creatorAccountId = r.optString("creator_account_id");
    r.optString("status");
    return out;
}

ReviewDecision ReviewDecision::fromJson(const Json &json)
{
    const JsonReader r(json, "ReviewDecision");
    return {r.reqString("pack_id"), r.optString("status")};
}

QCoro::Task<QList<ReviewQueueItem>> ModerationApiService::getReviewQueue() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/stickers/admin/reviews"), auth);
    co_return readJsonList<ReviewQueueItem>(response.body, "review queue", &ReviewQueueItem::fromJson);
}

QCoro::Task<ReviewDecision> ModerationApiService::decideReview(QString packId, QString decision,
                                                               std::optional<QString> note,
                                                               HttpHeaders extraHeaders) const
{
    // The id becomes one path segment; an empty one would name the queue itself.
    if (packId.isEmpty())
        throw ArgumentError(QStringLiteral("empty pack id"));
    HttpHeaders headers = bearer();
    headers += extraHeaders;
    Json body = Json::object();
    body["decision"] = decision.toStdString();
    if (note && !note->isEmpty())
        body["note"] = note->toStdString();
    const auto http = client();
    const RestResponse response =
        co_await http->post(QStringLiteral("/stickers/admin/reviews/") + pathSegment(packId), body, headers);
    co_return ReviewDecision::fromJson(response.jsonObject("ReviewDecision"));
}

std::shared_ptr<ModerationApiService> moderationApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, moderationApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        const std::optional<AuthSession> session = spaces.sessionFor(space);
        auto api = std::make_shared<ModerationApiService>(AuthSessionFacade(session),
                                                          standardRestOptions(c.settings().apiBase()));
        api->setAccountId(session ? session->accountId : QString());
        return api;
    });
}

AsyncProvider<QList<ReviewQueueItem>> &reviewQueueProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(reviewQueueProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<ReviewQueueItem>>>(
            [container]() -> QCoro::Task<QList<ReviewQueueItem>> {
                const std::shared_ptr<ModerationApiService> api = moderationApiServiceProvider(*container);
                co_return co_await api->getReviewQueue();
            });
    });
}

void disposeReviewQueueProvider(AppContainer &c) { c.dispose(reviewQueueProviderKey); }

} // namespace velto
