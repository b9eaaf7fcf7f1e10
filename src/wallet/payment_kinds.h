#pragma once
// Payment requests and receipts as kinds of message: the versioned records of
// `payment_records.h`, named by "type". A body that names one but does not read
// (a value that is not well-formed among them) keeps the kind without a record and
// shows as a card that says it cannot be read.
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
// Whether the message names a payment kind whose body did not read.
bool isUnreadablePayment(const ChatMessage &message);
// What every receipt card says: this client never looks the transfer up.
inline const QString kUnverifiedReceipt = QStringLiteral("확인되지 않은 영수증");

} // namespace velto
