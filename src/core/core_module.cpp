/*
 * Declares every core provider on the container and bundles that declaration as the area module
 * named "core". Declaring only registers the providers; it does not build them.
 */
#include "core/core_module.h"

#include "core/core_providers.h"
#include "core/login_scope.h"

namespace velto {

void declareCoreProviders(AppContainer &c)
{
    // Each line declares one provider function. The list has 29 entries, and a provider left out
    // here is not among the ones this module declares.
    VELTO_DECLARE_PROVIDER(c, preferenceStoreProvider);
    VELTO_DECLARE_PROVIDER(c, localDatabaseProvider);
    VELTO_DECLARE_PROVIDER(c, identityKeypairFactoryProvider);
    VELTO_DECLARE_PROVIDER(c, errorReporterProvider);
    VELTO_DECLARE_PROVIDER(c, failureReporterProvider);
    VELTO_DECLARE_PROVIDER(c, apiClientProvider);
    VELTO_DECLARE_PROVIDER(c, ffiKeypairServiceProvider);
    VELTO_DECLARE_PROVIDER(c, authServiceProvider);
    VELTO_DECLARE_PROVIDER(c, sessionProvider);
    VELTO_DECLARE_PROVIDER(c, accountStatusProvider);
    VELTO_DECLARE_PROVIDER(c, spaceSessionServiceProvider);
    VELTO_DECLARE_PROVIDER(c, activeSpaceProvider);
    VELTO_DECLARE_PROVIDER(c, focusActiveNowProvider);
    VELTO_DECLARE_PROVIDER(c, readReceiptModeProvider);
    VELTO_DECLARE_PROVIDER(c, workSpaceEnabledProvider);
    VELTO_DECLARE_PROVIDER(c, activeAuthSessionProvider);
    VELTO_DECLARE_PROVIDER(c, activeLoginProvider);
    VELTO_DECLARE_PROVIDER(c, profileApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, suspensionApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, ownProfileUpdatesProvider);
    VELTO_DECLARE_PROVIDER(c, myVerifiedTierProvider);
    VELTO_DECLARE_PROVIDER(c, myAgeVerified18Provider);
    VELTO_DECLARE_PROVIDER(c, appConfigProvider);
    VELTO_DECLARE_PROVIDER(c, appUpdateProvider);
    VELTO_DECLARE_PROVIDER(c, wsClientProvider);
    VELTO_DECLARE_PROVIDER(c, localUnlockServiceProvider);
    VELTO_DECLARE_PROVIDER(c, colorblindModeProvider);
    VELTO_DECLARE_PROVIDER(c, localeOverrideProvider);
    VELTO_DECLARE_PROVIDER(c, pushInitProvider);
}

// The module carries the function itself, not its result, so declaration runs only when whoever
// holds the module calls it with a container.
AreaModule coreModule() { return {.name = "core", .declareProviders = declareCoreProviders}; }

} // namespace velto
