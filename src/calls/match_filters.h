#pragma once
// The user's preferences for random matching. They are not stored on the device:
// every launch starts from the empty default. The codes are those the filter sheet
// offers; the record itself does not check them.
#include "foundation/json.h"

#include <QString>
#include <QStringList>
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

} // namespace velto
