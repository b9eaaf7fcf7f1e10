/*
 * Stores each conversation preview as a JSON string under the prefix plus the conversation id. set
 * writes one preview and then emits written. getAll reads every key with the prefix and decodes
 * them, on the thread pool when there is more than one slice.
 */
#include "messaging/last_message_cache.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QCoroFuture>
#include <algorithm>
#include <memory>

namespace velto {

LastMessage LastMessage::fromJson(const Json &json)
{
    const JsonReader r(json, "LastMessage");
    LastMessage message;
    // Missing keys take defaults: empty text, and false for "m".
    message.p = r.stringOr("p", {});
    message.t = r.stringOr("t", {});
    message.m = r.boolOr("m", false);
    return message;
}

Json LastMessage::toJson() const
{
    Json j = Json::object();
    j["p"] = ss(p);
    j["t"] = ss(t);
    j["m"] = m;
    return j;
}

QCoro::Task<> LastMessageCache::set(QString conversationId, LastMessage message)
{
    // The emit is skipped if the cache is destroyed during the write. The store pointer is copied
    // so the write keeps the store alive.
    QPointer<LastMessageCache> self(this);
    const auto store = m_store;
    co_await store->write(kPrefix + conversationId, QString::fromUtf8(dumpJson(message.toJson())));
    if (self)
        emit self->written(conversationId, message);
}

namespace {

using Decoded = QList<std::pair<QString, LastMessage>>;

// The previews of one slice of entries; a damaged one is left out.
Decoded decodeSlice(const QList<KeyValueEntry> &entries, qsizetype begin, qsizetype end)
{
    Decoded out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        try {
            // mid strips the prefix, leaving the conversation id. An entry that fails to parse
            // throws FormatError and is skipped.
            out.append({entries[i].key.mid(LastMessageCache::kPrefix.size()),
                        LastMessage::fromJson(parseJson(entries[i].value.toUtf8(), JsonLimits::storedFile()))});
        } catch (const FormatError &) {
        }
    }
    return out;
}

} // namespace

QCoro::Task<QHash<QString, LastMessage>> LastMessageCache::getAll()
{
    const auto store = m_store;
    // Held in a shared_ptr so every worker lambda shares one list instead of copying it.
    const auto entries = std::make_shared<const QList<KeyValueEntry>>(co_await store->readPrefix(kPrefix));
    // Thousands of previews: they are read in slices on the thread pool, off the UI thread.
    constexpr qsizetype kSlice = 1024;
    QList<std::pair<qsizetype, qsizetype>> slices;
    for (qsizetype begin = 0; begin < entries->size(); begin += kSlice)
        slices.append({begin, std::min(begin + kSlice, entries->size())});
    QHash<QString, LastMessage> out;
    out.reserve(entries->size());
    // 1000 entries make one slice, decoded inline. 1500 entries make [0,1024) and [1024,1500),
    // decoded in parallel.
    if (slices.size() <= 1) {
        for (auto &[id, message] : decodeSlice(*entries, 0, entries->size()))
            out.insert(id, message);
        co_return out;
    }
    auto decode = [entries](const std::pair<qsizetype, qsizetype> &slice) {
        return decodeSlice(*entries, slice.first, slice.second);
    };
    QFuture<Decoded> future = QtConcurrent::mapped(slices, decode);
    co_await future;
    // Results come back in slice order. If an id repeats, the later entry overwrites the earlier
    // one.
    for (const Decoded &decoded : future.results())
        for (const auto &[id, message] : decoded)
            out.insert(id, message);
    co_return out;
}

} // namespace velto
