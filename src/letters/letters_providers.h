#pragma once
// The letters' services, each bound to the life login whichever space is active.
#include "core/space_scoped.h"
#include "foundation/app_container.h"
// The life login's media client (a voice letter's recording) lives with the other media clients.
#include "messaging/messaging_providers.h"

#include <memory>

namespace velto {

class DailyThoughtsApiService;
class GlassLettersApiService;
class VoiceLettersApiService;

VELTO_PROVIDER_KEY(glassLettersApiServiceProvider, SpaceScoped<GlassLettersApiService>);
std::shared_ptr<GlassLettersApiService> glassLettersApiServiceProvider(AppContainer &c);

VELTO_PROVIDER_KEY(voiceLettersApiServiceProvider, SpaceScoped<VoiceLettersApiService>);
std::shared_ptr<VoiceLettersApiService> voiceLettersApiServiceProvider(AppContainer &c);

VELTO_PROVIDER_KEY(dailyThoughtsApiServiceProvider, SpaceScoped<DailyThoughtsApiService>);
std::shared_ptr<DailyThoughtsApiService> dailyThoughtsApiServiceProvider(AppContainer &c);

} // namespace velto
