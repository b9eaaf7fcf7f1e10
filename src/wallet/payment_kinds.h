#pragma once
// Payment requests and receipts as kinds of message: the versioned records of
// `payment_records.h`, named by "type". A body that names one but does not read
// shows as an empty message.
#include "conversation/message_kinds.h"
#include "wallet/payment_records.h"

namespace velto {

const MessageKindPtr &paymentRequestKind();
const MessageKindPtr &paymentReceiptKind();
MessageContent paymentRequestContent(PaymentRequest request);
MessageContent paymentReceiptContent(PaymentReceipt receipt);
// The request or receipt a message carries, else null.
const PaymentRequest *paymentRequestOf(const ChatMessage &message);
const PaymentReceipt *paymentReceiptOf(const ChatMessage &message);

} // namespace velto
