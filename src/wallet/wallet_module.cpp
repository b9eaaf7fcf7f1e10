#include "wallet/wallet_module.h"

#include "wallet/wallet_service.h"

namespace velto {

void declareWalletProviders(AppContainer &c) { VELTO_DECLARE_PROVIDER(c, walletServiceProvider); }

AreaModule walletModule() { return {.name = "wallet", .declareProviders = declareWalletProviders}; }

} // namespace velto
