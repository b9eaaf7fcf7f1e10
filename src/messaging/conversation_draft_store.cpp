/*
 * Reads, writes and removes each conversation's draft under kPrefix in the key-value store.
 */
#include "messaging/conversation_draft_store.h"

namespace velto {

QCoro::Task<QString> ConversationDraftStore::getDraft(QString conversationId)
{
    const auto store = m_store;
    const std::optional<QString> text = co_await store->read(kPrefix + conversationId);
    co_return text.value_or(QString());
}

QCoro::Task<> ConversationDraftStore::setDraft(QString conversationId, QString text)
{
    const auto store = m_store;
    // Only the emptiness test trims: " hi " is stored with its spaces, while " " removes the
    // draft.
    if (text.trimmed().isEmpty())
        co_await store->remove(kPrefix + conversationId);
    else
        co_await store->write(kPrefix + conversationId, text);
}

QCoro::Task<> ConversationDraftStore::clearDraft(QString conversationId)
{
    const auto store = m_store;
    co_await store->remove(kPrefix + conversationId);
}

} // namespace velto
