// Records, envelope and frame reading of the websocket, without a socket: frames
// go through a client's dispatch to every area's hub.
#include "foundation/clock.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "foundation/ws_envelope.h"
#include "ws_all_hubs.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::WsAllHubs;

namespace {
// Parses the test's JSON text for use as a payload.
Json j(const char *text) { return Json::parse(text); }

// Feeds frames to a client with every area's hub; records the stream each frame
// reached (with what it carried) and the failures reported.
struct Probe {
    // A client with no socket. Frames enter through handleTextFrame, and the clock lets the drain
    // tests read armed timers.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<WsClient> ws = std::make_shared<WsClient>(clock);
    // Declared after ws, so ws is already built when the hubs are initialized from it.
    WsAllHubs hubs{ws};
    QStringList seen;
    QStringList errors;
    // The context for the recording connections. It is declared after hubs, so it is destroyed
    // first and the connections are dropped while the hubs still exist.
    QObject ctx;
    // The last call-verify event, kept so its fields can be compared.
    std::optional<CallVerifyEvent> verify;
    std::optional<Json> match;

    Probe()
    {
        // Connects any hub signal to a recorder of the given name. The generic lambda ignores the
        // event itself.
        auto on = [this](auto *hub, auto signal, const char *name) {
            QObject::connect(hub, signal, &ctx, [this, name](const auto &) { seen << QLatin1String(name); });
        };
        on(&hubs.rooms, &RoomEvents::roomFanoutStream, "room");
        on(&hubs.calls, &CallEvents::callSignalStream, "callSignal");
        on(&hubs.calls, &CallEvents::callVerifiedStream, "callVerified");
        on(&hubs.calls, &CallEvents::callVerifyStream, "callVerify");
        on(&hubs.conversation, &ConversationEvents::typingStream, "typing");
        on(&hubs.conversation, &ConversationEvents::messageDeliveredStream, "delivered");
        on(&hubs.todos, &TodoEvents::todoSyncStream, "todo");
        on(&hubs.calls, &CallEvents::matchEventStream, "match");
        on(&hubs.letters, &LetterEvents::letterReplyArrivedStream, "letterReply");
        on(&hubs.letters, &LetterEvents::letterExpiredStream, "letterExpired");
        on(&hubs.letters, &LetterEvents::voiceLetterDeliveredStream, "voiceDelivered");
        on(&hubs.letters, &LetterEvents::voiceLetterExpiredStream, "voiceExpired");
        on(&hubs.agents, &AgentEvents::agentJobProgressStream, "job");
        on(&hubs.agents, &AgentEvents::agentBotMessageStream, "bot");
        on(&hubs.agents, &AgentEvents::agentApprovalRequestStream, "approval");
        on(&hubs.agents, &AgentEvents::agentApprovalResolvedStream, "resolved");
        on(&hubs.commerce, &CommerceEvents::tradeStatusStream, "trade");
        on(&hubs.commerce, &CommerceEvents::giftReceivedStream, "gift");
        on(&hubs.commerce, &CommerceEvents::listingExpiredStream, "listing");
        // The verify and match streams have a second listener that keeps the event's content for
        // the detailed checks.
        QObject::connect(&hubs.calls, &CallEvents::callVerifyStream, &ctx,
                         [this](const CallVerifyEvent &e) { verify = e; });
        QObject::connect(&hubs.calls, &CallEvents::matchEventStream, &ctx, [this](const Json &e) { match = e; });
        // Only the exception type name is recorded; the tag is ignored.
        setUncaughtHandler([this](std::exception_ptr e, const QString &) { errors << errorTypeName(e); });
    }
    // The handler captures this, so it is cleared before the probe goes.
    ~Probe() { setUncaughtHandler({}); }

