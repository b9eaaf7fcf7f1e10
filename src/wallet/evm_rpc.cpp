#include "wallet/evm_rpc.h"

#include "foundation/api_exception.h"
#include "foundation/rest_client.h"
#include "wallet/eip1559_tx.h"
#include "foundation/off_thread_read.h"
#include "wallet/rlp.h"

#include <QUrl>

namespace velto {

namespace {

QString evmFailureText() { return errorText(std::current_exception()); }

// A node's text or JSON, cut for a message: what it sends may be of any length.
QString evmExcerpt(const QString &text)
{
    constexpr qsizetype kShown = 200;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

QString evmExcerpt(const Json &value) { return evmExcerpt(qs(value.dump())); }

// The `result` of a JSON-RPC answer body, or its `error` thrown as EvmRpcError.
Json evmResultOf(const QByteArray &body)
{
    const Json answer = body.isEmpty() ? Json::object() : parseJsonObject(body, "JSON-RPC answer", JsonLimits::reply());
    const auto error = answer.find("error");
    if (error == answer.end() || error->is_null()) {
        const auto result = answer.find("result");
        return result == answer.end() ? Json() : *result;
    }
    if (error->is_object()) {
        const auto message = error->find("message");
        if (message == error->end())
            throw EvmRpcError(QStringLiteral("null"));
        throw EvmRpcError(message->is_string() ? evmExcerpt(qs(message->get<std::string>())) : evmExcerpt(*message));
    }
    throw EvmRpcError(error->is_string() ? evmExcerpt(qs(error->get<std::string>())) : evmExcerpt(*error));
}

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

QCoro::Task<QByteArray> EvmRpc::post(QString method, Json params)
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
    co_return QByteArray(response.body);
}

QCoro::Task<Json> EvmRpc::call(QString method, Json params)
{
    const QByteArray answer = co_await post(std::move(method), std::move(params));
    auto read = [answer] { return evmResultOf(answer); };
    co_return co_await readOffUiThread<Json>(std::move(read));
}

BigUint EvmRpc::readQuantity(const Json &result)
{
    if (!result.is_string())
        throw FormatError(QStringLiteral("quantity is not a text: %1").arg(evmExcerpt(result)));
    const std::string &raw = result.get_ref<const std::string &>();
    const std::string_view digits = raw.starts_with("0x") ? std::string_view(raw).substr(2) : std::string_view(raw);
    // Measured before anything is read: no word of the chain is wider.
    if (qsizetype(digits.size()) > kMaxQuantityDigits)
        throw QuantityRangeError(
            QStringLiteral("quantity beyond 256 bits: %1 hexadecimal digits").arg(qsizetype(digits.size())));
    return BigUint::fromHex(QString::fromUtf8(digits.data(), qsizetype(digits.size())));
}

QString EvmRpc::writeQuantity(const BigUint &value) { return QStringLiteral("0x") + value.toHex(); }

QCoro::Task<BigUint> EvmRpc::bigCall(QString method, Json params)
{
    const QByteArray answer = co_await post(std::move(method), std::move(params));
    auto read = [answer] { return readQuantity(evmResultOf(answer)); };
    co_return co_await readOffUiThread<BigUint>(std::move(read));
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
    const QByteArray answer = co_await post(QStringLiteral("eth_getBlockByNumber"), blockParams);
    auto read = [answer] {
        const Json block = evmResultOf(answer);
        if (!block.is_object())
            throw FormatError(QStringLiteral("the latest block is not an object"));
        const auto member = block.find("baseFeePerGas");
        return member != block.end() && !member->is_null() ? readQuantity(*member) : BigUint();
    };
    const BigUint baseFee = co_await readOffUiThread<BigUint>(std::move(read));
    co_return FeeData{.maxFee = baseFee * BigUint(2) + priority, .maxPriority = priority, .baseFee = baseFee};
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

QCoro::Task<FeeHistory> EvmRpc::feeHistory(int blocks, int percentile)
{
    const Json params = Json::array({ss(writeQuantity(BigUint(quint64(blocks)))), "latest", Json::array({percentile})});
    const QByteArray answer = co_await post(QStringLiteral("eth_feeHistory"), params);
    auto read = [answer, blocks] {
        const Json result = evmResultOf(answer);
        if (!result.is_object())
            throw FormatError(QStringLiteral("the fee history is not an object"));
        FeeHistory out;
        const auto baseFees = result.find("baseFeePerGas");
        if (baseFees == result.end() || !baseFees->is_array() || baseFees->empty())
            throw FormatError(QStringLiteral("the fee history has no base fees"));
        // One per block asked and the next block's: more is not an answer to the question.
        if (baseFees->size() > size_t(blocks) + 1)
            throw FormatError(QStringLiteral("the fee history has %1 base fees for %2 blocks")
                                  .arg(qsizetype(baseFees->size()))
                                  .arg(blocks));
        for (const Json &fee : *baseFees)
            out.baseFees.push_back(readQuantity(fee));
        const auto rewards = result.find("reward");
        if (rewards != result.end() && !rewards->is_null()) {
            if (!rewards->is_array() || rewards->size() > size_t(blocks))
                throw FormatError(QStringLiteral("the fee history's rewards are not one per block"));
            for (const Json &block : *rewards) {
                if (!block.is_array() || block.size() != 1)
                    throw FormatError(QStringLiteral("a block's reward is not one figure"));
                out.rewards.push_back(readQuantity(block.front()));
            }
        }
        return out;
    };
    co_return co_await readOffUiThread<FeeHistory>(std::move(read));
}

QCoro::Task<ChainRpcResult<QString>> EvmRpc::broadcastRawTx(QByteArray rawTx)
{
    try {
        const Json params = Json::array({ss(QStringLiteral("0x") + bytesToHex(rawTx))});
        const Json result = co_await call(QStringLiteral("eth_sendRawTransaction"), params);
        if (!result.is_string())
            throw FormatError(QStringLiteral("transaction hash is not a text: %1").arg(evmExcerpt(result)));
        co_return ChainRpcOk<QString>{qs(result.get<std::string>())};
    } catch (...) {
        co_return ChainRpcUnavailable<QString>{kBroadcastFailed + evmFailureText(), evmAnswerMayHaveCome()};
    }
}

} // namespace velto
