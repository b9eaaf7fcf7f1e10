/*
 * Reads and writes each provider's credential entries: its key, host and consent. Each is named
 * "prefix::id::work", except the Anthropic key and consent, which reuse AnthropicClient's entry
 * names. credsFor and connectedProviders combine the host and key lookups with each provider's
 * usesHost and requiresKey flags. staysOnThisComputer passes the base URL in effect to
 * isLoopbackHost.
 */
#include "ai/ai_key_store.h"

#include "core/anthropic_client.h"

#include <QHostAddress>
#include <QUrl>

namespace velto {

AiKeyStore::AiKeyStore(std::shared_ptr<CredentialStore> store, std::shared_ptr<const AiProviderList> providers)
    : m_store(std::move(store)), m_providers(std::move(providers))
{}

QString AiKeyStore::keyName(const QString &providerId)
{
    // The work AI features read the Anthropic key under this name too.
    if (providerId == QLatin1String("anthropic"))
        return AnthropicClient::kKeyEntry;
    // A provider id "x" gives "ai_key::x::work".
    return QStringLiteral("ai_key::") + providerId + QStringLiteral("::work");
}

QString AiKeyStore::hostName(const QString &providerId)
{
    return QStringLiteral("ai_host::") + providerId + QStringLiteral("::work");
}

QString AiKeyStore::consentName(const QString &providerId)
{
    if (providerId == QLatin1String("anthropic"))
        return AnthropicClient::kConsentEntry;
    return QStringLiteral("ai_consent::") + providerId + QStringLiteral("::work");
}

QCoro::Task<std::optional<QString>> AiKeyStore::loadKey(QString providerId) const
{
    std::optional<QString> key = co_await m_store->read(keyName(providerId));
    co_return key;
}

QCoro::Task<> AiKeyStore::saveKey(QString providerId, QString key) const
{
    co_await m_store->write(keyName(providerId), key.trimmed());
}

QCoro::Task<std::optional<QString>> AiKeyStore::loadHost(QString providerId) const
{
    std::optional<QString> host = co_await m_store->read(hostName(providerId));
    co_return host;
}

QCoro::Task<> AiKeyStore::saveHost(QString providerId, QString host) const
{
    co_await m_store->write(hostName(providerId), host.trimmed());
}

QCoro::Task<bool> AiKeyStore::hasConsent(QString providerId) const
{
    const std::optional<QString> value = co_await m_store->read(consentName(providerId));
    // A missing entry is none, which never equals "true", so it reads as no consent.
    co_return value == QStringLiteral("true");
}

QCoro::Task<> AiKeyStore::saveConsent(QString providerId) const
{
    co_await m_store->write(consentName(providerId), QStringLiteral("true"));
}

QCoro::Task<> AiKeyStore::deleteKey(QString providerId) const
{
    co_await m_store->remove(keyName(providerId));
    co_await m_store->remove(consentName(providerId));
    co_await m_store->remove(hostName(providerId));
}

QCoro::Task<std::optional<ProviderCreds>> AiKeyStore::credsFor(std::shared_ptr<const AiProvider> provider) const
{
    QString baseUrl = provider->defaultBaseUrl();
    // A stored host replaces the default base URL only for providers that use a host, and only
    // when the entry exists.
    if (provider->usesHost()) {
        if (const std::optional<QString> host = co_await loadHost(provider->id()))
            baseUrl = *host;
    }
    // A keyless provider always gets credentials, using the default base URL when no host is
    // stored.
    if (!provider->requiresKey())
        co_return ProviderCreds{.apiKey = std::nullopt, .baseUrl = baseUrl};
    const std::optional<QString> key = co_await loadKey(provider->id());
    // An empty stored key counts as missing, so the provider gets no credentials.
    if (!key || key->isEmpty())
        co_return std::nullopt;
    co_return ProviderCreds{.apiKey = *key, .baseUrl = baseUrl};
}

QCoro::Task<AiProviderList> AiKeyStore::connectedProviders() const
{
    AiProviderList connected;
    for (const std::shared_ptr<const AiProvider> &provider : *m_providers) {
        bool on = false;
        // A keyless provider counts as connected only while a host entry exists, even an empty
        // one. credsFor still serves such a provider when it has no host; it is simply not listed
        // here.
        if (!provider->requiresKey()) {
            on = (co_await loadHost(provider->id())).has_value();
        } else {
            const std::optional<QString> key = co_await loadKey(provider->id());
            on = key && !key->isEmpty();
        }
        if (on)
            connected.push_back(provider);
    }
    co_return connected;
}

QCoro::Task<bool> AiKeyStore::staysOnThisComputer(std::shared_ptr<const AiProvider> provider) const
{
    // Providers without a host never stay local, whatever their base URL.
    if (!provider->usesHost())
        co_return false;
    const std::optional<QString> host = co_await loadHost(provider->id());
    // With no stored host, the provider's default base URL is checked instead.
    co_return isLoopbackHost(host.value_or(provider->defaultBaseUrl()));
}

bool AiKeyStore::isLoopbackHost(const QString &baseUrl)
{
    // A URL that fails strict parsing is never treated as loopback.
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    QString host = url.host().toLower();
    // A trailing root dot is dropped, so "localhost." matches too.
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host == QLatin1String("localhost"))
        return true;
    // Only a literal address counts: a name other than "localhost" may resolve anywhere.
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return address.isLoopback();
}

} // namespace velto
