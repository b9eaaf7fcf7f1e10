/*
 * Stores AI chat threads in the credential store: an index of thread metadata, plus one message
 * record per thread. Each record is a JSON array handled by the stored-list helpers. Every change
 * reads the record fresh and edits the list in memory. A damaged original is set aside before the
 * whole array is written back. Thread message records are parsed and encoded on a pool thread. The
 * injected microsecond clock supplies both thread ids and stamps. appendMessage ends by renewing
 * the thread's stamp, which moves the thread to the top of listThreads.
 */
#include "ai/ai_conversation_store.h"

#include "foundation/off_thread_read.h"

#include "ai/ai_texts.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

namespace velto {

AiThreadMeta AiThreadMeta::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("AiThreadMeta: expected an object"));
    const JsonReader r(json, "AiThreadMeta");
    AiThreadMeta m;
    m.id = r.stringOr("id", {});
    m.title = r.stringOr("title", ai_text::newThreadTitle());
    // The short keys "p", "m" and "u" keep each index entry small. An entry without "p" reads as
    // the "anthropic" provider.
    m.providerId = r.stringOr("p", QStringLiteral("anthropic"));
    m.model = r.stringOr("m", {});
    m.updatedAtIso = r.stringOr("u", {});
    return m;
}

Json AiThreadMeta::toJson() const
{
    Json out = Json::object();
    out["id"] = ss(id);
    out["title"] = ss(title);
    out["p"] = ss(providerId);
    out["m"] = ss(model);
    out["u"] = ss(updatedAtIso);
    return out;
}

AiThreadMeta AiThreadMeta::copyWith(std::optional<QString> newTitle, std::optional<QString> newProviderId,
                                    std::optional<QString> newModel, std::optional<QString> newUpdatedAtIso) const
{
    AiThreadMeta m = *this;
    if (newTitle)
        m.title = *newTitle;
    if (newProviderId)
        m.providerId = *newProviderId;
    if (newModel)
        m.model = *newModel;
    if (newUpdatedAtIso)
        m.updatedAtIso = *newUpdatedAtIso;
    return m;
}

AiChatMessage AiChatMessage::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("AiChatMessage: expected an object"));
    const JsonReader r(json, "AiChatMessage");
    AiChatMessage m;
    // Any role but the user's own reads as the assistant's, a missing one included.
    m.role = r.stringOr("r", {}) == QLatin1String("u") ? AiRole::user : AiRole::assistant;
    m.body = r.stringOr("b", {});
    m.createdAtIso = r.stringOr("t", {});
    m.providerId = r.optString("p");
    return m;
}

Json AiChatMessage::toJson() const
{
    Json out = Json::object();
    // The role is written as "u" or "a". fromJson reads anything but "u" as assistant, so a
    // written message reads back with the same role.
    out["r"] = role == AiRole::user ? "u" : "a";
    out["b"] = ss(body);
    out["t"] = ss(createdAtIso);
    // The key is left out when there is no provider, so optString reads it back as none rather
    // than as an empty string.
    if (providerId)
        out["p"] = ss(*providerId);
    return out;
}

qint64 systemMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString aiLocalStamp(qint64 microsecondsSinceEpoch)
{
    // Division truncates toward zero, so negative instants step down one millisecond to get the
    // floor. For -1500 µs: -1500/1000 = -1, the remainder -500 is negative, so ms = -2 and below =
    // 500.
    const qint64 ms = microsecondsSinceEpoch / 1000 - (microsecondsSinceEpoch % 1000 < 0 ? 1 : 0);
    const qint64 below = microsecondsSinceEpoch - ms * 1000;
    QString text =
        QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // For 1'234'567 µs, ms is 1234 and below is 567, so the stamp ends "01.234567". For 1'234'000
    // µs it ends "01.234".
    if (below != 0)
        text += QStringLiteral("%1").arg(below, 3, 10, QLatin1Char('0'));
    return text;
}

AiConversationStore::AiConversationStore(std::shared_ptr<CredentialStore> store,
                                         std::shared_ptr<FailureReporter> reporter, MicrosecondClock now)
    : m_store(std::move(store)), m_reporter(std::move(reporter)), m_now(std::move(now))
{}

QString AiConversationStore::threadKey(const QString &threadId)
{
    // The name is fixed as "work" whatever space is active: thread "t5" is stored under
    // "ai.thread::work::t5".
    return QStringLiteral("ai.thread::") + QStringLiteral("work") + QStringLiteral("::") + threadId;
}

QCoro::Task<StoredList<AiThreadMeta>> AiConversationStore::readIndex() const
{
    StoredList<AiThreadMeta> list =
        readStoredList<AiThreadMeta>(co_await m_store->read(indexKey()), &AiThreadMeta::fromJson);
    reportStoredList(m_reporter, indexKey(), list);
    co_return list;
}

QCoro::Task<StoredList<AiChatMessage>> AiConversationStore::readMessages(QString threadId) const
{
    const QString key = threadKey(threadId);
    std::optional<QString> raw = co_await m_store->read(key);
    // A thread's record runs to megabytes (a hundred long answers): it is read on a
    // pool thread, and the window keeps its frames meanwhile.
    auto parse = [raw = std::move(raw)]() { return readStoredList<AiChatMessage>(raw, &AiChatMessage::fromJson); };
    StoredList<AiChatMessage> list = co_await readOffUiThread<StoredList<AiChatMessage>>(std::move(parse));
    reportStoredList(m_reporter, key, list);
    co_return list;
}

