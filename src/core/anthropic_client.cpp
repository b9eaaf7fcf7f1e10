/*
 * Builds and sends messages-endpoint requests. `call` gathers the REST options, path, body, extra
 * headers and https rule into a VendorCall. `post` sends one after checking that rule, and
 * `probeKey` hands `probeVendorKey` a maker of the one-token probe call.
 */
#include "core/anthropic_client.h"

#include "foundation/api_exception.h"

namespace velto {

AnthropicClient::AnthropicClient(Options options, QString key, QNetworkAccessManager *network)
    : m_options(std::move(options)), m_key(std::move(key)), m_network(network)
{}

HttpHeaders AnthropicClient::headers(const QString &key)
{
    return {
        {"x-api-key", key.toUtf8()}, {"anthropic-version", kApiVersion.toUtf8()}, {"content-type", "application/json"}};
}

Json AnthropicClient::probeBody()
{
    return Json{{"model", ss(kProbeModel)},
                {"max_tokens", 1},
                {"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}};
}

VendorCall AnthropicClient::call(QByteArray body, HttpHeaders extraHeaders) const
{
    RestOptions options =
        vendorRestOptions(m_options.baseUrl, headers(m_key), m_options.connectTimeoutMs, m_options.receiveTimeoutMs);
    // Zero or a negative value leaves the limit set by vendorRestOptions in place.
    if (m_options.maxReplyBytes > 0)
        options.maxResponseBytes = m_options.maxReplyBytes;
    return VendorCall{std::move(options), kMessagesPath, std::move(body), std::move(extraHeaders), m_options.httpsOnly};
}

QCoro::Task<RestResponse> AnthropicClient::post(Json body) const
{
    const VendorCall request = call(dumpJson(body));
    // Checked before any RestClient exists, so a refused origin is never sent the key header.
    if (!request.allowed())
        throw ApiException(ApiException::Kind::ConnectionError, std::nullopt, {},
                           QStringLiteral("the vendor's origin is not https: no key goes there"));
    const RestClient client(request.options, m_network);
    co_return co_await client.send("POST", request.path, request.body, request.extraHeaders);
}

QCoro::Task<VendorKeyProbe> AnthropicClient::probeKey() const
{
    // The lambda holds its own copy of the client, so the probe call it makes does not depend on
    // `this` staying alive.
    const AnthropicClient self = *this;
    co_return co_await probeVendorKey(
        m_key, [self] { return self.call(dumpJson(probeBody())); }, m_network);
}

} // namespace velto
