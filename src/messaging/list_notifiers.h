#pragma once
// The shared lists of conversations and contacts that the chat list, the archive,
// the people screen and the pickers read: asynchronous providers with a refresh
// that never throws, reading the client that is current at each load.
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversations_api_service.h"

#include <QList>
#include <QPointer>
#include <QCoroTask>
#include <functional>
#include <memory>

namespace velto {

class MessagingEvents;
struct MessageDeliveredEvent;

template <class T>
class RefreshableList : public AsyncProvider<QList<T>> {
public:
    using AsyncProvider<QList<T>>::AsyncProvider;

    // Loading, then the new list or the failure as the state. Never throws.
    QCoro::Task<> refresh()
    {
        QPointer<RefreshableList> self(this);
        this->reload();
        try {
            co_await this->future();
        } catch (...) {
            // the failure is the state
        }
    }
};

class ConversationsListNotifier : public RefreshableList<ConversationListItem> {
public:
    using ClientSource = std::function<std::shared_ptr<ConversationsApiService>()>;
    explicit ConversationsListNotifier(ClientSource client)
        : RefreshableList([client] { return load(client()); }), m_client(std::move(client))
    {}

    // Hints that arrive in one burst reload the list once.
    static constexpr qint64 kHintDebounceMs = 150;

    // Keeps the list live: a delivery hint for a conversation it does not hold, or
    // for a message newer than the one it knows, reloads it once the hints have
    // paused for `kHintDebounceMs`; so does a websocket connected anew, since hints
    // sent while it was away were never heard.
    void follow(MessagingEvents &hints, std::shared_ptr<Clock> clock);
    void noteDelivered(const MessageDeliveredEvent &hint);

    // Creates the direct conversation, then refreshes the list. A failed creation
    // reaches the caller and refreshes nothing.
    QCoro::Task<ConversationCreated> createDirect(QString recipientAccountId)
    {
        QPointer<ConversationsListNotifier> self(this);
        const std::shared_ptr<ConversationsApiService> api = m_client();
        const ConversationCreated created = co_await api->createDirectConversation(recipientAccountId);
        if (self)
            co_await self->refresh();
        co_return created;
    }

private:
    static QCoro::Task<QList<ConversationListItem>> load(std::shared_ptr<ConversationsApiService> api)
    {
        co_return co_await api->listConversations();
    }
    void reloadSoon();

    ClientSource m_client;
    std::shared_ptr<Clock> m_clock;
    ClockTimer m_reloadSoon;
};

class ContactsListNotifier : public RefreshableList<ContactEntry> {
public:
    using ClientSource = std::function<std::shared_ptr<ContactsApiService>()>;
    explicit ContactsListNotifier(ClientSource client) : RefreshableList([client] { return load(client()); }) {}

private:
    static QCoro::Task<QList<ContactEntry>> load(std::shared_ptr<ContactsApiService> api)
    {
        co_return co_await api->listContacts();
    }
};

} // namespace velto
