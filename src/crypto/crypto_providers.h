#pragma once
// Providers of the crypto area over the container.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include "core/identity_keypair.h"

#include <memory>
#include <optional>

namespace velto {

class CareCryptoService;
class CoreLib;
class E2eSessionManagers;
class KtApiService;
class KtGossipService;
class MlsApiService;
class TodoCryptoService;
struct KtSelfState;
struct SignedTreeHead;
template <class T>
struct SpaceScoped;

// The binding of the native crypto library that start-up loads and every screen
// that reloads it uses. The library is loaded once per process, so the default is
// the process's binding, which the bridge's top-level functions call too; tests
// install a binding of their own.
VELTO_PROVIDER_KEY(coreLibProvider, CoreLib);
std::shared_ptr<CoreLib> coreLibProvider(AppContainer &c);

VELTO_PROVIDER_KEY(ktApiServiceProvider, KtApiService);
std::shared_ptr<KtApiService> ktApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(ktGossipServiceProvider, KtGossipService);
std::shared_ptr<KtGossipService> ktGossipServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(latestSthProvider, AsyncProvider<std::optional<SignedTreeHead>>);
AsyncProvider<std::optional<SignedTreeHead>> &latestSthProvider(AppContainer &c);
VELTO_PROVIDER_KEY(ktSelfCheckProvider, AsyncProvider<KtSelfState>);
AsyncProvider<KtSelfState> &ktSelfCheckProvider(AppContainer &c);
// Bound to the active space's login (see core/space_scoped.h).
VELTO_PROVIDER_KEY(mlsApiServiceProvider, SpaceScoped<MlsApiService>);
std::shared_ptr<MlsApiService> mlsApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(todoCryptoServiceProvider, TodoCryptoService);
std::shared_ptr<TodoCryptoService> todoCryptoServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(careCryptoServiceProvider, CareCryptoService);
std::shared_ptr<CareCryptoService> careCryptoServiceProvider(AppContainer &c);
// The one end-to-end session manager of each space, over the container's secret store.
VELTO_PROVIDER_KEY(e2eSessionManagersProvider, E2eSessionManagers);
std::shared_ptr<E2eSessionManagers> e2eSessionManagersProvider(AppContainer &c);

} // namespace velto
