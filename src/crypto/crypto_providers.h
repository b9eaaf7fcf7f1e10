#pragma once
// Providers of the crypto area over the container.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <memory>
#include <optional>

namespace velto {

class CareCryptoService;
class E2eSessionManagers;
class KtApiService;
class KtGossipService;
class MlsApiService;
class TodoCryptoService;
struct KtSelfState;
struct SignedTreeHead;

// Makes every identity keypair a native one over the container's secret store.
void installCryptoProviders(AppContainer &container);

std::shared_ptr<KtApiService> ktApiServiceProvider(AppContainer &c);
std::shared_ptr<KtGossipService> ktGossipServiceProvider(AppContainer &c);
AsyncProvider<std::optional<SignedTreeHead>> &latestSthProvider(AppContainer &c);
AsyncProvider<KtSelfState> &ktSelfCheckProvider(AppContainer &c);
// Rebuilt for the other identity when the active space changes.
std::shared_ptr<MlsApiService> mlsApiServiceProvider(AppContainer &c);
std::shared_ptr<TodoCryptoService> todoCryptoServiceProvider(AppContainer &c);
std::shared_ptr<CareCryptoService> careCryptoServiceProvider(AppContainer &c);
// The one end-to-end session manager of each space, over the container's secret store.
std::shared_ptr<E2eSessionManagers> e2eSessionManagersProvider(AppContainer &c);

} // namespace velto
