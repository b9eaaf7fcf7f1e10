#include "wallet/eip1559_tx.h"

#include "crypto/bridge/native_api.h"
#include "foundation/errors.h"

namespace velto {

RlpItem::List Eip1559Tx::baseFields() const
{
    return {intToMinimalBytes(BigUint(quint64(kBaseChainId))),
            intToMinimalBytes(nonce),
            intToMinimalBytes(maxPriorityFeePerGas),
            intToMinimalBytes(maxFeePerGas),
            intToMinimalBytes(gasLimit),
            to,
            intToMinimalBytes(value),
            data,
            RlpItem::list()};
}

QCoro::Task<QByteArray> Eip1559Tx::signingDigest() const
{
    const QByteArray payload = QByteArray(1, '\x02') + rlpEncode(RlpItem(baseFields()));
    co_return co_await walletKeccak256(payload);
}

QCoro::Task<SignedTx> Eip1559Tx::serialize(QByteArray signature) const
{
    if (signature.size() != 65)
        throw ArgumentError(QStringLiteral("signature must be 65 bytes (r||s||v), got %1").arg(signature.size()));
    const int v = quint8(signature[64]);
    if (v > 1)
        throw ArgumentError(QStringLiteral("signature v must be the y-parity 0 or 1, got %1").arg(v));
    RlpItem::List fields = baseFields();
    fields.emplace_back(intToMinimalBytes(BigUint(quint64(v))));
    fields.emplace_back(stripLeadingZeros(signature.mid(0, 32)));
    fields.emplace_back(stripLeadingZeros(signature.mid(32, 32)));
    SignedTx out;
    out.rawTx = QByteArray(1, '\x02') + rlpEncode(RlpItem(std::move(fields)));
    const QByteArray hash = co_await walletKeccak256(out.rawTx);
    out.txHash = QStringLiteral("0x") + bytesToHex(hash);
    co_return out;
}

} // namespace velto
