#pragma once
// The providers of the app shell's services. Each reads the container and builds
// its service on first use; platform and crypto layers install the credential
// store and the identity keypair factory at start-up (tests override them).
#include "core/app_config.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "core/auth_service.h"
#include "foundation/clock.h"
#include "foundation/credential_store.h"
#include "core/identity_keypair.h"
#include "foundation/preference_store.h"
#include "core/profile_api_service.h"
#include "foundation/secret_store.h"
#include "core/space_session_service.h"
#include "core/velto_api_client.h"

namespace velto {

class AppUpdateNotifier;
class ColorblindModeNotifier;
class LocalAuthenticator;
class LocalNotifications;
class LocalUnlockService;
class PushInitRunner;
class WsClient;

std::shared_ptr<Clock> clockProvider(AppContainer &c);
PreferenceStore &preferenceStoreProvider(AppContainer &c);
std::shared_ptr<PreferenceStore> sharedPreferenceStore(AppContainer &c);
std::shared_ptr<CredentialStore> credentialStoreProvider(AppContainer &c);
std::shared_ptr<SecretStore> secretStoreProvider(AppContainer &c);
IdentityKeypairFactory identityKeypairFactoryProvider(AppContainer &c);

std::shared_ptr<VeltoApiClient> apiClientProvider(AppContainer &c);
std::shared_ptr<IdentityKeypairService> ffiKeypairServiceProvider(AppContainer &c);
std::shared_ptr<AuthService> authServiceProvider(AppContainer &c);
SessionProvider &sessionProvider(AppContainer &c);
AsyncProvider<std::optional<QString>> &accountStatusProvider(AppContainer &c);

std::shared_ptr<SpaceSessionService> spaceSessionServiceProvider(AppContainer &c);
StateHolder<VeltoSpace> &activeSpaceProvider(AppContainer &c);
StateHolder<bool> &workSpaceEnabledProvider(AppContainer &c);
AsyncProvider<std::optional<AuthSession>> &activeAuthSessionProvider(AppContainer &c);

// Rebuilt for the other identity whenever the active space changes; throws the
// "No active session" state error when the active space has no login.
std::shared_ptr<ProfileApiService> profileApiServiceProvider(AppContainer &c);
AsyncProvider<QString> &myVerifiedTierProvider(AppContainer &c);
AsyncProvider<bool> &myAgeVerified18Provider(AppContainer &c);
AsyncProvider<AppConfig> &appConfigProvider(AppContainer &c);

AppUpdateNotifier &appUpdateProvider(AppContainer &c);

// The one websocket: built on first read, it follows `activeAuthSessionProvider`
// (a session connects as that identity, none disconnects) until
// `disposeWsClientProvider` releases it.
WsClient &wsClientProvider(AppContainer &c);
void disposeWsClientProvider(AppContainer &c);

// Platform layers the start-up installs (tests install doubles).
std::shared_ptr<LocalAuthenticator> localAuthenticatorProvider(AppContainer &c);
std::shared_ptr<LocalNotifications> localNotificationsProvider(AppContainer &c);

LocalUnlockService &localUnlockServiceProvider(AppContainer &c);
ColorblindModeNotifier &colorblindModeProvider(AppContainer &c);
// An optional locale ("en", "ko") that overrides the device's; nothing sets it in
// this version, so the root's locale resolution applies.
StateHolder<std::optional<QString>> &localeOverrideProvider(AppContainer &c);
// Initialises local notifications once a life session exists, and again for each
// new session; the root view reads it at start-up.
PushInitRunner &pushInitProvider(AppContainer &c);

} // namespace velto
