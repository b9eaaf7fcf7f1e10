/*
 * Hooks the work area into the app. workModule pairs the area name with two callbacks: one
 * declares the work clients and loaders to the container, and the other maps each work screen id
 * to a factory that builds the screen from the container, the navigator and the route match.
 */
#include "work/work_module.h"

#include "router/screen_registry.h"
#include "work/ui/employer_aggregates_screen.h"
#include "work/ui/milestone_collection_screen.h"
#include "work/ui/outcomes_screen.h"
#include "work/ui/pending_cosign_screen.h"
#include "work/ui/personal_arc_screen.h"
#include "work/ui/points_screen.h"
#include "work/ui/work_consent_gate_screen.h"
#include "work/ui/work_me_screen.h"
#include "work/work_providers.h"

namespace velto {

// Declares the four API clients first and then the eleven loaders built on them, plus none of the
// per-goal or draft-store providers.
void declareWorkProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, workGoalsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workConsentApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workMeApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workRewardsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, myGoalsProvider);
    VELTO_DECLARE_PROVIDER(c, pendingCoSignProvider);
    VELTO_DECLARE_PROVIDER(c, consentStateProvider);
    VELTO_DECLARE_PROVIDER(c, xpDataProvider);
    VELTO_DECLARE_PROVIDER(c, outcomesProvider);
    VELTO_DECLARE_PROVIDER(c, milestonesProvider);
    VELTO_DECLARE_PROVIDER(c, arcDataProvider);
    VELTO_DECLARE_PROVIDER(c, streakDataProvider);
    VELTO_DECLARE_PROVIDER(c, pointsBalanceProvider);
    VELTO_DECLARE_PROVIDER(c, employerIncentivesProvider);
    VELTO_DECLARE_PROVIDER(c, employerAggregatesProvider);
}

void registerWorkScreens(ScreenRegistry &registry)
{
    // The consent gate is the only screen here that reads route parameters: the organization name
    // and handle come from the leaf of the match.
    registry.add(ScreenId::WorkConsentGateScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new WorkConsentGateScreen(c, &nav, m.leaf().text(QStringLiteral("organizationName")),
                                         m.leaf().text(QStringLiteral("handle")));
    });
    registry.add(ScreenId::WorkMeScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new WorkMeScreen(c, &nav); });
    registry.add(ScreenId::PendingCoSignScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new PendingCoSignScreen(c, &nav);
    });
    registry.add(ScreenId::PointsScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new PointsScreen(c, &nav); });
    registry.add(ScreenId::PersonalArcScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new PersonalArcScreen(c, &nav);
    });
    registry.add(ScreenId::MilestoneCollectionScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new MilestoneCollectionScreen(c, &nav);
    });
    registry.add(ScreenId::OutcomesScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new OutcomesScreen(c, &nav); });
    registry.add(ScreenId::EmployerAggregatesScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new EmployerAggregatesScreen(c, &nav);
    });
}

AreaModule workModule()
{
    // Designated initializers: any AreaModule member not named here keeps its default.
    return {.name = "work", .declareProviders = declareWorkProviders, .registerScreens = registerWorkScreens};
}

} // namespace velto
