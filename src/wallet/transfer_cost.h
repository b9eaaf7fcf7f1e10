#pragma once
// The most one transfer can cost, and the bounds the node's fee and gas answers must
// keep before anything is signed. A node names the fees and the gas it takes; one
// that lies would have the wallet sign away far more than the transfer. So the fee
// cap per gas and the gas limit must stay under fixed ceilings, the base and priority
// fees within reach of the node's own recent blocks, and the whole cost within the
// balance.
#include "wallet/big_uint.h"
#include "wallet/evm_rpc.h"

#include <QString>
#include <optional>

namespace velto {

struct TransferCost {
    BigUint gasLimit;
    BigUint maxFeePerGas;         // wei
    BigUint maxPriorityFeePerGas; // wei
    BigUint value;                // wei sent with it; 0 for a token transfer

    // The most the network can charge: every unit of gas at the fee cap.
    BigUint maxFeeWei() const { return gasLimit * maxFeePerGas; }
    // The most the transfer takes from the ETH balance.
    BigUint maxTotalWei() const { return value + maxFeeWei(); }
};

struct TransferBounds {
    // A token transfer takes about 65,000 gas and a plain one 21,000: the estimate
    // with its margin may not pass this.
    static constexpr quint64 kMaxGasLimit = 200'000;
    // Far above what the network has charged, far below what a lie would ask (100 gwei).
    static constexpr quint64 kMaxFeePerGasWei = 100'000'000'000;
    // The node's recent blocks the fees are measured against, and the percentile of
    // the priority fees paid in them.
    static constexpr int kHistoryBlocks = 20;
    static constexpr int kRewardPercentile = 90;
    // The latest base fee may be at most twice the highest of those blocks, and the
    // priority fee at most twice the highest paid there (or the fallback 1.5 gwei,
    // which the wallet itself uses when the node will not say).
    static constexpr quint64 kOverHistory = 2;
};

// Why `cost` may not be signed, in a text for the user; none when it keeps every
// bound. `baseFee` is the latest block's as the node gave it.
std::optional<QString> transferCostRefusal(const TransferCost &cost, const BigUint &baseFee, const FeeHistory &history,
                                           const BigUint &balanceWei);

// `value` smallest units as an exact decimal with `decimals` places, trailing zeros
// dropped ("0.0000504", "2.001", "0"): a cost is never shown rounded down.
QString exactUnits(const BigUint &value, int decimals);

} // namespace velto
