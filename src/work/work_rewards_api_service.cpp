#include "work/work_rewards_api_service.h"

namespace velto {

QCoro::Task<PointsBalance> WorkRewardsApiService::getBalance() const
{
    return fetchWorkObject<PointsBalance>(client(), bearer(), QStringLiteral("/work/rewards/balance"), "PointsBalance");
}

QCoro::Task<QList<IncentiveAward>> WorkRewardsApiService::getEmployerIncentives() const
{
    return fetchWorkList<IncentiveAward>(client(), bearer(), QStringLiteral("/work/employer/incentives"),
                                         "incentive awards");
}

QCoro::Task<QList<TeamAggregate>> WorkRewardsApiService::getEmployerAggregates() const
{
    return fetchWorkList<TeamAggregate>(client(), bearer(), QStringLiteral("/work/employer/aggregates"),
                                        "team aggregates");
}

} // namespace velto
