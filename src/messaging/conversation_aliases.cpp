/*
 * Loads and sets the conversation aliases held by AliasNotifier. load() reads every key under
 * kPrefix once and then replays m_beforeLoad over what it read. setAlias writes to the store first
 * and changes the state only afterwards, noting the change in m_beforeLoad while the load is still
 * pending.
 */
#include "messaging/conversation_aliases.h"

#include "foundation/task_helper.h"

namespace velto {

AliasNotifier::AliasNotifier(std::shared_ptr<KeyValueStore> store, ReportFailure report)
    : m_store(std::move(store)), m_report(std::move(report))
{
    detach(load(), QStringLiteral("aliases.load"));
}

QCoro::Task<> AliasNotifier::load()
{
    QPointer<AliasNotifier> self(this);
    const auto store = m_store;
    QHash<QString, QString> loaded;
    try {
        for (const KeyValueEntry &entry : co_await store->readPrefix(kPrefix))
            if (!entry.value.isEmpty())
                loaded.insert(entry.key.mid(kPrefix.size()), entry.value);
    } catch (...) {
        if (self && m_report)
            m_report(std::current_exception(), {}, QStringLiteral("aliases.load"));
    }
    if (!self)
        co_return;
    // A failed read is reported and the load still completes, leaving only the aliases set early.
    for (auto it = m_beforeLoad.cbegin(); it != m_beforeLoad.cend(); ++it) {
        if (it.value())
            loaded.insert(it.key(), *it.value());
        else
            loaded.remove(it.key());
    }
    m_beforeLoad.clear();
    m_loaded = true;
    set(std::move(loaded));
}

QCoro::Task<> AliasNotifier::setAlias(QString conversationId, QString text)
{
    QPointer<AliasNotifier> self(this);
    const auto store = m_store;
    const QString key = kPrefix + conversationId;
    const QString alias = text.trimmed();
    if (alias.isEmpty())
        co_await store->remove(key);
    else
        co_await store->write(key, alias);
    if (!self)
        co_return;
    // Queued so that the pending load cannot undo this change.
    if (!m_loaded)
        m_beforeLoad.insert(conversationId, alias.isEmpty() ? std::nullopt : std::optional<QString>(alias));
    QHash<QString, QString> next = value();
    if (alias.isEmpty())
        next.remove(conversationId);
    else
        next.insert(conversationId, alias);
    set(std::move(next));
}

} // namespace velto
