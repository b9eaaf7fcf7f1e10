/*
 * Builds the shell's shared objects through the container. Most providers call `c.get` under their
 * own key with a factory lambda that builds the object, calling other providers for its
 * dependencies. Several factories also wire Qt connections, so a derived value reloads when the
 * session, the active space or the own profile changes. The websocket feed and push initialisation
 * additionally run once during the build with the current value. Factories capture `c` or raw
 * pointers to objects obtained from the same container.
 */
#include "core/core_providers.h"
#include "core/app_update.h"
#include "core/device_platform.h"
#include "core/colorblind_mode.h"
#include "core/read_receipt_mode.h"
#include "core/error_reporter.h"
#include "core/local_unlock_service.h"
#include "core/login_scope.h"
#include "core/push_service.h"
#include "foundation/local_database.h"
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "core/ws_event_hub.h"
#include "core/ws_session_binder.h"
#include "core/space_scoped.h"
#include "core/suspension_api_service.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace velto {

namespace {
QString dataFolder(const AppContainer &c)
{
    // An empty configured folder falls back to the platform's per-app data location. For example,
    // a dataDir of "" uses AppDataLocation, while "/tmp/x" is used as is.
    const QString dir = c.settings().dataDir;
    return dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dir;
}
} // namespace

std::shared_ptr<PreferenceStore> preferenceStoreProvider(AppContainer &c)
{
    return c.get(preferenceStoreProviderKey, [&c]() -> std::shared_ptr<PreferenceStore> {
        // The reporter is captured by value in the callback, so it stays alive as long as the
        // store keeps that callback.
        std::shared_ptr<FailureReporter> reporter = failureReporterProvider(c);
        const QString dir = dataFolder(c);
        return std::make_shared<JsonFilePreferenceStore>(
            QDir(dir).filePath(QStringLiteral("preferences.json")),
            [reporter](JsonFilePreferenceStore::Problem problem, const QString &, const QString &reason) {
                using P = JsonFilePreferenceStore::Problem;
                // Corrupt maps to the type "FormatError" with the tag "prefs.corrupt". Unreadable
                // maps to "FileError" with "prefs.unreadable", and any other problem maps to
                // "FileError" with "prefs.write".
                const bool corrupt = problem == P::Corrupt;
                reporter->reportText(corrupt ? QStringLiteral("FormatError") : QStringLiteral("FileError"), reason, {},
                                     corrupt                    ? QStringLiteral("prefs.corrupt")
                                     : problem == P::Unreadable ? QStringLiteral("prefs.unreadable")
                                                                : QStringLiteral("prefs.write"));
            });
    });
}

LocalDatabaseOptions localDatabaseOptions(const QString &path)
{
    LocalDatabaseOptions options;
    options.path = path;
    options.sealedPrefixes = {QStringLiteral("velto.sent."), QStringLiteral("velto.lastmsg."),
                              QStringLiteral("velto.draft."), QStringLiteral("velto.note_to_self."),
                              QStringLiteral("velto.work_draft.")};
    // Notes to self were kept in the clear by earlier versions.
    options.formerlyPlainPrefixes = {QStringLiteral("velto.note_to_self.")};
    options.sealingKeyName = QStringLiteral("velto.localdb.key.v1");
    return options;
}

std::shared_ptr<KeyValueStore> localDatabaseProvider(AppContainer &c)
{
    return c.get(localDatabaseProviderKey, [&c]() -> std::shared_ptr<KeyValueStore> {
        // The database receives the credential store and a failure reporter along with its
        // options. The file sits in the same data folder as preferences.json.
        return std::make_shared<LocalDatabase>(
            localDatabaseOptions(QDir(dataFolder(c)).filePath(QStringLiteral("local.sqlite3"))),
            credentialStoreProvider(c), reportTo(failureReporterProvider(c)));
    });
}

IdentityKeypairFactory identityKeypairFactoryProvider(AppContainer &c)
{
    // No default factory exists. Unless one was put under this key beforehand, the first call
    // throws through throwNotInstalled. The caller receives a copy of the stored factory.
    return *c.get(identityKeypairFactoryProviderKey, []() -> std::shared_ptr<IdentityKeypairFactory> {
        throwNotInstalled("the identity keypair factory");
    });
}

