#include "wallet/wallet_module.h"

#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
#include "router/route_matcher.h"
#include "router/screen_registry.h"
#include "wallet/payment_kinds.h"
#include "wallet/ui/payment_kind_views.h"
#include "wallet/ui/wallet_screen.h"
#include "wallet/ui/wallet_send_screen.h"
#include "wallet/wallet_providers.h"
#include "wallet/wallet_service.h"

namespace velto {

void declareWalletProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, walletServiceProvider);
    VELTO_DECLARE_PROVIDER(c, walletBalanceRpcProvider);
    VELTO_DECLARE_PROVIDER(c, bitcoinServiceProvider);
}

void registerWalletMessageKinds(AppContainer &c)
{
    const std::shared_ptr<MessageKinds> kinds = messageKindsProvider(c);
    kinds->add(paymentRequestKind(), paymentRequestKindView());
    kinds->add(paymentReceiptKind(), paymentReceiptKindView());
}

void registerWalletScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::WalletScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new WalletScreen(c, nav); });
    registry.add(ScreenId::WalletSendScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new WalletSendScreen(c, nav); });
}

AreaModule walletModule()
{
    return {.name = "wallet",
            .declareProviders = declareWalletProviders,
            .registerScreens = registerWalletScreens,
            .extend = registerWalletMessageKinds};
}

} // namespace velto
