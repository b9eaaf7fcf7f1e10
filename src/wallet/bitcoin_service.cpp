#include "wallet/bitcoin_service.h"

#include "foundation/codec.h"
#include "foundation/rest_client.h"

#include <QUrl>

namespace velto {

namespace {

// A figure of `chain_stats`: a whole decimal number, sent as a JSON number or a text.
BigUint esploraFigure(const Json &stats, const char *key)
{
    const auto it = stats.find(key);
    if (it == stats.end() || it->is_null())
        return {};
    if (it->is_number_unsigned())
        return BigUint(it->get<quint64>());
    if (it->is_string())
        return BigUint::fromDecimal(qs(it->get<std::string>()));
    throw FormatError(QStringLiteral("%1 is not a whole decimal number: %2").arg(QLatin1String(key), qs(it->dump())));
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
        const Json body = response.body.isEmpty() ? Json::object() : response.jsonObject("esplora address");
        BigUint funded;
        BigUint spent;
        const auto stats = body.find("chain_stats");
        if (stats != body.end() && !stats->is_null()) {
            if (!stats->is_object())
                throw FormatError(QStringLiteral("chain_stats is not an object"));
            funded = esploraFigure(*stats, "funded_txo_sum");
            spent = esploraFigure(*stats, "spent_txo_sum");
        }
        co_return WalletOk<BigUint>{funded - spent};
    } catch (...) {
        co_return WalletUnavailable<BigUint>{kBalanceFailed + errorText(std::current_exception())};
    }
}

} // namespace velto
