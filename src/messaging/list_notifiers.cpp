/*
 * Connects the conversation list to live events. Delivery hints go through noteDelivered and
 * reconnects go straight to reloadSoon. reloadSoon reloads at once until follow has supplied a
 * clock; after that it schedules the reload through the clock.
 */
#include "messaging/list_notifiers.h"

#include "messaging/messaging_events.h"

#include <algorithm>

namespace velto {

void ConversationsListNotifier::follow(MessagingEvents &hints, std::shared_ptr<Clock> clock)
{
    m_clock = std::move(clock);
    connect(&hints, &MessagingEvents::messageDeliveredStream, this,
            [this](const MessageDeliveredEvent &hint) { noteDelivered(hint); });
    connect(&hints, &MessagingEvents::connected, this, [this] {
        if (!value().isLoading())
            reloadSoon();
    });
}

void ConversationsListNotifier::noteDelivered(const MessageDeliveredEvent &hint)
{
    const AsyncValue<QList<ConversationListItem>> &v = value();
    if (v.hasValue()) {
        const auto known = std::find_if(v.value->begin(), v.value->end(), [&](const ConversationListItem &item) {
            return item.conversationId == hint.conversationId;
        });
        // A hint whose seq is at or below the known lastMessageSeq is skipped. For example, with
        // 12 known, a hint of 12 returns and a hint of 13 reloads. A list that has no value yet,
        // or holds a failure, always reloads.
        if (known != v.value->end() && known->lastMessageSeq >= hint.seq)
            return; // the list already shows this message
    }
    reloadSoon();
}

void ConversationsListNotifier::reloadSoon()
{
    if (!m_clock) {
        reload();
        return;
    }
    m_reloadSoon = m_clock->singleShot(kHintDebounceMs, this, [this] { reload(); });
}

} // namespace velto
