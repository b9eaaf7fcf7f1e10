#include "wallet/bitcoin_service.h"

#include "foundation/codec.h"
#include "foundation/rest_client.h"
#include "foundation/off_thread_read.h"

#include <QUrl>

namespace velto {

namespace {

// All the bitcoin there will ever be, in satoshi (21 million × 10^8): no sum of an
// address can be larger, and it takes 16 decimal digits.
constexpr quint64 kEsploraMaxSats = 2'100'000'000'000'000ULL;
constexpr qsizetype kEsploraMaxDigits = 16;

BigUint esploraWithinSupply(const BigUint &sats, const char *key)
{
    if (sats > BigUint(kEsploraMaxSats))
        throw QuantityRangeError(QStringLiteral("%1 is more than all bitcoin").arg(QLatin1String(key)));
    return sats;
}

// A figure of `chain_stats`: a whole decimal number, sent as a JSON number or a text.
BigUint esploraFigure(const Json &stats, const char *key)
{
    const auto it = stats.find(key);
    if (it == stats.end() || it->is_null())
        return {};
    if (it->is_number_unsigned())
        return esploraWithinSupply(BigUint(it->get<quint64>()), key);
    if (it->is_string()) {
        const std::string &digits = it->get_ref<const std::string &>();
        // Measured before a digit is read: a longer figure cannot be a sum of bitcoin.
        if (qsizetype(digits.size()) > kEsploraMaxDigits)
            throw QuantityRangeError(QStringLiteral("%1 has %2 digits, more than any sum of bitcoin")
                                         .arg(QLatin1String(key))
                                         .arg(qsizetype(digits.size())));
        return esploraWithinSupply(BigUint::fromDecimal(qs(digits)), key);
    }
    const QString shown = qs(it->dump());
    throw FormatError(QStringLiteral("%1 is not a whole decimal number: %2")
                          .arg(QLatin1String(key), shown.size() <= 64 ? shown : shown.left(64) + QStringLiteral("…")));
}

// Confirmed funded − spent of an address answer.
BigUint esploraBalance(const QByteArray &answer)
{
    const Json body =
        answer.isEmpty() ? Json::object() : parseJsonObject(answer, "esplora address", JsonLimits::reply());
    BigUint funded;
    BigUint spent;
    const auto stats = body.find("chain_stats");
    if (stats != body.end() && !stats->is_null()) {
        if (!stats->is_object())
            throw FormatError(QStringLiteral("chain_stats is not an object"));
        funded = esploraFigure(*stats, "funded_txo_sum");
        spent = esploraFigure(*stats, "spent_txo_sum");
    }
    return funded - spent;
}

} // namespace

BitcoinService::BitcoinService(ChainEndpointOptions options) : m_options(std::move(options))
{
    RestOptions rest;
    rest.baseUrl = m_options.url;
    rest.connectTimeoutMs = m_options.connectTimeoutMs;
    rest.receiveTimeoutMs = m_options.receiveTimeoutMs;
    rest.defaultHeaders = {};
    m_rest = std::make_shared<RestClient>(rest);
}

BitcoinService::~BitcoinService() = default;

QCoro::Task<WalletResult<BigUint>> BitcoinService::balanceSats(QString address)
{
    try {
        if (m_options.requireHttps && QUrl(m_options.url).scheme() != QLatin1String("https"))
            throw StateError(QStringLiteral("the Bitcoin balance service must be https"));
        const auto rest = m_rest;
        const RestResponse response = co_await rest->get(QStringLiteral("/address/") + pathSegment(address));
        auto read = [answer = response.body] { return esploraBalance(answer); };
        const BigUint sats = co_await readOffUiThread<BigUint>(std::move(read));
        co_return WalletOk<BigUint>{sats};
    } catch (...) {
        co_return WalletUnavailable<BigUint>{kBalanceFailed + errorText(std::current_exception())};
    }
}

} // namespace velto
