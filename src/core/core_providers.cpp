#include "core/core_providers.h"
#include "core/app_update.h"
#include "core/device_platform.h"
#include "core/colorblind_mode.h"
#include "core/error_reporter.h"
#include "core/local_unlock_service.h"
#include "core/push_service.h"
#include "foundation/task_helper.h"
#include "core/ws_client.h"
#include "core/ws_session_binder.h"

#include <QDir>
#include <QStandardPaths>

namespace velto {

namespace {
template <class T>
std::shared_ptr<T> notInstalled(const char *what)
{
    throw StateError(QStringLiteral("%1 is not installed in this container").arg(QLatin1String(what)));
}
} // namespace

std::shared_ptr<Clock> clockProvider(AppContainer &c)
{
    return c.getShared<Clock>("clockProvider", [] { return std::make_shared<SystemClock>(); });
}

PreferenceStore &preferenceStoreProvider(AppContainer &c) { return *sharedPreferenceStore(c); }

std::shared_ptr<PreferenceStore> sharedPreferenceStore(AppContainer &c)
{
    return c.getShared<PreferenceStore>("preferenceStoreProvider", [&c]() -> std::shared_ptr<PreferenceStore> {
        QString dir = c.settings().dataDir;
        if (dir.isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return std::make_shared<JsonFilePreferenceStore>(
            QDir(dir).filePath(QStringLiteral("preferences.json")), [](const QString &path, const QString &reason) {
                ErrorReporter::instance().reportText(QStringLiteral("FormatError"),
                                                     QStringLiteral("preference file replaced: %1").arg(reason), {},
                                                     QStringLiteral("prefs.corrupt"));
            });
    });
}

std::shared_ptr<CredentialStore> credentialStoreProvider(AppContainer &c)
{
    return c.getShared<CredentialStore>("credentialStoreProvider",
                                        [] { return notInstalled<CredentialStore>("the credential store"); });
}

std::shared_ptr<SecretStore> secretStoreProvider(AppContainer &c)
{
    return c.getShared<SecretStore>(
        "secretStoreProvider", [&c] { return std::make_shared<SecureStorageSecretStore>(credentialStoreProvider(c)); });
}

IdentityKeypairFactory identityKeypairFactoryProvider(AppContainer &c)
{
    return *c.getShared<IdentityKeypairFactory>(
        "identityKeypairFactoryProvider", []() -> std::shared_ptr<IdentityKeypairFactory> {
            return notInstalled<IdentityKeypairFactory>("the identity keypair factory");
        });
}

std::shared_ptr<VeltoApiClient> apiClientProvider(AppContainer &c)
{
    return c.getShared<VeltoApiClient>("apiClientProvider", [&c] {
        return std::make_shared<VeltoApiClient>(standardRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<IdentityKeypairService> ffiKeypairServiceProvider(AppContainer &c)
{
    return c.getShared<IdentityKeypairService>(
        "ffiKeypairServiceProvider", [&c] { return identityKeypairFactoryProvider(c)(kLifeIdentityStorageKey); });
}

std::shared_ptr<AuthService> authServiceProvider(AppContainer &c)
{
    return c.getShared<AuthService>("authServiceProvider", [&c] {
        return std::make_shared<AuthService>(apiClientProvider(c), ffiKeypairServiceProvider(c),
                                             credentialStoreProvider(c));
    });
}

SessionProvider &sessionProvider(AppContainer &c)
{
    return c.get<SessionProvider>("sessionProvider", [&c] {
        auto auth = authServiceProvider(c);
        return std::make_shared<SessionProvider>([auth] { return auth->loadSession(); });
    });
}

AsyncProvider<std::optional<QString>> &accountStatusProvider(AppContainer &c)
{
    using P = AsyncProvider<std::optional<QString>>;
    return c.get<P>("accountStatusProvider", [&c] {
        SessionProvider *sessions = &sessionProvider(c);
        auto api = apiClientProvider(c);
        auto p = std::make_shared<P>([sessions, api] { return loadAccountStatus(*sessions, api); });
        P *raw = p.get();
        QObject::connect(sessions, &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        return p;
    });
}

std::shared_ptr<SpaceSessionService> spaceSessionServiceProvider(AppContainer &c)
{
    return c.getShared<SpaceSessionService>("spaceSessionServiceProvider", [&c] {
        return std::make_shared<SpaceSessionService>(authServiceProvider(c), apiClientProvider(c),
                                                     credentialStoreProvider(c), identityKeypairFactoryProvider(c));
    });
}

StateHolder<VeltoSpace> &activeSpaceProvider(AppContainer &c)
{
    return c.get<StateHolder<VeltoSpace>>("activeSpaceProvider",
                                          [] { return std::make_shared<StateHolder<VeltoSpace>>(VeltoSpace::Life); });
}

StateHolder<bool> &workSpaceEnabledProvider(AppContainer &c)
{
    return c.get<StateHolder<bool>>("workSpaceEnabledProvider",
                                    [] { return std::make_shared<StateHolder<bool>>(false); });
}

AsyncProvider<std::optional<AuthSession>> &activeAuthSessionProvider(AppContainer &c)
{
    using P = AsyncProvider<std::optional<AuthSession>>;
    return c.get<P>("activeAuthSessionProvider", [&c] {
        auto *space = &activeSpaceProvider(c);
        SessionProvider *sessions = &sessionProvider(c);
        auto spaces = spaceSessionServiceProvider(c);
        auto p = std::make_shared<P>(
            [space, sessions, spaces] { return loadActiveAuthSession(space->value(), *sessions, spaces); });
        P *raw = p.get();
        QObject::connect(space, &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        QObject::connect(sessions, &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        return p;
    });
}

std::shared_ptr<ProfileApiService> profileApiServiceProvider(AppContainer &c)
{
    // Cached per space: a switch of the active space builds the service again for
    // the other identity.
    struct Cache {
        std::optional<VeltoSpace> space;
        std::shared_ptr<ProfileApiService> service;
    };
    auto &cache = c.get<Cache>("profileApiServiceProvider", [] { return std::make_shared<Cache>(); });
    const VeltoSpace space = activeSpaceProvider(c).value();
    if (!cache.service || cache.space != space) {
        cache.service.reset();
        cache.space = space;
        cache.service =
            buildProfileApiService(space, *spaceSessionServiceProvider(c), standardRestOptions(c.settings().apiBase()));
    }
    return cache.service;
}

namespace {
template <class T>
AsyncProvider<T> &profileDerived(AppContainer &c, const char *name, QCoro::Task<T> (*fetch)(ProfileServiceSource))
{
    using P = AsyncProvider<T>;
    return c.get<P>(name, [&c, fetch] {
        AppContainer *container = &c;
        auto p = std::make_shared<P>(
            [container, fetch] { return fetch([container] { return profileApiServiceProvider(*container); }); });
        P *raw = p.get();
        QObject::connect(&activeSpaceProvider(c), &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        return p;
    });
}
} // namespace

AsyncProvider<QString> &myVerifiedTierProvider(AppContainer &c)
{
    return profileDerived<QString>(c, "myVerifiedTierProvider", &fetchVerifiedTier);
}

AsyncProvider<bool> &myAgeVerified18Provider(AppContainer &c)
{
    return profileDerived<bool>(c, "myAgeVerified18Provider", &fetchAgeVerified18);
}

AsyncProvider<AppConfig> &appConfigProvider(AppContainer &c)
{
    return c.get<AsyncProvider<AppConfig>>("appConfigProvider", [&c] {
        const QString base = c.settings().apiBase();
        return std::make_shared<AsyncProvider<AppConfig>>([base] { return fetchAppConfig(base); });
    });
}

AppUpdateNotifier &appUpdateProvider(AppContainer &c)
{
    return c.get<AppUpdateNotifier>("appUpdateProvider", [&c] {
        AppUpdateNotifier::Options options{c.settings().apiBase(), QStringLiteral(VELTO_APP_VERSION),
                                           devicePlatformName()};
        return std::make_shared<AppUpdateNotifier>(options, &preferenceStoreProvider(c), clockProvider(c),
                                                   [](std::exception_ptr e, const QString &stack, const QString &tag) {
                                                       ErrorReporter::instance().report(e, stack, tag);
                                                   });
    });
}

namespace {
// The client with the binder that keeps it on the active session.
struct WsHolder {
    std::unique_ptr<WsClient> client;
    std::unique_ptr<WsSessionBinder> binder;
    QMetaObject::Connection watch;
    ~WsHolder()
    {
        QObject::disconnect(watch);
        if (client)
            client->dispose();
    }
};
} // namespace

WsClient &wsClientProvider(AppContainer &c)
{
    return *c.get<WsHolder>("wsClientProvider", [&c] {
                 auto h = std::make_shared<WsHolder>();
                 WsClientOptions options;
                 options.restOrigin = c.settings().apiOrigin;
                 options.wsPort = c.settings().wsPort;
                 h->client = std::make_unique<WsClient>(clockProvider(c), options);
                 h->binder = std::make_unique<WsSessionBinder>(*h->client);
                 auto &sessions = activeAuthSessionProvider(c);
                 auto *space = &activeSpaceProvider(c);
                 WsHolder *raw = h.get();
                 auto feed = [raw, &sessions, space] {
                     const auto &v = sessions.value();
                     if (!v.hasValue())
                         return; // loading and failures are ignored
                     std::optional<WsSessionIdentity> id;
                     if (*v.value)
                         id = WsSessionIdentity{(*v.value)->accessToken, veltoSpaceText(space->value())};
                     raw->binder->apply(id);
                 };
                 h->watch = QObject::connect(&sessions, &ChangeNotifier::changed, h->client.get(), feed);
                 feed(); // fires once at once with the current value
                 return h;
             }).client;
}

void disposeWsClientProvider(AppContainer &c) { c.dispose("wsClientProvider"); }

std::shared_ptr<LocalAuthenticator> localAuthenticatorProvider(AppContainer &c)
{
    return c.getShared<LocalAuthenticator>("localAuthenticatorProvider",
                                           [] { return notInstalled<LocalAuthenticator>("the local authenticator"); });
}

std::shared_ptr<LocalNotifications> localNotificationsProvider(AppContainer &c)
{
    return c.getShared<LocalNotifications>("localNotificationsProvider",
                                           [] { return notInstalled<LocalNotifications>("the local notifications"); });
}

LocalUnlockService &localUnlockServiceProvider(AppContainer &c)
{
    return c.get<LocalUnlockService>("localUnlockServiceProvider", [&c] {
        return std::make_shared<LocalUnlockService>(localAuthenticatorProvider(c));
    });
}

ColorblindModeNotifier &colorblindModeProvider(AppContainer &c)
{
    return c.get<ColorblindModeNotifier>(
        "colorblindModeProvider", [&c] { return std::make_shared<ColorblindModeNotifier>(sharedPreferenceStore(c)); });
}

StateHolder<std::optional<QString>> &localeOverrideProvider(AppContainer &c)
{
    return c.get<StateHolder<std::optional<QString>>>(
        "localeOverrideProvider", [] { return std::make_shared<StateHolder<std::optional<QString>>>(); });
}

PushInitRunner &pushInitProvider(AppContainer &c)
{
    return c.get<PushInitRunner>("pushInitProvider", [&c] {
        AppContainer *container = &c;
        auto runner = std::make_shared<PushInitRunner>(
            [container] { return localNotificationsProvider(*container); },
            [](std::exception_ptr e, QString tag) { ErrorReporter::instance().report(e, {}, tag); });
        PushInitRunner *raw = runner.get();
        SessionProvider *sessions = &sessionProvider(c);
        auto run = [raw, sessions] {
            const auto &v = sessions->value();
            if (v.hasValue())
                detach(raw->run(v.value->has_value()), QStringLiteral("push.init"));
        };
        QObject::connect(sessions, &ChangeNotifier::changed, sessions, run);
        run();
        return runner;
    });
}

} // namespace velto
