#pragma once
// The texts of the in-chat payment request, fixed Korean.
#include <QString>

namespace velto::wallet_text {

inline QString attachPayment() { return QStringLiteral("결제 요청"); }
inline QString paymentTitle() { return QStringLiteral("결제 요청"); }
inline QString amount() { return QStringLiteral("금액"); }
inline QString memo() { return QStringLiteral("메모 (선택)"); }
inline QString amountInvalid() { return QStringLiteral("금액을 확인해 주세요"); }
inline QString paymentDisclosure()
{
    return QStringLiteral(
        "이 요청은 받는 주소와 금액만 담겨요. 받는 사람이 직접 보내야 하고, 코인 송금은 되돌릴 수 없어요.");
}
inline QString sendRequest() { return QStringLiteral("요청 보내기"); }
inline QString token() { return QStringLiteral("토큰"); }
inline QString paymentNeedsWallet()
{
    return QStringLiteral("지갑이 있어야 요청할 수 있어요. 지갑은 설정 › 코인 지갑에서 만들어요 (준비 중).");
}
inline QString noWallet() { return QStringLiteral("지갑이 없어요 — 먼저 지갑을 만들어 주세요."); }

} // namespace velto::wallet_text
