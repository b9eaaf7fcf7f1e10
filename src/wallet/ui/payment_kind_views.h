#pragma once
// What the conversation screen draws and offers for payments: the payment card of
// requests and receipts, and the attach sheet's "결제 요청", which asks the wallet for
// the active space's address, shows the request form and sends what it returns.
#include "conversation/ui/message_kind_view.h"
#include "wallet/payment_records.h"

#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class ConversationController;

std::shared_ptr<const MessageKindView> paymentRequestKindView();
std::shared_ptr<const MessageKindView> paymentReceiptKindView();

// Shows the request form for the wallet's address; none when dismissed.
using PaymentSheet = std::function<QCoro::Task<std::optional<PaymentRequest>>(QString address)>;
// Asks the wallet for the conversation's space's address and, with one, shows
// `sheet`; a request it returns is sent. Without a wallet (or one that cannot be
// read) the error strip says so and no sheet opens.
QCoro::Task<> startPaymentRequest(ComposerContext context, PaymentSheet sheet);
QCoro::Task<> startPaymentRequest(ConversationController &controller, PaymentSheet sheet);

} // namespace velto
