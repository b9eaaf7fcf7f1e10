#pragma once
// An EIP-1559 (type 2) transfer on the Base network: its signing digest and its
// signed raw form. Keccak-256 comes from the native library.
#include "wallet/big_uint.h"
#include "wallet/rlp.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>

namespace velto {

// The wallet's chain constants.
inline constexpr qint64 kBaseChainId = 8453;
inline const QString kUsdcContract = QStringLiteral("0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913");
inline constexpr int kEthDecimals = 18;
inline constexpr int kUsdcDecimals = 6;
inline constexpr int kBtcDecimals = 8;
// The priority fee when the node does not say one (1.5 gwei).
inline constexpr quint64 kFallbackPriorityFeeWei = 1'500'000'000;

// The raw signed bytes and "0x" + hex of their Keccak-256.
struct SignedTx {
    QByteArray rawTx;
    QString txHash;
};

struct Eip1559Tx {
    qint64 chainId = kBaseChainId;
    BigUint nonce;
    BigUint maxPriorityFeePerGas;
    BigUint maxFeePerGas;
    BigUint gasLimit;
    QByteArray to; // 20 bytes: the recipient, or the token contract
    BigUint value; // wei; 0 for a token transfer
    QByteArray data;

    // The nine unsigned fields in EIP-1559 order, the chain id always 8453 and the
    // access list empty.
    RlpItem::List baseFields() const;
    // Keccak-256 of 0x02 || rlp(baseFields()).
    QCoro::Task<QByteArray> signingDigest() const;
    // From a 65-byte r || s || v signature, v the y-parity 0 or 1; any other length or
    // v is an ArgumentError (27/28 or a recovery id of 2 or 3 would make a transaction
    // that recovers to another sender).
    QCoro::Task<SignedTx> serialize(QByteArray signature) const;
};

} // namespace velto
