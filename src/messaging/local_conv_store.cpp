/*
 * Keeps the three device-local conversation sets. LocalConvStore parses each stored JSON array and
 * rewrites it whole, under a gate per key. LocalConvNotifier holds the shown state: it applies
 * each change there first and then writes through the store. Changes made before the first load
 * finishes are queued in m_beforeLoad and replayed over what loads; after that m_loaded stays true
 * and nothing is queued.
 */
#include "messaging/local_conv_store.h"

#include "foundation/json.h"
#include "foundation/task_helper.h"

namespace velto {

QStringList LocalConvStore::parseSet(const std::optional<QString> &value)
{
    if (!value)
        return {};
    try {
        // Any parse failure arrives as a FormatError, caught below, so a damaged value reads as
        // the empty set instead of failing the load.
        const Json json = parseJson(value->toUtf8(), JsonLimits::storedFile());
        if (!json.is_array())
            return {};
        QStringList ids;
        for (const Json &id : json) {
            // One non-text element discards the whole set, not just that element. Duplicates keep
            // their first position, so ["a","b","a"] gives a, b.
            if (!id.is_string())
                return {};
            const QString text = qs(id.get<std::string>());
            if (!ids.contains(text))
                ids.append(text);
        }
        return ids;
    } catch (const FormatError &) {
        return {};
    }
}

QCoro::Task<QStringList> LocalConvStore::loadSet(QString key)
{
    // Copied before the first await, so the coroutine holds the key-value store itself.
    const auto store = m_store;
    co_return parseSet(co_await store->read(key));
}

QCoro::Task<> LocalConvStore::changeSet(QString key, QString id, bool add)
{
    // Read afresh and write back as one step per set, so two changes of a set never
    // lose one another.
    // Nothing of this object is read once the turn comes: the store may have been
    // dropped (sign-out, shutdown) while this change waited.
    const auto store = m_store;
    const KeyedSerialGate::KeyedGuard turn = co_await m_gates.turn(key);
    QStringList ids = parseSet(co_await store->read(key));
    // Adding an id already present, or removing an absent one, still writes the set back, in the
    // form parseSet produced.
    if (add && !ids.contains(id))
        ids.append(id);
    else if (!add)
        ids.removeAll(id);
    Json array = Json::array();
    for (const QString &i : ids)
        array.push_back(ss(i));
    co_await store->write(key, QString::fromUtf8(dumpJson(array)));
}

LocalConvNotifier::LocalConvNotifier(std::shared_ptr<LocalConvStore> store, ReportFailure report)
    : m_store(std::move(store)), m_report(std::move(report))
{
    detach(load(), QStringLiteral("localconv.load"));
}

void LocalConvNotifier::apply(LocalConvState &state, const Change &change)
{
    QStringList &set = change.set == Set::Archived ? state.archived
                       : change.set == Set::Pinned ? state.pinned
                                                   : state.muted;
    if (change.add && !set.contains(change.id))
        set.append(change.id);
    else if (!change.add)
        set.removeAll(change.id);
}

QCoro::Task<> LocalConvNotifier::load()
{
    QPointer<LocalConvNotifier> self(this);
    const auto store = m_store;
    LocalConvState loaded;
    try {
        loaded.archived = co_await store->loadArchived();
        loaded.pinned = co_await store->loadPinned();
        loaded.muted = co_await store->loadMuted();
    } catch (...) {
        if (self && m_report)
            m_report(std::current_exception(), {}, QStringLiteral("localconv.load"));
        // If the notifier was destroyed during the load, none of its members are touched.
        if (!self)
            co_return;
        // What is shown stays: the changes made so far are all there is.
        m_loaded = true;
        m_beforeLoad.clear();
        co_return;
    }
    if (!self)
        co_return;
    // The queued changes are replayed in their order. For example, a togglePin(b) made before the
    // load is queued as an add, so loaded pinned [a] becomes [a, b].
    for (const Change &c : std::as_const(m_beforeLoad))
        apply(loaded, c);
    m_beforeLoad.clear();
    m_loaded = true;
    set(std::move(loaded));
}

QCoro::Task<> LocalConvNotifier::change(Change c)
{
    // The shown state changes before the write starts, and it stays changed if the write throws.
    LocalConvState next = value();
    apply(next, c);
    // Only changes made before the load completes are queued. Later ones are already in the state,
    // which no load replaces again.
    if (!m_loaded)
        m_beforeLoad.append(c);
    set(std::move(next));
    const auto store = m_store;
    // One awaited call per branch: a task chosen inside a conditional expression is
    // destroyed twice by this compiler.
    if (c.set == Set::Pinned && c.add)
        co_await store->pin(c.id);
    else if (c.set == Set::Pinned)
        co_await store->unpin(c.id);
    else if (c.set == Set::Muted && c.add)
        co_await store->mute(c.id);
    else if (c.set == Set::Muted)
        co_await store->unmute(c.id);
    else if (c.add)
        co_await store->archive(c.id);
    else
        co_await store->unarchive(c.id);
}

QCoro::Task<> LocalConvNotifier::togglePin(QString id)
{
    // The direction is fixed from the state shown now. Before the load completes, that state holds
    // only earlier changes, so a toggle then adds unless an earlier toggle already added the id.
    return change(Change{Set::Pinned, id, !value().pinned.contains(id)});
}

QCoro::Task<> LocalConvNotifier::toggleMute(QString id)
{
    return change(Change{Set::Muted, id, !value().muted.contains(id)});
}

QCoro::Task<> LocalConvNotifier::archive(QString id) { return change(Change{Set::Archived, id, true}); }

QCoro::Task<> LocalConvNotifier::unarchive(QString id) { return change(Change{Set::Archived, id, false}); }

} // namespace velto
