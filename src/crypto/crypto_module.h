#pragma once
// The crypto area's front door: its providers, and the native identity keypairs
// that a new container gets.
#include "foundation/area_module.h"

namespace velto {

void declareCryptoProviders(AppContainer &c);
// Makes every identity keypair a native one over the container's secret store.
void installCryptoProviders(AppContainer &container);

AreaModule cryptoModule();

} // namespace velto
