#pragma once
// The websocket's framing: the envelope around everything the client sends, and
// the reading of one incoming frame into the event it carries.
#include "foundation/json.h"

#include <QByteArrayView>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velto {

// UTC time as ISO 8601 with milliseconds always and microseconds only when they
// are not zero: "2026-01-02T03:04:05.123Z", "2026-01-02T03:04:05.123456Z".
std::string formatEnvelopeTimestamp(qint64 epochMicros);

// {"type", "envelope_version": "1", "seq", "timestamp", "payload"}, in this order.
Json buildEnvelope(std::string_view type, qint64 seq, qint64 epochMicros, Json payload);

// One incoming frame: its type and its payload object.
struct WsFrame {
    std::string type;
    Json payload;
};

// Reads one text frame (UTF-8). Answers nothing for a frame to drop silently: not
// JSON, not an object, or without "type" or "payload". Throws FormatError for a
// frame of the wrong shape: a "type" that is not text or a "payload" that is not
// an object.
// A frame beyond `limits` (nesting, size, entries) throws a JsonLimitError.
std::optional<WsFrame> parseIncomingFrame(QByteArrayView utf8, const JsonLimits &limits = JsonLimits::frame());

// Helpers of the event records that areas decode from payloads: a number cut to
// an integer or the fallback, and keys read only to check that they are text.
qint64 wsNumberOr(const JsonReader &reader, const char *key, qint64 fallback);
void wsCheckTexts(const JsonReader &reader, std::initializer_list<const char *> keys);

// A JSON value as the log shows it: text as is, null as "null", anything else as JSON.
QString jsonForLog(const Json &value);

} // namespace velto
