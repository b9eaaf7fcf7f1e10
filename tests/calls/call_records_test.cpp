// The call's small records: ICE candidate texts, the state's copy rule, and the
// verification event that names its call.
#include "calls/call_candidate.h"
#include "calls/call_events.h"
#include "calls/call_state.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(CallCandidateTest, ReadsTheCandidateObjectOrNothing)
{
    struct Case {
        std::optional<QString> text;
        std::optional<IceCandidate> candidate;
    };
    const IceCandidate full{QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), QStringLiteral("0"), 0};
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("not json"), std::nullopt},
        {QStringLiteral("[1,2]"), std::nullopt},
        {QStringLiteral("\"text\""), std::nullopt},
        {QStringLiteral(R"({"candidate":5})"), std::nullopt},
        {QStringLiteral(R"({"candidate":"c","sdpMid":true})"), std::nullopt},
        {QStringLiteral(R"({"candidate":"c","sdpMLineIndex":"0"})"), std::nullopt},
        {QStringLiteral(R"({"candidate":"c","sdpMLineIndex":1e300})"), std::nullopt},
        {QStringLiteral(R"({"candidate":"candidate:1 1 UDP 1 127.0.0.1 9 typ host","sdpMid":"0","sdpMLineIndex":0.0})"),
         full},
        {QStringLiteral(R"({"candidate":"c","sdpMLineIndex":2.9})"),
         IceCandidate{QStringLiteral("c"), std::nullopt, 2}},
        {QStringLiteral(R"({"candidate":null,"sdpMid":null,"sdpMLineIndex":null})"), IceCandidate{}},
        {QStringLiteral("{}"), IceCandidate{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseCandidate(c.text), c.candidate) << c.text.value_or(QStringLiteral("(absent)")).toStdString();
    EXPECT_EQ(parseCandidate(candidateJson(full)), full);
    EXPECT_EQ(candidateJson(IceCandidate{}),
              QStringLiteral(R"({"candidate":null,"sdpMid":null,"sdpMLineIndex":null})"));
}

TEST(CallStateTest, CopyNeverClearsTheSealAndTheEndStateHasNothing)
{
    CallState s = CallState::initial(CallPhase::outgoingRinging);
    s.callId = QStringLiteral("c");
    s.chatId = QStringLiteral("k");
    s.type = QStringLiteral("video");
    s = s.copyWith(std::nullopt, CallSealState::amber, QStringLiteral("bank"));
    const CallState next = s.copyWith(CallPhase::connected);
    EXPECT_EQ(next.seal, CallSealState::amber);
    EXPECT_EQ(next.institutionName, QStringLiteral("bank"));
    EXPECT_TRUE(next.isVideo());
    EXPECT_FALSE(CallState::initial(CallPhase::ended).isVideo());
    EXPECT_EQ(CallState::initial(CallPhase::ended).type, QStringLiteral("voice"));
    CallState other = s;
    other.type = QStringLiteral("Video");
    EXPECT_FALSE(other.isVideo());
}

TEST(CallEventsTest, AVerifiedEventKeepsItsCall)
{
    const CallVerifiedEvent e = CallVerifiedEvent::fromPayload(parseJson(
        R"({"call_id":"c1","seal_status":"green","kt_seq":4,"verified_at":"t","institution_verified":true})"));
    EXPECT_EQ(e.callId, QStringLiteral("c1"));
    EXPECT_EQ(e.ktSeq, 4);
    EXPECT_TRUE(CallVerifiedEvent::fromPayload(Json::object()).callId.isEmpty());
    EXPECT_THROW(CallVerifiedEvent::fromPayload(parseJson(R"({"call_id":7})")), FormatError);
}
