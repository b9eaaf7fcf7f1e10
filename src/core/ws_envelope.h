#pragma once
// The websocket's framing: the envelope around everything the client sends, and
// the reading of one incoming frame into the event it carries.
#include "foundation/json.h"
#include "core/ws_events.h"

#include <QByteArrayView>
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

// Incoming frame types handled without a stream.
struct WsSessionReady {
    Json serverSeq; // as sent, for the log
};
struct WsPong {};
struct WsServerError {
    Json error;
    Json message;
};
struct WsServerDrain {
    qint64 reconnectAfterMs = 5000;
};
// Element of the match stream, kept apart from the other JSON-carrying notices.
struct WsMatchEvent {
    Json map;
};

// What one incoming frame carries. The first 19 alternatives go to the streams,
// in stream order (CallVerifyEvent serves two frame types, TodoSyncEvent three,
// WsMatchEvent three).
using WsIncomingEvent =
    std::variant<RoomFanoutEvent, CallSignalEvent, CallVerifiedEvent, CallVerifyEvent, TypingEvent,
                 MessageDeliveredEvent, TodoSyncEvent, WsMatchEvent, LetterReplyArrivedEvent, LetterExpiredEvent,
                 VoiceLetterDeliveredEvent, VoiceLetterExpiredEvent, AgentJobProgressEvent, AgentBotMessageEvent,
                 AgentApprovalRequestEvent, AgentApprovalResolvedEvent, TradeStatusUpdateEvent, GiftReceivedEvent,
                 ListingExpiredEvent, WsSessionReady, WsPong, WsServerError, WsServerDrain>;

// Reads one text frame (UTF-8). Answers nothing for a frame to drop silently: not
// JSON, not an object, without "type" or "payload", or of an unknown type. Throws
// FormatError for a frame of the wrong shape: a "type" that is not text, a
// "payload" that is not an object, or a payload key of the wrong type.
std::optional<WsIncomingEvent> parseIncomingFrame(QByteArrayView utf8);

// A JSON value as the log shows it: text as is, null as "null", anything else as JSON.
QString jsonForLog(const Json &value);

} // namespace velto
