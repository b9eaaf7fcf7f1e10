/*
 * Plugs the conversation area into the app. It declares the area's seven providers in the
 * container and registers the factory of the conversation screen, and `conversationModule` bundles
 * both under the name "conversation".
 */
#include "conversation/conversation_module.h"

#include "conversation/conversation_events.h"
#include "conversation/conversation_platform.h"
#include "conversation/conversation_providers.h"
#include "conversation/voice_letter_transcriber.h"
#include "router/screen_registry.h"
#include "conversation/ui/conversation_screen.h"

namespace velto {

void declareConversationProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, conversationEventsProvider);
    VELTO_DECLARE_PROVIDER(c, historyStoreProvider);
    VELTO_DECLARE_PROVIDER(c, imageFilePickerProvider);
    VELTO_DECLARE_PROVIDER(c, conversationControllerFactoryProvider);
    VELTO_DECLARE_PROVIDER(c, messageKindsProvider);
    VELTO_DECLARE_PROVIDER(c, openingMessagesProvider);
    VELTO_DECLARE_PROVIDER(c, voiceLetterTranscriberProvider);
}

void registerConversationScreens(ScreenRegistry &registry)
{
    // "chat/:chatId" under both message routes; the query "peer" names the other side.
    registry.add(ScreenId::ConversationScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // An empty peer parameter counts as none, so the session later works the peer out from the
        // conversation's members instead of using an empty account id.
        std::optional<QString> peer = m.leaf().optText(QStringLiteral("peerAccountId"));
        if (peer && peer->isEmpty())
            peer.reset();
        // The screen receives the container and navigator, and builds its controller from the
        // conversation id and the optional peer.
        return new ConversationScreen(c, nav, m.leaf().text(QStringLiteral("conversationId")), peer);
    });
}

AreaModule conversationModule()
{
    // Designated initializers: any AreaModule field not named here keeps its default.
    return {.name = "conversation",
            .declareProviders = declareConversationProviders,
            .registerScreens = registerConversationScreens};
}

} // namespace velto
