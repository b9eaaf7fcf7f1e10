#pragma once
// The Bitcoin balance of a wallet address, read from an esplora-style REST service
// without credentials. Only confirmed figures count.
#include "wallet/big_uint.h"
#include "wallet/evm_rpc.h"
#include "wallet/wallet_results.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class RestClient;

class BitcoinService {
public:
    static inline const QString kBalanceFailed = QStringLiteral("잔액 조회 실패: ");

    // `options.url` is the API base ("…/api").
    explicit BitcoinService(ChainEndpointOptions options);
    ~BitcoinService();
    BitcoinService(const BitcoinService &) = delete;
    BitcoinService &operator=(const BitcoinService &) = delete;

    // GET "/address/<address>" (the address as one path segment): funded − spent of
    // `chain_stats`, in satoshi; a missing figure counts as 0. Every failure is
    // "잔액 조회 실패: " and its text.
    QCoro::Task<WalletResult<BigUint>> balanceSats(QString address);

private:
    ChainEndpointOptions m_options;
    std::shared_ptr<RestClient> m_rest;
};

} // namespace velto
