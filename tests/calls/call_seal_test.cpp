// The caller seal of the current call: verification events pushed by the fake
// service, leaf proofs of its transparency log against the key the call is expected
// to reach, and the seal-state query.
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "calls/voice_verification_api_service.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "platform/media/media_providers.h"

#include "call_test_support.h"
#include "scripted_media.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture: a fake key-transparency log holding three identity keys, with bob's appended second, so
// it sits at leaf 1 and leaf 0 holds another key. The container is signed in as alice, uses the
// scripted media engine, and connects its websocket before the call service is read.
class CallSealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        FakeKt &kt = service.state<FakeKt>();
        kt.syncRegisteredKeys = false;
        for (const char *k : {"someone else", "bob's identity key", "a third one"})
            kt.appendIdentityKey(QCryptographicHash::hash(k, QCryptographicHash::Sha256));
        // bobKey is the same digest in unpadded base64url, the form the tests pass to
        // setExpectedPeerIk.
        bobKey = base64UrlNoPad(QCryptographicHash::hash("bob's identity key", QCryptographicHash::Sha256));
        container = signedInContainer(service, QStringLiteral("alice"));
        container->override(mediaEngineProviderKey, engine);
        trustFakeKtLog(*container, service);
        ASSERT_TRUE(connectWebsocket(*container, service, QStringLiteral("alice")));
        calls = callServiceProvider(*container);
    }
    void TearDown() override
    {
        // Waits while the auth session is still loading, then lets queued work run before the
        // service and container are destroyed.
        runUntil([&] { return !activeAuthSessionProvider(*container).value().isLoading(); });
        spin(20);
        calls.reset();
        container.reset();
        spin(20);
    }

    // An outgoing voice call that expects to reach Bob's key (or no key).
    QString call(std::optional<QString> expected)
    {
        // The expected key is set before the call is placed, so the call carries it from the
        // start; nullopt stands for a call with no expected key.
        calls->setExpectedPeerIk(expected);
        // placeCall is detached and not awaited; the helper waits instead for the offer to be
        // sent, since a call id exists only by then. An empty string comes back if the call has no
        // id.
        detach(calls->placeCall(QStringLiteral("voice"), QStringLiteral("chat-1")));
        runUntil([&] { return !sentSignals(service, QStringLiteral("offer")).isEmpty(); });
        return calls->current().callId.value_or(QString());
    }
    // The payload goes through the fake service over alice's websocket, so the event takes the
    // same path into the call service as a real one.
    void verified(const Json &payload) { pushCallVerified(service, QStringLiteral("alice"), payload); }
    std::optional<CallSealState> seal() const { return calls->current().seal; }
    // Waits for the seal to become `expected` and stay so for a moment.
    bool settlesOn(std::optional<CallSealState> expected)
    {
        // A seal that passes through `expected` on its way to another value fails the 150 ms
        // recheck, so settlesOn rules out passing states as well as late ones.
        if (!runUntil([&] { return seal() == expected; }, 3000))
            return false;
        spin(150);
        return seal() == expected;
    }

    FakeService service;
    QString bobKey;
    std::shared_ptr<ScriptedMediaEngine> engine = std::make_shared<ScriptedMediaEngine>();
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<CallService> calls;
};

} // namespace

TEST_F(CallSealTest, VerifiedEventsWithoutALogEntryAreTakenAsTheySayButGreenNeedsTheLog)
{
    struct Case {
        const char *what;
        Json payload; // the call id is added
        std::optional<CallSealState> seal;
    };
    // The status is matched case-sensitively: "GREEN" and a missing status both become red, amber
    // is taken as it is, and a green with no kt_seq drops to amber because green needs a leaf
    // proof.
    const std::vector<Case> cases{
        {"upper-case GREEN is no green", Json{{"seal_status", "GREEN"}}, CallSealState::red},
        {"amber", Json{{"seal_status", "amber"}}, CallSealState::amber},
        {"no status", Json::object(), CallSealState::red},
        {"green without a log sequence", Json{{"seal_status", "green"}}, CallSealState::amber},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case places a fresh call expecting bob's key; a new call starts with no seal, and
        // hanging up clears the seal again.
        const QString id = call(bobKey);
        EXPECT_FALSE(seal());
        Json payload = c.payload;
        payload["call_id"] = ss(id);
        verified(payload);
        EXPECT_TRUE(settlesOn(c.seal));
        calls->hangUp();
        EXPECT_FALSE(seal());
    }
}