QCoro::Task<> AiConversationStore::writeIndex(QList<AiThreadMeta> entries, bool damaged,
                                              std::optional<QString> raw) const
{
    co_await keepDamagedAside(*m_store, indexKey(), damaged, std::move(raw));
    Json array = Json::array();
    for (const AiThreadMeta &m : entries)
        array.push_back(m.toJson());
    co_await m_store->write(indexKey(), QString::fromUtf8(dumpJson(array)));
}

QCoro::Task<QList<AiThreadMeta>> AiConversationStore::listThreads() const
{
    QList<AiThreadMeta> threads = (co_await readIndex()).items;
    // The sort is stable and descending by text, so entries with equal stamps keep their index
    // order. A shorter stamp that is a prefix of a longer one sorts before it, as ".234" does
    // before ".234567", which matches time order.
    std::stable_sort(threads.begin(), threads.end(),
                     [](const AiThreadMeta &a, const AiThreadMeta &b) { return b.updatedAtIso < a.updatedAtIso; });
    co_return threads;
}

QCoro::Task<AiThreadMeta> AiConversationStore::createThread(QString providerId, QString model) const
{
    const StoredList<AiThreadMeta> read = co_await readIndex();
    // Two threads made within one microsecond (or after the clock stepped back) must
    // still get ids of their own: an id never changes and names the message record.
    qint64 us = m_now();
    const auto taken = [&read](const QString &id) {
        return std::any_of(read.items.cbegin(), read.items.cend(), [&id](const AiThreadMeta &m) { return m.id == id; });
    };
    // The first candidate id is "t" plus the microsecond count. If "t1000" is taken, "t1001" is
    // tried next, and so on until a free id is found.
    while (taken(QStringLiteral("t%1").arg(us)))
        ++us;
    AiThreadMeta meta{.id = QStringLiteral("t%1").arg(us),
                      .title = ai_text::newThreadTitle(),
                      .providerId = providerId,
                      .model = model,
                      .updatedAtIso = aiLocalStamp(us)};
    // The new thread goes first, ahead of every existing entry.
    QList<AiThreadMeta> entries{meta};
    entries.append(read.items);
    // The damage flag and raw text travel along so that a damaged index is kept aside before it is
    // overwritten.
    co_await writeIndex(entries, read.damaged(), read.raw);
    co_return meta;
}

QCoro::Task<> AiConversationStore::updateThread(QString threadId, std::optional<QString> title,
                                                std::optional<QString> providerId, std::optional<QString> model) const
{
    const StoredList<AiThreadMeta> read = co_await readIndex();
    QList<AiThreadMeta> entries = read.items;
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&threadId](const AiThreadMeta &m) { return m.id == threadId; });
    if (it == entries.end())
        co_return;
    *it = it->copyWith(title, providerId, model, aiLocalStamp(m_now()));
    co_await writeIndex(entries, read.damaged(), read.raw);
}

// Nothing changes but the stamp.
QCoro::Task<> AiConversationStore::touch(QString threadId) const { co_await updateThread(threadId); }

QCoro::Task<> AiConversationStore::deleteThread(QString threadId) const
{
    const QString key = threadKey(threadId);
    // The message record and its side copy go first; the index is then read fresh and rewritten
    // without the id. If the thread was never indexed, the index is still written back unchanged.
    co_await m_store->remove(key);
    // A copy kept aside from a damaged record goes with the thread it belonged to.
    co_await m_store->remove(storedListSideKey(key));
    const StoredList<AiThreadMeta> read = co_await readIndex();
    QList<AiThreadMeta> rest;
    for (const AiThreadMeta &m : read.items)
        if (m.id != threadId)
            rest.append(m);
    co_await writeIndex(rest, read.damaged(), read.raw);
}

QCoro::Task<QList<AiChatMessage>> AiConversationStore::loadMessages(QString threadId) const
{
    // Damage information is dropped; callers get only the messages that could be read.
    QList<AiChatMessage> messages = (co_await readMessages(threadId)).items;
    co_return messages;
}

QCoro::Task<> AiConversationStore::appendMessage(QString threadId, AiChatMessage message) const
{
    const QString key = threadKey(threadId);
    const StoredList<AiChatMessage> read = co_await readMessages(threadId);
    QList<AiChatMessage> messages = read.items;
    messages.append(std::move(message));
    // The oldest messages go: with 101 messages after the append, the first one is removed.
    if (messages.size() > kMaxMessages)
        messages.remove(0, messages.size() - kMaxMessages);
    // A damaged thread record is kept aside before this write replaces it.
    co_await keepDamagedAside(*m_store, key, read.damaged(), read.raw);
    auto encode = [messages = std::move(messages)]() {
        Json array = Json::array();
        for (const AiChatMessage &m : messages)
            array.push_back(m.toJson());
        return QString::fromUtf8(dumpJson(array));
    };
    // Encoding runs off the UI thread for the same reason as parsing: the array can run to
    // megabytes.
    QString record = co_await readOffUiThread<QString>(std::move(encode));
    co_await m_store->write(key, std::move(record));
    // The index stamp is renewed last. For a thread missing from the index this writes nothing,
    // but the message record above is already stored.
    co_await touch(threadId);
}

} // namespace velto
