#include "calls/match_filters.h"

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

} // namespace velto
