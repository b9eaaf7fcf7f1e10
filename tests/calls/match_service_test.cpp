// Random matching between two clients through the fake pool: entry and its refusals,
// pairing and the relayed signalling, skip, report, block and leave, media that must
// not open (or stay open), and the signed age verdict of the presence recheck.
#include "calls/call_providers.h"
#include "calls/match_api_service.h"
#include "calls/match_service.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/secret_store.h"
#include "foundation/task_helper.h"

#include "call_test_support.h"
#include "fake_match.h"
#include "scripted_media.h"
#include "sodium_keypair.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

struct MatchClient {
    QString account;
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<ScriptedMediaEngine> engine = std::make_shared<ScriptedMediaEngine>();
    std::shared_ptr<SodiumKeypairService> keypair;
    std::shared_ptr<MatchService> match;
    std::optional<PresenceVerdict> presenceAnswer; // what the injected check concludes
    int presenceRuns = 0;
};

// A check that concludes what the test says, without models or frames.
class ScriptedPresence final : public PresenceCheck {
public:
    explicit ScriptedPresence(MatchClient *client) : m_client(client) {}
    QCoro::Task<std::optional<PresenceCheckResult>> evaluate(FrameCapture) override
    {
        ++m_client->presenceRuns;
        const std::optional<PresenceCheckResult> answer = m_client->presenceAnswer;
        co_return answer;
    }
    void dispose() override {}

private:
    MatchClient *m_client;
};

class MatchServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        for (MatchClient *c : {&alice, &bob})
            setUpClient(*c, c == &alice ? QStringLiteral("alice") : QStringLiteral("bob"));
    }
    void TearDown() override
    {
        for (MatchClient *c : {&alice, &bob}) {
            c->match->dispose();
            runUntil([&] { return !activeAuthSessionProvider(*c->container).value().isLoading(); });
        }
        spin(20);
        for (MatchClient *c : {&alice, &bob}) {
            c->match.reset();
            c->container.reset();
        }
        spin(20);
    }

    void setUpClient(MatchClient &c, const QString &account)
    {
        c.account = account;
        TestContainerParts parts;
        parts.clock = clock;
        c.container = signedInContainer(service, account, parts);
        ASSERT_TRUE(connectWebsocket(*c.container, service, account));
        c.keypair = std::make_shared<SodiumKeypairService>(std::make_shared<InMemorySecretStore>());
        runTask(c.keypair->generateKeypair());
        service.state<FakeAccounts>().byId(account)->identityKey = base64UrlNoPad(c.keypair->publicKeyBytes());
        service.state<FakeAccounts>().byId(account)->ageVerified18 = true;
        MatchService::Deps deps;
        deps.events = callEventsProvider(*c.container);
        deps.api = matchApiServiceProvider(*c.container);
        deps.media = c.engine;
        deps.clock = clock;
        deps.keypair = c.keypair;
        deps.reporter = failureReporterProvider(*c.container);
        deps.presence = std::make_shared<ScriptedPresence>(&c);
        c.match = std::make_shared<MatchService>(std::move(deps));
    }

    static MatchPhase phase(const MatchClient &c) { return c.match->current().phase; }
    static bool enter(MatchClient &c, const QString &mode)
    {
        try {
            runTask(c.match->enter(mode));
            return true;
        } catch (...) {
            return false;
        }
    }
    // Both enter, Alice first (she offers); waits until both connections were made and
    // the offer and answer went through, then marks both connected.
    void pair(const QString &mode)
    {
        ASSERT_TRUE(enter(alice, mode));
        ASSERT_EQ(phase(alice), MatchPhase::waiting);
        ASSERT_TRUE(enter(bob, mode));
        ASSERT_TRUE(runUntil([&] {
            return bob.engine->lastPc() &&
                   bob.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:offer")) &&
                   alice.engine->lastPc() &&
                   alice.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer"));
        }));
        for (MatchClient *c : {&alice, &bob})
            c->engine->lastPc()->setState(PeerConnectionState::Connected);
        ASSERT_EQ(phase(alice), MatchPhase::connected);
        ASSERT_EQ(phase(bob), MatchPhase::connected);
    }
    QList<Json> relayed(const QString &signalType)
    {
        QList<Json> out;
        for (const Json &p : service.state<FakeMatch>().relayed)
            if (p.value("signal_type", std::string()) == ss(signalType))
                out << p;
        return out;
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MatchClient alice, bob;
};

} // namespace

