#include "wallet/evm_rpc.h"

#include "foundation/api_exception.h"
#include "foundation/rest_client.h"
#include "wallet/eip1559_tx.h"
#include "wallet/rlp.h"

#include <QUrl>

namespace velto {

namespace {

QString evmFailureText() { return errorText(std::current_exception()); }

bool evmAnswerMayHaveCome()
{
    try {
        throw;
    } catch (const ApiException &e) {
        return e.kind() == ApiException::Kind::ReceiveTimeout;
    } catch (...) {
        return false;
    }
}

} // namespace

EvmRpc::EvmRpc(ChainEndpointOptions options) : m_options(std::move(options))
{
    RestOptions rest;
    rest.baseUrl = m_options.url;
    rest.connectTimeoutMs = m_options.connectTimeoutMs;
    rest.receiveTimeoutMs = m_options.receiveTimeoutMs;
    rest.defaultHeaders = {};
    m_rest = std::make_shared<RestClient>(rest);
}

EvmRpc::~EvmRpc() = default;

QCoro::Task<Json> EvmRpc::call(QString method, Json params)
{
    if (!params.is_array())
        throw ArgumentError(QStringLiteral("JSON-RPC params must be an array"));
    const qint64 id = ++m_counter;
    const QUrl url(m_options.url);
    if (m_options.requireHttps && url.scheme() != QLatin1String("https"))
        throw StateError(QStringLiteral("the chain endpoint must be https"));
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["id"] = id;
    body["method"] = ss(method);
    body["params"] = std::move(params);
    const auto rest = m_rest;
    // Built before the wait: a braced list inside the awaited call trips GCC 12's coroutines.
    HttpHeaders headers;
    headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    const RestResponse response = co_await rest->send("POST", QString(), dumpJson(body), headers);
    const Json answer = response.body.isEmpty() ? Json::object() : response.jsonObject("JSON-RPC answer");
    const auto error = answer.find("error");
    if (error == answer.end() || error->is_null()) {
        const auto result = answer.find("result");
        co_return result == answer.end() ? Json() : *result;
    }
    if (error->is_object()) {
        const auto message = error->find("message");
        if (message == error->end())
            throw EvmRpcError(QStringLiteral("null"));
        throw EvmRpcError(message->is_string() ? qs(message->get<std::string>()) : qs(message->dump()));
    }
    throw EvmRpcError(error->is_string() ? qs(error->get<std::string>()) : qs(error->dump()));
}

BigUint EvmRpc::readQuantity(const Json &result)
{
    if (!result.is_string())
        throw FormatError(QStringLiteral("quantity is not a text: %1").arg(qs(result.dump())));
    QString text = qs(result.get<std::string>());
    if (text.startsWith(QLatin1String("0x")))
        text.remove(0, 2);
    return BigUint::fromHex(text);
}

QString EvmRpc::writeQuantity(const BigUint &value) { return QStringLiteral("0x") + value.toHex(); }

QCoro::Task<BigUint> EvmRpc::bigCall(QString method, Json params)
{
    const Json result = co_await call(std::move(method), std::move(params));
    co_return readQuantity(result);
}

QCoro::Task<ChainRpcResult<BigUint>> EvmRpc::balanceOf(QString address)
{
    try {
        const Json params = Json::array({ss(address), "latest"});
        const BigUint wei = co_await bigCall(QStringLiteral("eth_getBalance"), params);
        co_return ChainRpcOk<BigUint>{wei};
    } catch (...) {
        co_return ChainRpcUnavailable<BigUint>{kBalanceFailed + evmFailureText()};
    }
}

QCoro::Task<ChainRpcResult<BigUint>> EvmRpc::tokenBalanceOf(QString address)
{
    try {
        const QByteArray query = QByteArray::fromHex("70a08231") + QByteArray(12, '\0') + hexToBytes(address);
        Json callObject = Json::object();
        callObject["to"] = ss(kUsdcContract);
        callObject["data"] = ss(QStringLiteral("0x") + bytesToHex(query));
        const Json params = Json::array({callObject, "latest"});
        const BigUint units = co_await bigCall(QStringLiteral("eth_call"), params);
        co_return ChainRpcOk<BigUint>{units};
    } catch (...) {
        co_return ChainRpcUnavailable<BigUint>{kTokenBalanceFailed + evmFailureText()};
    }
}

QCoro::Task<ChainRpcResult<quint64>> EvmRpc::nonceOf(QString address)
{
    try {
        const Json params = Json::array({ss(address), "pending"});
        const BigUint count = co_await bigCall(QStringLiteral("eth_getTransactionCount"), params);
        const std::optional<quint64> nonce = count.toU64();
        // Cut down to 64 bits it would sign a transaction with a nonce the node never asked for.
        if (!nonce)
            throw RangeError(QStringLiteral("nonce beyond 64 bits: 0x%1").arg(count.toHex()));
        co_return ChainRpcOk<quint64>{*nonce};
    } catch (...) {
        co_return ChainRpcUnavailable<quint64>{kNonceFailed + evmFailureText()};
    }
}

QCoro::Task<FeeData> EvmRpc::feeData()
{
    BigUint priority(kFallbackPriorityFeeWei);
    try {
        priority = co_await bigCall(QStringLiteral("eth_maxPriorityFeePerGas"), Json::array());
    } catch (...) {
        priority = BigUint(kFallbackPriorityFeeWei);
    }
    const Json blockParams = Json::array({"latest", false});
    const Json block = co_await call(QStringLiteral("eth_getBlockByNumber"), blockParams);
    if (!block.is_object())
        throw FormatError(QStringLiteral("the latest block is not an object"));
    BigUint baseFee;
    const auto member = block.find("baseFeePerGas");
    if (member != block.end() && !member->is_null())
        baseFee = readQuantity(*member);
    co_return FeeData{.maxFee = baseFee * BigUint(2) + priority, .maxPriority = priority};
}

QCoro::Task<BigUint> EvmRpc::estimateGas(QByteArray data, QString from, QString to, BigUint value)
{
    Json callObject = Json::object();
    callObject["from"] = ss(from);
    callObject["to"] = ss(to);
    callObject["value"] = ss(writeQuantity(value));
    if (!data.isEmpty())
        callObject["data"] = ss(QStringLiteral("0x") + bytesToHex(data));
    const Json params = Json::array({callObject});
    const BigUint estimate = co_await bigCall(QStringLiteral("eth_estimateGas"), params);
    co_return estimate *BigUint(12) / 10;
}

QCoro::Task<ChainRpcResult<QString>> EvmRpc::broadcastRawTx(QByteArray rawTx)
{
    try {
        const Json params = Json::array({ss(QStringLiteral("0x") + bytesToHex(rawTx))});
        const Json result = co_await call(QStringLiteral("eth_sendRawTransaction"), params);
        if (!result.is_string())
            throw FormatError(QStringLiteral("transaction hash is not a text: %1").arg(qs(result.dump())));
        co_return ChainRpcOk<QString>{qs(result.get<std::string>())};
    } catch (...) {
        co_return ChainRpcUnavailable<QString>{kBroadcastFailed + evmFailureText(), evmAnswerMayHaveCome()};
    }
}

} // namespace velto
