#include "messaging/last_message_cache.h"

namespace velto {

LastMessage LastMessage::fromJson(const Json &json)
{
    const JsonReader r(json, "LastMessage");
    LastMessage message;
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
    const auto store = m_store;
    co_await store->write(kPrefix + conversationId, QString::fromUtf8(dumpJson(message.toJson())));
}

QCoro::Task<QHash<QString, LastMessage>> LastMessageCache::getAll()
{
    const auto store = m_store;
    const QList<KeyValueEntry> entries = co_await store->readPrefix(kPrefix);
    QHash<QString, LastMessage> out;
    out.reserve(entries.size());
    for (const KeyValueEntry &entry : entries) {
        try {
            out.insert(entry.key.mid(kPrefix.size()), LastMessage::fromJson(parseJson(entry.value.toUtf8())));
        } catch (const FormatError &) {
            // a damaged preview is left out
        }
    }
    co_return out;
}

} // namespace velto
