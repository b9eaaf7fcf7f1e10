#pragma once
// The member's private recognition figures, read as the work login.
#include "core/rest_service.h"
#include "work/work_recognition.h"

#include <QList>
#include <QCoroTask>

namespace velto {

class WorkMeApiService : public RestService {
public:
    using RestService::RestService;

    QCoro::Task<XpData> getXp() const;                     // GET /work/me/xp
    QCoro::Task<QList<OutcomeResult>> getOutcomes() const; // GET /work/me/outcomes
    QCoro::Task<QList<Milestone>> getMilestones() const;   // GET /work/me/milestones
    QCoro::Task<ArcData> getArc() const;                   // GET /work/me/arc
    QCoro::Task<StreakData> getStreak() const;             // GET /work/me/streak
};

} // namespace velto
