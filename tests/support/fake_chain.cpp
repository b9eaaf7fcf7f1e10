#include "fake_chain.h"

#include "fake_service.h"

#include <QUrlQuery>
#include <cctype>
#include <cryptopp/integer.h>
#include <cryptopp/keccak.h>
#include <cryptopp/misc.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <stdexcept>

namespace velto::test {

using CryptoPP::Integer;

namespace {

// A refusal that becomes a JSON-RPC error object.
struct ChainRefusal : std::runtime_error {
    ChainRefusal(int rpcCode, const std::string &message) : std::runtime_error(message), code(rpcCode) {}
    int code;
};

[[noreturn]] void refuse(const std::string &message, int code = -32000) { throw ChainRefusal(code, message); }

Integer chainInt(const QString &decimal)
{
    if (decimal.isEmpty())
        refuse("empty amount", -32602);
    for (QChar c : decimal)
        if (!c.isDigit() || c.unicode() > '9')
            refuse("amount is not a whole decimal number: " + decimal.toStdString(), -32602);
    return Integer((decimal.toStdString() + ".").c_str());
}

Integer chainU64(quint64 v) { return Integer(Integer::POSITIVE, CryptoPP::lword(v)); }

QString chainDecimal(const Integer &v) { return QString::fromStdString(CryptoPP::IntToString(v, 10)); }

std::string chainQuantity(const Integer &v) { return "0x" + CryptoPP::IntToString(v, 16); }

Integer chainIntOfBytes(const QByteArray &b)
{
    if (b.isEmpty())
        return Integer::Zero();
    return Integer(reinterpret_cast<const CryptoPP::byte *>(b.constData()), size_t(b.size()));
}

// A quantity text as JSON-RPC writes it: "0x" and at least one hex digit.
Integer chainReadQuantity(const Json &v)
{
    if (!v.is_string())
        refuse("quantity is not a text", -32602);
    const std::string s = v.get<std::string>();
    if (s.size() < 3 || s.rfind("0x", 0) != 0)
        refuse("bad quantity " + s, -32602);
    for (size_t i = 2; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            refuse("bad quantity " + s, -32602);
    return Integer((s.substr(2) + "h").c_str());
}

QByteArray chainKeccak(const QByteArray &data)
{
    CryptoPP::Keccak_256 k;
    QByteArray out(32, '\0');
    k.CalculateDigest(reinterpret_cast<CryptoPP::byte *>(out.data()),
                      reinterpret_cast<const CryptoPP::byte *>(data.constData()), size_t(data.size()));
    return out;
}

QByteArray chainHex(const std::string &text)
{
    if (text.rfind("0x", 0) != 0 || text.size() % 2 != 0)
        refuse("bad hex data", -32602);
    QByteArray out;
    for (size_t i = 2; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            refuse("bad hex data", -32602);
    return QByteArray::fromHex(QByteArray::fromStdString(text.substr(2)));
}

QString chainAddress(const Json &v)
{
    if (!v.is_string())
        refuse("address is not a text", -32602);
    QString a = qs(v.get<std::string>()).toLower();
    if (a.size() != 42 || !a.startsWith(QLatin1String("0x")))
        refuse("bad address", -32602);
    chainHex(ss(a));
    return a;
}

// --- the fake's own RLP reader: canonical forms only.
struct ChainRlp {
    bool list = false;
    QByteArray bytes;
    QList<ChainRlp> items;
    QByteArray raw; // the item's whole encoding
};

qsizetype chainRlpLength(const QByteArray &in, qsizetype pos, int n)
{
    if (n > 8 || pos + n > in.size())
        refuse("rlp: truncated length");
    if (quint8(in[pos]) == 0)
        refuse("rlp: length with a leading zero");
    quint64 len = 0;
    for (int i = 0; i < n; ++i)
        len = (len << 8) | quint8(in[pos + i]);
    if (len <= 55)
        refuse("rlp: long form for a short length");
    if (len > quint64(in.size()))
        refuse("rlp: length beyond the input");
    return qsizetype(len);
}

ChainRlp chainRlpRead(const QByteArray &in, qsizetype &pos, int depth)
{
    if (depth > 16)
        refuse("rlp: too deep");
    if (pos >= in.size())
        refuse("rlp: truncated");
    const qsizetype start = pos;
    const int b = quint8(in[pos]);
    ChainRlp out;
    qsizetype len = 0;
    qsizetype body = 0;
    if (b < 0x80) {
        out.bytes = in.mid(pos, 1);
        pos += 1;
        out.raw = in.mid(start, 1);
        return out;
    }
    if (b <= 0xb7) {
        len = b - 0x80;
        body = pos + 1;
    } else if (b < 0xc0) {
        len = chainRlpLength(in, pos + 1, b - 0xb7);
        body = pos + 1 + (b - 0xb7);
    } else if (b <= 0xf7) {
        out.list = true;
        len = b - 0xc0;
        body = pos + 1;
    } else {
        out.list = true;
        len = chainRlpLength(in, pos + 1, b - 0xf7);
        body = pos + 1 + (b - 0xf7);
    }
    if (body + len > in.size())
        refuse("rlp: truncated");
    if (!out.list) {
        out.bytes = in.mid(body, len);
        if (len == 1 && quint8(out.bytes[0]) < 0x80)
            refuse("rlp: single byte with a prefix");
    } else {
        qsizetype inner = body;
        while (inner < body + len)
            out.items.append(chainRlpRead(in.left(body + len), inner, depth + 1));
    }
    pos = body + len;
    out.raw = in.mid(start, pos - start);
    return out;
}

QByteArray chainListPrefix(qsizetype len)
{
    if (len <= 55)
        return QByteArray(1, char(0xc0 + len));
    QByteArray n;
    for (quint64 v = quint64(len); v; v >>= 8)
        n.prepend(char(v & 0xff));
    return QByteArray(1, char(0xf7 + n.size())) + n;
}

Integer chainScalar(const ChainRlp &item, const char *what)
{
    if (item.list)
        refuse(std::string("rlp: ") + what + " is a list");
    if (!item.bytes.isEmpty() && item.bytes[0] == 0)
        refuse(std::string("rlp: ") + what + " has a leading zero");
    if (item.bytes.size() > 32)
        refuse(std::string("rlp: ") + what + " beyond 256 bits");
    return chainIntOfBytes(item.bytes);
}

// The sender of a signing hash and a (r, s, y-parity) signature.
QString chainRecover(const QByteArray &hash, const QByteArray &r, const QByteArray &s, int parity)
{
    static secp256k1_context *ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (r.size() > 32 || s.size() > 32 || parity < 0 || parity > 1)
        refuse("invalid signature");
    QByteArray compact = QByteArray(32 - r.size(), '\0') + r + QByteArray(32 - s.size(), '\0') + s;
    secp256k1_ecdsa_recoverable_signature sig;
    secp256k1_pubkey pub;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(
            ctx, &sig, reinterpret_cast<const unsigned char *>(compact.constData()), parity) ||
        !secp256k1_ecdsa_recover(ctx, &pub, &sig, reinterpret_cast<const unsigned char *>(hash.constData())))
        refuse("invalid signature");
    unsigned char out[65];
    size_t outLen = sizeof out;
    secp256k1_ec_pubkey_serialize(ctx, out, &outLen, &pub, SECP256K1_EC_UNCOMPRESSED);
    const QByteArray digest = chainKeccak(QByteArray(reinterpret_cast<const char *>(out + 1), 64));
    return QStringLiteral("0x") + QString::fromLatin1(digest.right(20).toHex());
}

struct ChainCall {
    FakeChain &chain;
    const Json &params;

    const Json &param(size_t i) const
    {
        if (!params.is_array() || params.size() <= i)
            refuse("missing params", -32602);
        return params[i];
    }

    Json balance() const { return chainQuantity(chainInt(chain.account(chainAddress(param(0))).wei)); }

    Json call() const
    {
        const Json &o = param(0);
        if (!o.is_object() || !o.contains("to") || !o.contains("data"))
            refuse("execution reverted");
        if (chainAddress(o["to"]) != kFakeUsdcContract)
            refuse("execution reverted");
        if (!o["data"].is_string())
            refuse("bad data", -32602);
        const QByteArray data = chainHex(o["data"].get<std::string>());
        if (data.size() != 36 || data.left(4) != QByteArray::fromHex("70a08231") ||
            data.mid(4, 12) != QByteArray(12, '\0'))
            refuse("execution reverted");
        const QString who = QStringLiteral("0x") + QString::fromLatin1(data.mid(16).toHex());
        const Integer units = chainInt(chain.account(who).usdc);
        QByteArray out(32, '\0');
        units.Encode(reinterpret_cast<CryptoPP::byte *>(out.data()), 32);
        return "0x" + out.toHex().toStdString();
    }

    Json nonce() const { return chainQuantity(chainU64((chain.account(chainAddress(param(0))).nonce))); }

    Json block() const
    {
        Json b = Json::object();
        b["number"] = "0x1";
        b["hash"] = "0x" + std::string(64, '1');
        if (!chain.omitBaseFee)
            b["baseFeePerGas"] = chainQuantity(chainInt(chain.baseFeeWei));
        return b;
    }

    // eth_feeHistory [blocks, "latest", [percentile]]: the base fee of each block and
    // the next one's, and the priority fee as the one paid at the percentile.
    Json feeHistory() const
    {
        const Integer blocks = chainReadQuantity(param(0));
        if (blocks.IsZero() || blocks > Integer(1024))
            refuse("invalid block count", -32602);
        if (!param(2).is_array() || param(2).size() != 1)
            refuse("one reward percentile expected", -32602);
        const long n = blocks.ConvertToLong();
        Json baseFees = Json::array();
        Json rewards = Json::array();
        Json ratios = Json::array();
        for (long i = 0; i <= n; ++i)
            baseFees.push_back(chainQuantity(chainInt(chain.historyBaseFeeWei.value_or(chain.baseFeeWei))));
        for (long i = 0; i < n; ++i) {
            rewards.push_back(Json::array({chainQuantity(chainInt(chain.priorityFeeWei))}));
            ratios.push_back(0.5);
        }
        return Json{{"oldestBlock", "0x1"}, {"baseFeePerGas", baseFees}, {"gasUsedRatio", ratios}, {"reward", rewards}};
    }

    Json estimate() const
    {
        const Json &o = param(0);
        if (!o.is_object() || !o.contains("from") || !o.contains("to"))
            refuse("missing from or to", -32602);
        const QString from = chainAddress(o["from"]);
        const QString to = chainAddress(o["to"]);
        const Integer value = o.contains("value") ? chainReadQuantity(o["value"]) : Integer::Zero();
        if (!o.contains("data")) {
            if (chainInt(chain.account(from).wei) < value)
                refuse("insufficient funds for transfer");
            return chainQuantity(chainInt(chain.ethGas));
        }
        if (!o["data"].is_string())
            refuse("bad data", -32602);
        const QByteArray data = chainHex(o["data"].get<std::string>());
        if (to != kFakeUsdcContract || data.size() != 68 || data.left(4) != QByteArray::fromHex("a9059cbb"))
            refuse("execution reverted");
        if (chainInt(chain.account(from).usdc) < chainIntOfBytes(data.mid(36)))
            refuse("execution reverted: ERC20: transfer amount exceeds balance");
        return chainQuantity(chainInt(chain.tokenGas));
    }

    Json sendRaw() const
    {
        if (!param(0).is_string())
            refuse("raw transaction is not a text", -32602);
        const QByteArray raw = chainHex(param(0).get<std::string>());
        if (raw.isEmpty() || raw[0] != 0x02)
            refuse("transaction type not supported");
        const QByteArray rlp = raw.mid(1);
        qsizetype pos = 0;
        const ChainRlp tx = chainRlpRead(rlp, pos, 0);
        if (pos != rlp.size() || !tx.list || tx.items.size() != 12)
            refuse("rlp: not a signed type-2 transaction");
        const QList<ChainRlp> &f = tx.items;
        if (chainScalar(f[0], "chain id") != chainU64((chain.chainId)))
            refuse("invalid chain id for signer");
        const Integer nonce = chainScalar(f[1], "nonce");
        const Integer priority = chainScalar(f[2], "max priority fee");
        const Integer maxFee = chainScalar(f[3], "max fee");
        const Integer gasLimit = chainScalar(f[4], "gas limit");
        if (f[5].list || f[5].bytes.size() != 20)
            refuse("rlp: destination is not 20 bytes");
        const QString to = QStringLiteral("0x") + QString::fromLatin1(f[5].bytes.toHex());
        const Integer value = chainScalar(f[6], "value");
        if (f[7].list || !f[8].list || !f[8].items.isEmpty())
            refuse("rlp: bad data or access list");
        const QByteArray data = f[7].bytes;
        const Integer parity = chainScalar(f[9], "y parity");
        if (parity > Integer::One())
            refuse("invalid signature: y parity above 1");
        // The signing payload: the nine unsigned fields exactly as they were sent.
        QByteArray unsignedFields;
        for (int i = 0; i < 9; ++i)
            unsignedFields += f[i].raw;
        const QByteArray signingHash =
            chainKeccak(QByteArray(1, '\x02') + chainListPrefix(unsignedFields.size()) + unsignedFields);
        const QString from = chainRecover(signingHash, f[10].bytes, f[11].bytes, int(parity.ConvertToLong()));

        FakeChainAccount &sender = chain.account(from);
        if (nonce != chainU64((sender.nonce)))
            refuse(nonce < chainU64((sender.nonce)) ? "nonce too low" : "nonce too high");
        const Integer baseFee = chainInt(chain.baseFeeWei);
        if (maxFee < baseFee)
            refuse("max fee per gas less than block base fee");
        if (priority > maxFee)
            refuse("max priority fee per gas higher than max fee per gas");
        const bool token = to == kFakeUsdcContract;
        const Integer gasUsed = chainInt(token ? chain.tokenGas : chain.ethGas);
        if (gasLimit < gasUsed)
            refuse("intrinsic gas too low");
        const Integer wei = chainInt(sender.wei);
        if (wei < value + gasLimit * maxFee)
            refuse("insufficient funds for gas * price + value");
        FakeChainTx record;
        if (token) {
            if (!value.IsZero() || data.size() != 68 || data.left(4) != QByteArray::fromHex("a9059cbb") ||
                data.mid(4, 12) != QByteArray(12, '\0'))
                refuse("execution reverted");
            const Integer amount = chainIntOfBytes(data.mid(36));
            if (chainInt(sender.usdc) < amount)
                refuse("execution reverted: ERC20: transfer amount exceeds balance");
            record.to = QStringLiteral("0x") + QString::fromLatin1(data.mid(16, 20).toHex());
            record.amount = chainDecimal(amount);
            record.usdc = true;
        } else {
            if (!data.isEmpty())
                refuse("execution reverted");
            record.to = to;
            record.amount = chainDecimal(value);
        }
        const Integer price = baseFee + priority < maxFee ? baseFee + priority : maxFee;
        sender.wei = chainDecimal(wei - value - gasUsed * price);
        sender.nonce += 1;
        FakeChainAccount &recipient = chain.account(record.to);
        if (token) {
            chain.account(from).usdc = chainDecimal(chainInt(chain.account(from).usdc) - chainInt(record.amount));
            recipient.usdc = chainDecimal(chainInt(recipient.usdc) + chainInt(record.amount));
        } else {
            recipient.wei = chainDecimal(chainInt(recipient.wei) + value);
        }
        record.hash = QStringLiteral("0x") + QString::fromLatin1(chainKeccak(raw).toHex());
        record.from = from;
        record.nonce = nonce.ConvertToLong();
        record.gasLimit = chainDecimal(gasLimit);
        record.maxFeePerGas = chainDecimal(maxFee);
        record.maxPriorityFeePerGas = chainDecimal(priority);
        record.raw = raw;
        chain.transactions.append(record);
        return ss(record.hash);
    }
};

FakeResponse chainSilence()
{
    FakeStream never;
    never.noHead = true;
    return FakeResponse::streamed(std::move(never), "application/json");
}

FakeResponse chainAnswer(const Json &id, const char *member, Json value)
{
    Json out = Json::object();
    out["jsonrpc"] = "2.0";
    out["id"] = id;
    out[member] = std::move(value);
    return FakeResponse::json(out);
}

FakeResponse handleChainRequest(FakeChain &chain, const FakeRequest &req)
{
    Json body;
    try {
        body = req.json();
    } catch (const std::exception &) {
        return chainAnswer(nullptr, "error", Json{{"code", -32700}, {"message", "parse error"}});
    }
    chain.bodies.append(body);
    if (!body.is_object() || !body.contains("method") || !body["method"].is_string())
        return chainAnswer(nullptr, "error", Json{{"code", -32600}, {"message", "invalid request"}});
    const Json id = body.contains("id") ? body["id"] : Json();
    const QString method = qs(body["method"].get<std::string>());
    auto hook = chain.hooks.find(method);
    if (hook != chain.hooks.end()) {
        const FakeRpcHook h = *hook;
        if (hook->times > 0 && --hook->times == 0)
            chain.hooks.erase(hook);
        if (h.silent)
            return chainSilence();
        if (h.error)
            return chainAnswer(id, "error", *h.error);
        if (h.result)
            return chainAnswer(id, "result", *h.result);
    }
    const Json params = body.contains("params") ? body["params"] : Json::array();
    const ChainCall call{chain, params};
    try {
        if (method == QLatin1String("eth_chainId"))
            return chainAnswer(id, "result", chainQuantity(chainU64((chain.chainId))));
        if (method == QLatin1String("eth_getBalance"))
            return chainAnswer(id, "result", call.balance());
        if (method == QLatin1String("eth_call"))
            return chainAnswer(id, "result", call.call());
        if (method == QLatin1String("eth_getTransactionCount"))
            return chainAnswer(id, "result", call.nonce());
        if (method == QLatin1String("eth_maxPriorityFeePerGas"))
            return chainAnswer(id, "result", chainQuantity(chainInt(chain.priorityFeeWei)));
        if (method == QLatin1String("eth_getBlockByNumber"))
            return chainAnswer(id, "result", call.block());
        if (method == QLatin1String("eth_estimateGas"))
            return chainAnswer(id, "result", call.estimate());
        if (method == QLatin1String("eth_feeHistory"))
            return chainAnswer(id, "result", call.feeHistory());
        if (method == QLatin1String("eth_sendRawTransaction"))
            return chainAnswer(id, "result", call.sendRaw());
        refuse("the method " + method.toStdString() + " does not exist/is not available", -32601);
    } catch (const ChainRefusal &e) {
        return chainAnswer(id, "error", Json{{"code", e.code}, {"message", e.what()}});
    }
}

Json esploraFigure(const FakeChain &chain, const QString &decimal)
{
    if (chain.figuresAsText)
        return ss(decimal);
    return decimal.toULongLong();
}

FakeResponse handleEsplora(FakeChain &chain, const FakeRequest &req)
{
    if (chain.esploraSilent)
        return chainSilence();
    if (chain.esploraStatus)
        return FakeResponse::raw(*chain.esploraStatus, "error", "text/plain");
    if (chain.esploraRawBody)
        return FakeResponse::raw(200, *chain.esploraRawBody, "application/json");
    const QString address = req.params.value(QStringLiteral("address"));
    const FakeBitcoinAddress figures = chain.bitcoin.value(address);
    Json stats = Json::object();
    stats["funded_txo_count"] = figures.funded == QLatin1String("0") ? 0 : 1;
    stats["funded_txo_sum"] = esploraFigure(chain, figures.funded);
    stats["spent_txo_count"] = figures.spent == QLatin1String("0") ? 0 : 1;
    stats["spent_txo_sum"] = esploraFigure(chain, figures.spent);
    stats["tx_count"] = 0;
    Json mempool = Json::object();
    mempool["funded_txo_count"] = 0;
    mempool["funded_txo_sum"] = 0;
    mempool["spent_txo_count"] = 0;
    mempool["spent_txo_sum"] = 0;
    mempool["tx_count"] = 0;
    return FakeResponse::json(Json{{"address", ss(address)}, {"chain_stats", stats}, {"mempool_stats", mempool}});
}

} // namespace

void FakeChain::fund(const QString &address, const QString &wei, const QString &usdc)
{
    FakeChainAccount &a = account(address);
    a.wei = chainDecimal(chainInt(a.wei) + chainInt(wei));
    a.usdc = chainDecimal(chainInt(a.usdc) + chainInt(usdc));
}

QList<Json> FakeChain::bodiesOf(const QString &method) const
{
    QList<Json> out;
    for (const Json &b : bodies)
        if (b.is_object() && b.contains("method") && b["method"] == ss(method))
            out.append(b);
    return out;
}

void installChainFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("POST", QStringLiteral("/chain/base"),
                  [svc](const FakeRequest &req) { return handleChainRequest(svc->state<FakeChain>(), req); });
    service.route("GET", QStringLiteral("/esplora/api/address/:address"),
                  [svc](const FakeRequest &req) { return handleEsplora(svc->state<FakeChain>(), req); });
}

namespace {

FakeResponse chainDevPage(const QString &message)
{
    QByteArray html = "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                      "<title>Velto fake: chain</title></head><body><h1>지갑 충전 (개발용)</h1>";
    if (!message.isEmpty())
        html += "<p role=\"status\">" + message.toHtmlEscaped().toUtf8() + "</p>";
    html += "<form method=\"post\" action=\"/dev/chain\">"
            "<label>Base 주소 <input name=\"address\" size=\"44\"></label><br>"
            "<label>ETH (wei) <input name=\"wei\" value=\"1000000000000000000\"></label><br>"
            "<label>USDC (units) <input name=\"usdc\" value=\"25000000\"></label><br>"
            "<label>비트코인 주소 <input name=\"btc\" size=\"64\"></label><br>"
            "<label>BTC (satoshi) <input name=\"sats\" value=\"150000\"></label><br>"
            "<button type=\"submit\">충전</button></form></body></html>";
    return FakeResponse::raw(200, html, "text/html; charset=utf-8");
}

} // namespace

void installChainDevPage(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/dev/chain"), [](const FakeRequest &) { return chainDevPage({}); });
    service.route("POST", QStringLiteral("/dev/chain"), [svc](const FakeRequest &req) {
        const QUrlQuery form(QString::fromUtf8(req.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        const auto field = [&form](const char *name) {
            return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).trimmed();
        };
        FakeChain &chain = svc->state<FakeChain>();
        QStringList done;
        try {
            const QString address = field("address");
            if (!address.isEmpty()) {
                chainAddress(ss(address));
                chain.fund(address, field("wei").isEmpty() ? QStringLiteral("0") : field("wei"),
                           field("usdc").isEmpty() ? QStringLiteral("0") : field("usdc"));
                done << address;
            }
            const QString btc = field("btc");
            if (!btc.isEmpty()) {
                FakeBitcoinAddress &b = chain.bitcoin[btc];
                b.funded = chainDecimal(chainInt(b.funded) +
                                        chainInt(field("sats").isEmpty() ? QStringLiteral("0") : field("sats")));
                done << btc;
            }
        } catch (const ChainRefusal &e) {
            return chainDevPage(QString::fromStdString(e.what()));
        }
        return chainDevPage(done.isEmpty() ? QStringLiteral("nothing to fund")
                                           : QStringLiteral("funded ") + done.join(QStringLiteral(", ")));
    });
}

} // namespace velto::test
