/*
 * Builds the area's container services on first request and keeps them: the encrypted history
 * store, the registry of message kinds with the media kind's view attached, and the store of
 * opening messages. Each later `get` with the same key returns the instance already made.
 */
#include "conversation/conversation_providers.h"

#include "conversation/conversation_kinds.h"
#include "conversation/history_store.h"
#include "conversation/message_kind_registry.h"
#include "conversation/opening_messages.h"
#include "conversation/ui/conversation_kind_views.h"
#include "core/core_providers.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_database.h"
#include "platform/keychain_credential_store.h"
#include "platform/platform_providers.h"

namespace velto {

std::shared_ptr<HistoryStore> historyStoreProvider(AppContainer &c)
{
    // The factory captures the container by reference and runs only on the first request.
    return c.get(historyStoreProviderKey, [&c]() -> std::shared_ptr<HistoryStore> {
        // The path stays empty when the database provider does not give a LocalDatabase.
        QString path;
        if (const auto database = std::dynamic_pointer_cast<LocalDatabase>(localDatabaseProvider(c)))
            path = database->path();
        // A key that dies with the run would leave rows nobody can open: from the
        // moment the credentials are in memory (at start or later), so is the history.
        std::weak_ptr<FallbackCredentialStore> fallback = credentialStoreFallbackProvider(c);
        // The store gets the credential store and the name of its key there, and reports its
        // failures through the app's failure reporter.
        return std::make_shared<HistoryStore>(path, credentialStoreProvider(c), QStringLiteral("velto.history.key.v1"),
                                              reportTo(failureReporterProvider(c)), [fallback] {
                                                  const std::shared_ptr<FallbackCredentialStore> store =
                                                      fallback.lock();
                                                  // True only while the fallback store exists and is
                                                  // keeping credentials in memory.
                                                  return store && store->usingMemoryFallback();
                                              });
    });
}

std::shared_ptr<MessageKinds> messageKindsProvider(AppContainer &c)
{
    return c.get(messageKindsProviderKey, [] {
        auto kinds = std::make_shared<MessageKinds>();
        // Only the media kind gets a view here; text is given none at this point.
        kinds->setView(mediaKind()->id, mediaKindView());
        return kinds;
    });
}

std::shared_ptr<OpeningMessages> openingMessagesProvider(AppContainer &c)
{
    return c.get(openingMessagesProviderKey, [] { return std::make_shared<OpeningMessages>(); });
}

} // namespace velto
