// Records, envelope and frame reading of the websocket, without a socket.
#include "foundation/codec.h"
#include "core/ws_envelope.h"
#include "core/ws_events.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace velto;

namespace {
// Shorthand for parsing a JSON literal used as an event payload.
Json j(const char *text) { return Json::parse(text); }
// Views the string's bytes without copying and hands them to parseIncomingFrame; the view is used
// only during the call.
std::optional<WsIncomingEvent> frame(const std::string &text)
{
    return parseIncomingFrame(QByteArrayView(text.data(), qsizetype(text.size())));
}
} // namespace

TEST(WsEnvelope, TimestampHasMillisecondsAlwaysAndMicrosecondsOnlyWhenSet)
{
    // base is microseconds since the epoch (milliseconds × 1000) for 05:06:07 UTC. For example,
    // adding 123000 gives ".123", because a zero microsecond tail is dropped, while 123456 keeps
    // all six digits.
    const qint64 base = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toMSecsSinceEpoch() * 1000;
    const struct {
        qint64 micros;
        const char *text;
    } cases[] = {
        {0, "2026-03-04T05:06:07.000Z"},         {123000, "2026-03-04T05:06:07.123Z"},
        {123456, "2026-03-04T05:06:07.123456Z"}, {1, "2026-03-04T05:06:07.000001Z"},
        {999999, "2026-03-04T05:06:07.999999Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatEnvelopeTimestamp(base + c.micros), c.text) << c.micros;
    // The epoch itself still prints three fraction digits.
    EXPECT_EQ(formatEnvelopeTimestamp(0), "1970-01-01T00:00:00.000Z");
    // The last microsecond of a leap day, and a year below 1000 keeps four digits.
    EXPECT_EQ(
        formatEnvelopeTimestamp(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000 - 1),
        "2024-02-29T23:59:59.999999Z");
    // Year 999 prints as "0999", padded to four digits.
    EXPECT_EQ(formatEnvelopeTimestamp(QDateTime(QDate(999, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000),
              "0999-01-01T00:00:00.000Z");
}

TEST(WsEnvelope, KeysInOrder)
{
    // 1'700'000'000'000'000 µs is 1,700,000,000 s, which is 2023-11-14T22:13:20Z.
    const Json env = buildEnvelope("typing", 7, 1'700'000'000'000'000, Json{{"type", "typing"}});
    // Comparing the dumped text pins the key order type, envelope_version, seq, timestamp,
    // payload, so the Json type must keep insertion order.
    EXPECT_EQ(
        env.dump(),
        R"({"type":"typing","envelope_version":"1","seq":7,"timestamp":"2023-11-14T22:13:20.000Z","payload":{"type":"typing"}})");
}

// decodeRoomContent accepts standard and URL-safe base64, padded or not, and gives an empty string
// for anything that fails to decode or is not UTF-8.
TEST(WsEvents, RoomContentDecoding)
{
    const QString korean = QStringLiteral("안녕, 방!");
    // Bytes whose base64 holds both "+" and "/" (URL form: "-" and "_").
    const QByteArray awkward("\xfb\xef\xbe\xff\xfe", 5);
    const QString standard = base64Encode(korean.toUtf8());
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {standard, korean},
        {base64UrlNoPad(korean.toUtf8()), korean},
        {QStringLiteral("aGk"), QStringLiteral("hi")},  // padding missing (length % 4 == 3)
        {QStringLiteral("aGk="), QStringLiteral("hi")}, // padding present
        {QStringLiteral("YQ"), QStringLiteral("a")},    // length % 4 == 2
        {QString(), QString()},
        {QStringLiteral("not base64 at all!"), QString()},
        {QStringLiteral("a"), QString()},   // length % 4 == 1 can never be base64
        {base64Encode(awkward), QString()}, // base64 of bytes that are not UTF-8
        {base64UrlNoPad(awkward), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeRoomContent(c.in), c.out) << c.in.toStdString();
    // Confirms that these bytes really encode with both '+' and '/', so the URL-form case
    // genuinely exercises '-' and '_'.
    EXPECT_TRUE(base64Encode(awkward).contains(QLatin1Char('+')) && base64Encode(awkward).contains(QLatin1Char('/')));
}

// A null key reads the same as an absent one, and each event falls back to its fixed defaults;
// optional fields stay empty.
TEST(WsEvents, DefaultsForAbsentAndNullKeys)
{
    const Json empty = Json::object();
    const RoomFanoutEvent room =
        RoomFanoutEvent::fromPayload(j(R"({"trust_label":null,"msg_type":null,"content":null})"));
    // Equality with a default-built event shows the all-null payload changes nothing.
    EXPECT_EQ(room, RoomFanoutEvent{});
    EXPECT_EQ(room.trustLabel, "incognito");
    EXPECT_EQ(room.msgType, "text");
    EXPECT_EQ(CallVerifiedEvent::fromPayload(empty).sealStatus, "red");
    EXPECT_FALSE(CallVerifiedEvent::fromPayload(empty).ktSeq);
    EXPECT_EQ(LetterReplyArrivedEvent::fromPayload(j(R"({"letter_id":"l1"})")).peerHandle, QStringLiteral("별빛-00"));
    EXPECT_EQ(AgentJobProgressEvent::fromPayload(empty).state, "queued");
    EXPECT_EQ(AgentBotMessageEvent::fromPayload(empty).render, "info");
    EXPECT_EQ(AgentApprovalRequestEvent::fromPayload(empty).riskTier, "reversible_local");
    EXPECT_FALSE(AgentApprovalRequestEvent::fromPayload(empty).requiresStepUp);
    EXPECT_EQ(AgentApprovalResolvedEvent::fromPayload(empty).decision, "expired");
    const CallSignalEvent signal = CallSignalEvent::fromPayload(empty);
    EXPECT_TRUE(signal.callId.isEmpty());
    // None of the call signal's optional fields is set from an empty payload.
    EXPECT_FALSE(signal.sdp || signal.iceCandidate || signal.callType || signal.conversationId);
}

// Numbers are cut toward zero: 12.9 becomes 12, -2.5 becomes -2 rather than -3, and 5.0 becomes 5.
TEST(WsEvents, FullPayloadsAndNumbersCutToIntegers)
{
    const RoomFanoutEvent room = RoomFanoutEvent::fromPayload(j(R"({"room_id":"r1","message_id":"m1","seq":12.9,
        "sender_space_id":"s1","trust_label":"verified","msg_type":"image","content":"aGk","created_at":"2026-01-01T00:00:00Z",
        "sender_label":"who"})"));
    EXPECT_EQ(room, (RoomFanoutEvent{"r1", "m1", 12, "s1", "verified", "image", "hi", "2026-01-01T00:00:00Z"}));

    const CallSignalEvent call = CallSignalEvent::fromPayload(j(R"({"signal_type":"offer","call_id":"c1","sdp":"v=0",
        "ice_candidate":"cand","call_type":"video","conversation_id":"k1","caller_device_id":"d1"})"));
    EXPECT_EQ(call, (CallSignalEvent{"offer", "c1", QStringLiteral("v=0"), QStringLiteral("cand"),
                                     QStringLiteral("video"), QStringLiteral("k1")}));

    const AgentJobProgressEvent job =
        AgentJobProgressEvent::fromPayload(j(R"({"job_id":"j","bot_thread_id":"b","state":"running",
        "progress":-2.5,"label":"x","error_code":null,"event_seq":9,"recoverable":true,"updated_at":"t"})"));
    // A null error_code stays nullopt rather than becoming an empty string.
    EXPECT_EQ(job, (AgentJobProgressEvent{"j", "b", "running", -2, QStringLiteral("x"), std::nullopt, 9}));

    EXPECT_EQ(
        CallVerifiedEvent::fromPayload(j(R"({"seal_status":"green","kt_seq":5.0,"institution_verified":false})")).ktSeq,
        5);
    EXPECT_EQ(AgentApprovalRequestEvent::fromPayload(j(R"({"requires_step_up":true})")).requiresStepUp, true);
}

TEST(WsFrames, EachTypeReachesItsStream)
{
    // Stream order of the variant: 0 room fan-out ... 18 listing expired, then the four
    // notices without a stream.
    const struct {
        const char *type;
        size_t index;
    } cases[] = {
        {"room_fanout", 0},
        {"call_signal", 1},
        {"call_verified", 2},
        {"call_verify_challenge", 3},
        {"call_verify_proof", 3},
        {"typing", 4},
        {"message_delivered", 5},
        {"todo_update", 6},
        {"todo_assigned", 6},
        {"todo_reviewed", 6},
        {"match_found", 7},
        {"match_skipped", 7},
        {"match_signal", 7},
        {"letter_reply_arrived", 8},
        {"letter_expired", 9},
        {"voice_letter_delivered", 10},
        {"voice_letter_expired", 11},
        {"agent_job_progress", 12},
        {"agent_bot_message", 13},
        {"agent_approval_request", 14},
        {"agent_approval_resolved", 15},
        {"trade_status_update", 16},
        {"gift_received", 17},
        {"listing_expired", 18},
        {"session_ready", 19},
        {"pong", 20},
        {"error", 21},
        {"server_drain", 22},
    };
    for (const auto &c : cases) {
        // Every type parses from an empty payload, so no key is required by any of them.
        const auto event = frame(std::string(R"({"type":")") + c.type + R"(","seq":3,"payload":{}})");
        ASSERT_TRUE(event) << c.type;
        EXPECT_EQ(event->index(), c.index) << c.type;
    }
    // An unknown type gives nullopt rather than throwing.
    EXPECT_FALSE(frame(R"({"type":"presence","payload":{}})"));

    // The verify event keeps the part of the type after "call_verify_" as its kind, and takes
    // call_id from the payload.
    EXPECT_EQ(std::get<CallVerifyEvent>(*frame(R"({"type":"call_verify_proof","payload":{"call_id":"c"}})")),
              (CallVerifyEvent{"proof", "c"}));
    EXPECT_EQ(std::get<CallVerifyEvent>(*frame(R"({"type":"call_verify_challenge","payload":{}})")).kind, "challenge");
    // The match map replaces the payload's own "type" with the frame's type.
    EXPECT_EQ(
        std::get<WsMatchEvent>(*frame(R"({"type":"match_found","payload":{"peer":"x","type":"other"}})")).map.dump(),
        R"({"peer":"x","type":"match_found"})");
    // reconnectAfterMs is 5000 when absent or null, and a fraction such as 1500.7 is cut to 1500.
    EXPECT_EQ(std::get<WsServerDrain>(*frame(R"({"type":"server_drain","payload":{}})")).reconnectAfterMs, 5000);
    EXPECT_EQ(std::get<WsServerDrain>(*frame(R"({"type":"server_drain","payload":{"reconnect_after_ms":null}})"))
                  .reconnectAfterMs,
              5000);
    EXPECT_EQ(std::get<WsServerDrain>(*frame(R"({"type":"server_drain","payload":{"reconnect_after_ms":1500.7}})"))
                  .reconnectAfterMs,
              1500);
}

// Frames that are not JSON objects, that lack type or payload, that carry null in either, or that
// hold an invalid UTF-8 byte give nullopt without throwing.
TEST(WsFrames, MalformedFramesAreDroppedSilently)
{
    for (const char *text :
         {"", "not json", "[1,2]", "\"typing\"", "42", "{}", R"({"type":"typing"})", R"({"payload":{}})",
          R"({"type":null,"payload":{}})", R"({"type":"typing","payload":null})",
          "{\"type\":\"typing\",\"payload\":{\"conversation_id\":\"\xff\"}}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(frame(text));
    }
}

// Unlike malformed frames, a key present with the wrong JSON type throws FormatError. This holds
// even for keys the event only reads, such as device_id in typing.
TEST(WsFrames, WrongTypesFailTheFrame)
{
    const char *cases[] = {
        R"({"type":5,"payload":{}})",
        R"({"type":5})", // the type is checked before the missing payload
        R"({"type":"typing","payload":[]})",
        R"({"type":"typing","payload":"x"})",
        R"({"type":"typing","payload":{"is_typing":"yes"}})",
        R"({"type":"typing","payload":{"device_id":7}})", // a key only read
        R"({"type":"room_fanout","payload":{"seq":"12"}})",
        R"({"type":"room_fanout","payload":{"content":5}})",
        R"({"type":"room_fanout","payload":{"sender_label":false}})",
        R"({"type":"call_verified","payload":{"institution_verified":"true"}})",
        R"({"type":"call_verified","payload":{"kt_seq":"7"}})",
        R"({"type":"call_verify_proof","payload":{"seal_state":1}})",
        R"({"type":"message_delivered","payload":{"seq":true}})",
        R"({"type":"agent_job_progress","payload":{"recoverable":1}})",
        R"({"type":"agent_approval_request","payload":{"requires_step_up":"no"}})",
        R"({"type":"trade_status_update","payload":{"order_id":1}})",
        R"({"type":"gift_received","payload":{"received_at":[]}})",
        R"({"type":"listing_expired","payload":{"expired_at":{}}})",
        R"({"type":"todo_update","payload":{"todo_id":3}})",
        R"({"type":"voice_letter_delivered","payload":{"letter_id":3}})",
        R"({"type":"server_drain","payload":{"reconnect_after_ms":"5000"}})",
        R"({"type":"letter_reply_arrived","payload":{"peer_handle":1}})",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        // The throw leaves parseIncomingFrame, so a caller has to catch FormatError itself.
        EXPECT_THROW(frame(text), FormatError);
    }
}
