// The call service over a scripted media engine: the signalling of one call, the ring
// timer on the container's clock, candidates before descriptions, signals of other
// calls, and every end while a step is suspended.
#include "calls/call_candidate.h"
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "foundation/task_helper.h"
#include "platform/media/candidate_intake.h"
#include "platform/media/media_providers.h"

#include "call_test_support.h"
#include "fake_conversations.h"
#include "scripted_media.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Builds a signal event for onSignal; the conversation defaults to chat-1, which the fixture
// registers for alice and bob, so most tests need only a type and an id.
CallSignalEvent signal(const QString &type, const QString &callId, std::optional<QString> sdp = std::nullopt,
                       std::optional<QString> candidate = std::nullopt, std::optional<QString> callType = std::nullopt,
                       std::optional<QString> conversation = QStringLiteral("chat-1"))
{
    return CallSignalEvent{type, callId, sdp, candidate, callType, conversation};
}

// A host candidate line whose foundation is `tag`, so that the engine's log names it.
QString candidateLine(const QString &tag)
{
    return QStringLiteral("candidate:%1 1 udp 2122260223 192.0.2.1 9 typ host").arg(tag);
}
QString candidateText(const QString &tag, int index = 0)
{
    // The line is wrapped as JSON text with mid "audio0" and the given index, the form the
    // candidates take in signals.
    return candidateJson({candidateLine(tag), QStringLiteral("audio0"), index});
}
// The engine's log line of a candidate that reached it.
QString added(const QString &tag) { return QStringLiteral("addIceCandidate:") + candidateLine(tag); }

// Fixture: the container runs on a ManualClock, so the ring timer and the per-second candidate
// allowance move only when a test advances it; errors reported go to `reporter`, and each media
// error kind is collected in `mediaErrors`.
class CallServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        clock = std::make_shared<ManualClock>();
        container = signedInContainer(service, QStringLiteral("alice"), parts());
        addCallConversation(service, QStringLiteral("chat-1"), {QStringLiteral("alice"), QStringLiteral("bob")});
        container->override(mediaEngineProviderKey, engine);
        ASSERT_TRUE(connectWebsocket(*container, service, QStringLiteral("alice")));
        calls = callServiceProvider(*container);
        calls->setOnMediaError([this](MediaErrorKind k) { mediaErrors << k; });
    }
    void TearDown() override
    {
        // Sessions still loading hold coroutines that a destroyed container never resumes.
        runUntil([&] {
            return !sessionProvider(*container).value().isLoading() &&
                   !activeAuthSessionProvider(*container).value().isLoading();
        });
        spin(20); // resumptions already queued run before their senders go
        calls.reset();
        container.reset();
        // Steps still held at a gate are cancelled, so no scripted engine call waits on after the
        // container is gone.
        engine->gates->cancelAll();
        spin(20);
    }

    // The clock and reporter are injected through the container parts, so the call service uses
    // them rather than its own.
    TestContainerParts parts()
    {
        TestContainerParts p;
        p.clock = clock;
        p.reporter = reporter;
        return p;
    }
    const CallState &state() { return calls->current(); }
    CallPhase phase() { return state().phase; }
    QString callId() { return state().callId.value_or(QString()); }
    // Places a call and waits until its offer went out.
    void placeAndWaitForOffer(const QString &type = QStringLiteral("video"))
    {
        // The count is taken first, so the wait sees a new offer even when earlier tests in the
        // case already sent one.
        const int before = int(sentSignals(service, QStringLiteral("offer")).size());
        detach(calls->placeCall(type, QStringLiteral("chat-1")));
        ASSERT_TRUE(runUntil([&] { return sentSignals(service, QStringLiteral("offer")).size() > before; }));
    }
    void ring(const QString &id = QStringLiteral("call-in-1"), std::optional<QString> type = QStringLiteral("video"))
    {
        calls->onSignal(signal(QStringLiteral("offer"), id, ScriptedPeerConnection::offerSdp, std::nullopt, type));
    }
    bool ended() { return phase() == CallPhase::ended; }

    FakeService service;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<ScriptedMediaEngine> engine = std::make_shared<ScriptedMediaEngine>();
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<CallService> calls;
    QList<MediaErrorKind> mediaErrors;
};

} // namespace

