// The work records read from the service's answers, and the bodies the clients send.
#include "work/work_goal.h"
#include "work/work_recognition.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

// Tests of the work records' wire handling: enum texts are matched exactly and case by case, with
// unknown text falling back to a default, and confidence being the exception. Records read from
// JSON fill in defaults for missing or null keys, and the read throws FormatError on a wrong type,
// a missing required key or a top-level array. Request bodies are checked byte for byte after
// dumpJson, so key order and number formatting both count. Team aggregates with fewer than five
// members, or with no usable size, keep only their key. Each record goes through readRecord, which
// parses the text and hands the value to the type's fromJson.
template <class T>
T readRecord(const char *json)
{
    return T::fromJson(parseJson(QByteArray(json)));
}

} // namespace

// Each table pairs a wire text with the value it must read as, mixing exact texts with wrong-case,
// unknown and empty ones that must fall back.
TEST(WorkWireTexts, ReadExactlyAndFallBackToTheFirstValue)
{
    const struct {
        const char *wire;
        GoalState state;
    } states[] = {{"draft", GoalState::Draft},
                  {"co_signed", GoalState::CoSigned},
                  {"in_progress", GoalState::InProgress},
                  {"self_reported", GoalState::SelfReported},
                  {"acknowledged", GoalState::Acknowledged},
                  {"settled", GoalState::Settled},
                  {"CO_SIGNED", GoalState::Draft},
                  {"signed", GoalState::Draft},
                  {"", GoalState::Draft}};
    for (const auto &c : states) {
        EXPECT_EQ(goalStateFromString(QString::fromUtf8(c.wire)), c.state) << c.wire;
        // Rows expecting Draft are skipped here because several texts (such as "CO_SIGNED",
        // "signed" and "") map to Draft, so only unambiguous rows can be checked in both
        // directions.
        if (c.state != GoalState::Draft)
            EXPECT_EQ(goalStateWire(c.state), QString::fromUtf8(c.wire));
    }

    const struct {
        const char *wire;
        OutcomeRating rating;
    } ratings[] = {{"met", OutcomeRating::Met},
                   {"exceeded", OutcomeRating::Exceeded},
                   {"not_met", OutcomeRating::NotMet},
                   {"EXCEEDED", OutcomeRating::Met},
                   {"partial", OutcomeRating::Met}};
    // "EXCEEDED" and "partial" both read as Met, which shows the match is case-sensitive and that
    // unknown ratings fall back rather than fail.
    for (const auto &c : ratings)
        EXPECT_EQ(outcomeRatingFromString(QString::fromUtf8(c.wire)), c.rating) << c.wire;

    const struct {
        const char *wire;
        MilestoneKind kind;
    } kinds[] = {{"first_goal", MilestoneKind::FirstGoal},     {"clean_sweep", MilestoneKind::CleanSweep},
                 {"streak_week", MilestoneKind::StreakWeek},   {"quarter_arc", MilestoneKind::QuarterArc},
                 {"share_spirit", MilestoneKind::ShareSpirit}, {"first_acknowledge", MilestoneKind::FirstAcknowledge},
                 {"moonshot", MilestoneKind::FirstGoal},       {"Clean_Sweep", MilestoneKind::FirstGoal}};
    // "Clean_Sweep" differs from a known text only in case, yet it still falls back to FirstGoal.
    for (const auto &c : kinds)
        EXPECT_EQ(milestoneKindFromString(QString::fromUtf8(c.wire)), c.kind) << c.wire;

    // Confidence goes by position, anything past the second is blocked.
    EXPECT_EQ(confidenceWire(0), QStringLiteral("on_track"));
    EXPECT_EQ(confidenceWire(1), QStringLiteral("at_risk"));
    EXPECT_EQ(confidenceWire(2), QStringLiteral("blocked"));
    EXPECT_EQ(confidenceWire(7), QStringLiteral("blocked"));
    EXPECT_EQ(confidenceFromString(QStringLiteral("at_risk")), Confidence::AtRisk);
    // Unlike the other parsers, confidence has no fallback: unknown text gives nullopt.
    EXPECT_EQ(confidenceFromString(QStringLiteral("fine")), std::nullopt);
}

