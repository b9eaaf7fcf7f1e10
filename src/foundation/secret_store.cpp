#include "foundation/secret_store.h"
#include "foundation/codec.h"

#include <sodium.h>

namespace velto {

QCoro::Task<std::optional<QByteArray>> SecureStorageSecretStore::read(QString key)
{
    const auto text = co_await m_store->read(key);
    if (!text)
        co_return std::nullopt;
    co_return base64Decode(*text); // a value that is not base64 fails and stays stored
}

QCoro::Task<> SecureStorageSecretStore::write(QString key, QByteArray value)
{
    co_await m_store->write(key, base64Encode(value));
}

QCoro::Task<> SecureStorageSecretStore::remove(QString key) { co_await m_store->remove(key); }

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
