#include "calls/call_providers.h"

#include "calls/call_events.h"
#include "calls/call_service.h"
#include "calls/voice_verification_api_service.h"
#include "core/core_providers.h"
#include "core/login_scope.h"
#include "crypto/crypto_providers.h"
#include "foundation/foundation_providers.h"
#include "platform/media/media_engine.h"
#include "platform/media/media_providers.h"

namespace velto {

std::shared_ptr<VoiceVerificationApiService> voiceVerificationApiServiceProvider(AppContainer &c)
{
    return c.get(voiceVerificationApiServiceProviderKey, [&c] {
        return std::make_shared<VoiceVerificationApiService>(authServiceProvider(c), c.settings().apiBase());
    });
}

std::shared_ptr<CallService> callServiceProvider(AppContainer &c)
{
    const std::shared_ptr<CallEvents> events = callEventsProvider(c);
    const auto build = [&c, events] {
        CallService::Deps deps;
        deps.events = events;
        deps.kt = ktGossipServiceProvider(c);
        deps.verification = voiceVerificationApiServiceProvider(c);
        deps.media = mediaEngineProvider(c);
        deps.clock = clockProvider(c);
        deps.reporter = failureReporterProvider(c);
        deps.peerConnectionConfig = mediaSettingsProvider(c)->peerConnectionConfig();
        return std::make_shared<CallService>(std::move(deps));
    };
    // Bound to the signed-in login and to the websocket's hub it listens on.
    return loginScoped(
        c, callServiceProviderKey, &callServiceProvider, build, [](CallService &s) { s.dispose(); }, events);
}

ChangeNotifier &callServiceReplacedNotifier(AppContainer &c)
{
    return loginScopeSlot(c, callServiceProviderKey, &callServiceProvider)->replaced;
}

} // namespace velto
