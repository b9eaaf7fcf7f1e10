#pragma once
// A Base network node and an esplora-style Bitcoin balance service, on the fake's
// loopback listeners (tests point the wallet's endpoints here):
//   POST /chain/base             JSON-RPC 2.0, one request per body: eth_getBalance,
//                                eth_call (USDC balanceOf), eth_getTransactionCount,
//                                eth_maxPriorityFeePerGas, eth_getBlockByNumber,
//                                eth_estimateGas, eth_feeHistory, eth_sendRawTransaction,
//                                eth_chainId.
//                                Refusals are JSON-RPC error objects (code -32000).
//   GET  /esplora/api/address/:address
//                                {"address", "chain_stats", "mempool_stats"}; figures as
//                                numbers, or as texts when `figuresAsText` is set; a
//                                status, a body of the test's own, or silence on request.
// eth_sendRawTransaction reads the type-2 envelope with an RLP reader of its own,
// checks the chain id, recovers the sender with libsecp256k1, hashes with Crypto++'s
// Keccak-256, checks nonce and funds (value + gas limit × max fee), then moves the
// ETH or the USDC, charges the gas actually used at the effective price and answers
// the hash. Every request body is kept in `bodies`; `hooks` replace the answer of a
// method (an error object, a result of their own, or silence).
// Tests reach the state through `service.state<FakeChain>()`; amounts are decimal
// texts of any size.
#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velto::test {

class FakeService;

inline const QString kFakeUsdcContract = QStringLiteral("0x833589fcd6edb6e08f4c7c32d4f71b54bda02913");

struct FakeChainAccount {
    QString wei = QStringLiteral("0");
    QString usdc = QStringLiteral("0"); // token units (6 decimals)
    quint64 nonce = 0;
};

// One accepted transfer.
struct FakeChainTx {
    QString hash; // "0x" + 64 lower-case hex digits
    QString from; // lower-case "0x" address, recovered from the signature
    QString to;   // the recipient (for USDC the token's recipient, not the contract)
    QString amount;
    bool usdc = false;
    quint64 nonce = 0;
    QString gasLimit;
    QString maxFeePerGas;
    QString maxPriorityFeePerGas;
    QByteArray raw;
};

// Replaces the answer of one method for the next `times` calls (-1: until cleared).
struct FakeRpcHook {
    std::optional<Json> error;  // answer {"error": this}
    std::optional<Json> result; // answer {"result": this}
    bool silent = false;        // never answer
    int times = -1;

    static FakeRpcHook errorOf(Json error, int times = 1) { return {std::move(error), std::nullopt, false, times}; }
    static FakeRpcHook resultOf(Json result, int times = 1) { return {std::nullopt, std::move(result), false, times}; }
    static FakeRpcHook silence(int times = 1) { return {std::nullopt, std::nullopt, true, times}; }
};

struct FakeBitcoinAddress {
    QString funded = QStringLiteral("0");
    QString spent = QStringLiteral("0");
};

struct FakeChain {
    QHash<QString, FakeChainAccount> accounts; // by lower-case address
    QString baseFeeWei = QStringLiteral("1000000000");
    QString priorityFeeWei = QStringLiteral("1000000");
    bool omitBaseFee = false; // blocks without baseFeePerGas
    // The base fee eth_feeHistory gives every recent block; none: `baseFeeWei`. Its
    // priority fees are `priorityFeeWei`.
    std::optional<QString> historyBaseFeeWei;
    QString ethGas = QStringLiteral("21000");
    QString tokenGas = QStringLiteral("52000");
    qint64 chainId = 8453;
    QHash<QString, FakeRpcHook> hooks; // by method
    QList<Json> bodies;                // every JSON-RPC request body, in order
    QList<FakeChainTx> transactions;   // accepted, in order

    // Esplora.
    QHash<QString, FakeBitcoinAddress> bitcoin; // by address as given
    bool figuresAsText = false;
    std::optional<int> esploraStatus;         // answer every address request with this status
    std::optional<QByteArray> esploraRawBody; // answer every address request with this 200 body
    bool esploraSilent = false;

    FakeChainAccount &account(const QString &address) { return accounts[address.toLower()]; }
    void fund(const QString &address, const QString &wei, const QString &usdc);
    QList<Json> bodiesOf(const QString &method) const;
    void hook(const QString &method, const FakeRpcHook &h) { hooks.insert(method, h); }
};

// The local runs' page that funds an address ("/dev/chain"): a form with the Base
// address, ETH and USDC amounts in wei and units, and a Bitcoin address with satoshi.
void installChainDevPage(FakeService &service);

} // namespace velto::test