TEST(WorkGoalRecords, ReadDefaultsAndRejectWrongTypes)
{
    // Explicit nulls behave like missing keys: no key results, Draft state, not eligible, and no
    // quarter.
    const TeamGoal bare = readRecord<TeamGoal>(R"({"id":"g1","title":"매출","key_results":null,
                                                  "incentive_eligible":null,"quarter":null})");
    EXPECT_EQ(bare.id, QStringLiteral("g1"));
    EXPECT_TRUE(bare.keyResults.isEmpty());
    EXPECT_EQ(bare.agreementState, GoalState::Draft);
    EXPECT_FALSE(bare.incentiveEligible);
    EXPECT_EQ(bare.quarter, std::nullopt);

    // The unknown "extra" key and the null co_signed_at must not make the read fail.
    const TeamGoal full = readRecord<TeamGoal>(
        R"({"id":"g2","title":" 채용 ","key_results":["a","b"],"agreement_state":"in_progress",
            "incentive_eligible":true,"quarter":"2026 Q3","manager_account_id":"m","co_signed_at":null,"extra":1})");
    EXPECT_EQ(full.title, QStringLiteral(" 채용 ")); // taken as it comes
    EXPECT_EQ(full.keyResults, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(full.agreementState, GoalState::InProgress);
    EXPECT_TRUE(full.incentiveEligible);
    EXPECT_EQ(full.quarter, QStringLiteral("2026 Q3"));

    EXPECT_FALSE(readRecord<GoalTransparency>(R"({"manager_name":"김"})").lastReportShared);
    EXPECT_TRUE(readRecord<GoalTransparency>(R"({"last_report_shared":true})").lastReportShared);
    EXPECT_FALSE(readRecord<ConsentState>("{}").performanceModule);
    EXPECT_TRUE(readRecord<ConsentState>(R"({"performance_module":true,"org_link":null})").performanceModule);
    // The result is discarded, so this only checks that an unknown confidence text does not throw;
    // an uncaught exception would fail the test.
    readRecord<SelfReport>(R"({"id":"r","goal_id":"g","progress_value":3,"confidence":"odd"})");

    const struct {
        const char *json;
        // Each reader returns bool only so that all lambdas share one pointer type; the value is
        // never used, because each read is expected to throw before returning.
        bool (*read)(const char *);
    } bad[] = {
        {R"({"title":"t"})", [](const char *j) { return readRecord<TeamGoal>(j).id.isEmpty(); }},
        {R"({"id":"g","title":"t","key_results":["a",2]})",
         [](const char *j) { return readRecord<TeamGoal>(j).id.isEmpty(); }},
        {R"({"id":"g","title":"t","incentive_eligible":"yes"})",
         [](const char *j) { return readRecord<TeamGoal>(j).id.isEmpty(); }},
        {R"({"id":"g","title":"t","created_at":5})",
         [](const char *j) { return readRecord<TeamGoal>(j).id.isEmpty(); }},
        {R"({"performance_module":"true"})",
         [](const char *j) { return readRecord<ConsentState>(j).performanceModule; }},
        {R"({"id":"r"})",
         [](const char *j) {
             // {"id":"r"} must throw here, while the same record with goal_id present reads above,
             // so goal_id is required.
             readRecord<SelfReport>(j);
             return true;
         }},
        {R"({"id":"r","goal_id":"g","shared_with_manager":"no"})",
         [](const char *j) {
             readRecord<SelfReport>(j);
             return true;
         }},
        {R"({"manager_name":3})", [](const char *j) { return readRecord<GoalTransparency>(j).lastReportShared; }},
        {R"(["id"])", [](const char *j) { return readRecord<TeamGoal>(j).id.isEmpty(); }},
    };
    // Failures cover a missing id, a number inside key_results, a string in a bool field, a number
    // for a timestamp, a string for a bool, a number for a name, and an array where an object is
    // expected.
    for (const auto &c : bad)
        EXPECT_THROW(c.read(c.json), FormatError) << c.json;
}

