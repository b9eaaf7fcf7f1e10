/*
 * Converts the account API's JSON into typed responses and back, and sends each account request
 * through one shared RestClient. Registration runs without a token: fetchChallenge yields a nonce,
 * the caller signs it, and registerAccount posts the signed request. activateWork acts as a token
 * passed in, while getMe, currentDeviceId, patchMe, recordConsents and requestAccountDeletion act
 * as the token the client holds, which setAccessToken may replace between calls. Display names
 * travel as base64url without padding of their UTF-8 bytes.
 */
#include "core/velto_api_client.h"

#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

ChallengeResponse ChallengeResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "ChallengeResponse");
    ChallengeResponse c{r.reqString("nonce")};
    r.reqInt("expires_in"); // required, though nothing keeps it
    return c;
}

Json RegisterAccountRequest::toJson() const
{
    Json j = Json::object();
    j["identity_public_key"] = ss(identityPublicKey);
    j["nonce"] = ss(nonce);
    j["signature"] = ss(signature);
    j["device_platform"] = ss(devicePlatform);
    return j;
}

RegisterAccountResponse RegisterAccountResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "RegisterAccountResponse");
    RegisterAccountResponse v{r.reqString("account_id"), r.reqString("device_id"), r.reqString("space_id"),
                              r.reqString("access_token"), r.reqString("refresh_token")};
    r.reqString("created_at"); // required, though nothing keeps it
    return v;
}

WorkActivateResponse WorkActivateResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "WorkActivateResponse");
    return {r.reqString("account_id"), r.reqString("device_id"), r.reqString("space_id"), r.reqString("access_token"),
            r.reqString("refresh_token")};
}

AccountDeletionResponse AccountDeletionResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "AccountDeletionResponse");
    // account_status and deletion_requested_at are read but dropped; only the scheduled time
    // reaches the caller.
    r.reqString("account_status");
    r.optString("deletion_requested_at");
    return {r.optString("deletion_scheduled_at")};
}

AccountProfile AccountProfile::fromJson(const Json &json)
{
    const JsonReader r(json, "AccountProfile");
    AccountProfile p;
    p.accountId = r.reqString("account_id");
    p.spaceId = r.reqString("space_id");
    p.spaceType = r.optString("space_type");
    p.displayName = r.optString("display_name");
    p.avatarUrl = r.optString("avatar_url");
    p.username = r.optString("username");
    // Missing flags default to false and a missing verified_tier to "none", matching the struct's
    // own defaults, so a sparse profile still builds.
    p.discoveryEnabled = r.boolOr("discovery_enabled", false);
    p.createdAt = r.optString("created_at");
    p.accountStatus = r.optString("account_status");
    p.isAdmin = r.boolOr("is_admin", false);
    p.verifiedTier = r.stringOr("verified_tier", QStringLiteral("none"));
    p.ageVerified18 = r.boolOr("age_verified_18", false);
    p.identityVerifiedAt = r.optString("identity_verified_at");
    p.birthYear = r.optInt("birth_year");
    p.gender = r.optString("gender");
    return p;
}

std::optional<QString> AccountProfile::decodedDisplayName() const
{
    if (!displayName)
        return std::nullopt;
    // Decodes on every call; the stored field keeps the wire form.
    return decodeDisplayName(*displayName);
}

// For example, "A" is the single byte 0x41 and becomes "QQ", with no "==" padding.
QString encodeDisplayName(const QString &name) { return base64UrlNoPad(name.toUtf8()); }