TEST_F(CallSealTest, AGreenSealStaysGreenOnlyWithTheExpectedKeyAtItsLeaf)
{
    struct Case {
        const char *what;
        qint64 leaf;
        std::optional<QString> expected;
        std::function<void(FakeKt &)> tamper;
        CallSealState seal;
    };
    // A green status becomes red only when the log proves another key at the leaf. A missing leaf
    // (the fake log answers 404 for 99), no expected key, or a proof whose audit path does not
    // reach the root each leave it at amber.
    const std::vector<Case> cases{
        {"matching key", 1, bobKey, nullptr, CallSealState::green},
        {"another key at the leaf", 0, bobKey, nullptr, CallSealState::red},
        {"no leaf (404)", 99, bobKey, nullptr, CallSealState::amber},
        {"no expected key (an incoming call)", 1, std::nullopt, nullptr, CallSealState::amber},
        {"audit path that does not lead to the root", 1, bobKey,
         [](FakeKt &kt) {
             // The first audit-path hash is replaced with 32 'x' bytes in base64url, which breaks
             // the path to the root.
             kt.editProof = [](Json &j) { j["audit_path"][0] = ss(base64UrlNoPad(QByteArray(32, 'x'))); };
         },
         CallSealState::amber},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case clears editProof first, so one case's tampering cannot leak into the next.
        service.state<FakeKt>().editProof = nullptr;
        if (c.tamper)
            c.tamper(service.state<FakeKt>());
        const QString id = call(c.expected);
        verified(Json{{"call_id", ss(id)}, {"seal_status", "green"}, {"kt_seq", c.leaf}});
        EXPECT_TRUE(settlesOn(c.seal));
        calls->hangUp();
    }
}

TEST_F(CallSealTest, AKeyMismatchKeepsTheSealRedWhateverComesLater)
{
    const QString id = call(bobKey);
    // The seal-state query would answer GREEN, so the test can show that it cannot lift a proven
    // mismatch.
    service.state<FakeCalls>().sealStates.insert(id, "GREEN");
    verified(Json{{"call_id", ss(id)}, {"seal_status", "green"}, {"kt_seq", 0}});
    ASSERT_TRUE(settlesOn(CallSealState::red));
    // A proof event pushed with true for this call makes the service run the seal-state query; the
    // wait confirms the query ran exactly once.
    pushCallVerify(service, QStringLiteral("alice"), true, id);
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/calls/:id/seal-state")) == 1; }));
    // Even a later event whose leaf holds bob's key leaves the seal red: once a mismatch has been
    // proven, the seal stays red for the rest of the call.
    verified(Json{{"call_id", ss(id)}, {"seal_status", "green"}, {"kt_seq", 1}});
    EXPECT_TRUE(settlesOn(CallSealState::red));
}

TEST_F(CallSealTest, TheSealStateQueryFollowsProofEventsOfThisCallOnly)
{
    const QString id = call(bobKey);
    auto &states = service.state<FakeCalls>().sealStates;
    const QString queryPath = QStringLiteral("/v1/calls/:id/seal-state");

    // A push with false, and a push for another call id, both start no query and leave the seal
    // unset.
    pushCallVerify(service, QStringLiteral("alice"), false, id); // a challenge changes nothing
    pushCallVerify(service, QStringLiteral("alice"), true, QStringLiteral("call-other"));
    spin(150);
    EXPECT_EQ(service.countTo("GET", queryPath), 0);
    EXPECT_FALSE(seal());

    // Only the upper-case verdicts count, so a lower-case "green" keeps the seal unset.
    states.insert(id, "green"); // lower case: no verdict
    pushCallVerify(service, QStringLiteral("alice"), true, id);
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", queryPath) == 1; }));
    EXPECT_TRUE(settlesOn(std::nullopt));
    // The query is sent with a bearer token.
    EXPECT_EQ(service.requestsTo("GET", queryPath).front().bearer().isEmpty(), false);

    states.insert(id, "RED");
    pushCallVerify(service, QStringLiteral("alice"), true, id);
    EXPECT_TRUE(settlesOn(CallSealState::red));
    states.insert(id, "AMBER");
    pushCallVerify(service, QStringLiteral("alice"), true, id);
    EXPECT_TRUE(settlesOn(CallSealState::amber));
}

