/*
 * Talks to the device link endpoints. startLink posts this device's keys, getLink polls a link's
 * status and treats 404 as none, and completeLink posts the account signature with a bearer token
 * and returns the new device id. Every response goes through parseSecretBearingJson, so a parse
 * error never quotes the body. The file also encodes and decodes the compact transfer code as
 * unpadded base64url JSON, and builds the byte strings the device and the account sign. Each call
 * first copies the shared client pointer, which keeps the client alive for the whole request.
 */
#include "onboarding/device_link_api_service.h"

#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

Json parseSecretBearingJson(const QByteArray &body, const char *what)
{
    // Only FormatError is replaced; the new message names `what` but none of the body's content.
    try {
        return parseJson(body);
    } catch (const FormatError &) {
        // The parser's own message quotes what it read, and this body may hold tokens.
        throw FormatError(QStringLiteral("%1: the response is not JSON").arg(QLatin1String(what)));
    }
}

StartLinkResult StartLinkResult::fromJson(const Json &json)
{
    const JsonReader r(json, "StartLinkResult");
    StartLinkResult out{r.reqString("link_id"), r.reqString("nonce")};
    (void)r.reqString("expires_at");
    return out;
}

LinkStatus LinkStatus::fromJson(const Json &json)
{
    const JsonReader r(json, "LinkStatus");
    LinkStatus out;
    out.status = r.reqString("status");
    (void)r.reqString("expires_at");
    out.platform = r.optString("platform");
    out.spaceType = r.optString("space_type");
    out.spaceId = r.optString("space_id");
    out.accessToken = r.optString("access_token");
    out.refreshToken = r.optString("refresh_token");
    return out;
}

QString LinkTransferPayload::encode() const
{
    Json j = Json::object();
    j["l"] = ss(l);
    j["n"] = ss(n);
    j["k"] = ss(k);
    if (s)
        j["s"] = ss(*s);
    return base64UrlNoPad(dumpJson(j));
}

std::optional<LinkTransferPayload> LinkTransferPayload::tryDecode(const QString &code) noexcept
{
    try {
        QString text = code.trimmed();
        // Restores the padding encode dropped: a 22-character code gets two '=' to reach 24.
        while (text.size() % 4 != 0)
            text += QLatin1Char('=');
        // Any failure while padding, decoding or parsing lands in the catch and yields nullopt, so
        // no exception leaves the function.
        const Json j = parseJson(utf8Decode(base64UrlDecode(text)).toUtf8());
        if (!j.is_object())
            return std::nullopt;
        auto textAt = [&j](const char *key) -> std::optional<QString> {
            const auto it = j.find(key);
            if (it == j.end() || !it->is_string())
                return std::nullopt;
            return qs(it->get<std::string>());
        };
        const auto l = textAt("l");
        const auto n = textAt("n");
        const auto k = textAt("k");
        if (!l || !n || !k)
            return std::nullopt;
        // "s" is optional, but when present it must be text like the others.
        const auto s = textAt("s");
        // An "s" that is present but null counts as absent; a number or object there rejects the
        // whole code.
        if (!s && j.contains("s") && !j["s"].is_null())
            return std::nullopt;
        return LinkTransferPayload{*l, *n, *k, s};
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray deviceSignatureBytes(const QString &linkId, const QString &nonce, const QByteArray &devicePublicKey)
{
    // Hyphens are removed so a UUID-form id gives 32 hex digits, which decode to 16 bytes. A
    // longer id uses only its first 32 digits.
    const QString digits = QString(linkId).remove(QLatin1Char('-'));
    if (digits.size() < 32)
        throw FormatError(QStringLiteral("link id: fewer than 32 hexadecimal digits"));
    // Layout: the two fixed bytes, the 16 link-id bytes, the nonce as UTF-8, then the raw public
    // key.
    QByteArray out("\x06\x01", 2);
    try {
        out += hexDecode(digits.left(32));
    } catch (const FormatError &) {
        throw FormatError(QStringLiteral("link id: a non-hexadecimal character among its first 32 digits"));
    }
    out += nonce.toUtf8();
    out += devicePublicKey;
    return out;
}

QByteArray accountSignatureBytes(const QString &nonce, const QByteArray &devicePublicKey)
{
    // One fixed byte, the nonce as UTF-8, then the public key; there is no link id and no second
    // fixed byte, unlike the device form.
    return QByteArray(1, '\x06') + nonce.toUtf8() + devicePublicKey;
}

DeviceLinkApiService::DeviceLinkApiService(RestOptions options)
    : m_client(std::make_shared<RestClient>(std::move(options)))
{}

QCoro::Task<StartLinkResult> DeviceLinkApiService::startLink(QString ephemeralPublicKey, QString devicePublicKey,
                                                             QString platform)
{
    const std::shared_ptr<const RestClient> client = m_client;
    Json body = Json::object();
    body["ephemeral_pub"] = ss(ephemeralPublicKey);
    body["ik_desktop_pub"] = ss(devicePublicKey);
    body["platform"] = ss(platform);
    // The hint is always the life space.
    body["space_hint"] = "life";
    const RestResponse response = co_await client->post(QStringLiteral("/devices/link/start"), body);
    co_return StartLinkResult::fromJson(parseSecretBearingJson(response.body, "StartLinkResult"));
}

QCoro::Task<std::optional<LinkStatus>> DeviceLinkApiService::getLink(QString linkId)
{
    const std::shared_ptr<const RestClient> client = m_client;
    RestResponse response;
    try {
        // The link id is escaped as a single path segment.
        response = co_await client->get(QStringLiteral("/devices/link/") + pathSegment(linkId));
    } catch (const ApiException &e) {
        // A 404 yields nullopt; every other API failure is rethrown.
        if (e.status() == 404)
            co_return std::nullopt;
        throw;
    }
    co_return LinkStatus::fromJson(parseSecretBearingJson(response.body, "LinkStatus"));
}

QCoro::Task<QString> DeviceLinkApiService::completeLink(QString accessToken, QString accountSignature,
                                                        QString devicePublicKey, QString linkId)
{
    const std::shared_ptr<const RestClient> client = m_client;
    Json body = Json::object();
    body["link_id"] = ss(linkId);
    body["ik_desktop_pub"] = ss(devicePublicKey);
    body["account_sig"] = ss(accountSignature);
    const RestResponse response =
        co_await client->post(QStringLiteral("/devices/link/complete"), body, RestClient::bearer(accessToken));
    const Json answer = parseSecretBearingJson(response.body, "link completion");
    // Only linked_device_id is read from the answer, and it must be there as text.
    co_return JsonReader(answer, "link completion").reqString("linked_device_id");
}

} // namespace velto
