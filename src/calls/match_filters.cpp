/*
 * Serialises match filters for the service and saves them through a notifier that shows new
 * filters at once and undoes them if the save fails.
 */
#include "calls/match_filters.h"

#include "foundation/errors.h"

#include <QPointer>

namespace velto {

Json MatchFilters::toJson() const
{
    Json j = Json::object();
    if (region)
        j["region"] = ss(*region);
    if (language)
        j["language"] = ss(*language);
    if (gender)
        j["gender"] = ss(*gender);
    if (!interests.isEmpty()) {
        Json list = Json::array();
        for (const QString &interest : interests)
            list.push_back(ss(interest));
        j["interests"] = std::move(list);
    }
    j["allow_adult_content"] = allowAdultContent;
    return j;
}

MatchFilters MatchFilters::copyWith(bool allowAdult) const
{
    MatchFilters copy = *this;
    copy.allowAdultContent = allowAdult;
    return copy;
}

MatchFiltersNotifier::MatchFiltersNotifier(QString apiBase, LifeToken lifeToken) : m_lifeToken(std::move(lifeToken))
{
    RestOptions options;
    options.baseUrl = std::move(apiBase);
    m_client = std::make_shared<RestClient>(std::move(options));
}

QCoro::Task<> MatchFiltersNotifier::update(MatchFilters filters)
{
    QPointer<MatchFiltersNotifier> self(this);
    // Taken before the optimistic set so a failure can put it back.
    const MatchFilters before = value();
    set(filters);
    const std::shared_ptr<const RestClient> http = m_client;
    try {
        // An empty token throws inside the try, so the shown filters are rolled back too.
        const QString token = m_lifeToken();
        if (token.isEmpty())
            throw StateError(QStringLiteral("No access token — not authenticated"));
        co_await http->put(QStringLiteral("/match/filters"), filters.toJson(), RestClient::bearer(token));
    } catch (...) {
        // The rollback runs only if the notifier still exists and still shows these filters: if
        // update(A) fails after update(B) already set B, B stays shown.
        if (self && self->value() == filters)
            self->set(before);
        throw;
    }
}

} // namespace velto
