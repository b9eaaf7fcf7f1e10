#include "crypto/todo_crypto_service.h"
#include "foundation/signal_wait.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_api.h"

#include <QCoroSignal>
#include <vector>

namespace velto {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;

QByteArray associatedData(const QString &scope, const QString &kind, const QString &itemId)
{
    return (scope + QLatin1Char('|') + kind + QLatin1Char('|') + itemId).toUtf8();
}

std::optional<QByteArray> tryBase64UrlDecode(const QString &text)
{
    try {
        return base64UrlDecode(text);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// A stored key must be exactly 32 bytes of base64url.
QByteArray readStoredKey(const QString &scope, const QString &text)
{
    const auto key = tryBase64UrlDecode(text);
    if (!key || key->size() != kKeyBytes)
        throw ScopeKeyError(QStringLiteral("The stored key of scope \"%1\" is not %2 bytes of base64url; it is kept "
                                           "as it is and nothing is sealed or opened with another key")
                                .arg(scope)
                                .arg(kKeyBytes));
    return *key;
}

} // namespace

class TodoCryptoService::KeyLoad : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool found = false; // a read that finds no key ends without one
    QByteArray key;
    std::exception_ptr error;
signals:
    void finished();
};

TodoCryptoService::TodoCryptoService(std::shared_ptr<CredentialStore> store, std::shared_ptr<CoreLib> lib,
                                     KeyMemory memory)
    : m_lib(std::move(lib)), m_store(std::move(store)), m_memory(memory)
{
    if (!m_lib || !m_store)
        throw ArgumentError(QStringLiteral("TodoCryptoService needs a credential store and a native library"));
}

QCoro::Task<QByteArray> TodoCryptoService::loadOrCreate(QString scope)
{
    const std::optional<QString> stored = co_await m_store->read(scopeKeyName(scope));
    if (stored)
        co_return readStoredKey(scope, *stored);
    const QByteArray key = co_await m_lib->api().generateMediaKey();
    if (key.size() != kKeyBytes)
        throw FormatError(QStringLiteral("The native library made a scope key of %1 bytes").arg(key.size()));
    co_await m_store->write(scopeKeyName(scope), base64UrlNoPad(key));
    co_return key;
}

QCoro::Task<std::optional<QByteArray>> TodoCryptoService::scopeKey(QString scope, bool create)
{
    if (const auto kept = m_keys.constFind(scope); kept != m_keys.constEnd())
        co_return std::optional<QByteArray>(*kept);
    std::shared_ptr<KeyLoad> load = m_creating.value(scope);
    if (load) {
        // The scope's key is being read or made right now (a list opens all its texts
        // at once): use that one rather than ask the credential store again.
        if (!load->done)
            co_await nextEmission(load.get(), &KeyLoad::finished);
        if (load->error)
            std::rethrow_exception(load->error);
        if (load->found)
            co_return std::optional<QByteArray>(load->key); // a copy: other waiters read it too
        if (!create)
            co_return std::nullopt;
        // That read found no key, and this use makes one.
        co_return co_await scopeKey(scope, true);
    }
    load = std::make_shared<KeyLoad>();
    m_creating.insert(scope, load);
    try {
        if (create) {
            load->key = co_await loadOrCreate(scope);
            load->found = true;
        } else if (const std::optional<QString> stored = co_await m_store->read(scopeKeyName(scope))) {
            load->key = readStoredKey(scope, *stored);
            load->found = true;
        }
    } catch (...) {
        load->error = std::current_exception();
    }
    m_creating.remove(scope);
    if (m_memory == KeyMemory::Run && load->found)
        m_keys.insert(scope, load->key);
    load->done = true;
    emit load->finished();
    if (load->error)
        std::rethrow_exception(load->error);
    co_return load->found ? std::optional<QByteArray>(load->key) : std::nullopt;
}

QCoro::Task<QString> TodoCryptoService::encrypt(QString plaintext, QString kind, QString scope, QString itemId)
{
    const QByteArray key = *co_await scopeKey(scope, true);
    QByteArray nonce = co_await m_lib->api().generateMediaNonce();
    if (nonce.size() < kNonceBytes)
        throw FormatError(QStringLiteral("The native library made a nonce of %1 bytes").arg(nonce.size()));
    nonce.truncate(kNonceBytes);
    const QByteArray ciphertext =
        co_await m_lib->api().aeadSealAad(key, nonce, plaintext.toUtf8(), associatedData(scope, kind, itemId));
    co_return base64UrlNoPad(nonce + ciphertext);
}

QCoro::Task<std::optional<QString>> TodoCryptoService::decrypt(QString sealed, QString kind, QString scope,
                                                               QString itemId)
{
    const std::optional<QByteArray> raw = tryBase64UrlDecode(sealed);
    if (!raw || raw->size() < kNonceBytes + 1)
        co_return std::nullopt;
    std::optional<QByteArray> key;
    try {
        key = co_await scopeKey(scope, false);
    } catch (const ScopeKeyError &) {
        throw;
    } catch (const std::exception &) {
        co_return std::nullopt; // the store could not be read: the value does not open now
    }
    if (!key)
        co_return std::nullopt;
    try {
        const QByteArray plaintext = co_await m_lib->api().aeadOpenAad(
            *key, raw->left(kNonceBytes), raw->mid(kNonceBytes), associatedData(scope, kind, itemId));
        co_return utf8Decode(plaintext);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<std::optional<QString>>> TodoCryptoService::decryptMany(QList<SealedText> texts, QString kind,
                                                                          QString scope)
{
    QList<std::optional<QString>> out(texts.size());
    // Values that cannot go to the library stay unopened, as `decrypt` leaves them.
    QList<AeadSealedItem> items;
    QList<qsizetype> places;
    items.reserve(texts.size());
    places.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const std::optional<QByteArray> raw = tryBase64UrlDecode(texts[i].sealed);
        if (!raw || raw->size() < kNonceBytes + 1)
            continue;
        items.append({raw->left(kNonceBytes), raw->mid(kNonceBytes), associatedData(scope, kind, texts[i].itemId)});
        places.append(i);
    }
    if (items.isEmpty())
        co_return out;
    std::optional<QByteArray> key;
    try {
        key = co_await scopeKey(scope, false);
    } catch (const ScopeKeyError &) {
        throw;
    } catch (const std::exception &) {
        co_return out; // the store could not be read: nothing opens now
    }
    if (!key)
        co_return out;

    // Batches within the library's bounds, all sent before any answer is awaited so
    // the library's workers share them.
    struct Batch {
        qsizetype from = 0;
        qsizetype to = 0;
    };
    std::vector<Batch> batches;
    constexpr qint64 kBatchBytes = VELTO_AEAD_OPEN_MANY_MAX_BYTES - 64; // the key and the count
    qint64 bytes = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AeadSealedItem &item = items[i];
        const qint64 size = 12 + item.nonce.size() + item.ciphertext.size() + item.associatedData.size();
        if (batches.empty() || batches.back().to - batches.back().from >= VELTO_AEAD_OPEN_MANY_MAX_ITEMS ||
            bytes + size > kBatchBytes) {
            batches.push_back({i, i});
            bytes = 0;
        }
        ++batches.back().to;
        bytes += size;
    }
    std::vector<QCoro::Task<QList<std::optional<QByteArray>>>> openings;
    openings.reserve(batches.size());
    for (const Batch &batch : batches)
        openings.push_back(m_lib->api().aeadOpenAadMany(*key, items.mid(batch.from, batch.to - batch.from)));
    for (std::size_t b = 0; b < batches.size(); ++b) {
        QList<std::optional<QByteArray>> opened;
        try {
            opened = co_await std::move(openings[b]);
        } catch (const std::exception &) {
            continue; // a batch the library refused: its values do not open, as each alone would not
        }
        for (qsizetype i = 0; i < opened.size(); ++i) {
            if (!opened[i])
                continue;
            try {
                out[places[batches[b].from + i]] = utf8Decode(*opened[i]);
            } catch (const std::exception &) {
                // Not UTF-8: this value does not open, the others still do.
            }
        }
    }
    co_return out;
}

} // namespace velto

#include "todo_crypto_service.moc"
