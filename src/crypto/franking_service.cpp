/*
 * Commits a message plaintext with a fresh random opening key, and keeps opening keys and
 * envelopes in the secret store. Each value's key holds the conversation, the message and the day
 * it was stored. store runs under a process-wide lock. It records the value in a per-day index and
 * a list of days before writing it, then prunes days older than the lookup window together with
 * their indexed values. load searches only the days of that window, newest first. FrankingProof
 * carries an opening key and a plaintext as unpadded base64url text for JSON.
 */
#include "crypto/franking_service.h"

#include "foundation/codec.h"
#include "foundation/errors.h"
#include "crypto/bridge/native_api.h"

#include <QCoreApplication>
#include <QDebug>
#include <sodium.h>

#include <coroutine>
#include <deque>

namespace velto {

FrankingProof FrankingProof::fromBytes(const QByteArray &openingKey, const QByteArray &plaintext)
{
    return {base64UrlNoPad(openingKey), base64UrlNoPad(plaintext)};
}

Json FrankingProof::toJson() const
{
    Json j = Json::object();
    j["opening_key_b64"] = ss(openingKeyB64);
    j["plaintext_b64"] = ss(plaintextB64);
    return j;
}

FrankingService::RandomSource FrankingService::systemRandom()
{
    return [](int length) {
        // sodium_init returns 1 when already initialized, so only a negative result means failure
        // and calling it on every draw is allowed.
        if (sodium_init() < 0)
            throw StateError(QStringLiteral("the secure random source is unavailable"));
        // Left uninitialized because randombytes_buf overwrites every byte.
        QByteArray bytes(length, Qt::Uninitialized);
        randombytes_buf(bytes.data(), size_t(bytes.size()));
        return bytes;
    };
}

FrankingService::FrankingService(std::shared_ptr<SecretStore> store, RandomSource random, std::shared_ptr<Clock> clock)
    : m_store(std::move(store)), m_random(std::move(random)),
      m_clock(clock ? std::move(clock) : std::static_pointer_cast<Clock>(std::make_shared<SystemClock>()))
{}

qint64 FrankingService::dayNumber(qint64 ms)
{
    constexpr qint64 kDayMs = 86400000;
    // Floors toward negative infinity so every day spans exactly 86400000 ms: 86399999 is day 0,
    // and -1 gives -((1 + 86399999) / 86400000) = -1 instead of the 0 that plain division would
    // give.
    return ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
}

namespace {
QString keyPart(const QString &id)
{
    QString out = id;
    // % is escaped before the dot so that the %2E added next is not escaped again. Afterwards the
    // separators are the only dots: conversation a.b with message c gives a%2Eb.c, but
    // conversation a with message b.c gives a.b%2Ec.
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('.'), QLatin1String("%2E"));
    return out;
}
} // namespace

QString FrankingService::openingKeyKey(const QString &conversationId, const QString &messageId, qint64 day)
{
    // Example: conversation c.1, message m, day 19000 gives velto.frank.c%2E1.m.19000.
    return QStringLiteral("velto.frank.") + keyPart(conversationId) + QLatin1Char('.') + keyPart(messageId) +
           QLatin1Char('.') + QString::number(day);
}

QString FrankingService::envelopeKey(const QString &conversationId, const QString &messageId, qint64 day)
{
    // Escaped ids hold no dots, so an envelope key, with three dots after velto.frank., never
    // equals an opening key, which has two.
    return QStringLiteral("velto.frank.env.") + keyPart(conversationId) + QLatin1Char('.') + keyPart(messageId) +
           QLatin1Char('.') + QString::number(day);
}

QCoro::Task<FrankCommitResult> FrankingService::commit(QByteArray plaintext) const
{
    QByteArray openingKey = m_random(kOpeningKeyBytes);
    // A random source that returns a key of the wrong length is refused before anything is
    // committed.
    if (openingKey.size() != kOpeningKeyBytes)
        throw StateError(
            QStringLiteral("the random source gave %1 bytes, not %2").arg(openingKey.size()).arg(kOpeningKeyBytes));
    QByteArray commitment = co_await frankCommit(openingKey, std::move(plaintext));
    co_return FrankCommitResult{std::move(openingKey), std::move(commitment)};
}

QString FrankingService::dayIndexKey(qint64 day)
{
    return QStringLiteral("velto.frank.day.") + QString::number(day) + QStringLiteral(".v1");
}

QString FrankingService::daysKey() { return QStringLiteral("velto.frank.days.v1"); }

