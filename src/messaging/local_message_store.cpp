#include "messaging/local_message_store.h"

#include "messaging/record_reading.h"

#include <algorithm>

namespace velto {

SentRecord SentRecord::fromJson(const Json &json)
{
    const JsonReader r(json, "SentRecord");
    SentRecord record;
    record.s = reqNumber(r, "s");
    record.b = r.stringOr("b", {});
    record.t = r.stringOr("t", {});
    return record;
}

Json SentRecord::toJson() const
{
    Json j = Json::object();
    j["s"] = s;
    j["b"] = ss(b);
    j["t"] = ss(t);
    return j;
}

QList<SentRecord> LocalMessageStore::parseList(const std::optional<QString> &value)
{
    if (!value)
        return {};
    try {
        const Json json = parseJson(value->toUtf8(), JsonLimits::storedFile());
        if (!json.is_array())
            return {};
        QList<SentRecord> records;
        records.reserve(qsizetype(json.size()));
        for (const Json &item : json)
            records.append(SentRecord::fromJson(item));
        std::stable_sort(records.begin(), records.end(),
                         [](const SentRecord &a, const SentRecord &b) { return a.s < b.s; });
        return records;
    } catch (const FormatError &) {
        return {};
    }
}

QCoro::Task<QList<SentRecord>> LocalMessageStore::getSent(QString conversationId)
{
    const auto store = m_store;
    co_return parseList(co_await store->read(kPrefix + conversationId));
}

QCoro::Task<> LocalMessageStore::writeList(std::shared_ptr<KeyValueStore> store, QString conversationId,
                                           QList<SentRecord> records)
{
    Json array = Json::array();
    for (const SentRecord &r : records)
        array.push_back(r.toJson());
    co_await store->write(kPrefix + conversationId, QString::fromUtf8(dumpJson(array)));
}

QCoro::Task<> LocalMessageStore::appendSent(QString conversationId, QString time, qint64 seq, QString body)
{
    // Read, change and write back as one step per conversation: two changes of one
    // list never interleave between their read and their write.
    // Nothing of this object is read once the turn comes: the store may have been
    // dropped (sign-out, shutdown) while this change waited.
    const auto store = m_store;
    const KeyedSerialGate::KeyedGuard turn = co_await m_gates.turn(conversationId);
    QList<SentRecord> records = parseList(co_await store->read(kPrefix + conversationId));
    const auto at =
        std::lower_bound(records.begin(), records.end(), seq, [](const SentRecord &r, qint64 s) { return r.s < s; });
    if (at != records.end() && at->s == seq)
        co_return;
    records.insert(at, SentRecord{seq, body, time});
    if (records.size() > kMaxRecords)
        records.remove(0, records.size() - kMaxRecords);
    co_await writeList(store, conversationId, std::move(records));
}

QCoro::Task<> LocalMessageStore::updateSentText(QString conversationId, qint64 seq, QString body)
{
    // Nothing of this object is read once the turn comes: the store may have been
    // dropped (sign-out, shutdown) while this change waited.
    const auto store = m_store;
    const KeyedSerialGate::KeyedGuard turn = co_await m_gates.turn(conversationId);
    QList<SentRecord> records = parseList(co_await store->read(kPrefix + conversationId));
    const auto it = std::find_if(records.begin(), records.end(), [seq](const SentRecord &r) { return r.s == seq; });
    if (it == records.end())
        co_return;
    it->b = body;
    co_await writeList(store, conversationId, std::move(records));
}

} // namespace velto
