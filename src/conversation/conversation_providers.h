#pragma once
// The conversation area's services in the container: the kept history, the kinds of
// message, and the factory of the conversation screen's controller.
#include "foundation/app_container.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class ConversationController;
class HistoryStore;
class MessageKinds;
class OpeningMessages;

// The kept history of the device: in the local database file, or in memory while
// this run's credentials are.
VELTO_PROVIDER_KEY(historyStoreProvider, HistoryStore);
std::shared_ptr<HistoryStore> historyStoreProvider(AppContainer &c);

// Kept: the kinds of message this program reads, sends and draws. The conversation's
// own (text, media) are there from the start; other areas add theirs.
VELTO_PROVIDER_KEY(messageKindsProvider, MessageKinds);
std::shared_ptr<MessageKinds> messageKindsProvider(AppContainer &c);

// Kept: the texts handed to conversations that have not opened yet (an answer to a
// letter goes into the conversation the answer opened).
VELTO_PROVIDER_KEY(openingMessagesProvider, OpeningMessages);
std::shared_ptr<OpeningMessages> openingMessagesProvider(AppContainer &c);

// Opens the controller of one conversation (the conversation screen's factory;
// defined with the controller).
using ConversationControllerFactory =
    std::function<std::unique_ptr<ConversationController>(QString conversationId, std::optional<QString> peer)>;
VELTO_PROVIDER_KEY(conversationControllerFactoryProvider, ConversationControllerFactory);
ConversationControllerFactory conversationControllerFactoryProvider(AppContainer &c);

} // namespace velto
