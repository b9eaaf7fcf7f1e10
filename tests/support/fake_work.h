#pragma once
// Work performance-module endpoints of the fake service, between work accounts:
// members, the manager each member reports to, and organisation administrators.
//   GET  /v1/work/goals                       the bearer's own goals
//   POST /v1/work/goals                       {"title","key_results",["quarter"]}: a draft ("goal-N");
//                                             422 "invalid_goal"
//   GET  /v1/work/goals/pending-cosign        the drafts of the members the bearer manages
//   POST /v1/work/goals/:id/cosign            the owner's manager only (403 "not_manager"); a draft
//                                             becomes "co_signed" (409 "not_draft"); 404 "goal_not_found"
//   POST /v1/work/goals/:id/self-reports      the owner only; "progress" moves a co-signed goal to
//                                             "in_progress", "completed" moves any goal to
//                                             "self_reported" and credits `xpPerCompletion` and
//                                             `pointsPerCompletion`; 422 "invalid_report"
//   GET  /v1/work/goals/:id/transparency      {"last_report_shared","manager_name"}
//   POST /v1/work/consent                     {"consent_type","action","version"}: recorded in order
//   GET  /v1/work/consent/state               {"performance_module","org_link","version","needs_reconsent"}
//   GET  /v1/work/me/{xp,outcomes,milestones,arc,streak}   the account's records (hooks: `me`)
//   GET  /v1/work/rewards/balance             {"balance_points","ledger"}
//   GET  /v1/work/employer/{incentives,aggregates}  administrators only (403 "not_org_admin");
//                                             cohorts under five are left out unless
//                                             `sendSmallCohorts` (a service that breaks its floor)
// Every route answers 401 without a known token.
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto::test {

struct FakeWorkGoal {
    QString id;
    QString owner;
    QString title;
    QStringList keyResults;
    std::optional<QString> quarter;
    QString state = QStringLiteral("draft");
    bool incentiveEligible = false;
    std::optional<bool> lastReportShared; // none before the first report
    QString createdAt;
    QString coSignedAt;
};

struct FakeWork {
    QHash<QString, QString> managerOf; // member account -> manager account
    QHash<QString, QString> names;     // account -> the name a manager is shown by
    QSet<QString> admins;
    QList<FakeWorkGoal> goals;
    QList<Json> selfReports; // every accepted body, with "goal_id" and "account"
    QList<Json> consents;    // every recorded body, with "account"
    // Per account, per record ("xp", "outcomes", "milestones", "arc", "streak",
    // "balance"): what the service answers instead of what it keeps.
    QHash<QString, QHash<QString, Json>> me;
    // What completions credit and the ledger they add to.
    qint64 xpPerCompletion = 120;
    qint64 pointsPerCompletion = 50;
    QHash<QString, qint64> xp;
    QHash<QString, Json> ledger; // account -> array of ledger entries
    QList<Json> cohorts;
    QList<Json> incentives;
    bool sendSmallCohorts = false;
    int nextId = 1;

    FakeWorkGoal *goal(const QString &id);
    // Sets a goal's state as the service would after steps no client takes.
    void setState(const QString &goalId, const QString &state);
    // Whether `account` takes part in the performance module (its last record).
    bool performanceModule(const QString &account) const;
};

} // namespace velto::test
