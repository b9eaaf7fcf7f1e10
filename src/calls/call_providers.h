#pragma once
// The providers of calls: the caller seal's query and the one call service.
#include "calls/presence_check.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <memory>

namespace velto {

class CallService;
class MatchFiltersNotifier;
class MatchApiService;
class MatchService;
struct MatchServiceSlot;
class VoiceVerificationApiService;
template <class T>
struct LoginScoped;

// Always the life login's.
VELTO_PROVIDER_KEY(voiceVerificationApiServiceProvider, VoiceVerificationApiService);
std::shared_ptr<VoiceVerificationApiService> voiceVerificationApiServiceProvider(AppContainer &c);

// The one call service. Building it starts no media. When another identity signs in
// (or the websocket is replaced) the provider disposes the service, which ends any
// call without a signal, and builds a new one (see core/login_scope.h).
VELTO_PROVIDER_KEY(callServiceProvider, LoginScoped<CallService>);
std::shared_ptr<CallService> callServiceProvider(AppContainer &c);
// Emits changed() whenever callServiceProvider has built a new service.
ChangeNotifier &callServiceReplacedNotifier(AppContainer &c);

// Kept: the random-matching filters of this run of the app (they start empty).
VELTO_PROVIDER_KEY(matchFiltersProvider, MatchFiltersNotifier);
MatchFiltersNotifier &matchFiltersProvider(AppContainer &c);

// The pool's REST calls, always as the life login.
VELTO_PROVIDER_KEY(matchApiServiceProvider, MatchApiService);
std::shared_ptr<MatchApiService> matchApiServiceProvider(AppContainer &c);

// The one match service; replaced (the old one disposed) with the websocket. A call
// takes the camera first: when one starts, the match is left.
// Where the presence check's models come from: the application's assets, read by
// Arm NN; tests put synthetic models here.
struct PresenceModels {
    PresenceCheckController::PipelineLoad load;
};
VELTO_PROVIDER_KEY(presenceModelsProvider, PresenceModels);
std::shared_ptr<PresenceModels> presenceModelsProvider(AppContainer &c);

VELTO_PROVIDER_KEY(matchServiceProvider, MatchServiceSlot);
std::shared_ptr<MatchService> matchServiceProvider(AppContainer &c);

} // namespace velto