TEST_F(MatchServiceTest, TwoClientsArePairedAndTheirSignalsGoOnlyToEachOther)
{
    pair(QStringLiteral("voice"));
    EXPECT_EQ(alice.match->current().peerHandle, QStringLiteral("@bob"));
    EXPECT_EQ(alice.match->current().mode, QStringLiteral("voice"));
    EXPECT_EQ(alice.match->current().matchId, bob.match->current().matchId);
    // Voice opens no camera; the TURN entries of the reply follow the STUN entry.
    EXPECT_FALSE(alice.engine->asked.front().video);
    ASSERT_FALSE(alice.match->iceConfig().iceServers.isEmpty());
    EXPECT_EQ(alice.match->iceConfig().iceServers.back().urls, QStringList{QStringLiteral("turn:127.0.0.1:3478")});
    ASSERT_EQ(relayed(QStringLiteral("offer")).size(), 1);
    EXPECT_EQ(relayed(QStringLiteral("offer")).front().value("call_type", std::string()), "voice");
    EXPECT_EQ(relayed(QStringLiteral("answer")).size(), 1);

    // Local candidates go to the peer, which adds them once its description is set.
    alice.engine->lastPc()->emitCandidate(
        IceCandidate{QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0});
    EXPECT_TRUE(runUntil([&] {
        return bob.engine->lastPc()->log.contains(
            QStringLiteral("addIceCandidate:candidate:1 1 UDP 1 127.0.0.1 5000 typ host"));
    }));

    // A third account cannot speak into the match; nothing goes back to its sender.
    auto carol = std::make_unique<MatchClient>();
    setUpClient(*carol, QStringLiteral("carol"));
    callEventsProvider(*carol->container)
        ->sendMatchSignal(MatchSignalEvent{*alice.match->current().matchId, QStringLiteral("ended")}.toJson());
    callEventsProvider(*carol->container)
        ->sendMatchSignal(MatchSignalEvent{QStringLiteral("match-404"), QStringLiteral("ended")}.toJson());
    ASSERT_TRUE(runUntil([&] { return service.state<FakeMatch>().dropped.size() == 2; }));
    EXPECT_EQ(
        service.state<FakeMatch>().droppedReasons(),
        (QStringList{QStringLiteral("the sender is not a party of the match"), QStringLiteral("an unknown match")}));
    spin(50);
    EXPECT_EQ(phase(alice), MatchPhase::connected);
    EXPECT_EQ(phase(bob), MatchPhase::connected);
    carol->match->dispose();
}