TEST_F(CallServiceTest, AnOutgoingVideoCallOffersAndEndsAfterFortyFiveSecondsWithoutAnswer)
{
    placeAndWaitForOffer();
    EXPECT_EQ(phase(), CallPhase::outgoingRinging);
    // Call ids count per service from 0; the second call below ends in "-1".
    EXPECT_TRUE(callId().startsWith(QLatin1String("call-")) && callId().endsWith(QLatin1String("-0")));
    const Json offer = sentSignals(service, QStringLiteral("offer")).back();
    EXPECT_EQ(offer["call_type"], "video");
    EXPECT_EQ(offer["conversation_id"], "chat-1");
    EXPECT_EQ(offer["call_id"], ss(callId()));
    EXPECT_EQ(offer["sdp"], ss(ScriptedPeerConnection::offerSdp));
    EXPECT_FALSE(offer.contains("ice_candidate"));
    ASSERT_EQ(engine->asked.size(), 1);
    EXPECT_TRUE(engine->asked.front().video);
    // The audio track is added before the video track.
    EXPECT_EQ(engine->lastPc()->log.mid(0, 2), QStringList({"addTrack:audio", "addTrack:video"}));

    // One millisecond short of kRingTimeoutMs, the call still rings; the last millisecond ends it
    // with exactly one "ended" signal and resets the state to initial(ended).
    advanceClock(*clock, CallService::kRingTimeoutMs - 1);
    EXPECT_EQ(phase(), CallPhase::outgoingRinging);
    advanceClock(*clock, 1);
    ASSERT_TRUE(runUntil([&] { return sentSignals(service, QStringLiteral("ended")).size() == 1; }));
    EXPECT_TRUE(ended());
    EXPECT_EQ(state(), CallState::initial(CallPhase::ended));
    EXPECT_FALSE(engine->anythingOpen());

    // The next call of this service counts on.
    placeAndWaitForOffer(QStringLiteral("voice"));
    EXPECT_TRUE(callId().endsWith(QLatin1String("-1")));
    EXPECT_FALSE(engine->asked.back().video);
}

TEST_F(CallServiceTest, AnAnswerStopsTheRingAndQueuedCandidatesFollowItInOrder)
{
    placeAndWaitForOffer();
    const QString id = callId();
    // Candidates that arrive before the answer are queued; the malformed third one is dropped.
    calls->onSignal(signal(QStringLiteral("ice_candidate"), id, std::nullopt, candidateText(QStringLiteral("c1"))));
    calls->onSignal(signal(QStringLiteral("ice_candidate"), id, std::nullopt, candidateText(QStringLiteral("c2"))));
    calls->onSignal(signal(QStringLiteral("ice_candidate"), id, std::nullopt, QStringLiteral("{not json")));
    calls->onSignal(signal(QStringLiteral("answer"), id, ScriptedPeerConnection::offerSdp));
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::connecting; }));
    const QStringList log = engine->lastPc()->log;
    const auto at = log.indexOf(QStringLiteral("setRemoteDescription:answer"));
    ASSERT_GE(at, 0);
    // The two queued candidates are applied right after the answer is set, in the order they
    // arrived.
    EXPECT_EQ(log.mid(at + 1, 2), QStringList({added(QStringLiteral("c1")), added(QStringLiteral("c2"))}));

    // After the description, a candidate goes in at once.
    calls->onSignal(signal(QStringLiteral("ice_candidate"), id, std::nullopt, candidateText(QStringLiteral("c3"))));
    ASSERT_TRUE(runUntil([&] { return engine->lastPc()->log.contains(added(QStringLiteral("c3"))); }));

    // Once answered, the ring timer no longer applies: even twice the timeout leaves the call
    // connecting.
    advanceClock(*clock, CallService::kRingTimeoutMs * 2);
    EXPECT_EQ(phase(), CallPhase::connecting);
    // setState acts synchronously, so the phase changes with no wait.
    engine->lastPc()->setState(PeerConnectionState::Connected);
    EXPECT_EQ(phase(), CallPhase::connected);
    // Local candidates go out as JSON text while the call has its ids.
    engine->lastPc()->emitCandidate(
        {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QStringLiteral("video0"), 0});
    ASSERT_TRUE(runUntil([&] { return !sentSignals(service, QStringLiteral("ice_candidate")).isEmpty(); }));
    // The sent candidate, parsed back from its JSON text, equals what the connection emitted.
    const auto sent = parseCandidate(
        qs(sentSignals(service, QStringLiteral("ice_candidate")).front()["ice_candidate"].get<std::string>()));
    EXPECT_EQ(sent,
              (IceCandidate{QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QStringLiteral("video0"), 0}));

    // A connection that drops ends the call at once, without a signal.
    calls->setExpectedPeerIk(QStringLiteral("ik"));
    engine->lastPc()->setState(PeerConnectionState::Disconnected);
    EXPECT_EQ(state(), CallState::initial(CallPhase::ended));
    EXPECT_FALSE(calls->expectedPeerIk());
    EXPECT_TRUE(sentSignals(service, QStringLiteral("ended")).isEmpty());
    EXPECT_FALSE(engine->anythingOpen());
}

