// The match filters record and its JSON form.
#include "calls/match_filters.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(MatchFilters, JsonCarriesOnlyWhatIsSetInItsOrder)
{
    struct Case {
        const char *name;
        MatchFilters filters;
        const char *json;
    };
    const std::vector<Case> cases{
        {"empty default", MatchFilters{}, R"({"allow_adult_content":false})"},
        {"everything", MatchFilters{"KR", "ko", "F", {"music", "travel"}, true},
         R"({"region":"KR","language":"ko","gender":"F","interests":["music","travel"],"allow_adult_content":true})"},
        {"region only", MatchFilters{"JP", std::nullopt, std::nullopt, {}, false},
         R"({"region":"JP","allow_adult_content":false})"},
        {"interests without codes", MatchFilters{std::nullopt, std::nullopt, std::nullopt, {"games"}, false},
         R"({"interests":["games"],"allow_adult_content":false})"},
        {"codes are not checked", MatchFilters{"", "xx", "?", {""}, false},
         R"({"region":"","language":"xx","gender":"?","interests":[""],"allow_adult_content":false})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dumpJson(c.filters.toJson()), QByteArray(c.json));
    }
}

TEST(MatchFilters, CopyWithChangesOnlyTheAdultContentFlag)
{
    const MatchFilters filters{"KR", "ko", "M", {"music"}, false};
    const MatchFilters allowed = filters.copyWith(true);
    EXPECT_TRUE(allowed.allowAdultContent);
    EXPECT_EQ(allowed.region, filters.region);
    EXPECT_EQ(allowed.language, filters.language);
    EXPECT_EQ(allowed.gender, filters.gender);
    EXPECT_EQ(allowed.interests, filters.interests);
    EXPECT_EQ(allowed.copyWith(false), filters);
}
