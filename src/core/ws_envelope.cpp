/*
 * Frames the websocket traffic: buildEnvelope wraps each outgoing payload with its type, sequence
 * number and a UTC timestamp, and parseIncomingFrame turns one incoming text frame into a
 * WsIncomingEvent. Parsing checks the shape of "type" and "payload", then looks the type up in a
 * fixed table of wire names, several of which share one record, and hands the payload to that
 * record's reader. Unreadable or unknown frames come back empty, while a known frame of the wrong
 * shape throws FormatError.
 */
#include "core/ws_envelope.h"

#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace velto {

std::string formatEnvelopeTimestamp(qint64 epochMicros)
{
    using namespace std::chrono;
    // Flooring to whole days, rather than truncating, keeps the time of day non-negative, so a
    // moment before 1970 still lands on the earlier day.
    const sys_time<microseconds> tp{microseconds{epochMicros}};
    const sys_days day = floor<days>(tp);
    const year_month_day ymd{day};
    const qint64 ofDay = (tp - day).count(); // 0 .. 86'399'999'999
    const qint64 secs = ofDay / 1'000'000;
    const int micros = static_cast<int>(ofDay % 1'000'000);
    char buf[48];
    // Milliseconds are always printed. For example, epochMicros 1'500 gives day 1970-01-01, secs 0
    // and micros 1'500, so this writes "1970-01-01T00:00:00.001".
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
                          micros / 1000);
    // In that example micros % 1000 is 500, so "500" follows and the result ends ".001500Z"; 2'000
    // would end ".002Z".
    if (micros % 1000 != 0)
        n += std::snprintf(buf + n, sizeof buf - n, "%03d", micros % 1000);
    // The 'Z' overwrites snprintf's terminator, but the string is built from the explicit length
    // n, so no terminator is needed.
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
    // Text is shown without the quotes dump() would add.
    if (value.is_string())
        return qs(value.get_ref<const std::string &>());
    if (value.is_null())
        return QStringLiteral("null");
    return qs(value.dump());
}

namespace {

enum class FrameKind {
    RoomFanout,
    CallSignal,
    CallVerified,
    CallVerify,
    Typing,
    MessageDelivered,
    TodoSync,
    Match,
    LetterReplyArrived,
    LetterExpired,
    VoiceLetterDelivered,
    VoiceLetterExpired,
    AgentJobProgress,
    AgentBotMessage,
    AgentApprovalRequest,
    AgentApprovalResolved,
    TradeStatus,
    GiftReceived,
    ListingExpired,
    SessionReady,
    Pong,
    Error,
    ServerDrain,
};

const std::unordered_map<std::string_view, FrameKind> &frameKinds()
{
    static const std::unordered_map<std::string_view, FrameKind> kinds{
        {"room_fanout", FrameKind::RoomFanout},
        {"call_signal", FrameKind::CallSignal},
        {"call_verified", FrameKind::CallVerified},
        {"call_verify_challenge", FrameKind::CallVerify},
        {"call_verify_proof", FrameKind::CallVerify},
        {"typing", FrameKind::Typing},
        {"message_delivered", FrameKind::MessageDelivered},
        {"todo_update", FrameKind::TodoSync},
        {"todo_assigned", FrameKind::TodoSync},
        {"todo_reviewed", FrameKind::TodoSync},
        {"match_found", FrameKind::Match},
        {"match_skipped", FrameKind::Match},
        {"match_signal", FrameKind::Match},
        {"letter_reply_arrived", FrameKind::LetterReplyArrived},
        {"letter_expired", FrameKind::LetterExpired},
        {"voice_letter_delivered", FrameKind::VoiceLetterDelivered},
        {"voice_letter_expired", FrameKind::VoiceLetterExpired},
        {"agent_job_progress", FrameKind::AgentJobProgress},
        {"agent_bot_message", FrameKind::AgentBotMessage},
        {"agent_approval_request", FrameKind::AgentApprovalRequest},
        {"agent_approval_resolved", FrameKind::AgentApprovalResolved},
        {"trade_status_update", FrameKind::TradeStatus},
        {"gift_received", FrameKind::GiftReceived},
        {"listing_expired", FrameKind::ListingExpired},
        {"session_ready", FrameKind::SessionReady},
        {"pong", FrameKind::Pong},
        {"error", FrameKind::Error},
        {"server_drain", FrameKind::ServerDrain},
    };
    return kinds;
}

// A missing key yields a shared static null, so callers see an absent key and an explicit JSON
// null alike. A found value is a reference into object and lives only as long as object does.
const Json &member(const Json &object, const char *key)
{
    static const Json null;
    auto it = object.find(key);
    return it == object.end() ? null : *it;
}

} // namespace