TEST_F(CallServiceTest, SignalsOfAnotherCallChangeNothing)
{
    placeAndWaitForOffer();
    const QString other = QStringLiteral("call-somebody-else");
    // Each signal type, sent with another call's id and with an empty id, is ignored even when it
    // carries an sdp and a candidate.
    for (const char *type : {"answer", "ice_candidate", "ended", "rejected"}) {
        SCOPED_TRACE(type);
        calls->onSignal(signal(QString::fromLatin1(type), other, ScriptedPeerConnection::offerSdp,
                               candidateText(QStringLiteral("x"))));
        calls->onSignal(signal(QString::fromLatin1(type), QString(), ScriptedPeerConnection::offerSdp,
                               candidateText(QStringLiteral("x"))));
        spin(10);
        EXPECT_EQ(phase(), CallPhase::outgoingRinging);
    }
    EXPECT_FALSE(engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer")));
    EXPECT_FALSE(engine->lastPc()->log.contains(added(QStringLiteral("x"))));
    // Its own end is taken.
    calls->onSignal(signal(QStringLiteral("rejected"), callId()));
    EXPECT_TRUE(ended());
    EXPECT_FALSE(engine->anythingOpen());
}

TEST_F(CallServiceTest, AnIncomingOfferRingsUntilAcceptedAndLaterOffersAreIgnored)
{
    // An offer with no call type is taken as voice.
    calls->onSignal(signal(QStringLiteral("offer"), QStringLiteral("call-in-1"), ScriptedPeerConnection::offerSdp));
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::incomingRinging; }));
    EXPECT_EQ(state().type, QStringLiteral("voice")); // no call type: a voice call
    EXPECT_EQ(state().chatId, QStringLiteral("chat-1"));
    // The peer connection is built while the call rings, but media is not asked for until the user
    // accepts.
    ASSERT_TRUE(runUntil([&] { return engine->lastPc() != nullptr; }));
    EXPECT_TRUE(engine->asked.isEmpty()); // media waits for the user

    // The count is taken first, so the check below sees that nothing was sent in reply to the
    // second offer.
    const qsizetype sent = sentSignals(service).size();
    ring(QStringLiteral("call-in-2"));
    spin(20);
    EXPECT_EQ(callId(), QStringLiteral("call-in-1"));
    EXPECT_EQ(engine->pcs.size(), 1);
    // Nothing answered to the second offer (the websocket's own frames may go on).
    EXPECT_EQ(sentSignals(service).size(), sent);

    // Two accepts lead to one media request and one answer.
    detach(calls->accept());
    detach(calls->accept()); // a second press opens nothing more
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::connecting; }));
    EXPECT_EQ(engine->asked.size(), 1);
    EXPECT_FALSE(engine->asked.front().video);
    ASSERT_TRUE(runUntil([&] { return sentSignals(service, QStringLiteral("answer")).size() == 1; }));
    EXPECT_EQ(sentSignals(service, QStringLiteral("answer")).front()["call_id"], "call-in-1");
    calls->onSignal(signal(QStringLiteral("ended"), QStringLiteral("call-in-1")));
    EXPECT_TRUE(ended());
    EXPECT_FALSE(engine->anythingOpen());
}

