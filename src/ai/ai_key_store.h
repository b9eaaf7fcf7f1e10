#pragma once
// The user's AI credentials, on this device only: each vendor's key, the local
// model host's address and the consent to send chats to a vendor, as entries of the
// OS credential store, all under the work space's name. The Anthropic key and
// consent are the same entries the work AI features use, so a key entered in either
// place serves both. Only this store writes a consent.
#include "ai/ai_provider.h"
#include "foundation/credential_store.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class AiKeyStore {
public:
    AiKeyStore(std::shared_ptr<CredentialStore> store, std::shared_ptr<const AiProviderList> providers);

    static QString keyName(const QString &providerId);
    static QString hostName(const QString &providerId);
    static QString consentName(const QString &providerId);

    QCoro::Task<std::optional<QString>> loadKey(QString providerId) const;
    // Stored trimmed, as every other reader expects it.
    QCoro::Task<> saveKey(QString providerId, QString key) const;
    QCoro::Task<std::optional<QString>> loadHost(QString providerId) const;
    QCoro::Task<> saveHost(QString providerId, QString host) const;
    // True only for exactly "true".
    QCoro::Task<bool> hasConsent(QString providerId) const;
    QCoro::Task<> saveConsent(QString providerId) const;
    // The whole disconnect: key, then consent, then host.
    QCoro::Task<> deleteKey(QString providerId) const;

    // What the back end needs, or none while a key it requires is missing or empty.
    QCoro::Task<std::optional<ProviderCreds>> credsFor(std::shared_ptr<const AiProvider> provider) const;
    // The providers that are connected, in list order (consent plays no part).
    QCoro::Task<AiProviderList> connectedProviders() const;

    // Whether chats with this provider stay on this computer: its base URL is on a
    // loopback address (127.0.0.0/8, ::1) or "localhost". A vendor's never is.
    QCoro::Task<bool> staysOnThisComputer(std::shared_ptr<const AiProvider> provider) const;
    static bool isLoopbackHost(const QString &baseUrl);

private:
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<const AiProviderList> m_providers;
};

} // namespace velto
