#pragma once
// Turns a confirmed transfer into a broadcast EIP-1559 transaction: nonce, fees and
// gas from the chain, the digest signed through the caller's callback (the service
// never sees the key), the raw bytes broadcast. ETH or USDC.
#include "wallet/big_uint.h"
#include "wallet/eip1559_tx.h"
#include "wallet/evm_rpc.h"
#include "wallet/wallet_results.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>

namespace velto {

// Signs a 32-byte digest and answers r || s || v (65 bytes); fails by throwing.
using WalletSignCallback = std::function<QCoro::Task<QByteArray>(QByteArray digest)>;

class WalletSendService {
public:
    // The text of a broadcast that got no answer in time; the hash the device
    // computed follows it.
    static inline const QString kOutcomeUnknown = QStringLiteral(
        "전송 결과를 확인하지 못했어요. 이미 보내졌을 수 있으니 다시 보내기 전에 거래를 확인하세요. tx: ");

    explicit WalletSendService(std::shared_ptr<EvmRpc> rpc, qint64 chainId = kBaseChainId)
        : m_rpc(std::move(rpc)), m_chainId(chainId)
    {}

    // A failed nonce lookup and a failed broadcast are results; a failed fee or gas
    // query, a recipient that is not hexadecimal, a failed signature and a failed
    // Keccak are thrown. Nothing is broadcast unless every step before succeeded.
    struct NativeTransfer {
        QString from;
        WalletSignCallback sign;
        QString to;
        BigUint value; // wei
    };
    QCoro::Task<WalletResult<QString>> sendNative(NativeTransfer transfer);

    struct TokenTransfer {
        BigUint amount; // USDC units
        QString from;
        WalletSignCallback sign;
        QString to;
    };
    QCoro::Task<WalletResult<QString>> sendToken(TokenTransfer transfer);

    const std::shared_ptr<EvmRpc> &rpc() const { return m_rpc; }
    qint64 chainId() const { return m_chainId; }

private:
    QCoro::Task<WalletResult<QString>> signBroadcast(Eip1559Tx tx, WalletSignCallback sign);

    std::shared_ptr<EvmRpc> m_rpc;
    qint64 m_chainId;
};

} // namespace velto
