#include "test_container.h"

#include "foundation/errors.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "sodium_keypair.h"

#include <QDir>
#include <QTemporaryDir>

namespace velto::test {

void RecordingReporter::report(std::exception_ptr error, const QString &, const QString &tag)
{
    entries.append({tag, errorTypeName(error), errorText(error)});
}

void RecordingReporter::reportText(const QString &errorType, const QString &message, const QString &,
                                   const QString &tag)
{
    entries.append({tag, errorType, message});
}

QStringList RecordingReporter::tags() const
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.tag;
    return out;
}

std::unique_ptr<AppContainer> makeTestContainer(const FakeService &service, TestContainerParts parts)
{
    AppSettings settings;
    settings.apiOrigin = service.origin();
    // The fake's AI vendor modules stand in for the vendors.
    settings.openAiOrigin = service.origin() + QStringLiteral("/openai");
    settings.googleAiOrigin = service.origin() + QStringLiteral("/google");
    // They speak plain http on loopback, in every build the tests run in; the rule that
    // refuses plain http outside a development build has tests of its own.
    settings.plainHttpVendors = true;
    settings.wsPort = service.wsPort();
    // The fake's own vendor module, over https: a release build opens no other page.
    settings.guardianVendorOrigin = service.tlsOrigin();
    // The fake's Anthropic module stands in for the vendor.
    settings.anthropicOrigin = service.origin() + QStringLiteral("/anthropic");
    // The fake chain and Bitcoin balance service, over https as a release build wants.
    settings.baseRpcUrl = service.tlsOrigin() + QStringLiteral("/chain/base");
    settings.btcApiBase = service.tlsOrigin() + QStringLiteral("/esplora/api");
    settings.dataDir = parts.dataDir;
    // Decrypted media of the tests' containers stays out of the shared temporary folder.
    static QTemporaryDir mediaTemp(QDir::tempPath() + QStringLiteral("/velto-test-media-XXXXXX"));
    settings.mediaContent.tempDir = mediaTemp.path();
    auto c = std::make_unique<AppContainer>(settings);
    if (parts.clock)
        c->override(clockProviderKey, parts.clock);
    c->override(credentialStoreProviderKey,
                parts.credentials ? parts.credentials : std::make_shared<InMemoryCredentialStore>());
    c->override(preferenceStoreProviderKey,
                parts.preferences ? parts.preferences : std::make_shared<InMemoryPreferenceStore>());
    c->override(localDatabaseProviderKey, parts.localDatabase ? parts.localDatabase
                                                              : std::make_shared<PreferenceKeyValueStore>(
                                                                    std::make_shared<InMemoryPreferenceStore>()));
    if (parts.reporter)
        c->override(failureReporterProviderKey, parts.reporter);
    c->override(localNotificationsProviderKey,
                parts.notifications ? parts.notifications : std::make_shared<QuietNotifications>());
    if (parts.authenticator)
        c->override(localAuthenticatorProviderKey, parts.authenticator);
    if (parts.sodiumKeypairs) {
        auto secrets = parts.keypairSecrets ? parts.keypairSecrets : std::make_shared<InMemorySecretStore>();
        c->override(identityKeypairFactoryProviderKey,
                    std::make_shared<IdentityKeypairFactory>([secrets](const QString &key) {
                        return std::static_pointer_cast<IdentityKeypairService>(
                            std::make_shared<SodiumKeypairService>(secrets, key));
                    }));
    }
    return c;
}

} // namespace velto::test
