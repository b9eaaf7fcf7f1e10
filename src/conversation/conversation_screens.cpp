#include "conversation/conversation_screens.h"

#include "conversation/ui/conversation_screen.h"

namespace velto {

void registerConversationScreens(ScreenRegistry &registry)
{
    // "chat/:chatId" under both message routes; the query "peer" names the other side.
    registry.add(ScreenId::ConversationScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        std::optional<QString> peer = m.leaf().optText(QStringLiteral("peerAccountId"));
        if (peer && peer->isEmpty())
            peer.reset();
        return new ConversationScreen(c, nav, m.leaf().text(QStringLiteral("conversationId")), peer);
    });
}

} // namespace velto
