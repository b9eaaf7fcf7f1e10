// The match records as read from events and replies, the signal's own JSON, and the
// state's copy and duration.
#include "calls/match_records.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(MatchRecordsTest, RequiredKeysMissingOrOfTheWrongTypeFailTheRecord)
{
    struct Case {
        const char *what;
        std::function<void()> read;
    };
    const std::vector<Case> cases{
        {"found without a role",
         [] {
             MatchFoundEvent::fromJson(Json{{"match_id", "m"}, {"mode", "voice"}});
         }},
        {"found with a numeric id",
         [] {
             MatchFoundEvent::fromJson(Json{{"match_id", 1}, {"mode", "voice"}, {"role", "offerer"}});
         }},
        {"found with a numeric label",
         [] {
             MatchFoundEvent::fromJson(
                 Json{{"match_id", "m"}, {"mode", "voice"}, {"role", "offerer"}, {"peer_trust_label", 3}});
         }},
        {"signal without a type",
         [] {
             MatchSignalEvent::fromJson(Json{{"match_id", "m"}});
         }},
        {"signal with an sdp object",
         [] {
             MatchSignalEvent::fromJson(Json{{"match_id", "m"}, {"signal_type", "offer"}, {"sdp", Json::object()}});
         }},
        {"skipped without an id",
         [] {
             MatchSkippedEvent::fromJson(Json{{"reason", "x"}});
         }},
        {"not an object", [] { MatchSkippedEvent::fromJson(Json::array()); }},
        {"turn urls of numbers",
         [] {
             TurnCredential::fromJson(Json{{"urls", Json::array({1})}, {"username", "u"}, {"credential", "c"}});
         }},
        {"verdict without verdict_id",
         [] {
             AgeVerdictResult::fromJson(Json{{"band", "A"}, {"valid_until", "2030-01-01T00:00:00Z"}});
         }},
        {"verdict with an unreadable time",
         [] {
             AgeVerdictResult::fromJson(Json{{"band", "A"}, {"verdict_id", "v"}, {"valid_until", "tomorrow"}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.read(), FormatError);
    }
}

TEST(MatchRecordsTest, OptionalKeysTakeTheirDefaults)
{
    const MatchFoundEvent found = MatchFoundEvent::fromJson(Json{{"match_id", "m1"},
                                                                 {"mode", "video"},
                                                                 {"role", "answerer"},
                                                                 {"peer_trust_label", nullptr},
                                                                 {"turn_hint_ttl", 60}});
    EXPECT_EQ(found.peerTrustLabel, std::nullopt);
    EXPECT_FALSE(found.isOfferer());
    const AgeVerdictResult verdict =
        AgeVerdictResult::fromJson(Json{{"band", "C"}, {"verdict_id", "v"}, {"valid_until", "2030-01-01T00:00:00Z"}});
    EXPECT_FALSE(verdict.escalateT2);
    EXPECT_EQ(verdict.band, QStringLiteral("C"));
}

TEST(MatchRecordsTest, ASignalWritesItsKeysInOrderAndOnlyThoseSet)
{
    const MatchSignalEvent offer{QStringLiteral("m"), QStringLiteral("offer"), QStringLiteral("v=0"), std::nullopt,
                                 QStringLiteral("video")};
    EXPECT_EQ(
        dumpJson(offer.toJson()),
        QByteArray(R"({"type":"match_signal","match_id":"m","signal_type":"offer","sdp":"v=0","call_type":"video"})"));
    const MatchSignalEvent ended{QStringLiteral("m"), QStringLiteral("ended")};
    EXPECT_EQ(dumpJson(ended.toJson()), QByteArray(R"({"type":"match_signal","match_id":"m","signal_type":"ended"})"));
    EXPECT_EQ(MatchSignalEvent::fromJson(offer.toJson()), offer);
    EXPECT_EQ(ageVerdictSigningText(QStringLiteral("n1"), QStringLiteral("B"), 3, QStringLiteral("m-2")),
              QByteArray("velto-age-verdict-v1|n1|B|3|m-2"));
}

TEST(MatchRecordsTest, CopyNeverClearsAndDurationRunsFromTheConnection)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0));
    MatchState s =
        MatchState{}.copyWith({.phase = MatchPhase::connected, .matchId = QStringLiteral("m"), .connectedAt = t0});
    s = s.copyWith({.phase = MatchPhase::ended});
    EXPECT_EQ(s.matchId, QStringLiteral("m"));
    EXPECT_EQ(s.connectedAt, t0);
    EXPECT_EQ(s.durationMs(t0.addSecs(61)), 61'000);
    s = s.copyWith({.endedAt = t0.addSecs(5)});
    EXPECT_EQ(s.durationMs(t0.addSecs(61)), 5'000);
    EXPECT_EQ(MatchState{}.durationMs(t0), 0);
}