namespace {

// The day lists are read, changed and written back by every service of the
// process (one per conversation screen): one at a time.
class IndexLock {
public:
    // Move-only: a moved-from guard drops held, so only one guard releases the lock.
    struct Guard {
        Guard() = default;
        Guard(Guard &&o) noexcept : held(std::exchange(o.held, false)) {}
        Guard(const Guard &) = delete;
        ~Guard()
        {
            if (held)
                release();
        }
        bool held = false;
    };
    struct Awaiter {
        bool await_ready() noexcept
        {
            // A free lock is taken at once without suspending; a busy one queues the coroutine in
            // await_suspend.
            if (busy())
                return false;
            busy() = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { waiting().push_back(h); }
        // A resumed waiter gets a held guard without setting busy, because release left busy true
        // and handed the lock straight to it.
        Guard await_resume() noexcept
        {
            Guard g;
            g.held = true;
            return g;
        }
    };
    static Awaiter acquire() { return {}; }

private:
    static bool &busy()
    {
        // A function-local static, so one lock is shared by every service in the process.
        static bool b = false;
        return b;
    }
    static std::deque<std::coroutine_handle<>> &waiting()
    {
        static std::deque<std::coroutine_handle<>> w;
        return w;
    }
    static void release()
    {
        // With nobody waiting the lock becomes free; otherwise busy stays true and the lock passes
        // to the oldest waiter, in arrival order.
        if (waiting().empty()) {
            busy() = false;
            return;
        }
        const std::coroutine_handle<> next = waiting().front();
        waiting().pop_front();
        // Resumed through the event loop so that the releasing coroutine finishes first; with no
        // application object it resumes inline.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [next] { next.resume(); }, Qt::QueuedConnection);
        else
            next.resume();
    }
};

// A stored JSON list, or an empty one when absent or unreadable.
QCoro::Task<Json> readList(std::shared_ptr<SecretStore> secrets, QString key)
{
    const std::optional<QByteArray> stored = co_await secrets->read(key);
    if (!stored)
        co_return Json::array();
    try {
        Json list = parseJson(*stored);
        // JSON that is not an array counts as empty, the same as a missing or unparsable value.
        co_return list.is_array() ? list : Json::array();
    } catch (const FormatError &) {
        co_return Json::array();
    }
}

} // namespace

QCoro::Task<> FrankingService::index(std::shared_ptr<SecretStore> secrets, QString conversationId, QString messageId,
                                     qint64 day)
{
    // Each index entry is a two-element array holding the conversation id and the message id.
    const Json entry = Json::array({ss(conversationId), ss(messageId)});
    Json entries = co_await readList(secrets, dayIndexKey(day));
    // An entry already present is not added again, so storing the same message twice in a day
    // writes the index once.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
        entries.push_back(entry);
        co_await secrets->write(dayIndexKey(day), dumpJson(entries));
    }
    Json days = co_await readList(secrets, daysKey());
    if (std::find(days.begin(), days.end(), Json(day)) == days.end()) {
        days.push_back(day);
        co_await secrets->write(daysKey(), dumpJson(days));
    }
}

QCoro::Task<> FrankingService::prune(std::shared_ptr<SecretStore> secrets, qint64 today)
{
    const Json days = co_await readList(secrets, daysKey());
    Json kept = Json::array();
    bool removed = false;
    for (const Json &d : days) {
        if (!d.is_number_integer())
            continue;
        const qint64 day = d.get<qint64>();
        // Keeps exactly the days that load searches: with a 7-day window and today 100, days 94 to
        // 100 stay and day 93 and earlier go.
        if (day > today - kLookupDays) {
            kept.push_back(day);
            continue;
        }
        const Json entries = co_await readList(secrets, dayIndexKey(day));
        for (const Json &e : entries) {
            // Malformed entries are skipped and their values left in place, but the day's index is
            // still removed below.
            if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string())
                continue;
            const QString conversationId = qs(e[0].get<std::string>());
            const QString messageId = qs(e[1].get<std::string>());
            co_await secrets->remove(openingKeyKey(conversationId, messageId, day));
            co_await secrets->remove(envelopeKey(conversationId, messageId, day));
        }
        co_await secrets->remove(dayIndexKey(day));
        removed = true;
    }
    // The day list is rewritten only when a day was removed, so a prune with nothing to remove
    // writes nothing.
    if (removed)
        co_await secrets->write(daysKey(), dumpJson(kept));
}

QCoro::Task<> FrankingService::store(KeyOf keyOf, QString conversationId, QString messageId, QByteArray value) const
{
    // Copied into the frame so the store outlives this service if the service goes away while the
    // call is suspended.
    const auto secrets = m_store;
    // The day is fixed before waiting for the lock, so a value stored around midnight keeps the
    // day the call began.
    const qint64 today = dayNumber(m_clock->nowMs());
    // Held until the end, across index, write and prune, so no other store can interleave its
    // read-change-write of the lists.
    const auto guard = co_await IndexLock::acquire();
    // Listed first: a value is never kept without the entry that will remove it.
    co_await index(secrets, conversationId, messageId, today);
    co_await secrets->write(keyOf(conversationId, messageId, today), std::move(value));
    try {
        co_await prune(secrets, today);
    } catch (...) {
        // The value is kept; what is past its window goes at a later store.
        qDebug().noquote() << "[FrankingService] removing franking values past their window failed:"
                           << errorText(std::current_exception());
    }
}

QCoro::Task<std::optional<QByteArray>> FrankingService::load(KeyOf keyOf, QString conversationId,
                                                             QString messageId) const
{
    const auto secrets = m_store; // the screen that made this service may close meanwhile
    const qint64 today = dayNumber(m_clock->nowMs());
    // Today first, then back through the window; a value older than the window is not found even
    // if no prune has removed it yet.
    for (qint64 day = today; day > today - kLookupDays; --day) {
        if (auto value = co_await secrets->read(keyOf(conversationId, messageId, day)))
            co_return value;
    }
    co_return std::nullopt;
}

QCoro::Task<> FrankingService::storeOpeningKey(QString conversationId, QString messageId, QByteArray openingKey) const
{
    return store(&openingKeyKey, std::move(conversationId), std::move(messageId), std::move(openingKey));
}

QCoro::Task<> FrankingService::storeEnvelope(QString conversationId, QString messageId, QByteArray plaintext) const
{
    return store(&envelopeKey, std::move(conversationId), std::move(messageId), std::move(plaintext));
}

QCoro::Task<std::optional<QByteArray>> FrankingService::loadOpeningKey(QString conversationId, QString messageId) const
{
    return load(&openingKeyKey, std::move(conversationId), std::move(messageId));
}

QCoro::Task<std::optional<QByteArray>> FrankingService::loadEnvelope(QString conversationId, QString messageId) const
{
    return load(&envelopeKey, std::move(conversationId), std::move(messageId));
}

} // namespace velto