TEST_F(CallServiceTest, AnAcceptTheMomentItRingsWaitsForTheOffer)
{
    // Holding setRemoteDescription keeps the offer only half applied, so the accept below must
    // wait for it to finish before it asks for media.
    engine->gates->hold(QStringLiteral("setRemoteDescription"));
    ring();
    ASSERT_TRUE(runUntil([&] { return engine->gates->isWaiting(QStringLiteral("setRemoteDescription")); }));
    detach(calls->accept());
    spin(20);
    EXPECT_TRUE(engine->asked.isEmpty()); // no media before the offer is in
    engine->gates->release(QStringLiteral("setRemoteDescription"));
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::connecting; }));
    EXPECT_EQ(engine->asked.size(), 1);

    // An offer the connection refuses cannot be answered: accepting ends the call.
    calls->hangUp();
    engine->gates->hold(QStringLiteral("setRemoteDescription"));
    ring(QStringLiteral("call-in-2"));
    ASSERT_TRUE(runUntil([&] { return engine->gates->isWaiting(QStringLiteral("setRemoteDescription")); }));
    // refuseRemote makes the connection reject the held offer; the pending accept then ends the
    // call, and no media is asked for a second time.
    engine->lastPc()->refuseRemote = true;
    detach(calls->accept());
    engine->gates->release(QStringLiteral("setRemoteDescription"));
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(engine->asked.size(), 1);
    EXPECT_FALSE(engine->anythingOpen());
}

TEST_F(CallServiceTest, AnOfferRingsOnlyInAConversationOfTheUsersOwn)
{
    const QString membersPath = QStringLiteral("/v1/conversations/:id/members");
    addCallConversation(service, QStringLiteral("chat-others"), {QStringLiteral("bob"), QStringLiteral("carol")});
    // A service that names members of its own choosing, this user not among them.
    Json forged = Json::array();
    for (const char *space : {"sp-bob", "sp-carol"})
        forged.push_back(Json{{"space_id", space}, {"role", "member"}, {"joined_at", "2024-01-01T00:00:00Z"}});
    service.state<FakeConversationMembers>().byConversation.insert(QStringLiteral("chat-forged"), forged);
    struct Case {
        const char *what;
        std::optional<QString> conversation;
        bool asks; // whether the member list is asked for at all
        std::function<void()> before;
    };
    // A missing or empty conversation id is refused before any member list is requested; every
    // other case makes exactly one request and still does not ring.
    const std::vector<Case> cases{
        {"a conversation of others", QStringLiteral("chat-others"), true, nullptr},
        {"a conversation the service does not know", QStringLiteral("chat-nowhere"), true, nullptr},
        {"a member list without this user", QStringLiteral("chat-forged"), true, nullptr},
        {"the check fails", QStringLiteral("chat-1"), true,
         [&] { service.failNext("GET", QStringLiteral("/v1/conversations/:id/members"), 500); }},
        {"no conversation", std::nullopt, false, nullptr},
        {"an empty conversation id", QString(), false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            c.before();
        const int asked = service.countTo("GET", membersPath);
        calls->onSignal(signal(QStringLiteral("offer"), QStringLiteral("call-x"), ScriptedPeerConnection::offerSdp,
                               std::nullopt, QStringLiteral("video"), c.conversation));
        // The wait lasts until the membership check is no longer pending, so each case is judged
        // after the check has finished.
        ASSERT_TRUE(runUntil([&] { return !calls->offerInCheck(); }));
        spin(20);
        EXPECT_EQ(service.countTo("GET", membersPath), asked + (c.asks ? 1 : 0));
        EXPECT_EQ(phase(), CallPhase::idle);
        EXPECT_TRUE(engine->pcs.isEmpty());
    }
    // Across all refused offers nothing is sent to the caller.
    EXPECT_TRUE(sentSignals(service).isEmpty()); // refused without a word to the caller

    // The user's own conversation rings.
    ring();
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::incomingRinging; }));
    EXPECT_EQ(state().chatId, QStringLiteral("chat-1"));
}