std::optional<WsIncomingEvent> parseIncomingFrame(QByteArrayView utf8)
{
    // Not JSON, or not an object: dropped without a word.
    const Json frame = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (frame.is_discarded() || !frame.is_object())
        return std::nullopt;

    const Json &type = member(frame, "type");
    const Json &payload = member(frame, "payload");
    // Shape is checked before presence: {"type": 5} with no payload throws here rather than being
    // dropped, while a null type or payload counts as absent.
    if (!type.is_null() && !type.is_string())
        throw FormatError(QStringLiteral("websocket frame: \"type\" is not text"));
    if (!payload.is_null() && !payload.is_object())
        throw FormatError(QStringLiteral("websocket frame: \"payload\" is not an object"));
    if (type.is_null() || payload.is_null())
        return std::nullopt;

    const std::string &typeText = type.get_ref<const std::string &>();
    const auto &kinds = frameKinds();
    const auto found = kinds.find(typeText);
    if (found == kinds.end())
        return std::nullopt;

    // Readers may throw FormatError for a key of the wrong type, and each record converts into its
    // own variant alternative.
    switch (found->second) {
    case FrameKind::RoomFanout:
        return RoomFanoutEvent::fromPayload(payload);
    case FrameKind::CallSignal:
        return CallSignalEvent::fromPayload(payload);
    case FrameKind::CallVerified:
        return CallVerifiedEvent::fromPayload(payload);
    case FrameKind::CallVerify:
        // The wire name decides between the challenge kind and the proof kind.
        return CallVerifyEvent::fromPayload(payload, typeText);
    case FrameKind::Typing:
        return TypingEvent::fromPayload(payload);
    case FrameKind::MessageDelivered:
        return MessageDeliveredEvent::fromPayload(payload);
    case FrameKind::TodoSync:
        return TodoSyncEvent::fromPayload(payload);
    case FrameKind::Match:
        // Match frames stay JSON, wrapped so that they get an alternative of their own.
        return WsMatchEvent{matchEventFromPayload(payload, typeText)};
    case FrameKind::LetterReplyArrived:
        return LetterReplyArrivedEvent::fromPayload(payload);
    case FrameKind::LetterExpired:
        return LetterExpiredEvent::fromPayload(payload);
    case FrameKind::VoiceLetterDelivered:
        return VoiceLetterDeliveredEvent::fromPayload(payload);
    case FrameKind::VoiceLetterExpired:
        return VoiceLetterExpiredEvent::fromPayload(payload);
    case FrameKind::AgentJobProgress:
        return AgentJobProgressEvent::fromPayload(payload);
    case FrameKind::AgentBotMessage:
        return AgentBotMessageEvent::fromPayload(payload);
    case FrameKind::AgentApprovalRequest:
        return AgentApprovalRequestEvent::fromPayload(payload);
    case FrameKind::AgentApprovalResolved:
        return AgentApprovalResolvedEvent::fromPayload(payload);
    case FrameKind::TradeStatus:
        return TradeStatusUpdateEvent::fromPayload(payload);
    case FrameKind::GiftReceived:
        return GiftReceivedEvent::fromPayload(payload);
    case FrameKind::ListingExpired:
        return ListingExpiredEvent::fromPayload(payload);
    case FrameKind::SessionReady:
        // server_seq here, and the error fields below, are kept as sent, and are null when absent.
        return WsSessionReady{member(payload, "server_seq")};
    case FrameKind::Pong:
        return WsPong{};
    case FrameKind::Error:
        return WsServerError{member(payload, "error"), member(payload, "message")};
    case FrameKind::ServerDrain:
        // A missing reconnect_after_ms gives 5000, while {"reconnect_after_ms": 2000} gives 2000.
        return WsServerDrain{JsonReader(payload, "server_drain").optNumberAsInt("reconnect_after_ms").value_or(5000)};
    }
    // Each kind the table yields returns inside the switch; this line covers only the path after
    // it.
    return std::nullopt;
}

} // namespace velto
