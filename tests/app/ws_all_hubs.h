#pragma once
// Every area's websocket hub over one client: the tests of the transport and of
// the 19 event streams see the streams as the running program's areas do.
#include "ai/agent_events.h"
#include "calls/call_events.h"
#include "commerce/commerce_events.h"
#include "conversation/conversation_events.h"
#include "foundation/ws_client.h"
#include "letters/letter_events.h"
#include "messaging/messaging_events.h"
#include "rooms/room_events.h"
#include "todos/todo_events.h"

#include <memory>

namespace velto::test {

struct WsAllHubs {
    explicit WsAllHubs(std::shared_ptr<WsClient> ws)
        : client(ws), messaging(ws), rooms(ws), calls(ws), conversation(ws, messaging), todos(ws), letters(ws),
          agents(ws), commerce(ws)
    {}
    std::shared_ptr<WsClient> client;
    MessagingEvents messaging; // the delivery hints, which the conversation hub passes on
    RoomEvents rooms;
    CallEvents calls;
    ConversationEvents conversation;
    TodoEvents todos;
    LetterEvents letters;
    AgentEvents agents;
    CommerceEvents commerce;
};

} // namespace velto::test
