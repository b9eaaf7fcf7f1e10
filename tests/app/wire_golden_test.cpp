// Golden tables of the websocket's event records (tests/snapshots/events/): each
// case is a frame as the service sends it, and what the client's hubs make of it:
// the stream it reaches with its record, nothing, or the failure reported.
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "snapshot.h"
#include "ws_all_hubs.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Absent optional values become JSON null, so a golden shows a missing field as null instead of
// dropping the key.
Json text(const QString &s) { return s.toStdString(); }
Json text(const std::optional<QString> &s) { return s ? text(*s) : Json(); }
Json number(const std::optional<qint64> &n) { return n ? Json(*n) : Json(); }

// Each describe overload flattens one record's fields into JSON under fixed keys; renaming a key
// changes every golden that holds that record.
Json describe(const RoomFanoutEvent &e)
{
    return {{"roomId", text(e.roomId)},
            {"messageId", text(e.messageId)},
            {"seq", e.seq},
            {"senderSpaceId", text(e.senderSpaceId)},
            {"trustLabel", text(e.trustLabel)},
            {"msgType", text(e.msgType)},
            {"content", text(e.content)},
            {"createdAt", text(e.createdAt)}};
}
Json describe(const CallSignalEvent &e)
{
    return {{"signalType", text(e.signalType)},
            {"callId", text(e.callId)},
            {"sdp", text(e.sdp)},
            {"iceCandidate", text(e.iceCandidate)},
            {"callType", text(e.callType)},
            {"conversationId", text(e.conversationId)}};
}
Json describe(const CallVerifiedEvent &e)
{
    return {{"callId", text(e.callId)},
            {"sealStatus", text(e.sealStatus)},
            {"institutionName", text(e.institutionName)},
            {"ktSeq", number(e.ktSeq)}};
}
Json describe(const CallVerifyEvent &e) { return {{"kind", text(e.kind)}, {"callId", text(e.callId)}}; }
Json describe(const TypingEvent &e) { return {{"conversationId", text(e.conversationId)}, {"isTyping", e.isTyping}}; }
Json describe(const MessageDeliveredEvent &e) { return {{"conversationId", text(e.conversationId)}, {"seq", e.seq}}; }
Json describe(const LetterReplyArrivedEvent &e)
{
    return {
        {"letterId", text(e.letterId)}, {"conversationId", text(e.conversationId)}, {"peerHandle", text(e.peerHandle)}};
}
Json describe(const LetterExpiredEvent &e) { return {{"letterId", text(e.letterId)}}; }
Json describe(const VoiceLetterExpiredEvent &e) { return {{"letterId", text(e.letterId)}}; }
Json describe(const AgentJobProgressEvent &e)
{
    return {{"jobId", text(e.jobId)}, {"botThreadId", text(e.botThreadId)},
            {"state", text(e.state)}, {"progress", e.progress},
            {"label", text(e.label)}, {"errorCode", text(e.errorCode)},
            {"eventSeq", e.eventSeq}};
}
Json describe(const AgentBotMessageEvent &e)
{
    return {{"botThreadId", text(e.botThreadId)},
            {"jobId", text(e.jobId)},
            {"eventSeq", e.eventSeq},
            {"render", text(e.render)},
            {"label", text(e.label)}};
}
// riskTierSent is kept next to riskTier, so the golden shows both values.
Json describe(const AgentApprovalRequestEvent &e)
{
    return {{"jobId", text(e.jobId)},
            {"botThreadId", text(e.botThreadId)},
            {"approvalId", text(e.approvalId)},
            {"riskTier", text(e.riskTier)},
            {"riskTierSent", e.riskTierSent},
            {"summaryLabel", text(e.summaryLabel)},
            {"requiresStepUp", e.requiresStepUp}};
}
Json describe(const AgentApprovalResolvedEvent &e)
{
    return {{"approvalId", text(e.approvalId)}, {"decision", text(e.decision)}};
}
Json describe(const TodoReviewEvent &e)
{
    const TodoReviewNotice &r = e.review;
    return {{"decided", e.decided},
            {"id", text(r.id)},
            {"todoId", text(r.todoId)},
            {"reviewer", text(r.reviewerAccountId)},
            {"status", text(r.status)},
            {"memoSealed", r.memoSealed ? Json(text(*r.memoSealed)) : Json()},
            {"opinionSealed", r.opinionSealed ? Json(text(*r.opinionSealed)) : Json()},
            {"todo", r.todo ? *r.todo : Json()}};
}
// Records that carry nothing but that they came.
template <class E>
Json describe(const E &)
{
    // The template is used only where no overload above matches, giving an empty object for
    // records that show only that they arrived.
    return Json::object();
}
// Match events already are JSON and are shown as they came.
Json describe(const Json &matchEvent) { return matchEvent; }

