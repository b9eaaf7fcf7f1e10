/*
 * Reads the member's recognition figures. Each method makes one GET through the shared
 * fetchWorkObject or fetchWorkList helper, passing its own path and label.
 */
#include "work/work_me_api_service.h"

namespace velto {

QCoro::Task<XpData> WorkMeApiService::getXp() const
{
    // The helper's task is returned directly, so the client and headers are taken at call time and
    // copied into that task.
    return fetchWorkObject<XpData>(client(), bearer(), QStringLiteral("/work/me/xp"), "XpData");
}

QCoro::Task<QList<OutcomeResult>> WorkMeApiService::getOutcomes() const
{
    return fetchWorkList<OutcomeResult>(client(), bearer(), QStringLiteral("/work/me/outcomes"), "outcomes");
}

QCoro::Task<QList<Milestone>> WorkMeApiService::getMilestones() const
{
    return fetchWorkList<Milestone>(client(), bearer(), QStringLiteral("/work/me/milestones"), "milestones");
}

QCoro::Task<ArcData> WorkMeApiService::getArc() const
{
    return fetchWorkObject<ArcData>(client(), bearer(), QStringLiteral("/work/me/arc"), "ArcData");
}

QCoro::Task<StreakData> WorkMeApiService::getStreak() const
{
    return fetchWorkObject<StreakData>(client(), bearer(), QStringLiteral("/work/me/streak"), "StreakData");
}

} // namespace velto
