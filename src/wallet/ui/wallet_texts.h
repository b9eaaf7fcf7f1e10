#pragma once
// The texts of the in-chat payment request, fixed Korean.
#include "ui/l10n/korean_particles.h"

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
inline QString paymentNeedsWallet() { return QStringLiteral("지갑이 없어요. 지갑을 만들면 결제를 요청할 수 있어요."); }
inline QString paymentWalletUnreadable()
{
    return QStringLiteral("지갑을 읽지 못했어요. 코인 지갑에서 다시 시도해 주세요.");
}
inline QString noWallet() { return QStringLiteral("지갑이 없어요 — 먼저 지갑을 만들어 주세요."); }

} // namespace velto::wallet_text

// The wallet screen and the send screen.
namespace velto::wallet_text {

inline QString walletTitle() { return QStringLiteral("지갑"); }
inline QString emptyTitle() { return QStringLiteral("이 기기에 지갑을 만들어요"); }
inline QString emptyBody()
{
    return QStringLiteral("키는 이 기기에만 저장돼요. ") + withKoreanParticle(kProductName, KoreanParticle::Topic) +
           QStringLiteral(" 잔액도 상대도 모릅니다.");
}
inline QString createWallet() { return QStringLiteral("지갑 만들기"); }
inline QString createFailed() { return QStringLiteral("지갑을 만들지 못했어요. 잠시 후 다시 시도해 주세요."); }
inline QString loadFailed() { return QStringLiteral("지갑을 불러오지 못했어요. 이 기기의 키 저장소를 열 수 없어요."); }
inline QString retryLoad() { return QStringLiteral("다시 시도"); }
inline QString goldVerified() { return QStringLiteral("골드 검증됨"); }
inline QString verified() { return QStringLiteral("검증됨"); }
inline QString badgeSpoken(const QString &label) { return label + QStringLiteral(" 계정"); }
inline QString receive() { return QStringLiteral("받기"); }
inline QString receiveCaption() { return QStringLiteral("이 주소로 받아요"); }
inline QString btcReceive() { return QStringLiteral("비트코인 받기"); }
inline QString btcReceiveCaption() { return QStringLiteral("이 주소로 BTC를 받아요 (bech32)"); }
inline QString balance() { return QStringLiteral("잔액"); }
inline QString balanceChecking() { return QStringLiteral("확인 중…"); }
inline QString balanceFailed() { return QStringLiteral("잔액을 불러오지 못했어요"); }
inline QString balanceRetry() { return QStringLiteral("다시"); }
inline QString absentAmount() { return QStringLiteral("—"); }
inline QString copyAddress() { return QStringLiteral("주소 복사"); }
inline QString addressCopied() { return QStringLiteral("주소를 복사했어요"); }
inline QString copyBtcAddress() { return QStringLiteral("BTC 주소 복사"); }
inline QString btcAddressCopied() { return QStringLiteral("BTC 주소를 복사했어요"); }
inline QString qrOf(const QString &address) { return QStringLiteral("받는 주소 QR 코드: ") + address; }
inline QString btcQrOf(const QString &address) { return QStringLiteral("비트코인 받는 주소 QR 코드: ") + address; }
inline QString sendSoon() { return QStringLiteral("보내기 (준비 중)"); }
inline QString sendSoonWhy() { return QStringLiteral("보내기는 아직 준비 중이라 누를 수 없어요"); }
inline QString walletDisclosure()
{
    return withKoreanParticle(kProductName, KoreanParticle::Topic) +
           QStringLiteral(
               " 잔액·상대·거래를 저장하지 않아요. 이 지갑의 키는 이 기기에만 있습니다. 보낸 거래는 되돌릴 수 "
               "없어요.");
}

inline QString sendTitle() { return QStringLiteral("보내기"); }
inline QString asset() { return QStringLiteral("자산"); }
inline QString selected() { return QStringLiteral("선택됨"); }
inline QString notSelected() { return QStringLiteral("선택 안 됨"); }
inline QString recipient() { return QStringLiteral("받는 주소"); }
inline QString btcHint() { return QStringLiteral("bc1…"); }
inline QString evmHint() { return QStringLiteral("0x…"); }
inline QString review() { return QStringLiteral("검토"); }
inline QString badBtcAddress() { return QStringLiteral("받는 주소가 올바르지 않아요 (bc1…)"); }
inline QString badEvmAddress() { return QStringLiteral("받는 주소가 올바르지 않아요 (0x… 40자리)"); }
inline QString badAmount() { return QStringLiteral("금액을 확인해 주세요"); }
inline QString btcNotYet() { return QStringLiteral("비트코인 보내기는 준비 중이에요"); }
inline QString sendNoWallet() { return QStringLiteral("지갑이 없어요"); }
inline QString signFailed() { return QStringLiteral("서명 실패"); }
inline QString sendFailed()
{
    return QStringLiteral("보내지 못했어요. 네트워크 수수료나 잔액을 확인한 뒤 다시 시도해 주세요.");
}
inline QString sent(const QString &hash) { return QStringLiteral("보냈어요 ✓\ntx: ") + hash; }
inline QString sendDisclosure()
{
    return QStringLiteral(
        "키는 이 기기에만 있어요. 서명은 기기에서, 전송은 네트워크로 직접 — VELTO 서버를 거치지 않아요.");
}
inline QString confirmTitle() { return QStringLiteral("보내기 확인"); }
inline QString network() { return QStringLiteral("네트워크"); }
inline QString firstRecipientWarning()
{
    return QStringLiteral("처음 보내는 주소예요. 금액과 주소를 다시 확인하세요 — 이 주소는 검증되지 않았어요.");
}
inline QString delayedTitle() { return QStringLiteral("지연 송금 (안티 보이스피싱)"); }
inline QString delayedBody()
{
    return QStringLiteral("보내기가 준비되면 켤 수 있어요. 큰 금액·처음 보내는 주소를 잠시 붙잡아 두는 안전장치예요.");
}
inline QString delayedWhy() { return QStringLiteral("보내기가 준비되면 켤 수 있어요"); }
inline QString confirmDisclosure()
{
    return QStringLiteral("이 전송은 공개 원장에 남고 되돌릴 수 없어요. ") +
           withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 이 거래를 저장하지 않습니다.");
}
inline QString confirmSend() { return QStringLiteral("보내기 준비 중"); }
inline QString confirmSendWhy() { return QStringLiteral("보내기는 아직 준비 중이라 누를 수 없어요"); }
inline QString cancel() { return QStringLiteral("취소"); }
// The most a transfer can cost, shown before it is signed.
inline QString costTitle() { return QStringLiteral("최대 비용 확인"); }
inline QString maxNetworkFee() { return QStringLiteral("최대 수수료"); }
inline QString maxTotal() { return QStringLiteral("최대 합계"); }
inline QString feeBasis(const QString &gas, const QString &gweiPerGas)
{
    return QStringLiteral("가스 %1 × 가스당 최대 %2 gwei").arg(gas, gweiPerGas);
}
inline QString costNote()
{
    return QStringLiteral("수수료는 ETH로 내요. 실제로 드는 수수료는 이보다 적을 수 있지만 더 많지는 않아요.");
}
inline QString signAndSend() { return QStringLiteral("서명하고 보내기"); }

// The conversation's way to the wallet when a request cannot be made.
inline QString toWallet() { return QStringLiteral("코인 지갑 열기"); }

} // namespace velto::wallet_text