std::optional<QString> decodeDisplayName(const QString &wire)
{
    try {
        // A failure in either step, whether bad base64url or bytes that are not well-formed UTF-8,
        // arrives as a FormatError and becomes none instead of escaping.
        return utf8Decode(base64UrlDecode(wire));
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

VeltoApiClient::VeltoApiClient(RestOptions options, std::optional<QString> initialAccessToken)
    : m_rest(std::make_shared<RestClient>(std::move(options))), m_accessToken(std::move(initialAccessToken))
{}

HttpHeaders VeltoApiClient::bearer() const
{
    // An empty token can authorise nothing; it counts as none.
    if (!m_accessToken || m_accessToken->isEmpty())
        throw StateError(QStringLiteral("No access token set"));
    return RestClient::bearer(*m_accessToken);
}

// Each operation copies the client handle into its frame, so a request in flight
// survives the VeltoApiClient that started it.

QCoro::Task<ChallengeResponse> VeltoApiClient::fetchChallenge()
{
    const auto rest = m_rest;
    // No bearer header: the challenge is asked for before any account exists.
    const RestResponse response = co_await rest->post(QStringLiteral("/auth/challenge"));
    co_return ChallengeResponse::fromJson(response.jsonObject("ChallengeResponse"));
}

QCoro::Task<RegisterAccountResponse> VeltoApiClient::registerAccount(RegisterAccountRequest request)
{
    const auto rest = m_rest;
    // Also sent without a bearer header; the request carries the public key, nonce and signature
    // instead.
    const RestResponse response = co_await rest->post(QStringLiteral("/accounts"), request.toJson());
    co_return RegisterAccountResponse::fromJson(response.jsonObject("RegisterAccountResponse"));
}

QCoro::Task<WorkActivateResponse> VeltoApiClient::activateWork(QString accessToken)
{
    const auto rest = m_rest;
    // Authenticates with the token given, so it works before the client's own token is set and
    // leaves that token unchanged.
    const RestResponse response =
        co_await rest->post(QStringLiteral("/spaces/work/activate"), Json::object(), RestClient::bearer(accessToken));
    co_return WorkActivateResponse::fromJson(response.jsonObject("WorkActivateResponse"));
}

QCoro::Task<AccountProfile> VeltoApiClient::getMe()
{
    const auto rest = m_rest;
    // The header is built before the await, so a missing token fails before any request is sent,
    // and a token replaced while the request is in flight does not change it.
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await rest->get(QStringLiteral("/accounts/me"), auth);
    co_return AccountProfile::fromJson(response.jsonObject("AccountProfile"));
}

QCoro::Task<std::optional<QString>> VeltoApiClient::currentDeviceId()
{
    const auto rest = m_rest;
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await rest->get(QStringLiteral("/devices"), auth);
    // An empty body or a JSON null counts as an empty list and gives none.
    if (response.body.trimmed().isEmpty())
        co_return std::nullopt;
    const Json list = parseJson(response.body);
    if (list.is_null())
        co_return std::nullopt;
    if (!list.is_array())
        throw FormatError(QStringLiteral("device list: expected a JSON list"));
    // Entries are checked in order and the first one marked current wins; entries after it are
    // never looked at, so a malformed entry there is not reported.
    for (const Json &entry : list) {
        if (!entry.is_object())
            throw FormatError(QStringLiteral("device list: expected objects"));
        const JsonReader r(entry, "DeviceInfo");
        // An entry without "is_current" counts as not current.
        if (r.boolOr("is_current", false))
            co_return r.reqString("device_id");
    }
    co_return std::nullopt;
}

Json VeltoApiClient::patchBody(const std::optional<QString> &displayName, const std::optional<QString> &username,
                               const std::optional<bool> &discoveryEnabled)
{
    Json body = Json::object();
    // Only the values present get a key, so patchMe() with no arguments sends {}.
    if (username)
        body["username"] = ss(*username);
    if (discoveryEnabled)
        body["discovery_enabled"] = *discoveryEnabled;
    if (displayName)
        body["display_name"] = ss(*displayName);
    return body;
}

QCoro::Task<AccountProfile> VeltoApiClient::patchMe(std::optional<QString> displayName, std::optional<QString> username,
                                                    std::optional<bool> discoveryEnabled)
{
    const auto rest = m_rest;
    const HttpHeaders auth = bearer();
    const RestResponse response =
        co_await rest->patch(QStringLiteral("/accounts/me"), patchBody(displayName, username, discoveryEnabled), auth);
    co_return AccountProfile::fromJson(response.jsonObject("AccountProfile"));
}

QCoro::Task<> VeltoApiClient::recordConsents(Json consents)
{
    const auto rest = m_rest;
    const HttpHeaders auth = bearer();
    Json body = Json::object();
    body["consents"] = std::move(consents);
    // The locale is fixed; only the consent list varies with the caller.
    body["locale"] = "ko";
    co_await rest->post(QStringLiteral("/accounts/me/consents"), body, auth);
}

QCoro::Task<AccountDeletionResponse> VeltoApiClient::requestAccountDeletion()
{
    const auto rest = m_rest;
    const HttpHeaders auth = bearer();
    // The DELETE goes out with no body.
    const RestResponse response = co_await rest->del(QStringLiteral("/accounts/me"), std::nullopt, auth);
    co_return AccountDeletionResponse::fromJson(response.jsonObject("AccountDeletionResponse"));
}

} // namespace velto