std::shared_ptr<ErrorReporter> errorReporterProvider(AppContainer &c)
{
    return c.get(errorReporterProviderKey, [&c] {
        return std::make_shared<ErrorReporter>(c.settings().apiBase(), &ErrorReporter::collectSystemDeviceInfo,
                                               clockProvider(c));
    });
}

std::shared_ptr<FailureReporter> failureReporterProvider(AppContainer &c)
{
    // By default the failure reporter is the error reporter itself, so both keys hand out one
    // ErrorReporter object.
    return c.get(failureReporterProviderKey,
                 [&c]() -> std::shared_ptr<FailureReporter> { return errorReporterProvider(c); });
}

std::shared_ptr<VeltoApiClient> apiClientProvider(AppContainer &c)
{
    // A single client serves every caller of this key. AuthService sets and clears its access
    // token, so every holder sees whichever login is current.
    return c.get(apiClientProviderKey,
                 [&c] { return std::make_shared<VeltoApiClient>(standardRestOptions(c.settings().apiBase())); });
}

std::shared_ptr<IdentityKeypairService> ffiKeypairServiceProvider(AppContainer &c)
{
    // The life keypair service comes from calling the installed factory with
    // kLifeIdentityStorageKey. It therefore throws the same way as the factory provider when no
    // factory was installed.
    return c.get(ffiKeypairServiceProviderKey,
                 [&c] { return identityKeypairFactoryProvider(c)(kLifeIdentityStorageKey); });
}

std::shared_ptr<AuthService> authServiceProvider(AppContainer &c)
{
    return c.get(authServiceProviderKey, [&c] {
        return std::make_shared<AuthService>(apiClientProvider(c), ffiKeypairServiceProvider(c),
                                             credentialStoreProvider(c));
    });
}

SessionProvider &sessionProvider(AppContainer &c)
{
    return *c.get(sessionProviderKey, [&c] {
        auto auth = authServiceProvider(c);
        // Each run of this computation calls loadSession anew. That call reads the stored login or
        // takes over a desktop hand-off.
        return std::make_shared<SessionProvider>([auth] { return auth->loadSession(); });
    });
}

