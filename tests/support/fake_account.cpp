/*
 * Serves the account half of the fake service: registration by signed nonce, bearer-token lookup,
 * profile edits, deletion, consents, suspension appeals and app config, all kept in one
 * FakeAccounts state object. installAccountFakeRoutes must run first, since it initialises
 * libsodium before any nonce, token or refresh token draws random bytes. Each route resolves the
 * bearer through byToken, which maps a token to an account id and then to the account.
 * Registration and work activation both draw from the shared nextId counter, and every login
 * answer is built by loginJson around a freshly issued token.
 */
#include "fake_account.h"

#include "foundation/codec.h"
#include "fake_service.h"

#include <QDateTime>
#include <sodium.h>

namespace velto::test {

FakeAccount *FakeAccounts::byId(const QString &accountId)
{
    // Linear scan returning the first match; the pointer stays valid while accounts grow because
    // they live in a deque.
    for (auto &a : accounts)
        if (a.accountId == accountId)
            return &a;
    return nullptr;
}

FakeAccount *FakeAccounts::byToken(const QString &accessToken)
{
    // An empty bearer is turned away before the hash lookup, so a request without a token never
    // authenticates.
    if (accessToken.isEmpty())
        return nullptr;
    const auto it = accessTokens.constFind(accessToken);
    // A token whose account id matches no stored account also yields null.
    return it == accessTokens.constEnd() ? nullptr : byId(*it);
}

FakeAccount *FakeAccounts::byIdentityKey(const QString &identityKey)
{
    // Keys are compared as the base64url text that was registered, not as decoded bytes.
    for (auto &a : accounts)
        if (a.identityKey == identityKey)
            return &a;
    return nullptr;
}

namespace {

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // Relies on sodium_init having run in installAccountFakeRoutes.
    randombytes_buf(bytes.data(), size_t(n));
    return bytes;
}

// UTC with milliseconds; the deletion route formats its dates without them.
QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

std::optional<QString> optText(const Json &body, const char *key)
{
    auto it = body.find(key);
    // A missing key and a non-string value both count as absent, so callers treat a number sent
    // for a text field like an omitted one.
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return qs(it->get<std::string>());
}

Json loginJson(const FakeAccount &a, const QString &accessToken, bool withCreatedAt)
{
    Json j = Json::object();
    j["account_id"] = ss(a.accountId);
    j["device_id"] = ss(a.deviceId);
    j["space_id"] = ss(a.spaceId);
    j["access_token"] = ss(accessToken);
    // The refresh token is fresh on every call and is not recorded in FakeAccounts.
    j["refresh_token"] = ss(QStringLiteral("refresh-") + hexEncode(randomBytes(8)));
    if (withCreatedAt)
        j["created_at"] = ss(a.createdAt);
    return j;
}

// An ID the service accepts: 1 to 32 of lower-case letters, digits, "_" and "-".
bool isValidUsername(const QString &username)
{
    // For example "ab_1" passes, while "Ab" fails on the capital and a 33-character name fails on
    // length.
    if (username.isEmpty() || username.size() > 32)
        return false;
    for (const QChar ch : username) {
        const char16_t u = ch.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-'))
            return false;
    }
    return true;
}

// A display name as the client sends it: unpadded base64url of well-formed UTF-8.
bool isWireDisplayName(const QString &wire)
{
    // Padding is refused outright, even where it would decode.
    if (wire.contains(QLatin1Char('=')))
        return false;
    try {
        return isValidUtf8(base64UrlDecode(wire));
    } catch (const FormatError &) {
        // Undecodable text is reported as invalid rather than letting the exception reach the
        // route.
        return false;
    }
}

// A consent record has exactly "consent_type" (text), "policy_version" (text) and
// "granted" (bool).
bool isConsentRecord(const Json &record)
{
    // The size check rejects extra keys: a record that also has a "note" key has size 4 and fails.
    if (!record.is_object() || record.size() != 3)
        return false;
    const auto type = record.find("consent_type");
    const auto version = record.find("policy_version");
    const auto granted = record.find("granted");
    return type != record.end() && type->is_string() && version != record.end() && version->is_string() &&
           granted != record.end() && granted->is_boolean();
}

} // namespace

QString FakeAccounts::issueToken(const QString &accountId)
{
    // Tokens are "tok-" followed by 16 random bytes hex-encoded; each call adds a mapping, so an
    // account can hold many live tokens.
    const QString token = QStringLiteral("tok-") + hexEncode(randomBytes(16));
    accessTokens.insert(token, accountId);
    return token;
}

