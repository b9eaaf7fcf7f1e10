#pragma once
// The wallet's connection to the Base network: JSON-RPC 2.0 over HTTPS to a public
// endpoint, without credentials and without the service in between. Balance, nonce
// and broadcast come back as ChainRpcResult with a fixed prefix before the failure's
// text; the fee and gas queries throw.
#include "foundation/errors.h"
#include "foundation/json.h"
#include "wallet/big_uint.h"
#include "wallet/wallet_results.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <vector>

namespace velto {

class RestClient;

// An answer that carries an `error` member; prints as "EvmRpcError: " + its message.
class EvmRpcError : public VeltoError {
public:
    explicit EvmRpcError(const QString &message)
        : VeltoError(QStringLiteral("EvmRpcError: ") + message), m_message(message)
    {}
    const QString &rpcMessage() const { return m_message; }
    const char *typeName() const override { return "EvmRpcError"; }

private:
    QString m_message;
};

// Where and how a wallet client reaches an outside endpoint.
struct ChainEndpointOptions {
    QString url;                  // the JSON-RPC endpoint, or the Bitcoin API base
    int connectTimeoutMs = 20000; // until the request has been handed over
    // From then until the whole answer: a silent endpoint must not keep a balance
    // loading for ever.
    int receiveTimeoutMs = 30000;
    // Refuse any endpoint that is not https (every build but a development one).
    bool requireHttps = true;
};

struct FeeData {
    BigUint maxFee;      // 2 × base fee + priority fee, wei
    BigUint maxPriority; // wei
    BigUint baseFee;     // the latest block's, wei
};

// The node's fees of its latest blocks (eth_feeHistory), oldest first.
struct FeeHistory {
    std::vector<BigUint> baseFees; // one per block and the next block's, wei
    std::vector<BigUint> rewards;  // the priority fee paid at the asked percentile, per block, wei
};

class EvmRpc {
public:
    static inline const QString kBalanceFailed = QStringLiteral("잔액 조회 실패: ");
    static inline const QString kTokenBalanceFailed = QStringLiteral("토큰 잔액 조회 실패: ");
    static inline const QString kNonceFailed = QStringLiteral("nonce 조회 실패: ");
    static inline const QString kBroadcastFailed = QStringLiteral("전송 실패: ");

    explicit EvmRpc(ChainEndpointOptions options);
    ~EvmRpc();
    EvmRpc(const EvmRpc &) = delete;
    EvmRpc &operator=(const EvmRpc &) = delete;

    // One call: {"jsonrpc": "2.0", "id": n, "method", "params"} with n counting from 1
    // per client; the answer's `result` (null when absent), or EvmRpcError when it
    // carries an `error`. The answer is parsed on a worker thread.
    QCoro::Task<Json> call(QString method, Json params);
    // A call whose result is a hexadecimal quantity text, read on the worker too.
    QCoro::Task<BigUint> bigCall(QString method, Json params);

    QCoro::Task<ChainRpcResult<BigUint>> balanceOf(QString address);
    // USDC balanceOf(address) through eth_call, in token units.
    QCoro::Task<ChainRpcResult<BigUint>> tokenBalanceOf(QString address);
    // The pending transaction count; one beyond 64 bits is a failure, never cut down.
    QCoro::Task<ChainRpcResult<quint64>> nonceOf(QString address);
    // Priority fee (1.5 gwei when the node will not say) and 2 × base fee + it; a
    // failed block lookup throws.
    QCoro::Task<FeeData> feeData();
    // The node's estimate with a 20 % margin (× 12 / 10, the fraction dropped).
    QCoro::Task<BigUint> estimateGas(QByteArray data, QString from, QString to, BigUint value);
    // The base fees and the priority fees at `percentile` of the latest `blocks`
    // blocks; throws when the node will not say or answers more than was asked.
    QCoro::Task<FeeHistory> feeHistory(int blocks, int percentile);
    // The hash the node answers. When the request went out and no answer came in
    // time, the result says `outcomeUnknown`: the node may have taken it.
    QCoro::Task<ChainRpcResult<QString>> broadcastRawTx(QByteArray rawTx);

    // A quantity text: optional "0x", then 1 to 64 hexadecimal digits (256 bits, the
    // widest word of the chain). A longer one is a QuantityRangeError, refused before
    // a digit of it is read.
    static BigUint readQuantity(const Json &result);
    static constexpr qsizetype kMaxQuantityDigits = 64;
    // "0x" + lower-case hex without leading zeros ("0x0" for zero).
    static QString writeQuantity(const BigUint &value);

private:
    // Sends one call and answers the body as it came.
    QCoro::Task<QByteArray> post(QString method, Json params);

    ChainEndpointOptions m_options;
    std::shared_ptr<RestClient> m_rest;
    qint64 m_counter = 0;
};

} // namespace velto