TEST_F(MatchServiceTest, EntryRefusalsLeaveIdleAndCarryTheirDetail)
{
    struct Case {
        const char *what;
        QString mode;
        std::function<void()> arrange;
        std::optional<int> status; // none: the entry succeeds
        QString detail;
        MatchPhase after;
    };
    const std::vector<Case> cases{
        {"video without identity verification", QStringLiteral("video"),
         [&] { service.state<FakeAccounts>().byId(QStringLiteral("alice"))->ageVerified18 = false; }, 403,
         QStringLiteral("age_verification_required"), MatchPhase::idle},
        {"a refusal with its detail", QStringLiteral("voice"),
         [&] { service.state<FakeMatch>().enterFailure = std::make_pair(403, QStringLiteral("presence_denied")); }, 403,
         QStringLiteral("presence_denied"), MatchPhase::idle},
        {"unavailable", QStringLiteral("video"),
         [&] { service.state<FakeMatch>().enterFailure = std::make_pair(503, QStringLiteral("busy")); }, 503,
         QStringLiteral("busy"), MatchPhase::idle},
        {"an empty answer searches",
         QStringLiteral("voice"),
         [&] { service.failNext("POST", QStringLiteral("/v1/match/enter"), 200, QByteArray()); },
         std::nullopt,
         {},
         MatchPhase::searching},
        {"an object without status searches",
         QStringLiteral("voice"),
         [&] { service.failNext("POST", QStringLiteral("/v1/match/enter"), 200, QByteArray("{}")); },
         std::nullopt,
         {},
         MatchPhase::searching},
        {"an answer that is no object fails",
         QStringLiteral("voice"),
         [&] { service.failNext("POST", QStringLiteral("/v1/match/enter"), 200, QByteArray("[1]")); },
         0,
         {},
         MatchPhase::idle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service.state<FakeMatch>().enterFailure.reset();
        service.state<FakeAccounts>().byId(QStringLiteral("alice"))->ageVerified18 = true;
        alice.match->resetToIdle();
        c.arrange();
        std::optional<int> status;
        QString detail;
        try {
            runTask(alice.match->enter(c.mode));
        } catch (const ApiException &e) {
            status = e.status().value_or(-1);
            detail = e.detail();
        } catch (const FormatError &) {
            status = 0;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(phase(alice), c.after);
    }
    EXPECT_TRUE(alice.engine->asked.isEmpty());
}

TEST_F(MatchServiceTest, UnwantedMatchesNeverOpenMediaAndATeardownLeavesNothingOpen)
{
    // Not in the pool: the match is refused with "ended" and nothing opens.
    alice.match->onMatchEvent(
        Json{{"type", "match_found"}, {"match_id", "match-x"}, {"mode", "video"}, {"role", "offerer"}});
    spin(50);
    EXPECT_TRUE(alice.engine->asked.isEmpty());
    EXPECT_TRUE(alice.engine->pcs.isEmpty());
    EXPECT_EQ(phase(alice), MatchPhase::idle);

    // A new match during another one: the first is torn down before the second opens.
    pair(QStringLiteral("voice"));
    const auto firstPc = alice.engine->lastPc();
    const auto firstStream = alice.engine->streams.back();
    alice.match->onMatchEvent(
        Json{{"type", "match_found"}, {"match_id", "match-y"}, {"mode", "voice"}, {"role", "answerer"}});
    ASSERT_TRUE(runUntil([&] { return alice.engine->pcs.size() == 2; }));
    EXPECT_TRUE(firstPc->closed);
    EXPECT_TRUE(firstStream->stopped);
    EXPECT_EQ(alice.match->current().matchId, QStringLiteral("match-y"));
    EXPECT_EQ(alice.match->current().peerHandle, QStringLiteral("@익명"));

    // Leaving while the media of a match is still being opened: nothing stays open.
    alice.match->resetToIdle();
    runTask(alice.match->enter(QStringLiteral("voice")));
    alice.engine->gates->hold(QStringLiteral("getUserMedia"));
    alice.match->onMatchEvent(
        Json{{"type", "match_found"}, {"match_id", "match-z"}, {"mode", "voice"}, {"role", "offerer"}});
    ASSERT_TRUE(runUntil([&] { return alice.engine->gates->isWaiting(QStringLiteral("getUserMedia")); }));
    runTask(alice.match->leave());
    alice.engine->gates->release(QStringLiteral("getUserMedia"));
    spin(50);
    EXPECT_FALSE(alice.engine->anythingOpen());
    EXPECT_FALSE(alice.match->holdsMedia());
    EXPECT_FALSE(alice.match->recheckRunning());
    EXPECT_EQ(phase(alice), MatchPhase::ended);
}

TEST_F(MatchServiceTest, SkipReEntersBothAndAFailedSkipSendsNoEnded)
{
    pair(QStringLiteral("voice"));
    runTask(alice.match->skip());
    // The peer hears "match_skipped" and re-enters too; the two meet again.
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::matched || phase(alice) == MatchPhase::connected; }));
    ASSERT_TRUE(runUntil([&] { return phase(bob) == MatchPhase::matched; }));
    EXPECT_EQ(relayed(QStringLiteral("ended")).size(), 1);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/match/enter")), 4);

    // A skip whose call fails still re-enters, without "ended".
    service.failNext("POST", QStringLiteral("/v1/match/skip"), 500);
    runTask(bob.match->skip());
    spin(50);
    EXPECT_EQ(relayed(QStringLiteral("ended")).size(), 1);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/match/enter")), 5);
}