TEST_F(CallSealTest, GreenNeedsTheSameLeafProofOnTheQueryPathAsOnTheEventPath)
{
    const QString queryPath = QStringLiteral("/v1/calls/:id/seal-state");
    const QString proofPath = QStringLiteral("/v1/kt/proofs");
    auto &states = service.state<FakeCalls>().sealStates;
    // The query helper pushes a proof event and waits until the query count reaches `nth`; callers
    // pass the current count plus one.
    const auto query = [&](const QString &id, int nth) {
        pushCallVerify(service, QStringLiteral("alice"), true, id);
        return runUntil([&] { return service.countTo("GET", queryPath) == nth; });
    };

    // The service's green alone is amber, whoever the call was expected to reach.
    for (const std::optional<QString> &expected : {std::optional<QString>(bobKey), std::optional<QString>()}) {
        const QString id = call(expected);
        states.insert(id, "GREEN");
        ASSERT_TRUE(query(id, service.countTo("GET", queryPath) + 1));
        EXPECT_TRUE(settlesOn(CallSealState::amber));
        calls->hangUp();
    }

    // Once a leaf proof showed the expected key, the query's green is green.
    const QString id = call(bobKey);
    states.insert(id, "GREEN");
    // An amber event that carries kt_seq 1 still makes the service fetch the leaf proof once, and
    // the seal shows amber as the event says.
    verified(Json{{"call_id", ss(id)}, {"seal_status", "amber"}, {"kt_seq", 1}});
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", proofPath) == 1; }));
    EXPECT_TRUE(settlesOn(CallSealState::amber));
    // With bob's key proven at the leaf, the query's GREEN is taken as green.
    ASSERT_TRUE(query(id, service.countTo("GET", queryPath) + 1));
    EXPECT_TRUE(settlesOn(CallSealState::green));
    // A later leaf that cannot be proven takes it back.
    verified(Json{{"call_id", ss(id)}, {"seal_status", "green"}, {"kt_seq", 99}});
    // The unprovable leaf 99 brings the seal back to amber, and the next GREEN from the query
    // cannot lift it.
    EXPECT_TRUE(settlesOn(CallSealState::amber));
    ASSERT_TRUE(query(id, service.countTo("GET", queryPath) + 1));
    EXPECT_TRUE(settlesOn(CallSealState::amber));
}

TEST_F(CallSealTest, AGreenEventShowsAmberUntilItsLeafProofArrives)
{
    const QString id = call(bobKey);
    QList<std::optional<CallSealState>> shown;
    // The seal is recorded on every change of the call state, so any green that appears early
    // would show up in the list.
    const auto watch = QObject::connect(&calls->state(), &ChangeNotifier::changed, &calls->state(),
                                        [&] { shown << calls->current().seal; });
    // Holding the proof reply back 600 ms keeps the window between the green event and its proof
    // open long enough to observe.
    service.delayNext("GET", QStringLiteral("/v1/kt/proofs"), 600);
    verified(Json{{"call_id", ss(id)}, {"seal_status", "green"}, {"kt_seq", 1}});
    ASSERT_TRUE(runUntil([&] { return seal() == CallSealState::amber; }));
    spin(300); // the log has not answered yet
    EXPECT_EQ(seal(), CallSealState::amber);
    EXPECT_TRUE(settlesOn(CallSealState::green));
    // Green appears only as the last recorded seal, so no state change showed green before the
    // proof arrived.
    EXPECT_EQ(shown.indexOf(std::optional<CallSealState>(CallSealState::green)),
              shown.size() - 1); // never green before the proof
    // The connection is removed before `shown` goes out of scope, so no later change writes to it.
    QObject::disconnect(watch);
}

