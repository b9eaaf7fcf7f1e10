#include "letters/letters_module.h"

#include "letters/letter_events.h"
#include "letters/daily_thoughts_api_service.h"
#include "letters/letters_providers.h"
#include "letters/ui/daily_thought_screens.h"
#include "letters/ui/glass_letter_compose_screen.h"
#include "letters/ui/glass_letter_inbox_screen.h"
#include "letters/ui/glass_letter_reply_screen.h"
#include "letters/ui/glass_letter_view_screen.h"
#include "letters/ui/glass_letter_waiting_screen.h"
#include "letters/ui/sent_letters_screen.h"
#include "letters/ui/voice_letter_compose_screen.h"
#include "letters/ui/voice_letter_inbox_screen.h"
#include "letters/ui/voice_letter_reply_screen.h"
#include "letters/ui/voice_letter_view_screen.h"
#include "letters/ui/voice_letter_waiting_screen.h"
#include "router/screen_registry.h"

namespace velto {

namespace {

template <class Record>
Record letterArg(const RouteMatch &m)
{
    return m.leaf().args.value(QStringLiteral("letter")).value<Record>();
}

} // namespace

void declareLettersProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, letterEventsProvider);
    VELTO_DECLARE_PROVIDER(c, glassLettersApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, voiceLettersApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, dailyThoughtsApiServiceProvider);
}

void registerLettersScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::GlassLetterComposeScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new GlassLetterComposeScreen(c, nav, m.leaf().flag(QStringLiteral("pending")));
    });
    registry.add(ScreenId::GlassLetterWaitingScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new GlassLetterWaitingScreen(c, nav, letterArg<GlassLetter>(m));
    });
    registry.add(ScreenId::GlassLetterExpiredScreen, [](AppContainer &, NavigatorModel &nav, const RouteMatch &) {
        return new GlassLetterExpiredScreen(nav);
    });
    registry.add(ScreenId::GlassLetterEmptyScreen, [](AppContainer &, NavigatorModel &nav, const RouteMatch &) {
        return new GlassLetterEmptyScreen(nav);
    });
    registry.add(ScreenId::GlassLetterInboxScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new GlassLetterInboxScreen(c, nav);
    });
    registry.add(ScreenId::GlassLetterViewScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new GlassLetterViewScreen(c, nav, letterArg<PoolLetter>(m));
    });
    registry.add(ScreenId::GlassLetterReplyScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new GlassLetterReplyScreen(c, nav, letterArg<PoolLetter>(m));
    });
    registry.add(ScreenId::VoiceLetterComposeScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new VoiceLetterComposeScreen(c, nav, m.leaf().flag(QStringLiteral("quotaUsed")));
    });
    registry.add(ScreenId::VoiceLetterWaitingScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new VoiceLetterWaitingScreen(c, nav, letterArg<VoiceLetter>(m));
    });
    registry.add(ScreenId::VoiceLetterExpiredScreen, [](AppContainer &, NavigatorModel &nav, const RouteMatch &) {
        return new VoiceLetterExpiredScreen(nav);
    });
    registry.add(ScreenId::VoiceLetterInboxScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new VoiceLetterInboxScreen(c, nav);
    });
    registry.add(ScreenId::VoiceLetterViewScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new VoiceLetterViewScreen(c, nav, letterArg<PoolVoiceLetter>(m));
    });
    registry.add(ScreenId::VoiceLetterReplyScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new VoiceLetterReplyScreen(c, nav, letterArg<PoolVoiceLetter>(m));
    });
    registry.add(ScreenId::SentLettersScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new SentLettersScreen(c, nav);
    });
    registry.add(ScreenId::DailyThoughtComposeScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new DailyThoughtComposeScreen(c, nav, m.leaf().flag(QStringLiteral("quotaUsed")));
    });
    registry.add(ScreenId::DailyThoughtPoolScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new DailyThoughtPoolScreen(c, nav);
    });
    registry.add(ScreenId::DailyThoughtReplyScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new DailyThoughtReplyScreen(c, nav, m.leaf().args.value(QStringLiteral("thought")).value<PoolThought>());
    });
}

AreaModule lettersModule()
{
    return {.name = "letters", .declareProviders = declareLettersProviders, .registerScreens = registerLettersScreens};
}

} // namespace velto
