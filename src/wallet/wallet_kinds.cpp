#include "wallet/wallet_kinds.h"

#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
#include "wallet/payment_kinds.h"
#include "wallet/ui/payment_kind_views.h"

namespace velto {

void registerWalletMessageKinds(AppContainer &c)
{
    const std::shared_ptr<MessageKinds> kinds = messageKindsProvider(c);
    kinds->add(paymentRequestKind(), paymentRequestKindView());
    kinds->add(paymentReceiptKind(), paymentReceiptKindView());
}

} // namespace velto
