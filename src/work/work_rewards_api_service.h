#pragma once
// Points, and the administrator's incentive awards and team cohorts, read as the
// work login. Whether the login may see the employer figures is the service's call.
#include "core/rest_service.h"
#include "work/work_recognition.h"

#include <QList>
#include <QCoroTask>

namespace velto {

class WorkRewardsApiService : public RestService {
public:
    using RestService::RestService;

    QCoro::Task<PointsBalance> getBalance() const;                    // GET /work/rewards/balance
    QCoro::Task<QList<IncentiveAward>> getEmployerIncentives() const; // GET /work/employer/incentives
    QCoro::Task<QList<TeamAggregate>> getEmployerAggregates() const;  // GET /work/employer/aggregates
};

} // namespace velto