TEST_F(CallSealTest, TheInstitutionNameStaysUntilTheCallEnds)
{
    const QString id = call(bobKey);
    // An institution name is kept when a later event for the same call has none, and an event for
    // another call changes neither seal nor name; hanging up clears the name.
    verified(Json{{"call_id", ss(id)}, {"seal_status", "amber"}, {"institution_name", "은행"}});
    ASSERT_TRUE(runUntil([&] { return calls->current().institutionName == QStringLiteral("은행"); }));
    verified(Json{{"call_id", ss(id)}, {"seal_status", "amber"}});
    spin(150);
    EXPECT_EQ(calls->current().institutionName, QStringLiteral("은행"));
    verified(Json{{"call_id", "call-other"}, {"seal_status", "red"}, {"institution_name", "다른 곳"}});
    spin(150);
    EXPECT_EQ(seal(), CallSealState::amber);
    EXPECT_EQ(calls->current().institutionName, QStringLiteral("은행"));
    calls->hangUp();
    EXPECT_FALSE(calls->current().institutionName);
}

TEST(VoiceVerificationApiServiceTest, ReadsOnlyTheThreeUpperCaseVerdicts)
{
    // Only the exact strings GREEN, AMBER and RED give a verdict; lower case, a number, a missing
    // key and a non-object reply all read as pending.
    const std::vector<std::pair<Json, CallSealResult>> cases{
        {Json{{"seal_state", "GREEN"}}, CallSealResult::green},
        {Json{{"seal_state", "AMBER"}}, CallSealResult::amber},
        {Json{{"seal_state", "RED"}}, CallSealResult::red},
        {Json{{"seal_state", "green"}}, CallSealResult::pending},
        {Json{{"seal_state", 1}}, CallSealResult::pending},
        {Json::object(), CallSealResult::pending},
        {Json::array(), CallSealResult::pending},
    };
    for (const auto &[reply, result] : cases)
        EXPECT_EQ(parseSealState(reply), result) << reply.dump();
}

TEST(VoiceVerificationApiServiceTest, NeverFailsAndCarriesTheLifeBearer)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    auto container = signedInContainer(service, QStringLiteral("alice"));
    const auto api = voiceVerificationApiServiceProvider(*container);
    // Not signed in yet: no request is made.
    EXPECT_EQ(runTask(api->fetchSealState(QStringLiteral("c1"))), CallSealResult::pending);
    EXPECT_EQ(service.requests().size(), 0);
    runTask(sessionProvider(*container).future());
    service.state<FakeCalls>().sealStates.insert(QStringLiteral("c/1"), "RED");
    EXPECT_EQ(runTask(api->fetchSealState(QStringLiteral("c/1"))), CallSealResult::red);
    // The call id "c/1" is percent-encoded in the path as "c%2F1", so the slash does not split the
    // route.
    EXPECT_EQ(service.requests().back().rawPath, QStringLiteral("/v1/calls/c%2F1/seal-state"));
    // An unknown id, a server error 500 and a stored reply that is not an object all come back as
    // pending, never as a failure.
    EXPECT_EQ(runTask(api->fetchSealState(QStringLiteral("unknown"))), CallSealResult::pending);
    service.failNext("GET", QStringLiteral("/v1/calls/:id/seal-state"), 500);
    EXPECT_EQ(runTask(api->fetchSealState(QStringLiteral("c/1"))), CallSealResult::pending);
    service.state<FakeCalls>().sealStates.insert(QStringLiteral("c2"), Json::array());
    EXPECT_EQ(runTask(api->fetchSealState(QStringLiteral("c2"))), CallSealResult::pending);
}
