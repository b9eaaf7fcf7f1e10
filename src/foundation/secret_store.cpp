#include "foundation/secret_store.h"
#include "foundation/codec.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <sodium.h>

namespace velto {

namespace {

// "velto.parts.v1:<slot>:<count>:<length>:<sha-256 of the whole text, hex>". The
// colon never occurs in base64, so a manifest is never mistaken for a value.
const QString kManifestPrefix = QStringLiteral("velto.parts.v1:");

struct Manifest {
    QChar slot;
    int count = 0;
    qsizetype length = 0;
    QByteArray digestHex;
};

QByteArray digestHex(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex();
}

QString manifestText(const Manifest &m)
{
    return kManifestPrefix + m.slot + QLatin1Char(':') + QString::number(m.count) + QLatin1Char(':') +
           QString::number(m.length) + QLatin1Char(':') + QString::fromLatin1(m.digestHex);
}

bool isManifest(const QString &text) { return text.startsWith(kManifestPrefix); }

// The manifest under `key`; an IncompleteSecretError when it is not one we can read.
Manifest parseManifest(const QString &key, const QString &text)
{
    const QStringList f = text.mid(kManifestPrefix.size()).split(QLatin1Char(':'));
    Manifest m;
    bool countOk = false, lengthOk = false;
    if (f.size() == 4) {
        m.count = f[1].toInt(&countOk);
        m.length = f[2].toLongLong(&lengthOk);
        m.digestHex = f[3].toLatin1();
    }
    if (f.size() != 4 || f[0].size() != 1 || (f[0] != QLatin1String("a") && f[0] != QLatin1String("b")) || !countOk ||
        !lengthOk || m.count < 1 || m.count > 4096 || m.length < 1 || m.digestHex.size() != 64)
        throw IncompleteSecretError(QStringLiteral("secret \"%1\" has a manifest that cannot be read").arg(key));
    m.slot = f[0].at(0);
    return m;
}

std::optional<Manifest> manifestOf(const QString &key, const std::optional<QString> &stored)
{
    if (!stored || !isManifest(*stored))
        return std::nullopt;
    try {
        return parseManifest(key, *stored);
    } catch (const IncompleteSecretError &) {
        return std::nullopt; // nothing of it can be found again
    }
}

} // namespace

int SecureStorageSecretStore::platformValueLimit()
{
#ifdef Q_OS_WIN
    return 2560; // CRED_MAX_CREDENTIAL_BLOB_SIZE
#else
    return 0; // the Secret Service and the keychain hold any size
#endif
}

SecureStorageSecretStore::SecureStorageSecretStore(std::shared_ptr<CredentialStore> store, int valueLimit)
    : m_store(std::move(store)), m_limit(valueLimit <= 0 ? 0 : std::max(valueLimit, kMinValueLimit))
{}

QString SecureStorageSecretStore::partKey(const QString &key, QChar slot, int index)
{
    return key + QStringLiteral(".part.") + slot + QLatin1Char('.') + QString::number(index);
}

QCoro::Task<std::optional<QByteArray>> SecureStorageSecretStore::read(QString key)
{
    const auto store = m_store;
    const auto text = co_await store->read(key);
    if (!text)
        co_return std::nullopt;
    if (!isManifest(*text))
        co_return base64Decode(*text); // a value that is not base64 fails and stays stored

    const Manifest m = parseManifest(key, *text);
    QString whole;
    whole.reserve(m.length);
    for (int i = 0; i < m.count; ++i) {
        const auto part = co_await store->read(partKey(key, m.slot, i));
        if (!part)
            throw IncompleteSecretError(QStringLiteral("secret \"%1\" is incomplete: part %2 of %3 is missing")
                                            .arg(key)
                                            .arg(i + 1)
                                            .arg(m.count));
        whole += *part;
    }
    if (whole.size() != m.length || digestHex(whole) != m.digestHex)
        throw IncompleteSecretError(QStringLiteral("secret \"%1\" does not match its manifest").arg(key));
    co_return base64Decode(whole);
}

QCoro::Task<> SecureStorageSecretStore::write(QString key, QByteArray value)
{
    const auto store = m_store;
    const int limit = m_limit;
    const QString text = base64Encode(value);
    const std::optional<Manifest> old = manifestOf(key, co_await store->read(key));

    if (limit == 0 || text.size() <= limit) {
        co_await store->write(key, text);
    } else {
        // The parts go to the slot the value in force does not use; the manifest last.
        Manifest next;
        next.slot = old && old->slot == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        next.count = int((text.size() + limit - 1) / limit);
        next.length = text.size();
        next.digestHex = digestHex(text);
        for (int i = 0; i < next.count; ++i)
            co_await store->write(partKey(key, next.slot, i), text.mid(qsizetype(i) * limit, limit));
        co_await store->write(key, manifestText(next));
        // Parts past the end that an interrupted earlier write left in this slot.
        for (int i = next.count;; ++i) {
            const QString stale = partKey(key, next.slot, i);
            if (!(co_await store->read(stale)))
                break;
            co_await store->remove(stale);
        }
    }
    // The value in force before: its parts are no longer pointed to.
    if (old) {
        for (int i = 0; i < old->count; ++i)
            co_await store->remove(partKey(key, old->slot, i));
    }
}

QCoro::Task<> SecureStorageSecretStore::remove(QString key)
{
    const auto store = m_store;
    const int limit = m_limit;
    const std::optional<Manifest> m = manifestOf(key, co_await store->read(key));
    // The value is gone with its manifest; its parts follow, and so do parts that an
    // interrupted write left behind, so that no piece of a secret outlives it.
    co_await store->remove(key);
    if (m) {
        for (int i = 0; i < m->count; ++i)
            co_await store->remove(partKey(key, m->slot, i));
    }
    if (limit == 0)
        co_return; // nothing is ever kept in parts here
    for (const QChar slot : {QLatin1Char('a'), QLatin1Char('b')}) {
        for (int i = m && m->slot == slot ? m->count : 0;; ++i) {
            const QString part = partKey(key, slot, i);
            if (!(co_await store->read(part)))
                break;
            co_await store->remove(part);
        }
    }
}

InMemorySecretStore::~InMemorySecretStore()
{
    for (auto &v : m_values)
        sodium_memzero(v->data(), static_cast<size_t>(v->size()));
}

QCoro::Task<std::optional<QByteArray>> InMemorySecretStore::read(QString key)
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    // A deep copy: the caller may change it freely.
    co_return QByteArray((*it)->constData(), (*it)->size());
}

QCoro::Task<> InMemorySecretStore::write(QString key, QByteArray value)
{
    m_values.insert(key, std::make_shared<QByteArray>(value.constData(), value.size()));
    co_return;
}

QCoro::Task<> InMemorySecretStore::remove(QString key)
{
    auto it = m_values.find(key);
    if (it != m_values.end()) {
        auto held = *it;
        m_values.erase(it);
        sodium_memzero(held->data(), static_cast<size_t>(held->size()));
        if (m_wipeObserver)
            m_wipeObserver(key, *held);
    }
    co_return;
}

const QByteArray *InMemorySecretStore::heldForTest(const QString &key) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? nullptr : it->get();
}

} // namespace velto