TEST_F(CallServiceTest, WhileAnOfferIsCheckedItsCandidatesWaitAnotherOfferFindsTheLineBusyAndItsEndStopsIt)
{
    const QString membersPath = QStringLiteral("/v1/conversations/:id/members");
    // Delaying the member reply 300 ms keeps the check pending while more signals arrive.
    service.delayNext("GET", membersPath, 300);
    ring(QStringLiteral("call-in-1"));
    // offerInCheck names the offer still being checked; nothing rings until the check passes.
    ASSERT_EQ(calls->offerInCheck(), QStringLiteral("call-in-1"));
    EXPECT_EQ(phase(), CallPhase::idle); // nothing rings before the check
    calls->onSignal(signal(QStringLiteral("ice_candidate"), QStringLiteral("call-in-1"), std::nullopt,
                           candidateText(QStringLiteral("early"))));
    // A second offer during the check is neither checked nor rung: only one member request is
    // made, and the first call is the one that rings.
    ring(QStringLiteral("call-in-2"));
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::incomingRinging; }));
    EXPECT_EQ(callId(), QStringLiteral("call-in-1"));
    EXPECT_EQ(service.countTo("GET", membersPath), 1);
    ASSERT_TRUE(runUntil([&] { return engine->lastPc() && engine->lastPc()->log.contains(added("early")); }));
    const QStringList log = engine->lastPc()->log;
    // The candidate that came during the check is applied only after the offer's description is
    // set.
    EXPECT_LT(log.indexOf(QStringLiteral("setRemoteDescription:offer")), log.indexOf(added("early")));
    calls->reject();

    // The caller ends before the check is done: it never rings.
    service.delayNext("GET", membersPath, 300);
    // If the caller ends while the check is pending, the offer stops being checked at once and,
    // even after the delayed reply arrives, no new peer connection is made; the ended phase comes
    // from the earlier reject.
    ring(QStringLiteral("call-in-3"));
    ASSERT_TRUE(calls->offerInCheck());
    calls->onSignal(signal(QStringLiteral("ended"), QStringLiteral("call-in-3")));
    EXPECT_FALSE(calls->offerInCheck());
    spin(400);
    EXPECT_EQ(phase(), CallPhase::ended);
    EXPECT_EQ(engine->pcs.size(), 1);
}

