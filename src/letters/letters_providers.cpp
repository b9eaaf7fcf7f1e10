#include "letters/letters_providers.h"

#include "letters/daily_thoughts_api_service.h"
#include "letters/glass_letters_api_service.h"
#include "letters/voice_letters_api_service.h"

namespace velto {

std::shared_ptr<GlassLettersApiService> glassLettersApiServiceProvider(AppContainer &c)
{
    return lifeScoped(c, glassLettersApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        return std::make_shared<GlassLettersApiService>(std::move(auth), standardRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<VoiceLettersApiService> voiceLettersApiServiceProvider(AppContainer &c)
{
    return lifeScoped(c, voiceLettersApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        return std::make_shared<VoiceLettersApiService>(std::move(auth),
                                                        voiceLettersRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<DailyThoughtsApiService> dailyThoughtsApiServiceProvider(AppContainer &c)
{
    return lifeScoped(c, dailyThoughtsApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        return std::make_shared<DailyThoughtsApiService>(std::move(auth), standardRestOptions(c.settings().apiBase()));
    });
}

} // namespace velto
