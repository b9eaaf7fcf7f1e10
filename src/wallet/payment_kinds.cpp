#include "wallet/payment_kinds.h"

namespace velto {

const MessageKindPtr &paymentRequestKind()
{
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("payment_request");
        k.key = KindKey::Type;
        k.tag = QStringLiteral("payment_request");
        k.unreadable = UnreadableBody::Placeholder;
        k.preview = [](const ChatMessage &) { return QStringLiteral("결제 요청"); };
        k.spoken = [](const ChatMessage &m) {
            const PaymentRequest *r = paymentRequestOf(m);
            if (!r)
                return QStringLiteral("결제 요청, 읽을 수 없어요");
            return QStringLiteral("결제 요청 %1 %2, 네트워크 %3, 받는 주소 %4")
                .arg(r->amount, r->token, paymentChainName(r->chainId), r->address);
        };
        return MessageKind::define<PaymentRequest>(std::move(k), &PaymentRequest::fromJson, &PaymentRequest::toJson);
    }();
    return kind;
}

const MessageKindPtr &paymentReceiptKind()
{
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("payment_receipt");
        k.key = KindKey::Type;
        k.tag = QStringLiteral("payment_receipt");
        k.unreadable = UnreadableBody::Placeholder;
        k.preview = [](const ChatMessage &) { return QStringLiteral("결제 영수증"); };
        k.spoken = [](const ChatMessage &m) {
            const PaymentReceipt *r = paymentReceiptOf(m);
            if (!r)
                return QStringLiteral("결제 영수증, 읽을 수 없어요");
            return QStringLiteral("결제 영수증 %1 %2, 네트워크 %3, 거래(tx) %4, %5")
                .arg(r->amount, r->token, paymentChainName(r->chainId), r->txHash, kUnverifiedReceipt);
        };
        return MessageKind::define<PaymentReceipt>(std::move(k), &PaymentReceipt::fromJson, &PaymentReceipt::toJson);
    }();
    return kind;
}

MessageContent paymentRequestContent(PaymentRequest request)
{
    return MessageContent::of(paymentRequestKind(), std::move(request));
}

MessageContent paymentReceiptContent(PaymentReceipt receipt)
{
    return MessageContent::of(paymentReceiptKind(), std::move(receipt));
}

const PaymentRequest *paymentRequestOf(const ChatMessage &message)
{
    return message.content.kind() == paymentRequestKind().get() ? message.content.as<PaymentRequest>() : nullptr;
}

const PaymentReceipt *paymentReceiptOf(const ChatMessage &message)
{
    return message.content.kind() == paymentReceiptKind().get() ? message.content.as<PaymentReceipt>() : nullptr;
}

bool isUnreadablePayment(const ChatMessage &message)
{
    const MessageKind *kind = message.content.kind();
    return (kind == paymentRequestKind().get() || kind == paymentReceiptKind().get()) && !message.content.record();
}

} // namespace velto