TEST_F(CallServiceTest, ACandidateFloodIsCutToWhatACallTakesAndTheCallGoesOn)
{
    // Ten thousand before the offer is in (empty ones among them): the queue keeps what
    // one second admits.
    engine->gates->hold(QStringLiteral("setRemoteDescription"));
    ring();
    ASSERT_TRUE(runUntil([&] { return engine->gates->isWaiting(QStringLiteral("setRemoteDescription")); }));
    // One in every seven candidates is empty; the queue still stops at exactly kPerSecond.
    for (int i = 0; i < 10'000; ++i)
        calls->onSignal(signal(QStringLiteral("ice_candidate"), QStringLiteral("call-in-1"), std::nullopt,
                               i % 7 == 3 ? candidateJson({}) : candidateText(QStringLiteral("f%1").arg(i))));
    EXPECT_EQ(calls->pendingCandidateCount(), CandidateBudget::kPerSecond);
    engine->gates->release(QStringLiteral("setRemoteDescription"));
    detach(calls->accept());
    ASSERT_TRUE(runUntil([&] { return sentSignals(service, QStringLiteral("answer")).size() == 1; }));
    const auto applied = [&] { return engine->lastPc()->log.filter(QStringLiteral("addIceCandidate:")).size(); };
    // After accepting, the queued kPerSecond candidates are all applied.
    EXPECT_EQ(applied(), CandidateBudget::kPerSecond);

    // Each further second admits its share until the call has taken all it takes.
    for (int second = 1; second <= 3; ++second) {
        advanceClock(*clock, 1000);
        for (int i = 0; i < 200; ++i)
            calls->onSignal(signal(QStringLiteral("ice_candidate"), QStringLiteral("call-in-1"), std::nullopt,
                                   candidateText(QStringLiteral("s%1-%2").arg(second).arg(i))));
    }
    ASSERT_TRUE(runUntil([&] { return applied() == CandidateBudget::kPerCall; }));
    EXPECT_TRUE(engine->lastPc()->log.contains(added(QStringLiteral("s1-0"))));
    EXPECT_FALSE(engine->lastPc()->log.contains(added(QStringLiteral("s1-50"))));
    EXPECT_EQ(phase(), CallPhase::connecting);
    engine->lastPc()->setState(PeerConnectionState::Connected);
    EXPECT_EQ(phase(), CallPhase::connected);

    // The next call starts with a fresh allowance.
    calls->hangUp();
    placeAndWaitForOffer();
    calls->onSignal(
        signal(QStringLiteral("ice_candidate"), callId(), std::nullopt, candidateText(QStringLiteral("n"))));
    EXPECT_EQ(calls->pendingCandidateCount(), 1);
}

TEST_F(CallServiceTest, CandidatesThatNameTheirAddressAreNeverQueuedNorPassedOn)
{
    placeAndWaitForOffer();
    const QString id = callId();
    // Candidates that name a host, whether an .local name or a DNS name, are dropped; only the
    // IPv4 and IPv6 literals are queued, and they are applied in arrival order.
    for (const QString &line : {QStringLiteral("candidate:1 1 udp 2122260223 0b3c7e4a-1d2f.local 54321 typ host"),
                                QStringLiteral("candidate:2 1 udp 2122260223 peer.example.com 54321 typ host"),
                                QStringLiteral("candidate:3 1 udp 2122260223 192.0.2.1 54321 typ host"),
                                QStringLiteral("candidate:4 1 udp 2122260223 2001:db8::1 54321 typ host")})
        calls->onSignal(signal(QStringLiteral("ice_candidate"), id, std::nullopt,
                               candidateJson({line, QStringLiteral("audio0"), 0})));
    EXPECT_EQ(calls->pendingCandidateCount(), 2);
    calls->onSignal(signal(QStringLiteral("answer"), id, ScriptedPeerConnection::offerSdp));
    ASSERT_TRUE(runUntil([&] { return phase() == CallPhase::connecting; }));
    const QStringList applied = engine->lastPc()->log.filter(QStringLiteral("addIceCandidate:"));
    ASSERT_EQ(applied.size(), 2);
    EXPECT_TRUE(applied[0].contains(QLatin1String("192.0.2.1")));
    EXPECT_TRUE(applied[1].contains(QLatin1String("2001:db8::1")));
}

TEST_F(CallServiceTest, AnOfferThatIsNotADescriptionOfItsCallNeverRings)
{
    // The offer is cut before its "m=video" section, so it is audio-only while the signal claims a
    // video call.
    const QString audioOnly =
        ScriptedPeerConnection::offerSdp.left(ScriptedPeerConnection::offerSdp.indexOf("m=video"));
    // A missing, empty, unparsable or audio-only offer leaves the call idle, builds no peer
    // connection, and is reported under "call.signal".
    for (const std::optional<QString> &sdp :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("garbage")), std::optional<QString>(audioOnly)}) {
        calls->onSignal(
            signal(QStringLiteral("offer"), QStringLiteral("call-bad"), sdp, std::nullopt, QStringLiteral("video")));
        spin(5);
        EXPECT_EQ(phase(), CallPhase::idle);
    }
    EXPECT_TRUE(engine->pcs.isEmpty());
    EXPECT_TRUE(reporter->tags().contains(QStringLiteral("call.signal")));
}