    // The streams one frame reached.
    QStringList feed(const std::string &text)
    {
        // Clearing first makes the result hold only this frame's streams; errors stays readable
        // after the call.
        seen.clear();
        errors.clear();
        // Dispatch finishes before handleTextFrame returns, as every test that reads seen and
        // errors right after feed relies on.
        ws->handleTextFrame(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return seen;
    }
};
} // namespace

// Milliseconds always appear as three digits. The full six microsecond digits appear only when the
// part below a millisecond is not zero.
TEST(WsEnvelope, TimestampHasMillisecondsAlwaysAndMicrosecondsOnlyWhenSet)
{
    // The base time in microseconds: milliseconds since the epoch times 1000.
    const qint64 base = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toMSecsSinceEpoch() * 1000;
    const struct {
        qint64 micros;
        const char *text;
    } cases[] = {
        {0, "2026-03-04T05:06:07.000Z"},         {123000, "2026-03-04T05:06:07.123Z"},
        {123456, "2026-03-04T05:06:07.123456Z"}, {1, "2026-03-04T05:06:07.000001Z"},
        {999999, "2026-03-04T05:06:07.999999Z"},
    };
    // 123000 µs gives .123, 123456 gives .123456, and 1 gives .000001.
    for (const auto &c : cases)
        EXPECT_EQ(formatEnvelopeTimestamp(base + c.micros), c.text) << c.micros;
    EXPECT_EQ(formatEnvelopeTimestamp(0), "1970-01-01T00:00:00.000Z");
    // The last microsecond of a leap day, and a year below 1000 keeps four digits.
    EXPECT_EQ(
        formatEnvelopeTimestamp(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000 - 1),
        "2024-02-29T23:59:59.999999Z");
    // A year below 1000 is padded to four digits.
    EXPECT_EQ(formatEnvelopeTimestamp(QDateTime(QDate(999, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000),
              "0999-01-01T00:00:00.000Z");
}

// The envelope keys come out in a fixed order: type, envelope_version, seq, timestamp, payload.
// The timestamp input is in microseconds.
TEST(WsEnvelope, KeysInOrder)
{
    const Json env = buildEnvelope("typing", 7, 1'700'000'000'000'000, Json{{"type", "typing"}});
    EXPECT_EQ(
        env.dump(),
        R"({"type":"typing","envelope_version":"1","seq":7,"timestamp":"2023-11-14T22:13:20.000Z","payload":{"type":"typing"}})");
}

// decodeRoomContent accepts both standard and URL-safe base64, with or without padding. It returns
// an empty string for invalid base64, for impossible lengths and for bytes that are not UTF-8.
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
    // Guards the premise of the awkward cases.
    EXPECT_TRUE(base64Encode(awkward).contains(QLatin1Char('+')) && base64Encode(awkward).contains(QLatin1Char('/')));
}

// A null key gives the same default as an absent key.
TEST(WsEvents, DefaultsForAbsentAndNullKeys)
{
    const Json empty = Json::object();
    const RoomFanoutEvent room =
        RoomFanoutEvent::fromPayload(j(R"({"trust_label":null,"msg_type":null,"content":null})"));
    // All three nulls fall back to defaults, so the event equals a default-constructed one.
    EXPECT_EQ(room, RoomFanoutEvent{});
    EXPECT_EQ(room.trustLabel, "incognito");
    EXPECT_EQ(room.msgType, "text");
    EXPECT_EQ(CallVerifiedEvent::fromPayload(empty).sealStatus, "red");
    // ktSeq is optional and stays empty when the key is absent.
    EXPECT_FALSE(CallVerifiedEvent::fromPayload(empty).ktSeq);
    EXPECT_EQ(LetterReplyArrivedEvent::fromPayload(j(R"({"letter_id":"l1"})")).peerHandle, QStringLiteral("별빛-00"));
    EXPECT_EQ(AgentJobProgressEvent::fromPayload(empty).state, "queued");
    EXPECT_EQ(AgentBotMessageEvent::fromPayload(empty).render, "info");
    EXPECT_EQ(AgentApprovalRequestEvent::fromPayload(empty).riskTier, "reversible_local");
    EXPECT_FALSE(AgentApprovalRequestEvent::fromPayload(empty).requiresStepUp);
    EXPECT_EQ(AgentApprovalResolvedEvent::fromPayload(empty).decision, "expired");
    const CallSignalEvent signal = CallSignalEvent::fromPayload(empty);
    EXPECT_TRUE(signal.callId.isEmpty());
    // Optional call-signal fields stay empty, and the call id is an empty string.
    EXPECT_FALSE(signal.sdp || signal.iceCandidate || signal.callType || signal.conversationId);
}

// Numbers are cut toward zero: 12.9 becomes 12 and -2.5 becomes -2. Keys that are read but not
// stored, such as sender_label and caller_device_id, leave equality unaffected.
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
    // A null error_code becomes nullopt.
    EXPECT_EQ(job, (AgentJobProgressEvent{"j", "b", "running", -2, QStringLiteral("x"), std::nullopt, 9}));

    // 5.0 is accepted as the integer 5.
    EXPECT_EQ(
        CallVerifiedEvent::fromPayload(j(R"({"seal_status":"green","kt_seq":5.0,"institution_verified":false})")).ktSeq,
        5);
    EXPECT_EQ(AgentApprovalRequestEvent::fromPayload(j(R"({"requires_step_up":true})")).requiresStepUp, true);
}

// The empty stream name marks frames the client handles itself; they, and the unknown presence
// frame, must reach no stream and report nothing.
TEST(WsFrames, EachTypeReachesItsStream)
{
    const struct {
        const char *type;
        const char *stream; // empty: handled by the connection itself
    } cases[] = {
        {"room_fanout", "room"},
        {"call_signal", "callSignal"},
        {"call_verified", "callVerified"},
        {"call_verify_challenge", "callVerify"},
        {"call_verify_proof", "callVerify"},
        {"typing", "typing"},
        {"message_delivered", "delivered"},
        {"todo_update", "todo"},
        {"todo_assigned", "todo"},
        {"todo_reviewed", "todo"},
        {"match_found", "match"},
        {"match_skipped", "match"},
        {"match_signal", "match"},
        {"letter_reply_arrived", "letterReply"},
        {"letter_expired", "letterExpired"},
        {"voice_letter_delivered", "voiceDelivered"},
        {"voice_letter_expired", "voiceExpired"},
        {"agent_job_progress", "job"},
        {"agent_bot_message", "bot"},
        {"agent_approval_request", "approval"},
        {"agent_approval_resolved", "resolved"},
        {"trade_status_update", "trade"},
        {"gift_received", "gift"},
        {"listing_expired", "listing"},
        {"session_ready", ""},
        {"pong", ""},
        {"error", ""},
        {"server_drain", ""},
        {"presence", ""}, // unknown: dropped
    };
    Probe probe;
    for (const auto &c : cases) {
        // Each frame carries an envelope seq of 3 and an empty payload, and it must reach exactly
        // its one stream.
        const QStringList reached = probe.feed(std::string(R"({"type":")") + c.type + R"(","seq":3,"payload":{}})");
        EXPECT_EQ(reached, *c.stream ? QStringList{QLatin1String(c.stream)} : QStringList()) << c.type;
        EXPECT_TRUE(probe.errors.isEmpty()) << c.type;
    }

    // The verify event's kind comes from the frame type: proof or challenge.
    probe.feed(R"({"type":"call_verify_proof","payload":{"call_id":"c"}})");
    EXPECT_EQ(probe.verify, (CallVerifyEvent{"proof", "c"}));
    probe.feed(R"({"type":"call_verify_challenge","payload":{}})");
    EXPECT_EQ(probe.verify->kind, "challenge");
    // The match event is the payload with its type key replaced by the frame type.
    probe.feed(R"({"type":"match_found","payload":{"peer":"x","type":"other"}})");
    EXPECT_EQ(probe.match->dump(), R"({"peer":"x","type":"match_found"})");

    // A drain notice arms the reconnect after its delay (5 s when absent or null,
    // a fraction cut off).
    const struct {
        const char *payload;
        qint64 ms;
    } drains[] = {{"{}", 5000}, {R"({"reconnect_after_ms":null})", 5000}, {R"({"reconnect_after_ms":1500.7})", 1500}};
    for (const auto &d : drains) {
        // A fresh probe for each case, so no drain timer from an earlier case is pending when
        // nextDueInMs is read.
        Probe fresh;
        fresh.feed(std::string(R"({"type":"server_drain","payload":)") + d.payload + "}");
        EXPECT_EQ(fresh.clock->nextDueInMs(), d.ms) << d.payload;
    }
}

// Frames that are not a JSON object with a string type and an object payload are dropped silently,
// with no report.
TEST(WsFrames, MalformedFramesAreDroppedSilently)
{
    Probe probe;
    for (const char *text :
         {"", "not json", "[1,2]", "\"typing\"", "42", "{}", R"({"type":"typing"})", R"({"payload":{}})",
          R"({"type":null,"payload":{}})", R"({"type":"typing","payload":null})"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(probe.feed(text).isEmpty());
        EXPECT_TRUE(probe.errors.isEmpty());
    }
    // Bytes that are not UTF-8 never make a frame (the socket hands over text, so
    // this is the reader's own guard).
    EXPECT_FALSE(
        parseIncomingFrame(QByteArrayView("{\"type\":\"typing\",\"payload\":{\"conversation_id\":\"\xff\"}}")));
}

// A frame of the right shape whose fields have the wrong JSON types is dropped, and exactly one
// FormatError is reported for it.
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
    Probe probe;
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        // Advancing by a full report window before each frame keeps the burst limit from holding
        // back any of these reports.
        probe.clock->advance(WsClient::kFrameReportWindowMs); // past the burst limit of bad-frame reports
        EXPECT_TRUE(probe.feed(text).isEmpty());
        EXPECT_EQ(probe.errors, QStringList{QStringLiteral("FormatError")});
    }
}
