#pragma once
// The letters' services, each bound to the life login whichever space is active.
#include "core/space_scoped.h"
#include "foundation/app_container.h"

#include <memory>

namespace velto {

class DailyThoughtsApiService;
class GlassLettersApiService;
class MediaApiService;
class VoiceLettersApiService;

VELTO_PROVIDER_KEY(glassLettersApiServiceProvider, SpaceScoped<GlassLettersApiService>);
std::shared_ptr<GlassLettersApiService> glassLettersApiServiceProvider(AppContainer &c);

VELTO_PROVIDER_KEY(voiceLettersApiServiceProvider, SpaceScoped<VoiceLettersApiService>);
std::shared_ptr<VoiceLettersApiService> voiceLettersApiServiceProvider(AppContainer &c);

VELTO_PROVIDER_KEY(dailyThoughtsApiServiceProvider, SpaceScoped<DailyThoughtsApiService>);
std::shared_ptr<DailyThoughtsApiService> dailyThoughtsApiServiceProvider(AppContainer &c);

// The media client of the life login: a voice letter is the life login's, so its
// recording must be too, whichever space is active.
VELTO_PROVIDER_KEY(lifeMediaApiServiceProvider, SpaceScoped<MediaApiService>);
std::shared_ptr<MediaApiService> lifeMediaApiServiceProvider(AppContainer &c);

} // namespace velto