TEST_F(CallServiceTest, AnEndWhileAStepIsSuspendedLeavesNothingBehind)
{
    struct Case {
        const char *step;
        bool incoming;
        const char *end; // "hangUp", "peer", "reject", "dispose-like teardown by a new call"
    };
    const std::vector<Case> cases{
        {"createPeerConnection", false, "hangUp"}, {"getUserMedia", false, "peer"},
        {"createOffer", false, "hangUp"},          {"setLocalDescription", false, "newCall"},
        {"createPeerConnection", true, "peer"},    {"setRemoteDescription", true, "reject"},
        {"getUserMedia", true, "hangUp"},          {"createAnswer", true, "peer"},
        {"setLocalDescription", true, "reject"},
    };
    // Each case must leave as many timers pending as before it started, so no ended call keeps a
    // ring timer.
    const int baselineTimers = clock->pendingTimers();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.incoming ? " incoming " : " outgoing ") + c.end);
        // Received frames are cleared each case, so the single "ended" in the newCall case is that
        // case's own.
        service.clearWsReceived();
        const QString step = QString::fromLatin1(c.step);
        // The named step is held, so the call stops there and the end arrives while it is
        // suspended.
        engine->gates->hold(step);
        if (c.incoming) {
            const qsizetype connections = engine->pcs.size();
            ring();
            // For incoming calls, steps after setRemoteDescription run only after accept, so the
            // test waits for the connection to log something before it accepts.
            if (step != QLatin1String("createPeerConnection") && step != QLatin1String("setRemoteDescription")) {
                ASSERT_TRUE(
                    runUntil([&] { return engine->pcs.size() > connections && !engine->lastPc()->log.isEmpty(); }));
                detach(calls->accept());
            }
        } else {
            detach(calls->placeCall(QStringLiteral("video"), QStringLiteral("chat-1")));
        }
        ASSERT_TRUE(runUntil([&] { return engine->gates->isWaiting(step); }));
        const QString id = callId();
        if (QLatin1String(c.end) == QLatin1String("hangUp"))
            calls->hangUp();
        else if (QLatin1String(c.end) == QLatin1String("reject"))
            calls->reject();
        else if (QLatin1String(c.end) == QLatin1String("peer"))
            calls->onSignal(signal(QStringLiteral("ended"), id));
        else {
            // A new call with its own key replaces the suspended one; the replaced call must end
            // with a signal and must not pass its state on to the new call.
            calls->setExpectedPeerIk(QStringLiteral("ik-2"));
            detach(calls->placeCall(QStringLiteral("voice"), QStringLiteral("chat-2")));
        }
        // The step is released only after the end, so the resumed step has to see that its call is
        // over and do nothing.
        engine->gates->release(step);
        spin(30);
        if (QLatin1String(c.end) == QLatin1String("newCall")) {
            // The earlier call ended with a signal; only the new call is open, with its own key.
            EXPECT_EQ(sentSignals(service, QStringLiteral("ended")).size(), 1);
            EXPECT_EQ(state().chatId, QStringLiteral("chat-2"));
            EXPECT_EQ(calls->expectedPeerIk(), QStringLiteral("ik-2"));
            calls->hangUp();
            spin(10);
        }
        EXPECT_TRUE(ended());
        EXPECT_FALSE(engine->anythingOpen());
        // Neither an offer nor an answer ever goes out under the ended call's id.
        for (const Json &p : sentSignals(service)) {
            if (p["signal_type"] == "offer" || p["signal_type"] == "answer") {
                EXPECT_NE(p["call_id"], ss(id)) << "the ended call still signalled";
            }
        }
        EXPECT_EQ(clock->pendingTimers(), baselineTimers);
    }
}

TEST_F(CallServiceTest, MediaFailuresAreSortedAndNothingIsOffered)
{
    // The failure text is sorted by its error name; a name that is not recognised, such as
    // NotReadableError, gives unknown.
    const std::vector<std::pair<QString, MediaErrorKind>> cases{
        {QStringLiteral("NotAllowedError: Permission denied"), MediaErrorKind::permissionDenied},
        {QStringLiteral("NotFoundError: no camera is connected"), MediaErrorKind::deviceNotFound},
        {QStringLiteral("NotReadableError: busy"), MediaErrorKind::unknown},
    };
    for (const auto &[text, kind] : cases) {
        SCOPED_TRACE(text.toStdString());
        mediaErrors.clear();
        engine->mediaFailure = text;
        detach(calls->placeCall(QStringLiteral("video"), QStringLiteral("chat-1")));
        ASSERT_TRUE(runUntil([&] { return !mediaErrors.isEmpty(); }));
        EXPECT_EQ(mediaErrors, QList<MediaErrorKind>{kind});
        EXPECT_TRUE(ended());
        EXPECT_FALSE(engine->anythingOpen());
    }
    // Media fails before any offer is made, so no signal goes out in any case.
    EXPECT_TRUE(sentSignals(service).isEmpty());
    // classifyMediaError also matches texts that carry no error name, such as "DENIED" or "no
    // device".
    EXPECT_EQ(classifyMediaError(QStringLiteral("Could not access: DENIED")), MediaErrorKind::permissionDenied);
    EXPECT_EQ(classifyMediaError(QStringLiteral("no device here")), MediaErrorKind::deviceNotFound);
}

