#pragma once
// The records of the performance module's goal and consent side: quarterly goals
// with key results, the member's reports on them, what the manager sees of a goal,
// and the member's consents. Readers are strict: a present value of another JSON
// type fails the whole answer with a FormatError; missing or null keys take defaults.
#include "work/work_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

// The agreement state of a goal, in the order the goal list chooses its badges by.
enum class GoalState { Draft, CoSigned, InProgress, SelfReported, Acknowledged, Settled };
// Exact wire texts; any other text (another case included) reads as a draft.
GoalState goalStateFromString(const QString &wire);
QString goalStateWire(GoalState state);

// The member's own assessment in a progress report.
enum class Confidence { OnTrack, AtRisk, Blocked };
// By position: 0 "on_track", 1 "at_risk", any higher "blocked".
QString confidenceWire(int position);
inline QString confidenceWire(Confidence c) { return confidenceWire(int(c)); }
std::optional<Confidence> confidenceFromString(const QString &wire);

struct TeamGoal {
    QString id;
    QString title;
    QStringList keyResults;
    GoalState agreementState = GoalState::Draft;
    bool incentiveEligible = false;
    std::optional<QString> quarter;

    static TeamGoal fromJson(const Json &json);
    bool operator==(const TeamGoal &) const = default;
};

// The answer to a posted report: checked for shape, nothing kept.
struct SelfReport {
    static SelfReport fromJson(const Json &json);
};

// What the manager sees of one goal.
struct GoalTransparency {
    bool lastReportShared = false;
    static GoalTransparency fromJson(const Json &json);
};

struct ConsentState {
    bool performanceModule = false;
    static ConsentState fromJson(const Json &json);
};

// The version every consent record carries, a revocation too.
inline const QString kWorkConsentVersion = QStringLiteral("2026-06-03-v1");
inline const QString kConsentOrgLink = QStringLiteral("org_link");
inline const QString kConsentPerformanceModule = QStringLiteral("performance_module");
inline const QString kConsentGranted = QStringLiteral("granted");
inline const QString kConsentRevoked = QStringLiteral("revoked");

// "progress" or "completed".
inline const QString kClaimProgress = QStringLiteral("progress");
inline const QString kClaimCompleted = QStringLiteral("completed");

// Request bodies, keys in the service's order; optional keys only when given.
Json createGoalBody(const QString &title, const QStringList &keyResults, const std::optional<QString> &quarter);
Json selfReportBody(const QString &claimedState, bool sharedWithManager, std::optional<double> progressValue,
                    const std::optional<QString> &note, std::optional<Confidence> confidence);
// A report's figure as typed: trimmed, a decimal literal (sign, digits, an optional
// point and exponent) or the words for infinity and not-a-number; none for an
// empty text or one that does not read. Non-finite figures cannot be sent
// (`selfReportBody` refuses them with an ArgumentError).
std::optional<double> readReportValue(const QString &text);
Json consentBody(const QString &consentType, const QString &action);

} // namespace velto