TEST_F(MatchServiceTest, ReportAndBlockPassOnTheirFailureAndNeedAMatch)
{
    // Without a match nothing is sent.
    runTask(alice.match->report(QStringLiteral("스팸 또는 광고"), QStringLiteral("x")));
    runTask(alice.match->block());
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/match/report")), 0);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/match/block")), 0);

    pair(QStringLiteral("voice"));
    const QString id = *alice.match->matchId();
    service.failNext("POST", QStringLiteral("/v1/match/report"), 500);
    EXPECT_THROW(runTask(alice.match->report(QStringLiteral("기타 (직접 입력)"), QString())), ApiException);
    const Json body = service.requestsTo("POST", QStringLiteral("/v1/match/report")).back().json();
    EXPECT_EQ(body, (Json{{"match_id", ss(id)}, {"reason", "기타 (직접 입력)"}}));
    EXPECT_NE(phase(alice), MatchPhase::connected); // moved on all the same

    // From the ended view the ended match is reported, without re-entering (Bob may
    // have met Alice again meanwhile: whichever match he leaves is the one named).
    const std::optional<QString> ended = bob.match->current().matchId;
    ASSERT_TRUE(ended);
    runTask(bob.match->leave());
    const int entries = service.countTo("POST", QStringLiteral("/v1/match/enter"));
    runTask(bob.match->report(QStringLiteral("괴롭힘 또는 욕설"), QStringLiteral("evidence")));
    const Json last = service.requestsTo("POST", QStringLiteral("/v1/match/report")).back().json();
    EXPECT_EQ(last.value("match_id", std::string()), ss(*ended));
    EXPECT_EQ(last.value("evidence_blob", std::string()), "evidence");
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/match/enter")), entries);

    service.failNext("POST", QStringLiteral("/v1/match/block"), 500);
    EXPECT_THROW(runTask(bob.match->block()), ApiException);
    EXPECT_EQ(bob.match->current(), MatchState{});
}

TEST_F(MatchServiceTest, ADroppedConnectionReEntersUnlessLeavingAndFilterFailuresAreReported)
{
    MatchFilters filters;
    filters.region = QStringLiteral("KR");
    filters.interests = {QStringLiteral("music")};
    service.failNext("PUT", QStringLiteral("/v1/match/filters"), 500);
    runTask(alice.match->saveFilters(filters)); // swallowed, yet kept for entry
    EXPECT_EQ(alice.match->filters(), filters);
    pair(QStringLiteral("voice"));
    const Json firstEntry = service.requestsTo("POST", QStringLiteral("/v1/match/enter")).front().json();
    EXPECT_EQ(firstEntry["filters"], filters.toJson());

    alice.engine->lastPc()->setState(PeerConnectionState::Failed);
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", QStringLiteral("/v1/match/enter")) == 3; }));
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/match/enter")).back().json()["filters"], filters.toJson());

    bob.match->resetToIdle();
    pair(QStringLiteral("voice"));
    runTask(bob.match->leave());
    EXPECT_EQ(phase(bob), MatchPhase::ended);
    EXPECT_FALSE(bob.engine->anythingOpen());
    // Toggles without a stream do nothing.
    bob.match->toggleCamera();
    bob.match->toggleMute();
    EXPECT_FALSE(bob.match->isMuted());
    EXPECT_FALSE(bob.match->isCameraOn());
}