AsyncProvider<std::optional<QString>> &accountStatusProvider(AppContainer &c)
{
    using P = AsyncProvider<std::optional<QString>>;
    return *c.get(accountStatusProviderKey, [&c] {
        SessionProvider *sessions = &sessionProvider(c);
        auto api = apiClientProvider(c);
        auto p = std::make_shared<P>([sessions, api] { return loadAccountStatus(*sessions, api); });
        P *raw = p.get();
        // Any session change refetches the account status. Because `raw` is the context object, Qt
        // drops the connection when this provider is destroyed.
        QObject::connect(sessions, &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        return p;
    });
}

std::shared_ptr<SpaceSessionService> spaceSessionServiceProvider(AppContainer &c)
{
    return c.get(spaceSessionServiceProviderKey, [&c] {
        return std::make_shared<SpaceSessionService>(authServiceProvider(c), apiClientProvider(c),
                                                     credentialStoreProvider(c), identityKeypairFactoryProvider(c));
    });
}

StateHolder<VeltoSpace> &activeSpaceProvider(AppContainer &c)
{
    // The active space starts as Life, whatever was in use before.
    return *c.get(activeSpaceProviderKey, [] { return std::make_shared<StateHolder<VeltoSpace>>(VeltoSpace::Life); });
}

StateHolder<bool> &workSpaceEnabledProvider(AppContainer &c)
{
    return *c.get(workSpaceEnabledProviderKey, [] { return std::make_shared<StateHolder<bool>>(false); });
}

AsyncProvider<std::optional<AuthSession>> &activeAuthSessionProvider(AppContainer &c)
{
    using P = AsyncProvider<std::optional<AuthSession>>;
    return *c.get(activeAuthSessionProviderKey, [&c] {
        auto *space = &activeSpaceProvider(c);
        SessionProvider *sessions = &sessionProvider(c);
        auto spaces = spaceSessionServiceProvider(c);
        auto p = std::make_shared<P>(
            [space, sessions, spaces] { return loadActiveAuthSession(space->value(), *sessions, spaces); });
        P *raw = p.get();
        QObject::connect(space, &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        // The active login is recomputed both on a space switch and on a session change. Both
        // connections use `raw` as context.
        QObject::connect(sessions, &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        return p;
    });
}

std::shared_ptr<ProfileApiService> profileApiServiceProvider(AppContainer &c)
{
    OwnProfileUpdates *updates = &ownProfileUpdatesProvider(c);
    return spaceScoped(c, profileApiServiceProviderKey,
                       [&c, updates](VeltoSpace space, const SpaceSessionService &spaces) {
                           // The QPointer guard makes a profile reported after OwnProfileUpdates
                           // is destroyed emit nothing. Otherwise each reported profile is
                           // re-emitted as `updated`, which reloads the profile-derived providers
                           // below.
                           QPointer<OwnProfileUpdates> guard(updates);
                           return buildProfileApiService(space, spaces, standardRestOptions(c.settings().apiBase()),
                                                         [guard](const AccountProfile &profile) {
                                                             if (guard)
                                                                 emit guard->updated(profile);
                                                         });
                       });
}

OwnProfileUpdates &ownProfileUpdatesProvider(AppContainer &c)
{
    return *c.get(ownProfileUpdatesProviderKey, [] { return std::make_shared<OwnProfileUpdates>(); });
}

std::shared_ptr<SuspensionApiService> suspensionApiServiceProvider(AppContainer &c)
{
    return c.get(suspensionApiServiceProviderKey,
                 [&c] { return std::make_shared<SuspensionApiService>(standardRestOptions(c.settings().apiBase())); });
}

namespace detail {
template <class T>
AsyncProvider<T> &profileDerived(AppContainer &c, const ProviderKey<AsyncProvider<T>> &key,
                                 QCoro::Task<T> (*fetch)(ProfileServiceSource))
{
    // Derived adds a member to the provider, so the LoginFollower lives and dies with the provider
    // it reloads.
    struct Derived : AsyncProvider<T> {
        using AsyncProvider<T>::AsyncProvider;
        std::unique_ptr<LoginFollower> follower;
    };
    return *c.get(key, [&c, fetch]() -> std::shared_ptr<AsyncProvider<T>> {
        AppContainer *container = &c;
        auto p = std::make_shared<Derived>(
            [container, fetch] { return fetch([container] { return profileApiServiceProvider(*container); }); });
        Derived *raw = p.get();
        // Read again for another login (a space switch, a login that appears, goes or
        // is replaced), each change once, and after every change of the own profile.
        p->follower = std::make_unique<LoginFollower>(c, [raw] { raw->reload(); });
        QObject::connect(&ownProfileUpdatesProvider(c), &OwnProfileUpdates::updated, raw, [raw] { raw->reload(); });
        return p;
    });
}
} // namespace detail

AsyncProvider<QString> &myVerifiedTierProvider(AppContainer &c)
{
    // The verified tier and the age flag share one template; only their key and fetch function
    // differ.
    return detail::profileDerived<QString>(c, myVerifiedTierProviderKey, &fetchVerifiedTier);
}

AsyncProvider<bool> &myAgeVerified18Provider(AppContainer &c)
{
    return detail::profileDerived<bool>(c, myAgeVerified18ProviderKey, &fetchAgeVerified18);
}

AsyncProvider<AppConfig> &appConfigProvider(AppContainer &c)
{
    return *c.get(appConfigProviderKey, [&c] {
        // The API base is read once and captured by value, so later changes to the settings do not
        // reach this provider.
        const QString base = c.settings().apiBase();
        return std::make_shared<AsyncProvider<AppConfig>>([base] { return fetchAppConfig(base); });
    });
}

AppUpdateNotifier &appUpdateProvider(AppContainer &c)
{
    return *c.get(appUpdateProviderKey, [&c] {
        // The version comes from the VELTO_APP_VERSION macro at compile time. The platform name
        // comes from devicePlatformName.
        AppUpdateNotifier::Options options{c.settings().apiBase(), QStringLiteral(VELTO_APP_VERSION),
                                           devicePlatformName()};
        // The preference store is passed as a raw pointer, so the notifier does not hold a share
        // of it.
        return std::make_shared<AppUpdateNotifier>(options, preferenceStoreProvider(c).get(), clockProvider(c),
                                                   reportTo(failureReporterProvider(c)));
    });
}

// The client with the binder that keeps it on the active session.
struct WsClientHolder {
    std::shared_ptr<WsClient> client;
    std::unique_ptr<WsSessionBinder> binder;
    QMetaObject::Connection watch;
    ~WsClientHolder()
    {
        // Disconnecting before dispose stops `feed` from pushing a login into a client that has
        // already been disposed.
        QObject::disconnect(watch);
        if (client)
            client->dispose();
    }
};

std::shared_ptr<WsClient> wsClientProvider(AppContainer &c)
{
    return c
        .get(wsClientProviderKey,
             [&c] {
                 auto h = std::make_shared<WsClientHolder>();
                 WsClientOptions options;
                 options.restOrigin = c.settings().apiOrigin;
                 options.wsPort = c.settings().wsPort;
                 h->client = std::make_shared<WsClient>(clockProvider(c), options);
                 h->binder = std::make_unique<WsSessionBinder>(*h->client);
                 armFirstFrameHubs(c, *h->client);
                 // The websocket client follows activeAuthSessionProvider. That provider reloads
                 // on space switches, so a switch reaches `feed` through it.
                 auto &sessions = activeAuthSessionProvider(c);
                 auto *space = &activeSpaceProvider(c);
                 WsClientHolder *raw = h.get();
                 auto feed = [raw, &sessions, space] {
                     // A value still loading or failed leaves the binder untouched. A loaded empty
                     // login applies none. A login applies its access token with the active space
                     // text; for example, the Work space yields "work".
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
             })
        ->client;
}

void disposeWsClientProvider(AppContainer &c) { c.dispose(wsClientProviderKey); }

bool wsClientMade(const AppContainer &c) { return c.peek(wsClientProviderKey) != nullptr; }

std::shared_ptr<LocalUnlockService> localUnlockServiceProvider(AppContainer &c)
{
    return c.get(localUnlockServiceProviderKey,
                 [&c] { return std::make_shared<LocalUnlockService>(localAuthenticatorProvider(c)); });
}

ColorblindModeNotifier &colorblindModeProvider(AppContainer &c)
{
    return *c.get(colorblindModeProviderKey,
                  [&c] { return std::make_shared<ColorblindModeNotifier>(preferenceStoreProvider(c)); });
}

ReadReceiptModeNotifier &readReceiptModeProvider(AppContainer &c)
{
    return *c.get(readReceiptModeProviderKey,
                  [&c] { return std::make_shared<ReadReceiptModeNotifier>(preferenceStoreProvider(c)); });
}

StateHolder<bool> &focusActiveNowProvider(AppContainer &c)
{
    return *c.get(focusActiveNowProviderKey, [] { return std::make_shared<StateHolder<bool>>(false); });
}

StateHolder<std::optional<QString>> &localeOverrideProvider(AppContainer &c)
{
    return *c.get(localeOverrideProviderKey, [] { return std::make_shared<StateHolder<std::optional<QString>>>(); });
}

std::shared_ptr<PushInitRunner> pushInitProvider(AppContainer &c)
{
    return c.get(pushInitProviderKey, [&c] {
        AppContainer *container = &c;
        std::shared_ptr<FailureReporter> reporter = failureReporterProvider(c);
        // The notifications provider is looked up only when the runner calls this function, not
        // while this factory runs.
        auto runner = std::make_shared<PushInitRunner>([container] { return localNotificationsProvider(*container); },
                                                       reportTo(reporter));
        PushInitRunner *raw = runner.get();
        SessionProvider *sessions = &sessionProvider(c);
        auto run = [raw, sessions] {
            // Push initialisation waits until the session provider has a value, whether loaded or
            // failed. It is then told whether a login exists, and the task is detached under the
            // label "push.init" rather than awaited.
            const auto &v = sessions->value();
            if (v.hasValue())
                detach(raw->run(v.value->has_value()), QStringLiteral("push.init"));
        };
        // The session provider itself is the context object here, so this connection lasts as long
        // as that provider does.
        QObject::connect(sessions, &ChangeNotifier::changed, sessions, run);
        // Running once during the build starts push initialisation for a session that was already
        // loaded, even though no change signal will come for it.
        run();
        return runner;
    });
}

} // namespace velto
