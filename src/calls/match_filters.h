#pragma once
// The user's preferences for random matching. They are not stored on the device:
// every launch starts from the empty default. The codes are those the filter sheet
// offers; the record itself does not check them.
#include "foundation/async_value.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

struct MatchFilters {
    std::optional<QString> region;
    std::optional<QString> language;
    std::optional<QString> gender; // "M" or "F"
    QStringList interests;         // up to five interest keys
    bool allowAdultContent = false;

    bool operator==(const MatchFilters &) const = default;

    // {"region", "language", "gender", "interests", "allow_adult_content"} in that
    // order: the first three only when set, "interests" only when not empty,
    // "allow_adult_content" always.
    Json toJson() const;
    // A copy with another adult-content flag; the only field it changes.
    MatchFilters copyWith(bool allowAdult) const;
};

// The filters of random matching for this run of the app, saved to the service as
// the life identity whenever they change.
class MatchFiltersNotifier : public StateHolder<MatchFilters> {
public:
    // The life login's access token at the moment of a save (empty: none).
    using LifeToken = std::function<QString()>;
    MatchFiltersNotifier(QString apiBase, LifeToken lifeToken);

    // Makes `filters` the state at once, then saves them with PUT /match/filters.
    // A save that fails puts the earlier filters back and reaches the caller, so
    // that what is shown never claims a preference the service did not take.
    // Without a life login it fails with a state error before any request.
    QCoro::Task<> update(MatchFilters filters);

private:
    std::shared_ptr<const RestClient> m_client;
    LifeToken m_lifeToken;
};

} // namespace velto