TEST_F(MatchServiceTest, ABandCRecheckPausesTheVideoMatchWithAVerdictTheServiceVerified)
{
    pair(QStringLiteral("video"));
    EXPECT_TRUE(alice.match->recheckRunning());
    // No check result: nothing is signed or sent.
    advanceClock(*clock, MatchService::kPresenceRecheckMs);
    ASSERT_TRUE(runUntil([&] { return alice.presenceRuns == 1; }));
    spin(30);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/match/age-verdict/nonce")), 0);
    EXPECT_EQ(phase(alice), MatchPhase::connected);

    alice.presenceAnswer = PresenceVerdict{QStringLiteral("C"), 2, QStringLiteral("presence-test-1")};
    service.state<FakeMatch>().verdictBand = QStringLiteral("C");
    advanceClock(*clock, MatchService::kPresenceRecheckMs);
    ASSERT_TRUE(runUntil([&] { return alice.match->current().presencePaused; }));
    EXPECT_EQ(phase(alice), MatchPhase::ended);
    EXPECT_EQ(alice.match->presenceDenyCount(), 1);
    ASSERT_EQ(service.state<FakeMatch>().verdicts.size(), 1);
    EXPECT_TRUE(service.state<FakeMatch>().verdicts.front().signatureValid);
    EXPECT_TRUE(runUntil([&] { return phase(bob) == MatchPhase::ended; }));
    EXPECT_TRUE(runUntil([&] { return service.countTo("POST", QStringLiteral("/v1/match/leave")) == 1; }));
    EXPECT_FALSE(alice.engine->anythingOpen());
    alice.match->dismissPresencePause();
    EXPECT_FALSE(alice.match->current().presencePaused);

    // A voice match has no recheck.
    alice.match->resetToIdle();
    bob.match->resetToIdle();
    pair(QStringLiteral("voice"));
    EXPECT_FALSE(alice.match->recheckRunning());
}

TEST_F(MatchServiceTest, TheFakeTakesEachNonceOnceAndOnlyFromItsAccount)
{
    const auto api = matchApiServiceProvider(*alice.container);
    const QString nonce = runTask(api->ageVerdictNonce());
    const QByteArray text = ageVerdictSigningText(nonce, QStringLiteral("A"), 4, QStringLiteral("m"));
    const QString signature = base64UrlNoPad(runTask(alice.keypair->sign(text)));
    const auto post = [&](const std::shared_ptr<MatchApiService> &by, const QString &sig) -> std::optional<int> {
        try {
            runTask(by->postAgeVerdict(nonce, QStringLiteral("A"), 4, QStringLiteral("m"), sig));
            return std::nullopt;
        } catch (const ApiException &e) {
            return e.status();
        }
    };
    EXPECT_EQ(post(matchApiServiceProvider(*bob.container), signature), 409); // another account's nonce
    EXPECT_EQ(post(api, base64UrlNoPad(QByteArray(64, 'x'))), 401);           // used up by the bad signature
    EXPECT_EQ(post(api, signature), 409);
}

TEST_F(MatchServiceTest, AnOfferWhileTheAnswerersMediaOpensWaitsForItInsteadOfOpeningTwice)
{
    ASSERT_TRUE(enter(alice, QStringLiteral("video")));
    bob.engine->gates->hold(QStringLiteral("getUserMedia"));
    ASSERT_TRUE(enter(bob, QStringLiteral("video")));
    // Alice's offer reaches Bob while his own handler still waits for his camera.
    ASSERT_TRUE(runUntil([&] {
        return bob.engine->lastPc() &&
               bob.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:offer")) &&
               bob.engine->gates->isWaiting(QStringLiteral("getUserMedia"));
    }));
    spin(20);
    bob.engine->gates->release(QStringLiteral("getUserMedia"));
    ASSERT_TRUE(runUntil([&] { return !relayed(QStringLiteral("answer")).isEmpty(); }));
    const QStringList log = bob.engine->lastPc()->log;
    EXPECT_EQ(log.count(QStringLiteral("addTrack:video")), 1);
    EXPECT_EQ(log.count(QStringLiteral("addTrack:audio")), 1);
    EXPECT_EQ(relayed(QStringLiteral("answer")).size(), 1);
}
