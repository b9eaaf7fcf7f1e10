/*
 * Turns the ICE candidate text carried by a call signal into an IceCandidate and back: parsing
 * gives none for any malformed or wrongly typed part, and writing always emits all three keys,
 * with null for each absent value.
 */
#include "calls/call_candidate.h"

#include "foundation/json.h"

#include <cmath>
#include <limits>

namespace velto {

std::optional<IceCandidate> parseCandidate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    Json json;
    try {
        json = parseJson(text->toUtf8());
    } catch (...) {
        return std::nullopt;
    }
    if (!json.is_object())
        return std::nullopt;
    IceCandidate c;
    // Returns false only for a present, non-null, non-string value; an absent or null key leaves
    // the field empty and still counts as success.
    const auto textOf = [&json](const char *key, std::optional<QString> &out) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return true;
        if (!it->is_string())
            return false;
        out = qs(it->get<std::string>());
        return true;
    };
    if (!textOf("candidate", c.candidate) || !textOf("sdpMid", c.sdpMid))
        return std::nullopt;
    if (const auto it = json.find("sdpMLineIndex"); it != json.end() && !it->is_null()) {
        if (!it->is_number())
            return std::nullopt;
        // Truncation comes before the range check: 2.9 becomes 2 and -0.5 becomes 0, while NaN,
        // infinities and 3e9 all give none.
        const double v = std::trunc(it->get<double>());
        if (!std::isfinite(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        c.sdpMLineIndex = int(v);
    }
    return c;
}

QString candidateJson(const IceCandidate &candidate)
{
    Json json = Json::object();
    json["candidate"] = candidate.candidate ? Json(ss(*candidate.candidate)) : Json(nullptr);
    json["sdpMid"] = candidate.sdpMid ? Json(ss(*candidate.sdpMid)) : Json(nullptr);
    json["sdpMLineIndex"] = candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json(nullptr);
    return QString::fromUtf8(dumpJson(json));
}

} // namespace velto
