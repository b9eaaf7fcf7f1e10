#include "wallet/wallet_send_service.h"

#include "foundation/errors.h"
#include "wallet/rlp.h"

namespace velto {

QCoro::Task<WalletResult<QString>> WalletSendService::sendNative(NativeTransfer transfer)
{
    const auto rpc = m_rpc;
    const ChainRpcResult<quint64> nonce = co_await rpc->nonceOf(transfer.from);
    if (const auto *failed = std::get_if<ChainRpcUnavailable<quint64>>(&nonce))
        co_return WalletUnavailable<QString>{failed->message};
    const FeeData fees = co_await rpc->feeData();
    const BigUint gas = co_await rpc->estimateGas(QByteArray(), transfer.from, transfer.to, transfer.value);
    Eip1559Tx tx;
    tx.chainId = m_chainId;
    tx.nonce = BigUint(std::get<ChainRpcOk<quint64>>(nonce).value);
    tx.maxPriorityFeePerGas = fees.maxPriority;
    tx.maxFeePerGas = fees.maxFee;
    tx.gasLimit = gas;
    tx.to = hexToBytes(transfer.to);
    // An empty destination would create a contract that keeps the value for good.
    if (tx.to.size() != 20)
        throw ArgumentError(QStringLiteral("address must be 20 bytes"));
    tx.value = transfer.value;
    TransferCost cost{.gasLimit = gas,
                      .maxFeePerGas = fees.maxFee,
                      .maxPriorityFeePerGas = fees.maxPriority,
                      .value = transfer.value};
    const std::optional<QString> refused =
        co_await checkCost(transfer.from, std::move(cost), fees.baseFee, std::move(transfer.confirm));
    if (refused)
        co_return WalletUnavailable<QString>{*refused};
    co_return co_await signBroadcast(std::move(tx), std::move(transfer.sign));
}

QCoro::Task<WalletResult<QString>> WalletSendService::sendToken(TokenTransfer transfer)
{
    const auto rpc = m_rpc;
    const ChainRpcResult<quint64> nonce = co_await rpc->nonceOf(transfer.from);
    if (const auto *failed = std::get_if<ChainRpcUnavailable<quint64>>(&nonce))
        co_return WalletUnavailable<QString>{failed->message};
    const FeeData fees = co_await rpc->feeData();
    const QByteArray data = erc20TransferData(hexToBytes(transfer.to), transfer.amount);
    const BigUint gas = co_await rpc->estimateGas(data, transfer.from, kUsdcContract, BigUint());
    Eip1559Tx tx;
    tx.chainId = m_chainId;
    tx.nonce = BigUint(std::get<ChainRpcOk<quint64>>(nonce).value);
    tx.maxPriorityFeePerGas = fees.maxPriority;
    tx.maxFeePerGas = fees.maxFee;
    tx.gasLimit = gas;
    tx.to = hexToBytes(kUsdcContract);
    tx.data = data;
    TransferCost cost{
        .gasLimit = gas, .maxFeePerGas = fees.maxFee, .maxPriorityFeePerGas = fees.maxPriority, .value = BigUint()};
    const std::optional<QString> refused =
        co_await checkCost(transfer.from, std::move(cost), fees.baseFee, std::move(transfer.confirm));
    if (refused)
        co_return WalletUnavailable<QString>{*refused};
    co_return co_await signBroadcast(std::move(tx), std::move(transfer.sign));
}

QCoro::Task<std::optional<QString>> WalletSendService::checkCost(QString from, TransferCost cost, BigUint baseFee,
                                                                 WalletCostCallback confirm)
{
    if (!confirm)
        throw StateError(QStringLiteral("no one to show the cost to"));
    const auto rpc = m_rpc;
    std::optional<FeeHistory> history;
    QString historyFailure;
    try {
        history = co_await rpc->feeHistory(TransferBounds::kHistoryBlocks, TransferBounds::kRewardPercentile);
    } catch (...) {
        // Without the node's own recent fees there is nothing to hold its answers to.
        historyFailure = errorText(std::current_exception());
    }
    if (!history)
        co_return kFeeHistoryFailed + historyFailure;
    const ChainRpcResult<BigUint> balance = co_await rpc->balanceOf(from);
    if (const auto *failed = std::get_if<ChainRpcUnavailable<BigUint>>(&balance))
        co_return QString(failed->message);
    if (std::optional<QString> refused =
            transferCostRefusal(cost, baseFee, *history, std::get<ChainRpcOk<BigUint>>(balance).value))
        co_return refused;
    if (!co_await confirm(std::move(cost)))
        co_return kCancelled;
    co_return std::nullopt;
}

QCoro::Task<WalletResult<QString>> WalletSendService::signBroadcast(Eip1559Tx tx, WalletSignCallback sign)
{
    const QByteArray digest = co_await tx.signingDigest();
    if (!sign)
        throw StateError(QStringLiteral("no signer"));
    const QByteArray signature = co_await sign(digest);
    const SignedTx signedTx = co_await tx.serialize(signature);
    const auto rpc = m_rpc;
    const ChainRpcResult<QString> sent = co_await rpc->broadcastRawTx(signedTx.rawTx);
    if (const auto *ok = std::get_if<ChainRpcOk<QString>>(&sent))
        co_return WalletOk<QString>{ok->value};
    const auto &failed = std::get<ChainRpcUnavailable<QString>>(sent);
    // No answer after the request went out: it may be on its way, and sending again
    // would spend the next nonce on a second transfer.
    if (failed.outcomeUnknown)
        co_return WalletUnavailable<QString>{kOutcomeUnknown + signedTx.txHash, signedTx.txHash};
    co_return WalletUnavailable<QString>{failed.message};
}

} // namespace velto
