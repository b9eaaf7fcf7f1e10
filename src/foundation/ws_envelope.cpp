/*
 * Builds the JSON envelope for outgoing websocket messages and reads incoming text frames into a
 * type and payload, plus small logging and payload-reading helpers.
 */
#include "foundation/ws_envelope.h"

#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace velto {

std::string formatEnvelopeTimestamp(qint64 epochMicros)
{
    using namespace std::chrono;
    const sys_time<microseconds> tp{microseconds{epochMicros}};
    // floor rounds toward earlier days, so the time of day stays 0 or more even before the epoch.
    const sys_days day = floor<days>(tp);
    const year_month_day ymd{day};
    const qint64 ofDay = (tp - day).count(); // 0 .. 86'399'999'999
    const qint64 secs = ofDay / 1'000'000;
    const int micros = static_cast<int>(ofDay % 1'000'000);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
                          micros / 1000);
    // Example: 1'500 microseconds past a midnight writes "T00:00:00.001", then "500" because 1500
    // % 1000 is nonzero, then "Z", giving "...T00:00:00.001500Z".
    if (micros % 1000 != 0)
        n += std::snprintf(buf + n, sizeof buf - n, "%03d", micros % 1000);
    buf[n++] = 'Z';
    return std::string(buf, static_cast<size_t>(n));
}

Json buildEnvelope(std::string_view type, qint64 seq, qint64 epochMicros, Json payload)
{
    Json env = Json::object();
    env["type"] = std::string(type);
    env["envelope_version"] = "1";
    env["seq"] = seq;
    env["timestamp"] = formatEnvelopeTimestamp(epochMicros);
    env["payload"] = std::move(payload);
    return env;
}

QString jsonForLog(const Json &value)
{
    // A string is written without the quotes dump() would add.
    if (value.is_string())
        return qs(value.get_ref<const std::string &>());
    if (value.is_null())
        return QStringLiteral("null");
    return qs(value.dump());
}

namespace {

const Json &member(const Json &object, const char *key)
{
    // A missing key yields a reference to this static null, so a key present with JSON null counts
    // as absent too.
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

} // namespace

std::optional<WsFrame> parseIncomingFrame(QByteArrayView utf8, const JsonLimits &limits)
{
    // Not JSON, or not an object: dropped without a word. Beyond the limits: dropped
    // and reported (a JsonLimitError), as a frame of the wrong shape is.
    Json frame;
    try {
        frame = parseJson(utf8, limits);
    } catch (const JsonLimitError &) {
        // A limit error goes to the caller to be reported; other FormatErrors only drop the frame.
        throw;
    } catch (const FormatError &) {
        return std::nullopt;
    }
    if (!frame.is_object())
        return std::nullopt;

    const Json &type = member(frame, "type");
    const Json &payload = member(frame, "payload");
    // Shape is checked before presence: {"type": 5} throws even without a payload, while {"type":
    // "x"} alone is dropped silently.
    if (!type.is_null() && !type.is_string())
        throw FormatError(QStringLiteral("websocket frame: \"type\" is not text"));
    if (!payload.is_null() && !payload.is_object())
        throw FormatError(QStringLiteral("websocket frame: \"payload\" is not an object"));
    if (type.is_null() || payload.is_null())
        return std::nullopt;
    return WsFrame{type.get<std::string>(), payload};
}

qint64 wsNumberOr(const JsonReader &reader, const char *key, qint64 fallback)
{
    return reader.optNumberAsInt(key).value_or(fallback);
}

void wsCheckTexts(const JsonReader &reader, std::initializer_list<const char *> keys)
{
    // The values are discarded; each key is read only for the check optString makes.
    for (const char *key : keys)
        (void)reader.optString(key);
}

} // namespace velto