TEST_F(CallServiceTest, MuteTurnsOnlyTheMicrophoneOffAndCamerasFollowPlugging)
{
    // With no media open, toggleMute changes nothing.
    runTask(calls->toggleMute()); // no media: nothing changes
    EXPECT_FALSE(state().muted);
    placeAndWaitForOffer();
    // Muting disables only the audio track; the video track stays on.
    runTask(calls->toggleMute());
    EXPECT_TRUE(state().muted);
    const auto stream = engine->streams.back();
    EXPECT_FALSE(stream->audioTracks().front()->enabled());
    EXPECT_TRUE(stream->videoTracks().front()->enabled());
    runTask(calls->toggleMute());
    EXPECT_FALSE(state().muted);
    EXPECT_TRUE(stream->audioTracks().front()->enabled());
    calls->hangUp();

    // A camera with an empty label is listed under a name built from its id; audio inputs are left
    // out, and a camera plugged in before the list was first asked for still appears after it.
    engine->devices = {{QStringLiteral("m1"), QStringLiteral("Mic"), MediaDeviceKind::AudioInput},
                       {QStringLiteral("c1"), QString(), MediaDeviceKind::VideoInput}};
    engine->plug({QStringLiteral("c0"), QStringLiteral("Early"), MediaDeviceKind::VideoInput});
    EXPECT_TRUE(calls->videoDevices().value().isEmpty()); // nothing listed before it was asked
    runTask(calls->enumerateVideoDevices());
    EXPECT_EQ(calls->videoDevices().value(),
              (QList<MediaDeviceItem>{{QStringLiteral("c1"), QStringLiteral("카메라 c1")},
                                      {QStringLiteral("c0"), QStringLiteral("Early")}}));
    engine->plug({QStringLiteral("c2"), QStringLiteral("USB"), MediaDeviceKind::VideoInput});
    ASSERT_TRUE(runUntil([&] { return calls->videoDevices().value().size() == 3; }));
    // A failed enumeration keeps the last list rather than emptying it.
    engine->devicesFail = true;
    runTask(calls->enumerateVideoDevices());
    EXPECT_EQ(calls->videoDevices().value().size(), 3);

    // The chosen camera is asked for the next time media opens.
    calls->setSelectedDeviceId(QStringLiteral("c2"));
    placeAndWaitForOffer();
    EXPECT_EQ(engine->asked.back().videoDeviceId, QStringLiteral("c2"));
}

TEST_F(CallServiceTest, ANewSignedInIdentityEndsTheCallWithoutASignalAndBuildsANewService)
{
    placeAndWaitForOffer();
    ChangeNotifier &replaced = callServiceReplacedNotifier(*container);
    int replacements = 0;
    QObject::connect(&replaced, &ChangeNotifier::changed, [&] { ++replacements; });
    const std::shared_ptr<CallService> before = calls;
    // Signing out is a change of identity.
    runTask(authServiceProvider(*container)->clearSession());
    sessionProvider(*container).reload();
    ASSERT_TRUE(runUntil([&] { return replacements == 1; }));
    EXPECT_TRUE(before->isDisposed());
    EXPECT_EQ(before->current().phase, CallPhase::idle);
    EXPECT_FALSE(engine->anythingOpen());
    EXPECT_TRUE(sentSignals(service, QStringLiteral("ended")).isEmpty());
    calls = callServiceProvider(*container);
    EXPECT_NE(calls, before);
    EXPECT_EQ(calls->current(), CallState::initial());
}
