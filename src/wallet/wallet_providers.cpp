#include "wallet/wallet_providers.h"

namespace velto {

namespace {

ChainEndpointOptions walletEndpoint(const AppSettings &settings, const QString &url)
{
    ChainEndpointOptions options;
    options.url = url;
    options.receiveTimeoutMs = settings.walletReceiveTimeoutMs;
    options.requireHttps = !VELTO_DEV_BUILD;
    return options;
}

} // namespace

ChainEndpointOptions baseRpcOptions(const AppSettings &settings)
{
    return walletEndpoint(settings, settings.baseRpcUrl);
}

ChainEndpointOptions btcApiOptions(const AppSettings &settings)
{
    return walletEndpoint(settings, settings.btcApiBase);
}

std::shared_ptr<EvmRpc> walletBalanceRpcProvider(AppContainer &c)
{
    return c.get(walletBalanceRpcProviderKey, [&c] { return std::make_shared<EvmRpc>(baseRpcOptions(c.settings())); });
}

std::shared_ptr<BitcoinService> bitcoinServiceProvider(AppContainer &c)
{
    return c.get(bitcoinServiceProviderKey,
                 [&c] { return std::make_shared<BitcoinService>(btcApiOptions(c.settings())); });
}

std::shared_ptr<WalletSendService> walletSendServiceFor(AppContainer &c)
{
    return std::make_shared<WalletSendService>(std::make_shared<EvmRpc>(baseRpcOptions(c.settings())), kBaseChainId);
}

} // namespace velto
