#pragma once
// The providers of the app shell's services. Each reads the container and builds
// its service on first use; the platform and crypto layers install the credential
// store and the identity keypair factory at start-up (tests override them).
#include "core/app_config.h"
#include "core/auth_service.h"
#include "core/identity_keypair.h"
#include "core/profile_api_service.h"
#include "core/space_session_service.h"
#include "core/velto_api_client.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/failure_reporter.h"
#include "foundation/foundation_providers.h"
#include "foundation/key_value_store.h"
#include "foundation/preference_store.h"

namespace velto {

class AppUpdateNotifier;
class ColorblindModeNotifier;
class ErrorReporter;
class LocalUnlockService;
class PushInitRunner;
class ReadReceiptModeNotifier;
class WsClient;
struct LocalDatabaseOptions;
template <class T>
struct SpaceScoped;

VELTO_PROVIDER_KEY(preferenceStoreProvider, PreferenceStore);
std::shared_ptr<PreferenceStore> preferenceStoreProvider(AppContainer &c);

// The local database of conversation data ("local.sqlite3" in the data folder; see
// foundation/local_database.h): the values under "velto.sent.", "velto.lastmsg.",
// "velto.draft.", "velto.note_to_self." and "velto.work_draft." (a work goal being
// written) hold the user's own texts and are sealed
// under a key in the credential store (notes kept in the clear by older versions
// are sealed at their first read or write). Tests install a twin over an in-memory preference store.
LocalDatabaseOptions localDatabaseOptions(const QString &path);
VELTO_PROVIDER_KEY(localDatabaseProvider, KeyValueStore);
std::shared_ptr<KeyValueStore> localDatabaseProvider(AppContainer &c);

VELTO_PROVIDER_KEY(identityKeypairFactoryProvider, IdentityKeypairFactory);
IdentityKeypairFactory identityKeypairFactoryProvider(AppContainer &c);

VELTO_PROVIDER_KEY(apiClientProvider, VeltoApiClient);
std::shared_ptr<VeltoApiClient> apiClientProvider(AppContainer &c);
VELTO_PROVIDER_KEY(ffiKeypairServiceProvider, IdentityKeypairService);
std::shared_ptr<IdentityKeypairService> ffiKeypairServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(authServiceProvider, AuthService);
std::shared_ptr<AuthService> authServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(sessionProvider, SessionProvider);
SessionProvider &sessionProvider(AppContainer &c);
VELTO_PROVIDER_KEY(accountStatusProvider, AsyncProvider<std::optional<QString>>);
AsyncProvider<std::optional<QString>> &accountStatusProvider(AppContainer &c);

VELTO_PROVIDER_KEY(spaceSessionServiceProvider, SpaceSessionService);
std::shared_ptr<SpaceSessionService> spaceSessionServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(activeSpaceProvider, StateHolder<VeltoSpace>);
StateHolder<VeltoSpace> &activeSpaceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(workSpaceEnabledProvider, StateHolder<bool>);
StateHolder<bool> &workSpaceEnabledProvider(AppContainer &c);
VELTO_PROVIDER_KEY(activeAuthSessionProvider, AsyncProvider<std::optional<AuthSession>>);
AsyncProvider<std::optional<AuthSession>> &activeAuthSessionProvider(AppContainer &c);

// Bound to the active space's login (see space_scoped.h); throws the "No active
// session" state error when the active space has no login.
VELTO_PROVIDER_KEY(profileApiServiceProvider, SpaceScoped<ProfileApiService>);
std::shared_ptr<ProfileApiService> profileApiServiceProvider(AppContainer &c);
class SuspensionApiService;
// The suspension reason and the appeal.
VELTO_PROVIDER_KEY(suspensionApiServiceProvider, SuspensionApiService);
std::shared_ptr<SuspensionApiService> suspensionApiServiceProvider(AppContainer &c);
// Told after each successful update of the own profile.
VELTO_PROVIDER_KEY(ownProfileUpdatesProvider, OwnProfileUpdates);
OwnProfileUpdates &ownProfileUpdatesProvider(AppContainer &c);
// The own profile's verified tier and adult verification: read again when the
// active space, its login or the own profile changes.
VELTO_PROVIDER_KEY(myVerifiedTierProvider, AsyncProvider<QString>);
AsyncProvider<QString> &myVerifiedTierProvider(AppContainer &c);
VELTO_PROVIDER_KEY(myAgeVerified18Provider, AsyncProvider<bool>);
AsyncProvider<bool> &myAgeVerified18Provider(AppContainer &c);
VELTO_PROVIDER_KEY(appConfigProvider, AsyncProvider<AppConfig>);
AsyncProvider<AppConfig> &appConfigProvider(AppContainer &c);

VELTO_PROVIDER_KEY(appUpdateProvider, AppUpdateNotifier);
AppUpdateNotifier &appUpdateProvider(AppContainer &c);

// The diagnostics reporter of this program, posting to the container's API.
VELTO_PROVIDER_KEY(errorReporterProvider, ErrorReporter);
std::shared_ptr<ErrorReporter> errorReporterProvider(AppContainer &c);
// Where every failure report of the program goes: the diagnostics reporter (tests
// install a recorder).
VELTO_PROVIDER_KEY(failureReporterProvider, FailureReporter);
std::shared_ptr<FailureReporter> failureReporterProvider(AppContainer &c);

// The one websocket: built on first read, it follows `activeAuthSessionProvider`
// (a session connects as that identity, none disconnects) until
// `disposeWsClientProvider` releases it.
struct WsClientHolder;
VELTO_PROVIDER_KEY(wsClientProvider, WsClientHolder);
std::shared_ptr<WsClient> wsClientProvider(AppContainer &c);
void disposeWsClientProvider(AppContainer &c);

VELTO_PROVIDER_KEY(localUnlockServiceProvider, LocalUnlockService);
std::shared_ptr<LocalUnlockService> localUnlockServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(colorblindModeProvider, ColorblindModeNotifier);
ColorblindModeNotifier &colorblindModeProvider(AppContainer &c);
// Kept: true while the stored focus mode is active at the current time of day. The
// profile area, which owns focus mode, feeds it when its state changes; until then
// it stays false. The chat list shows its focus stripe while it is true.
VELTO_PROVIDER_KEY(focusActiveNowProvider, StateHolder<bool>);
StateHolder<bool> &focusActiveNowProvider(AppContainer &c);
// Kept: the read-receipt choice of this device; the conversation reads it before it
// sends read state or shows it on own messages.
VELTO_PROVIDER_KEY(readReceiptModeProvider, ReadReceiptModeNotifier);
ReadReceiptModeNotifier &readReceiptModeProvider(AppContainer &c);
// An optional locale ("en", "ko") that overrides the device's; nothing sets it in
// this version, so the root's locale resolution applies.
VELTO_PROVIDER_KEY(localeOverrideProvider, StateHolder<std::optional<QString>>);
StateHolder<std::optional<QString>> &localeOverrideProvider(AppContainer &c);
// Initialises local notifications once a life session exists, and again for each
// new session; the root view reads it at start-up.
VELTO_PROVIDER_KEY(pushInitProvider, PushInitRunner);
std::shared_ptr<PushInitRunner> pushInitProvider(AppContainer &c);

} // namespace velto
