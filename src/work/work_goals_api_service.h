#pragma once
// The goals client of the performance module, acting as the work login.
#include "core/rest_service.h"
#include "work/work_goal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <optional>

namespace velto {

class WorkGoalsApiService : public RestService {
public:
    using RestService::RestService;

    // GET /work/goals.
    QCoro::Task<QList<TeamGoal>> listGoals() const;
    // GET /work/goals/pending-cosign: the drafts the member's reports await a signature on.
    QCoro::Task<QList<TeamGoal>> listPendingCoSign() const;
    // POST /work/goals; the caller trims and drops blank key results.
    QCoro::Task<TeamGoal> createGoal(QString title, QStringList keyResults, std::optional<QString> quarter) const;
    // POST /work/goals/{id}/cosign, no body.
    QCoro::Task<TeamGoal> coSignGoal(QString goalId) const;
    // POST /work/goals/{id}/self-reports.
    QCoro::Task<SelfReport> createSelfReport(QString goalId, QString claimedState, bool sharedWithManager,
                                             std::optional<double> progressValue, std::optional<QString> note,
                                             std::optional<Confidence> confidence) const;
    // GET /work/goals/{id}/transparency.
    QCoro::Task<GoalTransparency> getTransparency(QString goalId) const;
};

} // namespace velto
