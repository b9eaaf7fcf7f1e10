#pragma once
// Providers of the profile area: the open-profile client of the active space, focus
// mode, and the public canary and transparency documents with the canary's check.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "profile/canary_api_service.h"

#include <memory>

namespace velto {

class FocusModeNotifier;
class LicenceRegistry;
class OpenProfileApiService;
template <class T>
struct SpaceScoped;

// Bound to the active space's login and rebuilt when it changes.
VELTO_PROVIDER_KEY(openProfileApiServiceProvider, SpaceScoped<OpenProfileApiService>);
std::shared_ptr<OpenProfileApiService> openProfileApiServiceProvider(AppContainer &c);

// Kept; feeds `focusActiveNowProvider`.
VELTO_PROVIDER_KEY(focusModeProvider, FocusModeNotifier);
FocusModeNotifier &focusModeProvider(AppContainer &c);

// The build's canary key (base64url; empty: none) and the Ed25519 check it is used
// with. Tests put a key of their own here.
struct CanaryTrust {
    QString configuredKey;
    SignatureVerifier verify;
};
VELTO_PROVIDER_KEY(canaryTrustProvider, CanaryTrust);
std::shared_ptr<CanaryTrust> canaryTrustProvider(AppContainer &c);

VELTO_PROVIDER_KEY(canaryApiServiceProvider, CanaryApiService);
std::shared_ptr<CanaryApiService> canaryApiServiceProvider(AppContainer &c);
// Auto-disposed (held through ProviderWatch by the screens that show them).
VELTO_PROVIDER_KEY(canaryProvider, AsyncProvider<CanaryStatement>);
AsyncProvider<CanaryStatement> &canaryProvider(AppContainer &c);
VELTO_PROVIDER_KEY(transparencyProvider, AsyncProvider<TransparencyReport>);
AsyncProvider<TransparencyReport> &transparencyProvider(AppContainer &c);
// Waits for the canary and checks it; fails with the canary's own failure.
VELTO_PROVIDER_KEY(canarySignatureProvider, AsyncProvider<CanarySignatureState>);
AsyncProvider<CanarySignatureState> &canarySignatureProvider(AppContainer &c);

// The licences of what this program ships, links and adds at run time.
VELTO_PROVIDER_KEY(licenceRegistryProvider, LicenceRegistry);
std::shared_ptr<LicenceRegistry> licenceRegistryProvider(AppContainer &c);

} // namespace velto
