#pragma once
// The member's private recognition records (experience, settled outcomes,
// milestones, the quarterly arc, the weekly streak), the points balance, and the
// administrator's figures: incentive awards and team cohorts. Integers take JSON
// integers only; numbers take integers or fractions.
#include "work/work_json.h"

#include <QList>
#include <QString>
#include <optional>

namespace velto {

// Cohorts smaller than this show no figure at all.
inline constexpr qint64 kCohortFloor = 5;

struct XpData {
    qint64 balance = 0;
    static XpData fromJson(const Json &json);
};

enum class OutcomeRating { Met, Exceeded, NotMet };
// Exact: "exceeded", "not_met"; anything else is met.
OutcomeRating outcomeRatingFromString(const QString &wire);

struct OutcomeResult {
    QString goalTitle;
    OutcomeRating outcomeRating = OutcomeRating::Met;
    bool incentiveEligible = false;
    static OutcomeResult fromJson(const Json &json);
};

// In the order of display.
enum class MilestoneKind { FirstGoal, CleanSweep, StreakWeek, QuarterArc, ShareSpirit, FirstAcknowledge };
inline constexpr int kMilestoneKindCount = 6;
// Exact; anything unknown is the first goal.
MilestoneKind milestoneKindFromString(const QString &wire);

struct Milestone {
    MilestoneKind kind = MilestoneKind::FirstGoal;
    QString earnedAt;
    static Milestone fromJson(const Json &json);
};

struct QuarterStat {
    QString quarter;
    qint64 completedCount = 0;
    static QuarterStat fromJson(const Json &json);
};

struct ArcData {
    QList<QuarterStat> quarters;
    qint64 totalXp = 0;
    qint64 completedCount = 0;
    qint64 inProgressCount = 0;
    // Completed goals against the previous quarter; absent stays absent.
    std::optional<qint64> prevQuarterComparison;
    static ArcData fromJson(const Json &json);
};

struct StreakData {
    qint64 streakWeeks = 0;
    bool freezeUsed = false;
    QList<bool> weekDots; // seven false when the service sends none
    static StreakData fromJson(const Json &json);
};

struct PointsLedgerEntry {
    qint64 deltaPoints = 0;
    QString eventType;
    QString occurredAt;
    static PointsLedgerEntry fromJson(const Json &json);
};

struct PointsBalance {
    qint64 balancePoints = 0;
    QList<PointsLedgerEntry> ledger;
    static PointsBalance fromJson(const Json &json);
};

struct IncentiveAward {
    std::optional<QString> orgHandle;
    qint64 amountKrw = 0;
    QString currency = QStringLiteral("KRW");
    QString status = QStringLiteral("computed");
    static IncentiveAward fromJson(const Json &json);
};

// One team cohort. A cohort under the floor keeps only its key: its size and
// figures are dropped as it is read, so they reach no model, log or report.
struct TeamAggregate {
    QString cohortKey;
    bool suppressed = true;
    qint64 cohortSize = 0;
    double pctOnTrack = 0;
    double pctMet = 0;
    double participationRate = 0;
    qint64 confirmedOutcomeCount = 0;
    static TeamAggregate fromJson(const Json &json);
};

} // namespace velto