TEST(WorkGoalRecords, BodiesCarryExactlyTheGivenKeys)
{
    // Two Korean key-result texts check that non-ASCII strings come out of dumpJson unchanged.
    const QStringList two{QStringLiteral("첫째"), QStringLiteral("둘째")};
    const struct {
        Json body;
        const char *expected;
    } cases[] = {
        {createGoalBody(QStringLiteral("목표"), {}, std::nullopt), R"({"title":"목표","key_results":[]})"},
        {createGoalBody(QStringLiteral("목표"), two, QStringLiteral("2026 Q3")),
         R"({"title":"목표","key_results":["첫째","둘째"],"quarter":"2026 Q3"})"},
        {selfReportBody(kClaimProgress, false, std::nullopt, std::nullopt, std::nullopt),
         R"({"claimed_state":"progress","shared_with_manager":false})"},
        {selfReportBody(kClaimProgress, true, 40, QStringLiteral("메모"), Confidence::AtRisk),
         R"({"claimed_state":"progress","shared_with_manager":true,"progress_value":40.0,"note":"메모","confidence":"at_risk"})"},
        {selfReportBody(kClaimProgress, true, 12.5, std::nullopt, Confidence::Blocked),
         R"({"claimed_state":"progress","shared_with_manager":true,"progress_value":12.5,"confidence":"blocked"})"},
        {selfReportBody(kClaimCompleted, true, std::nullopt, QStringLiteral("끝"), std::nullopt),
         R"({"claimed_state":"completed","shared_with_manager":true,"note":"끝"})"},
        {consentBody(kConsentOrgLink, kConsentGranted),
         R"({"consent_type":"org_link","action":"granted","version":"2026-06-03-v1"})"},
        {consentBody(kConsentPerformanceModule, kConsentRevoked),
         R"({"consent_type":"performance_module","action":"revoked","version":"2026-06-03-v1"})"},
    };
    // Optional arguments passed as nullopt leave their keys out entirely, but an empty key-result
    // list is still written as []. An integer progress such as 40 is written as 40.0, and both
    // consent actions carry the same version text.
    for (const auto &c : cases)
        EXPECT_EQ(dumpJson(c.body), QByteArray(c.expected));
}

TEST(WorkRecognitionRecords, EmptyObjectsTakeTheirDefaults)
{
    // Every field of an empty object must take its default, with no throw.
    EXPECT_EQ(readRecord<XpData>("{}").balance, 0);
    const ArcData arc = readRecord<ArcData>("{}");
    EXPECT_TRUE(arc.quarters.isEmpty());
    // The three counts are checked together through their sum.
    EXPECT_EQ(arc.totalXp + arc.completedCount + arc.inProgressCount, 0);
    EXPECT_EQ(arc.prevQuarterComparison, std::nullopt);
    // An explicit 0 must read as a present 0, not as nullopt, and negative comparisons such as -2
    // are kept.
    EXPECT_EQ(readRecord<ArcData>(R"({"prev_quarter_comparison":0})").prevQuarterComparison, 0);
    EXPECT_EQ(readRecord<ArcData>(R"({"prev_quarter_comparison":-2})").prevQuarterComparison, -2);

    const StreakData streak = readRecord<StreakData>("{}");
    EXPECT_EQ(streak.streakWeeks, 0);
    EXPECT_FALSE(streak.freezeUsed);
    // Missing week_dots defaults to seven false entries, but a given array keeps its own length,
    // even when it is empty.
    EXPECT_EQ(streak.weekDots, QList<bool>(7, false));
    EXPECT_EQ(readRecord<StreakData>(R"({"week_dots":[true,false]})").weekDots, (QList<bool>{true, false}));
    EXPECT_TRUE(readRecord<StreakData>(R"({"week_dots":[]})").weekDots.isEmpty());

    // A negative balance is accepted, and the empty ledger entry takes defaults: zero delta and
    // empty event type.
    const PointsBalance points = readRecord<PointsBalance>(R"({"balance_points":-30,"ledger":[{},
        {"delta_points":-50,"event_type":"redemption","occurred_at":"2026-07-01T10:00:00Z"}]})");
    EXPECT_EQ(points.balancePoints, -30);
    ASSERT_EQ(points.ledger.size(), 2);
    EXPECT_EQ(points.ledger[0].deltaPoints, 0);
    EXPECT_TRUE(points.ledger[0].eventType.isEmpty());
    EXPECT_EQ(points.ledger[1].deltaPoints, -50);

    // A null currency falls back to "KRW", a missing status becomes "computed", and the empty
    // org_handle must compare equal to an empty QString.
    const IncentiveAward award = readRecord<IncentiveAward>(R"({"currency":null,"org_handle":""})");
    EXPECT_EQ(award.currency, QStringLiteral("KRW"));
    EXPECT_EQ(award.status, QStringLiteral("computed"));
    EXPECT_EQ(award.orgHandle, QString());
    EXPECT_EQ(award.amountKrw, 0);

    const OutcomeResult outcome = readRecord<OutcomeResult>(R"({"goal_id":"g"})");
    EXPECT_EQ(outcome.outcomeRating, OutcomeRating::Met);
    EXPECT_TRUE(outcome.goalTitle.isEmpty());
    // A milestone without a kind reads as FirstGoal.
    EXPECT_EQ(readRecord<Milestone>(R"({"id":"m","earned_at":"2026-05-01"})").kind, MilestoneKind::FirstGoal);
}