Json FakeAccounts::profileJson(const FakeAccount &a) const
{
    // Unset optional fields become JSON null rather than being left out.
    auto opt = [](const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); };
    Json j = Json::object();
    j["account_id"] = ss(a.accountId);
    j["space_id"] = ss(a.spaceId);
    j["space_type"] = ss(a.spaceType);
    j["display_name"] = opt(a.displayName);
    j["avatar_url"] = nullptr;
    j["username"] = opt(a.username);
    j["discovery_enabled"] = a.discoveryEnabled;
    j["created_at"] = ss(a.createdAt);
    j["account_status"] = ss(a.accountStatus);
    j["is_admin"] = a.isAdmin;
    j["verified_tier"] = ss(a.verifiedTier);
    j["age_verified_18"] = a.ageVerified18;
    return j;
}

void installAccountFakeRoutes(FakeService &service)
{
    // Must precede every randomBytes call made by the routes below.
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    FakeService *svc = &service;
    // Sockets authenticate with the same tokens as HTTP; an unknown token resolves to an empty
    // account id.
    service.setSocketAccountResolver([svc](const QString &token) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(token);
        return account ? account->accountId : QString();
    });

    service.route("POST", QStringLiteral("/v1/auth/challenge"), [svc](const FakeRequest &) {
        auto &st = svc->state<FakeAccounts>();
        // The nonce stays in issuedNonces until a registration attempt removes it; expires_in is
        // only reported.
        const QString nonce = base64UrlNoPad(randomBytes(24));
        st.issuedNonces.insert(nonce);
        return FakeResponse::json(Json{{"nonce", ss(nonce)}, {"expires_in", 300}});
    });

    service.route("POST", QStringLiteral("/v1/accounts"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAccounts>();
        const Json body = req.json();
        if (!body.is_object())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        const auto key = optText(body, "identity_public_key");
        const auto nonce = optText(body, "nonce");
        const auto signature = optText(body, "signature");
        const auto platform = optText(body, "device_platform");
        // All four fields must be strings; an omitted one and a wrongly typed one both give 422.
        if (!key || !nonce || !signature || !platform)
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        // A nonce is good for one attempt, whatever its outcome.
        if (!st.issuedNonces.remove(*nonce))
            return FakeResponse::error(401, QStringLiteral("invalid_nonce"));
        QByteArray keyBytes, sigBytes;
        try {
            keyBytes = base64UrlDecode(*key);
            sigBytes = base64UrlDecode(*signature);
        } catch (const FormatError &) {
            return FakeResponse::error(400, QStringLiteral("invalid_encoding"));
        }
        // Sizes are checked before verifying because the libsodium call reads fixed-length key and
        // signature buffers.
        if (keyBytes.size() != crypto_sign_PUBLICKEYBYTES || sigBytes.size() != crypto_sign_BYTES)
            return FakeResponse::error(400, QStringLiteral("invalid_key"));
        // The signed message is the nonce's UTF-8 bytes exactly as sent.
        const QByteArray message = nonce->toUtf8();
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sigBytes.constData()),
                                        reinterpret_cast<const unsigned char *>(message.constData()),
                                        size_t(message.size()),
                                        reinterpret_cast<const unsigned char *>(keyBytes.constData())) != 0)
            return FakeResponse::error(401, QStringLiteral("invalid_signature"));

        // A known identity logs in again: same account, fresh token.
        if (FakeAccount *known = st.byIdentityKey(*key))
            return FakeResponse::json(loginJson(*known, st.issueToken(known->accountId), true), 200);

        // nextId is shared with work activation, so ids can skip: after acc-1 activates its work
        // space (taking 2), the next registration becomes acc-3.
        const int n = st.nextId++;
        FakeAccount a;
        a.accountId = QStringLiteral("acc-%1").arg(n);
        a.deviceId = QStringLiteral("dev-%1").arg(n);
        a.spaceId = QStringLiteral("space-%1").arg(n);
        a.identityKey = *key;
        a.devicePlatform = *platform;
        a.createdAt = nowIso();
        // The copy pushed here is what later lookups see; the local `a` only builds the answer.
        st.accounts.push_back(a);
        return FakeResponse::json(loginJson(a, st.issueToken(a.accountId), true), 201);
    });

    service.route("POST", QStringLiteral("/v1/spaces/work/activate"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAccounts>();
        FakeAccount *a = st.byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        // Activation happens once; a repeat keeps the existing work space id and only issues
        // another token.
        if (a->spaceType != QLatin1String("work")) {
            a->spaceType = QStringLiteral("work");
            a->spaceId = QStringLiteral("work-space-%1").arg(st.nextId++);
        }
        // The answer omits created_at, unlike registration.
        return FakeResponse::json(loginJson(*a, st.issueToken(a->accountId), false));
    });

    service.route("GET", QStringLiteral("/v1/accounts/me"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAccounts>();
        const FakeAccount *a = st.byToken(req.bearer());
        return a ? FakeResponse::json(st.profileJson(*a)) : FakeResponse::unauthorized();
    });

    service.route("PATCH", QStringLiteral("/v1/accounts/me"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAccounts>();
        FakeAccount *a = st.byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        const Json body = req.json();
        if (!body.is_object())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        // Every key is checked before anything changes, so an unknown key or a wrong type rejects
        // the whole request with the account untouched.
        for (const auto &[k, v] : body.items()) {
            const bool ok = (k == "discovery_enabled") ? v.is_boolean()
                                                       : ((k == "username" || k == "display_name") && v.is_string());
            if (!ok)
                return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        // All rejections, including the uniqueness check below, come before the first write, so a
        // failing PATCH changes nothing.
        if (const auto username = optText(body, "username"); username && !isValidUsername(*username))
            return FakeResponse::error(422, QStringLiteral("invalid_username"));
        if (const auto name = optText(body, "display_name"); name && !isWireDisplayName(*name))
            return FakeResponse::error(422, QStringLiteral("invalid_display_name"));
        if (const auto username = optText(body, "username")) {
            for (const auto &other : st.accounts)
                if (other.accountId != a->accountId && other.username == username)
                    return FakeResponse::error(409, QStringLiteral("username_taken"));
            a->username = username;
        }
        if (body.contains("discovery_enabled"))
            a->discoveryEnabled = body["discovery_enabled"].get<bool>();
        if (const auto name = optText(body, "display_name"))
            a->displayName = name;
        return FakeResponse::json(st.profileJson(*a));
    });

    service.route("DELETE", QStringLiteral("/v1/accounts/me"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAccounts>();
        FakeAccount *a = st.byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        // Deletion is only scheduled: the account stays findable by its tokens with status
        // "pending_deletion", due 30 days after the request.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        a->accountStatus = QStringLiteral("pending_deletion");
        a->deletionRequestedAt = now.toString(Qt::ISODate);
        a->deletionScheduledAt = now.addDays(30).toString(Qt::ISODate);
        return FakeResponse::json(Json{{"account_status", ss(a->accountStatus)},
                                       {"deletion_requested_at", ss(*a->deletionRequestedAt)},
                                       {"deletion_scheduled_at", ss(*a->deletionScheduledAt)}});
    });

    service.route("POST", QStringLiteral("/v1/accounts/me/consents"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAccounts>();
        FakeAccount *a = st.byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        const Json body = req.json();
        // A locale must be present as text though it is only stored, inside the whole body.
        if (!body.is_object() || !body.contains("consents") || !body["consents"].is_array() || !optText(body, "locale"))
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        for (const Json &record : body["consents"])
            if (!isConsentRecord(record))
                return FakeResponse::error(422, QStringLiteral("invalid_consent"));
        // An empty consents array still passes and is appended, answering recorded 0.
        a->consents.append(body);
        return FakeResponse::json(Json{{"recorded", body["consents"].size()}}, 201);
    });

    service.route("GET", QStringLiteral("/v1/accounts/me/suspension"), [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        return FakeResponse::json(
            Json{{"suspension_reason", a->suspensionReason ? Json(ss(*a->suspensionReason)) : Json(nullptr)}});
    });

    service.route("POST", QStringLiteral("/v1/accounts/me/appeal"), [svc](const FakeRequest &req) {
        FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!a)
            return FakeResponse::unauthorized();
        const Json body = req.json();
        const auto note = body.is_object() ? optText(body, "note") : std::nullopt;
        // A whitespace-only note is rejected, but an accepted note is stored untrimmed.
        if (!note || note->trimmed().isEmpty())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        a->appeals.append(*note);
        return FakeResponse::json(
            Json{{"suspension_reason", a->suspensionReason ? Json(ss(*a->suspensionReason)) : Json(nullptr)},
                 {"appeal_submitted_at", ss(nowIso())}},
            201);
    });

    // Answers whatever tests have placed in appConfig, an empty object by default.
    service.route("GET", QStringLiteral("/v1/app/config"),
                  [svc](const FakeRequest &) { return FakeResponse::json(svc->state<FakeAccounts>().appConfig); });
}

} // namespace velto::test
