#pragma once
// Turns a confirmed transfer into a broadcast EIP-1559 transaction: nonce, fees and
// gas from the chain, the digest signed through the caller's callback (the service
// never sees the key), the raw bytes broadcast. ETH or USDC.
#include "wallet/big_uint.h"
#include "wallet/eip1559_tx.h"
#include "wallet/evm_rpc.h"
#include "wallet/transfer_cost.h"
#include "wallet/wallet_results.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>

namespace velto {

// Signs a 32-byte digest and answers r || s || v (65 bytes); fails by throwing.
using WalletSignCallback = std::function<QCoro::Task<QByteArray>(QByteArray digest)>;
// Shows the most the transfer can cost and answers whether to sign it.
using WalletCostCallback = std::function<QCoro::Task<bool>(TransferCost cost)>;

class WalletSendService {
public:
    // The text of a broadcast that got no answer in time; the hash the device
    // computed follows it.
    static inline const QString kOutcomeUnknown = QStringLiteral(
        "전송 결과를 확인하지 못했어요. 이미 보내졌을 수 있으니 다시 보내기 전에 거래를 확인하세요. tx: ");

    // The text when the cost was shown and the transfer not confirmed.
    static inline const QString kCancelled = QStringLiteral("보내기를 취소했어요. 아무것도 서명하지 않았어요.");
    // The text before the failure's when the node's recent fees could not be read.
    static inline const QString kFeeHistoryFailed =
        QStringLiteral("최근 수수료 기록을 확인하지 못해 보내지 않았어요: ");

    explicit WalletSendService(std::shared_ptr<EvmRpc> rpc, qint64 chainId = kBaseChainId)
        : m_rpc(std::move(rpc)), m_chainId(chainId)
    {}

    // A failed nonce lookup and a failed broadcast are results; a failed fee or gas
    // query, a recipient that is not hexadecimal, a failed signature and a failed
    // Keccak are thrown. Nothing is broadcast unless every step before succeeded.
    //
    // Before anything is signed, the fees and the gas the node named must keep the
    // bounds of `transferCostRefusal` (against the node's recent fees, read with
    // eth_feeHistory, fixed ceilings and the ETH balance); beyond one the result is
    // its text. Within them `confirm` is shown the most the transfer can cost, and
    // only its yes lets it be signed (a no gives kCancelled). Without `confirm`
    // nothing is signed.
    struct NativeTransfer {
        QString from;
        WalletSignCallback sign;
        QString to;
        BigUint value; // wei
        WalletCostCallback confirm;
    };
    QCoro::Task<WalletResult<QString>> sendNative(NativeTransfer transfer);

    struct TokenTransfer {
        BigUint amount; // USDC units
        QString from;
        WalletSignCallback sign;
        QString to;
        WalletCostCallback confirm;
    };
    QCoro::Task<WalletResult<QString>> sendToken(TokenTransfer transfer);

    const std::shared_ptr<EvmRpc> &rpc() const { return m_rpc; }
    qint64 chainId() const { return m_chainId; }

private:
    // The refusal of the cost by its bounds or by `confirm`; none to go on.
    QCoro::Task<std::optional<QString>> checkCost(QString from, TransferCost cost, BigUint baseFee,
                                                  WalletCostCallback confirm);
    QCoro::Task<WalletResult<QString>> signBroadcast(Eip1559Tx tx, WalletSignCallback sign);

    std::shared_ptr<EvmRpc> m_rpc;
    qint64 m_chainId;
};

} // namespace velto
