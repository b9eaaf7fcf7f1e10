#include "wallet/transfer_cost.h"

#include "wallet/eip1559_tx.h"

#include <algorithm>

namespace velto {

namespace {

constexpr int kGweiDecimals = 9;

QString costGwei(const BigUint &wei) { return exactUnits(wei, kGweiDecimals); }

BigUint costHighest(const std::vector<BigUint> &figures)
{
    BigUint out;
    for (const BigUint &f : figures)
        out = std::max(out, f);
    return out;
}

} // namespace

QString exactUnits(const BigUint &value, int decimals)
{
    const QString digits = value.toDecimal().rightJustified(decimals + 1, QLatin1Char('0'));
    const qsizetype cut = digits.size() - decimals;
    QString fraction = digits.mid(cut);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString whole = digits.left(cut);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

std::optional<QString> transferCostRefusal(const TransferCost &cost, const BigUint &baseFee, const FeeHistory &history,
                                           const BigUint &balanceWei)
{
    if (cost.gasLimit > BigUint(TransferBounds::kMaxGasLimit))
        return QStringLiteral("가스 한도가 너무 커요: %1 (한도 %2). 보내지 않았어요.")
            .arg(cost.gasLimit.toDecimal())
            .arg(TransferBounds::kMaxGasLimit);
    if (cost.maxFeePerGas > BigUint(TransferBounds::kMaxFeePerGasWei))
        return QStringLiteral("네트워크 수수료가 한도를 넘어요: 가스당 최대 %1 gwei (한도 %2 gwei). 보내지 않았어요.")
            .arg(costGwei(cost.maxFeePerGas), costGwei(BigUint(TransferBounds::kMaxFeePerGasWei)));
    const BigUint highestBase = costHighest(history.baseFees);
    if (baseFee > highestBase * BigUint(TransferBounds::kOverHistory))
        return QStringLiteral("기본 수수료가 최근 블록보다 너무 높아요: 가스당 %1 gwei (최근 %2개 블록 최고 %3 gwei). "
                              "보내지 않았어요.")
            .arg(costGwei(baseFee))
            .arg(TransferBounds::kHistoryBlocks)
            .arg(costGwei(highestBase));
    const BigUint allowedPriority = std::max(BigUint(kFallbackPriorityFeeWei),
                                             costHighest(history.rewards) * BigUint(TransferBounds::kOverHistory));
    if (cost.maxPriorityFeePerGas > allowedPriority)
        return QStringLiteral(
                   "우선 수수료가 최근 블록보다 너무 높아요: 가스당 %1 gwei (허용 %2 gwei). 보내지 않았어요.")
            .arg(costGwei(cost.maxPriorityFeePerGas), costGwei(allowedPriority));
    if (cost.maxTotalWei() > balanceWei)
        return QStringLiteral("ETH 잔액이 모자라요: 최대 %1 ETH가 들 수 있는데 잔액은 %2 ETH예요. 보내지 않았어요.")
            .arg(exactUnits(cost.maxTotalWei(), kEthDecimals), exactUnits(balanceWei, kEthDecimals));
    return std::nullopt;
}

} // namespace velto