TEST(WorkRecognitionRecords, SmallCohortsKeepOnlyTheirKey)
{
    // Each row gives the input and the expected suppression, size and met share. For example, size
    // 4 with pct_met 0.9 must read as suppressed, with size 0 and met 0.
    const struct {
        const char *json;
        bool suppressed;
        qint64 size;
        double met;
    } cases[] = {
        {R"({"cohort_key":"A","cohort_size":4,"pct_met":0.9,"pct_on_track":0.5,"confirmed_outcome_count":3})", true, 0,
         0},
        {R"({"cohort_key":"A","cohort_size":5,"pct_met":1,"participation_rate":0.25})", false, 5, 1.0},
        {R"({"cohort_key":"A","pct_met":0.5})", true, 0, 0},
        {R"({"cohort_key":"A","cohort_size":null})", true, 0, 0},
        {R"({"cohort_key":"A","cohort_size":-3,"pct_met":0.5})", true, 0, 0},
    };
    // Only the size-5 row survives; its integer pct_met 1 is accepted as 1.0. Rows with a missing,
    // null or negative size are suppressed just like size 4.
    for (const auto &c : cases) {
        const TeamAggregate t = readRecord<TeamAggregate>(c.json);
        EXPECT_EQ(t.cohortKey, QStringLiteral("A"));
        EXPECT_EQ(t.suppressed, c.suppressed) << c.json;
        EXPECT_EQ(t.cohortSize, c.size) << c.json;
        EXPECT_EQ(t.pctMet, c.met) << c.json;
        // For suppressed rows the remaining statistics must be zeroed too; 0.5, 0.25 and 3 must
        // not leak through.
        if (c.suppressed)
            EXPECT_EQ(t.pctOnTrack + t.participationRate + double(t.confirmedOutcomeCount), 0.0) << c.json;
    }
    // A cohort that is not suppressed keeps its participation rate as given.
    EXPECT_EQ(
        readRecord<TeamAggregate>(R"({"cohort_key":"A","cohort_size":5,"participation_rate":0.25})").participationRate,
        0.25);
    // A malformed small cohort still fails the answer.
    EXPECT_THROW(readRecord<TeamAggregate>(R"({"cohort_key":"A","cohort_size":2,"pct_met":"x"})"), FormatError);
}

// Each entry either lacks a required key or has a value of the wrong JSON type.
TEST(WorkRecognitionRecords, WrongTypesAndMissingKeysFail)
{
    const struct {
        const char *json;
        // The readers return nothing because only the thrown FormatError matters.
        void (*read)(const char *);
    } bad[] = {
        {R"({"balance":1.5})", [](const char *j) { readRecord<XpData>(j); }},
        {R"({"entries":[1]})", [](const char *j) { readRecord<XpData>(j); }},
        {R"({"entries":[{"delta":"3"}]})", [](const char *j) { readRecord<XpData>(j); }},
        {R"({"goal_title":"t"})", [](const char *j) { readRecord<OutcomeResult>(j); }},
        {R"({"goal_id":3})", [](const char *j) { readRecord<OutcomeResult>(j); }},
        {R"({"id":"m"})", [](const char *j) { readRecord<Milestone>(j); }},
        {R"({"earned_at":"2026"})", [](const char *j) { readRecord<Milestone>(j); }},
        {R"({"quarters":[{"completed_count":1}]})", [](const char *j) { readRecord<ArcData>(j); }},
        {R"({"quarters":[{"quarter":"Q1","completed_count":1.0}]})", [](const char *j) { readRecord<ArcData>(j); }},
        {R"({"prev_quarter_comparison":"1"})", [](const char *j) { readRecord<ArcData>(j); }},
        {R"({"week_dots":[true,0]})", [](const char *j) { readRecord<StreakData>(j); }},
        {R"({"ledger":[{"delta_points":2.5}]})", [](const char *j) { readRecord<PointsBalance>(j); }},
        {R"({"ledger":{}})", [](const char *j) { readRecord<PointsBalance>(j); }},
        {R"({"amount_krw":"1000"})", [](const char *j) { readRecord<IncentiveAward>(j); }},
        {R"({"cohort_size":9})", [](const char *j) { readRecord<TeamAggregate>(j); }},
        {R"({"cohort_key":"A","cohort_size":4.0})", [](const char *j) { readRecord<TeamAggregate>(j); }},
        {"[]", [](const char *j) { readRecord<StreakData>(j); }},
    };
    // Fractional values are rejected where integers are expected, even 1.0 and 4.0, although
    // integers are accepted for fractional fields. Numeric strings, a ledger given as an object, a
    // cohort without a key and a top-level array also fail.
    for (const auto &c : bad)
        EXPECT_THROW(c.read(c.json), FormatError) << c.json;
}
