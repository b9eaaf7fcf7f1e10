/*
 * Builds the work clients and the loaders over them. workClient hands each service type to
 * workScoped with a factory that binds the auth session to the configured API base. workLoader
 * stores one AsyncProvider per key in the container, and its load asks the client accessor anew
 * each time before awaiting one service call. transparencyProvider is not stored: each call makes
 * a new loader that the caller owns. invalidateGoalLoaders touches only goal loaders that
 * currently exist.
 */
#include "work/work_providers.h"

#include "core/core_providers.h"

namespace velto {

namespace {

template <class Service>
std::shared_ptr<Service> workClient(AppContainer &c, const ProviderKey<SpaceScoped<Service>> &key)
{
    // workScoped decides when the cached client is rebuilt; the factory only says how to build one
    // from a session.
    return workScoped(c, key, [&c](AuthSessionFacade auth) {
        return std::make_shared<Service>(std::move(auth), standardRestOptions(c.settings().apiBase()));
    });
}

// A loader that reads its client anew at every load, so that a load after the work
// login appeared uses it.
template <class T, class Service, class Run>
AsyncProvider<T> &workLoader(AppContainer &c, const ProviderKey<AsyncProvider<T>> &key,
                             std::shared_ptr<Service> (*client)(AppContainer &), Run run)
{
    // The loader's lambdas outlive this call, so they capture a pointer copy rather than the
    // reference parameter.
    AppContainer *container = &c;
    // The factory runs only the first time this key is requested; later calls return the stored
    // loader and leave run unused.
    return *c.get(key, [container, client, run] {
        return std::make_shared<AsyncProvider<T>>([container, client, run]() -> QCoro::Task<T> {
            // The shared_ptr keeps this service alive across the await, even if the container
            // swaps in a new client meanwhile.
            const std::shared_ptr<Service> api = client(*container);
            co_return co_await run(*api);
        });
    });
}

} // namespace

std::shared_ptr<WorkGoalsApiService> workGoalsApiServiceProvider(AppContainer &c)
{
    return workClient(c, workGoalsApiServiceProviderKey);
}

std::shared_ptr<WorkConsentApiService> workConsentApiServiceProvider(AppContainer &c)
{
    return workClient(c, workConsentApiServiceProviderKey);
}

std::shared_ptr<WorkMeApiService> workMeApiServiceProvider(AppContainer &c)
{
    return workClient(c, workMeApiServiceProviderKey);
}

std::shared_ptr<WorkRewardsApiService> workRewardsApiServiceProvider(AppContainer &c)
{
    return workClient(c, workRewardsApiServiceProviderKey);
}

AsyncProvider<QList<TeamGoal>> &myGoalsProvider(AppContainer &c)
{
    // Passes the accessor rather than a client, so each load resolves the current work client.
    return workLoader(c, myGoalsProviderKey, &workGoalsApiServiceProvider,
                      [](const WorkGoalsApiService &api) { return api.listGoals(); });
}

AsyncProvider<QList<TeamGoal>> &pendingCoSignProvider(AppContainer &c)
{
    return workLoader(c, pendingCoSignProviderKey, &workGoalsApiServiceProvider,
                      [](const WorkGoalsApiService &api) { return api.listPendingCoSign(); });
}

AsyncProvider<ConsentState> &consentStateProvider(AppContainer &c)
{
    return workLoader(c, consentStateProviderKey, &workConsentApiServiceProvider,
                      [](const WorkConsentApiService &api) { return api.getConsentState(); });
}

AsyncProvider<XpData> &xpDataProvider(AppContainer &c)
{
    return workLoader(c, xpDataProviderKey, &workMeApiServiceProvider,
                      [](const WorkMeApiService &api) { return api.getXp(); });
}

AsyncProvider<QList<OutcomeResult>> &outcomesProvider(AppContainer &c)
{
    return workLoader(c, outcomesProviderKey, &workMeApiServiceProvider,
                      [](const WorkMeApiService &api) { return api.getOutcomes(); });
}

AsyncProvider<QList<Milestone>> &milestonesProvider(AppContainer &c)
{
    return workLoader(c, milestonesProviderKey, &workMeApiServiceProvider,
                      [](const WorkMeApiService &api) { return api.getMilestones(); });
}

AsyncProvider<ArcData> &arcDataProvider(AppContainer &c)
{
    return workLoader(c, arcDataProviderKey, &workMeApiServiceProvider,
                      [](const WorkMeApiService &api) { return api.getArc(); });
}

AsyncProvider<StreakData> &streakDataProvider(AppContainer &c)
{
    return workLoader(c, streakDataProviderKey, &workMeApiServiceProvider,
                      [](const WorkMeApiService &api) { return api.getStreak(); });
}

AsyncProvider<PointsBalance> &pointsBalanceProvider(AppContainer &c)
{
    return workLoader(c, pointsBalanceProviderKey, &workRewardsApiServiceProvider,
                      [](const WorkRewardsApiService &api) { return api.getBalance(); });
}

AsyncProvider<QList<IncentiveAward>> &employerIncentivesProvider(AppContainer &c)
{
    return workLoader(c, employerIncentivesProviderKey, &workRewardsApiServiceProvider,
                      [](const WorkRewardsApiService &api) { return api.getEmployerIncentives(); });
}

AsyncProvider<QList<TeamAggregate>> &employerAggregatesProvider(AppContainer &c)
{
    return workLoader(c, employerAggregatesProviderKey, &workRewardsApiServiceProvider,
                      [](const WorkRewardsApiService &api) { return api.getEmployerAggregates(); });
}

std::shared_ptr<GoalDraftStore> goalDraftStoreProvider(AppContainer &c)
{
    // Created once per container, over the local database provider.
    return c.get(goalDraftStoreProviderKey,
                 [&c] { return std::make_shared<GoalDraftStore>(localDatabaseProvider(c)); });
}

std::unique_ptr<AsyncProvider<GoalTransparency>> transparencyProvider(AppContainer &c, const QString &goalId)
{
    AppContainer *container = &c;
    // goalId is copied into the loader, and a fresh instance per call means no result is shared
    // between sheets.
    return std::make_unique<AsyncProvider<GoalTransparency>>([container, goalId]() -> QCoro::Task<GoalTransparency> {
        const std::shared_ptr<WorkGoalsApiService> api = workGoalsApiServiceProvider(*container);
        co_return co_await api->getTransparency(goalId);
    });
}

void invalidateGoalLoaders(AppContainer &c)
{
    // Creating, co-signing or reporting can change both the full list and the pending list, so
    // both are refreshed.
    invalidateWorkLoader(c, myGoalsProviderKey);
    invalidateWorkLoader(c, pendingCoSignProviderKey);
}

} // namespace velto