// Every hub over one client without a socket; each frame's outcome as JSON.
struct WireProbe {
    // A client built without a socket; frames reach it only through handleTextFrame in read().
    std::shared_ptr<WsClient> ws = std::make_shared<WsClient>(std::make_shared<ManualClock>());
    WsAllHubs hubs{ws};
    // Context for every connection, so they end when the probe is destroyed.
    QObject ctx;
    Json reached = Json::array();
    QStringList failures;

    WireProbe()
    {
        // One generic helper connects any hub signal and labels its records with the stream's
        // name.
        auto on = [this](auto *hub, auto signal, const char *stream) {
            QObject::connect(hub, signal, &ctx, [this, stream](const auto &record) {
                // Records are appended in emission order, so a frame reaching two streams shows
                // both, in that order.
                reached.push_back(Json{{"stream", stream}, {"record", describe(record)}});
            });
        };
        on(&hubs.rooms, &RoomEvents::roomFanoutStream, "roomFanout");
        on(&hubs.calls, &CallEvents::callSignalStream, "callSignal");
        on(&hubs.calls, &CallEvents::callVerifiedStream, "callVerified");
        on(&hubs.calls, &CallEvents::callVerifyStream, "callVerify");
        on(&hubs.calls, &CallEvents::matchEventStream, "matchEvent");
        on(&hubs.conversation, &ConversationEvents::typingStream, "typing");
        on(&hubs.conversation, &ConversationEvents::messageDeliveredStream, "messageDelivered");
        on(&hubs.todos, &TodoEvents::todoSyncStream, "todoSync");
        on(&hubs.todos, &TodoEvents::todoReviewStream, "todoReview");
        on(&hubs.letters, &LetterEvents::letterReplyArrivedStream, "letterReplyArrived");
        on(&hubs.letters, &LetterEvents::letterExpiredStream, "letterExpired");
        on(&hubs.letters, &LetterEvents::voiceLetterDeliveredStream, "voiceLetterDelivered");
        on(&hubs.letters, &LetterEvents::voiceLetterExpiredStream, "voiceLetterExpired");
        on(&hubs.agents, &AgentEvents::agentJobProgressStream, "agentJobProgress");
        on(&hubs.agents, &AgentEvents::agentBotMessageStream, "agentBotMessage");
        on(&hubs.agents, &AgentEvents::agentApprovalRequestStream, "agentApprovalRequest");
        on(&hubs.agents, &AgentEvents::agentApprovalResolvedStream, "agentApprovalResolved");
        on(&hubs.commerce, &CommerceEvents::tradeStatusStream, "tradeStatus");
        on(&hubs.commerce, &CommerceEvents::giftReceivedStream, "giftReceived");
        on(&hubs.commerce, &CommerceEvents::listingExpiredStream, "listingExpired");
        // Failures thrown while a frame is handled are caught here by type name; the destructor
        // clears this process-wide handler.
        setUncaughtHandler([this](std::exception_ptr e, const QString &) { failures << errorTypeName(e); });
    }
    ~WireProbe() { setUncaughtHandler({}); }

    // Clears the last frame's outcome, then gathers what arrives while handleTextFrame runs for
    // this one frame.
    Json read(const Json &frame)
    {
        reached = Json::array();
        failures.clear();
        ws->handleTextFrame(QString::fromStdString(frame.dump()));
        Json out = Json::object();
        out["reached"] = reached;
        // The "reported" key is added only when something failed, so a clean frame's snapshot
        // holds only "reached".
        if (!failures.isEmpty()) {
            Json reported = Json::array();
            for (const QString &f : std::as_const(failures))
                reported.push_back(f.toStdString());
            out["reported"] = reported;
        }
        return out;
    }
};

} // namespace

// One probe serves every table; each read() starts from an empty outcome.
TEST(WireGolden, EventRecordsOfEveryHub)
{
    WireProbe probe;
    // Each name is a table under events/, and every frame in it is checked against its stored
    // outcome.
    for (const char *table : {"calls", "conversation", "rooms", "letters", "agents", "commerce", "todos"})
        checkSnapshot(QStringLiteral("events/") + QLatin1String(table),
                      [&](const Json &frame) { return probe.read(frame); });
}
