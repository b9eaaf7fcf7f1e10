/*
 * Parses the recognition, points and team-figure answers into value records. Readers type-check
 * keys they then drop, fill defaults for missing keys, and map unknown enum texts to a fallback
 * value. TeamAggregate additionally withholds the figures of cohorts smaller than kCohortFloor.
 */
#include "work/work_recognition.h"

namespace velto {

XpData XpData::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "XpData");
    // Each entry must be an object whose fields type-check, but the entries are then discarded;
    // only the balance is returned.
    if (const Json *entries = r.optArray("entries")) {
        for (const Json &entry : *entries) {
            const JsonReader e = workRecordReader(entry, "XpEntry");
            e.optInt("delta");
            e.optString("reason");
            e.optString("occurred_at");
        }
    }
    return {r.intOr("balance", 0)};
}

OutcomeRating outcomeRatingFromString(const QString &wire)
{
    if (wire == QLatin1String("exceeded"))
        return OutcomeRating::Exceeded;
    if (wire == QLatin1String("not_met"))
        return OutcomeRating::NotMet;
    // Unknown or missing text reads as Met, which is also the fallback passed in by OutcomeResult.
    return OutcomeRating::Met;
}

OutcomeResult OutcomeResult::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "OutcomeResult");
    // goal_id must be present and a string, though it is not stored.
    r.reqString("goal_id");
    r.optString("settled_at");
    OutcomeResult o;
    o.goalTitle = r.stringOr("goal_title", QString());
    o.outcomeRating = outcomeRatingFromString(r.stringOr("outcome_rating", QStringLiteral("met")));
    o.incentiveEligible = r.boolOr("incentive_eligible", false);
    return o;
}

MilestoneKind milestoneKindFromString(const QString &wire)
{
    static const std::pair<const char *, MilestoneKind> known[] = {
        {"clean_sweep", MilestoneKind::CleanSweep},
        {"streak_week", MilestoneKind::StreakWeek},
        {"quarter_arc", MilestoneKind::QuarterArc},
        {"share_spirit", MilestoneKind::ShareSpirit},
        {"first_acknowledge", MilestoneKind::FirstAcknowledge}};
    for (const auto &[text, kind] : known)
        if (wire == QLatin1String(text))
            return kind;
    // "first_goal" is the fallback rather than a table entry, so unknown kinds also read as
    // FirstGoal.
    return MilestoneKind::FirstGoal;
}

Milestone Milestone::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "Milestone");
    r.reqString("id");
    Milestone m;
    m.kind = milestoneKindFromString(r.stringOr("kind", QStringLiteral("first_goal")));
    // Unlike kind, earned_at is required: a missing one fails the milestone.
    m.earnedAt = r.reqString("earned_at");
    return m;
}

QuarterStat QuarterStat::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "QuarterStat");
    // quarter is required, and a missing count reads as 0.
    return {r.reqString("quarter"), r.intOr("completed_count", 0)};
}

ArcData ArcData::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "ArcData");
    ArcData a;
    // A bad quarter entry fails the whole ArcData; there is no partial list.
    if (const Json *quarters = r.optArray("quarters"))
        for (const Json &q : *quarters)
            a.quarters << QuarterStat::fromJson(q);
    a.totalXp = r.intOr("total_xp", 0);
    a.completedCount = r.intOr("completed_count", 0);
    a.inProgressCount = r.intOr("in_progress_count", 0);
    // Kept optional so that an absent comparison stays distinct from zero.
    a.prevQuarterComparison = r.optInt("prev_quarter_comparison");
    return a;
}

StreakData StreakData::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "StreakData");
    StreakData s;
    s.streakWeeks = r.intOr("streak_weeks", 0);
    s.freezeUsed = r.boolOr("freeze_used", false);
    // A present list keeps its own length, even when empty: [true] yields a single dot.
    if (const Json *dots = r.optArray("week_dots")) {
        for (const Json &dot : *dots) {
            if (!dot.is_boolean())
                r.fail("week_dots", "a list of booleans");
            s.weekDots << dot.get<bool>();
        }
    } else {
        // Only an absent or null list gets seven false dots.
        s.weekDots = QList<bool>(7, false);
    }
    return s;
}

PointsLedgerEntry PointsLedgerEntry::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "PointsLedgerEntry");
    return {r.intOr("delta_points", 0), r.stringOr("event_type", QString()), r.stringOr("occurred_at", QString())};
}

PointsBalance PointsBalance::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "PointsBalance");
    PointsBalance b;
    b.balancePoints = r.intOr("balance_points", 0);
    if (const Json *ledger = r.optArray("ledger")) {
        // Reserves once from the JSON array's size before appending.
        b.ledger.reserve(qsizetype(ledger->size()));
        for (const Json &entry : *ledger)
            b.ledger << PointsLedgerEntry::fromJson(entry);
    }
    return b;
}

IncentiveAward IncentiveAward::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "IncentiveAward");
    r.optString("award_id");
    IncentiveAward a;
    a.orgHandle = r.optString("org_handle");
    a.amountKrw = r.intOr("amount_krw", 0);
    // Missing currency and status fall back to "KRW" and "computed".
    a.currency = r.stringOr("currency", QStringLiteral("KRW"));
    a.status = r.stringOr("status", QStringLiteral("computed"));
    return a;
}

TeamAggregate TeamAggregate::fromJson(const Json &json)
{
    const JsonReader r = workRecordReader(json, "TeamAggregate");
    TeamAggregate t;
    t.cohortKey = r.reqString("cohort_key");
    // Every value is type-tested even when it is then dropped: a malformed answer
    // fails whatever the cohort's size.
    const qint64 size = r.intOr("cohort_size", 0);
    const double onTrack = r.doubleOr("pct_on_track", 0);
    const double met = r.doubleOr("pct_met", 0);
    const double participation = r.doubleOr("participation_rate", 0);
    const qint64 confirmed = r.intOr("confirmed_outcome_count", 0);
    r.optString("window_start");
    r.optString("window_end");
    // A missing cohort_size reads as 0. Below the floor, t keeps only its cohortKey, with every
    // other member left at its default.
    if (size < kCohortFloor)
        return t;
    t.suppressed = false;
    t.cohortSize = size;
    t.pctOnTrack = onTrack;
    t.pctMet = met;
    t.participationRate = participation;
    t.confirmedOutcomeCount = confirmed;
    return t;
}

} // namespace velto
