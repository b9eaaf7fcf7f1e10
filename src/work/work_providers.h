#pragma once
// The work clients and their loaders. Every client acts as the work login whatever
// space is active, and is built again when that login appears or changes. Loaders
// are auto-disposed by the screens that watch them (`ProviderWatch`); an
// invalidation reloads a live loader while its last outcome stays on show.
#include "core/work_scoped.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "work/goal_draft_store.h"
#include "work/work_consent_api_service.h"
#include "work/work_goals_api_service.h"
#include "work/work_me_api_service.h"
#include "work/work_rewards_api_service.h"

#include <QList>
#include <memory>

namespace velto {

VELTO_PROVIDER_KEY(workGoalsApiServiceProvider, SpaceScoped<WorkGoalsApiService>);
std::shared_ptr<WorkGoalsApiService> workGoalsApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(workConsentApiServiceProvider, SpaceScoped<WorkConsentApiService>);
std::shared_ptr<WorkConsentApiService> workConsentApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(workMeApiServiceProvider, SpaceScoped<WorkMeApiService>);
std::shared_ptr<WorkMeApiService> workMeApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(workRewardsApiServiceProvider, SpaceScoped<WorkRewardsApiService>);
std::shared_ptr<WorkRewardsApiService> workRewardsApiServiceProvider(AppContainer &c);

// The goal being written on this device, over the local database.
VELTO_PROVIDER_KEY(goalDraftStoreProvider, GoalDraftStore);
std::shared_ptr<GoalDraftStore> goalDraftStoreProvider(AppContainer &c);

#define VELTO_WORK_LOADER(accessor, ...)                                                                               \
    VELTO_PROVIDER_KEY(accessor, AsyncProvider<__VA_ARGS__>);                                                          \
    AsyncProvider<__VA_ARGS__> &accessor(AppContainer &c)

VELTO_WORK_LOADER(myGoalsProvider, QList<TeamGoal>);
VELTO_WORK_LOADER(pendingCoSignProvider, QList<TeamGoal>);
VELTO_WORK_LOADER(consentStateProvider, ConsentState);
VELTO_WORK_LOADER(xpDataProvider, XpData);
VELTO_WORK_LOADER(outcomesProvider, QList<OutcomeResult>);
VELTO_WORK_LOADER(milestonesProvider, QList<Milestone>);
VELTO_WORK_LOADER(arcDataProvider, ArcData);
VELTO_WORK_LOADER(streakDataProvider, StreakData);
VELTO_WORK_LOADER(pointsBalanceProvider, PointsBalance);
VELTO_WORK_LOADER(employerIncentivesProvider, QList<IncentiveAward>);
VELTO_WORK_LOADER(employerAggregatesProvider, QList<TeamAggregate>);

#undef VELTO_WORK_LOADER

// Reloads the loader under `key` when a screen watches it; nothing otherwise (the
// next watch loads anew).
template <class T>
void invalidateWorkLoader(AppContainer &c, const ProviderKey<AsyncProvider<T>> &key)
{
    if (const auto loader = c.peek(key))
        loader->invalidate();
}

// Reloads the loader under `key` when a screen watches it, showing loading meanwhile.
template <class T>
void reloadWorkLoader(AppContainer &c, const ProviderKey<AsyncProvider<T>> &key)
{
    if (const auto loader = c.peek(key))
        loader->reload();
}

// What the manager sees of one goal: a loader of its own for each sheet that asks,
// released with the sheet, so every opening reads afresh.
std::unique_ptr<AsyncProvider<GoalTransparency>> transparencyProvider(AppContainer &c, const QString &goalId);

// After a goal is created, co-signed or reported on: both goal lists.
void invalidateGoalLoaders(AppContainer &c);

} // namespace velto
