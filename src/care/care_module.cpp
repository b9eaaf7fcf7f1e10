/*
 * Plugs the care area into the app through the AreaModule that careModule returns. Its three hooks
 * do three jobs: declare the area's providers on the container, add its four screens to the
 * registry, and register the care share card as a kind of conversation message. Each screen
 * factory builds its screen from the container and navigator. Only the share-answer screen reads
 * anything from the route.
 */
#include "care/care_module.h"

#include "care/care_api_service.h"
#include "care/care_share_card.h"
#include "care/pacts_api_service.h"
#include "care/ui/care_events_screen.h"
#include "care/ui/care_share_card_painter.h"
#include "care/ui/family_dashboard_screen.h"
#include "care/ui/pact_creation_screen.h"
#include "care/ui/share_respond_screen.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
#include "router/screen_registry.h"

namespace velto {

void declareCareProviders(AppContainer &c)
{
    // Declares the providers for the care API service, the events list and its filter, and the
    // upcoming days; the lines after it cover the pacts API and its list.
    VELTO_DECLARE_PROVIDER(c, careApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, careEventsFilterProvider);
    VELTO_DECLARE_PROVIDER(c, careEventsProvider);
    VELTO_DECLARE_PROVIDER(c, careUpcomingProvider);
    VELTO_DECLARE_PROVIDER(c, pactsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, pactsListProvider);
}

void registerCareScreens(ScreenRegistry &registry)
{
    // Each factory returns a newly allocated screen to the registry's caller. The first three
    // ignore the route match.
    registry.add(ScreenId::FamilyDashboardScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new FamilyDashboardScreen(c, &nav);
    });
    registry.add(ScreenId::PactCreationScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new PactCreationScreen(c, &nav);
    });
    registry.add(ScreenId::CareEventsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new CareEventsScreen(c, &nav);
    });
    // Reached from the request's card in the conversation with the one who asked.
    registry.add(ScreenId::ShareRespondScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The "shareId" segment of the leaf route. careShareRespondLocation puts a card's share id
        // there, so the card's id is the one answered.
        return new ShareRespondScreen(c, &nav, m.leaf().text(QStringLiteral("shareId")));
    });
}

// Pairs the kind, which reads and writes CareShareCard bodies, with the view that draws it in
// conversations.
void registerCareMessageKinds(AppContainer &c) { messageKindsProvider(c)->add(careShareKind(), careShareKindView()); }

AreaModule careModule()
{
    // Designated initializers name each hook, so the order of the fields cannot mix them up.
    return {.name = "care",
            .declareProviders = declareCareProviders,
            .registerScreens = registerCareScreens,
            .extend = registerCareMessageKinds};
}

} // namespace velto
