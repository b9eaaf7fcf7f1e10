#pragma once
// The wallet's chain clients. The balance client and the Bitcoin client are kept for
// the application's life; a transfer builds a chain client and a send service of its
// own, so that no nonce or counter is shared between two transfers.
#include "foundation/app_container.h"
#include "wallet/bitcoin_service.h"
#include "wallet/evm_rpc.h"
#include "wallet/wallet_send_service.h"

#include <memory>

namespace velto {

// The endpoints' options from the container's settings: https required outside a
// development build.
ChainEndpointOptions baseRpcOptions(const AppSettings &settings);
ChainEndpointOptions btcApiOptions(const AppSettings &settings);

// Kept: the chain client of the wallet screen's balances.
VELTO_PROVIDER_KEY(walletBalanceRpcProvider, EvmRpc);
std::shared_ptr<EvmRpc> walletBalanceRpcProvider(AppContainer &c);

// Kept: the one Bitcoin balance client.
VELTO_PROVIDER_KEY(bitcoinServiceProvider, BitcoinService);
std::shared_ptr<BitcoinService> bitcoinServiceProvider(AppContainer &c);

// A new send service over a new chain client, for one transfer.
std::shared_ptr<WalletSendService> walletSendServiceFor(AppContainer &c);

} // namespace velto
