#include "fake_devices.h"

#include "fake_account.h"
#include "foundation/codec.h"

#include <QUuid>
#include <optional>
#include <sodium.h>

namespace velto::test {

FakeLink *FakeDeviceLinks::byId(const QString &linkId)
{
    for (auto &l : links)
        if (l.linkId == linkId)
            return &l;
    return nullptr;
}

QString fakeLinkStatus(const FakeLink &link, const QDateTime &now)
{
    if (link.approved)
        return QStringLiteral("approved");
    return now >= link.expiresAt ? QStringLiteral("expired") : QStringLiteral("pending");
}

namespace {

// The string at `key` of an object body; nothing when absent or of another type.
std::optional<QString> stringField(const Json &body, const char *key)
{
    if (!body.is_object())
        return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return qs(it->get<std::string>());
}

// Unpadded base64url of exactly `size` bytes.
std::optional<QByteArray> keyBytes(const std::optional<QString> &value, int size)
{
    if (!value || value->contains(QLatin1Char('=')))
        return std::nullopt;
    try {
        QByteArray bytes = base64UrlDecode(*value);
        if (bytes.size() != size)
            return std::nullopt;
        return bytes;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(bytes));
    return base64UrlNoPad(raw);
}

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       size_t(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

Json statusJson(const FakeLink &link, const QString &status)
{
    Json j = Json::object();
    j["status"] = ss(status);
    j["expires_at"] = ss(link.expiresAt.toString(Qt::ISODateWithMs));
    j["platform"] = ss(link.platform);
    if (status == QLatin1String("approved")) {
        j["space_type"] = ss(link.spaceType);
        j["space_id"] = ss(link.spaceId);
        j["access_token"] = ss(link.accessToken);
        j["refresh_token"] = ss(link.refreshToken);
    }
    return j;
}

} // namespace

FakeResponse completeFakeLink(FakeService &service, const FakeAccount &account, const Json &body)
{
    auto &accounts = service.state<FakeAccounts>();
    auto &links = service.state<FakeDeviceLinks>();
    const auto linkId = stringField(body, "link_id");
    const auto deviceKey = stringField(body, "ik_desktop_pub");
    const auto signature = stringField(body, "account_sig");
    if (!linkId || !deviceKey || !signature)
        return FakeResponse::error(422, QStringLiteral("invalid_request"));
    FakeLink *link = links.byId(*linkId);
    if (!link)
        return FakeResponse::error(404, QStringLiteral("link_not_found"));
    const QString status = fakeLinkStatus(*link, accounts.now());
    if (status == QLatin1String("expired"))
        return FakeResponse::error(410, QStringLiteral("link_expired"));
    if (status != QLatin1String("pending"))
        return FakeResponse::error(409, QStringLiteral("link_not_pending"));
    if (*deviceKey != link->deviceKey)
        return FakeResponse::error(403, QStringLiteral("device_key_mismatch"));

    const auto identity = keyBytes(account.identityKey, crypto_sign_PUBLICKEYBYTES);
    const auto device = keyBytes(link->deviceKey, 32);
    std::optional<QByteArray> sig;
    try {
        sig = base64UrlDecode(*signature);
    } catch (const FormatError &) {
    }
    const QByteArray message = QByteArray(1, '\x06') + link->nonce.toUtf8() + device.value_or(QByteArray());
    if (!identity || !device || !sig || !verifyEd25519(*identity, message, *sig))
        return FakeResponse::error(403, QStringLiteral("invalid_signature"));

    const FakeAccounts::Device added = accounts.addDevice(account.accountId, std::nullopt, link->platform);
    link->approved = true;
    link->spaceType = account.spaceType;
    link->spaceId = account.spaceId;
    link->accessToken = added.accessToken;
    link->refreshToken = QStringLiteral("refresh-") + randomText(12);
    link->linkedDeviceId = added.deviceId;
    return FakeResponse::json(Json{{"linked_device_id", ss(added.deviceId)}});
}

void installDevicesFakeRoutes(FakeService &service)
{
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    FakeService *svc = &service;

    service.route("POST", QStringLiteral("/v1/devices/link/start"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const Json body = req.json();
        const auto platform = stringField(body, "platform");
        if (!keyBytes(stringField(body, "ephemeral_pub"), 32) || !keyBytes(stringField(body, "ik_desktop_pub"), 32) ||
            !platform || platform->isEmpty())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        FakeLink link;
        link.linkId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        link.nonce = randomText(24);
        link.ephemeralKey = *stringField(body, "ephemeral_pub");
        link.deviceKey = *stringField(body, "ik_desktop_pub");
        link.platform = *platform;
        auto &links = svc->state<FakeDeviceLinks>();
        link.expiresAt = accounts.now().addSecs(links.lifetimeSecs);
        links.links.push_back(link);
        return FakeResponse::json(Json{{"link_id", ss(link.linkId)},
                                       {"nonce", ss(link.nonce)},
                                       {"expires_at", ss(link.expiresAt.toString(Qt::ISODateWithMs))}},
                                  201);
    });

    service.route("GET", QStringLiteral("/v1/devices/link/:linkId"), [svc](const FakeRequest &req) {
        auto &links = svc->state<FakeDeviceLinks>();
        const FakeLink *link = links.byId(req.params.value(QStringLiteral("linkId")));
        if (!link)
            return FakeResponse::error(404, QStringLiteral("link_not_found"));
        return FakeResponse::edited(links.editStatus,
                                    statusJson(*link, fakeLinkStatus(*link, svc->state<FakeAccounts>().now())));
    });

    service.route("POST", QStringLiteral("/v1/devices/link/complete"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        return completeFakeLink(*svc, *account, req.json());
    });

    service.route("GET", QStringLiteral("/v1/devices"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *account = accounts.byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        accounts.syncOwnDevices();
        const FakeDevice *current = accounts.deviceByToken(req.bearer());
        Json list = Json::array();
        for (const FakeDevice &d : accounts.devices) {
            if (d.accountId != account->accountId)
                continue;
            list.push_back(Json{{"device_id", ss(d.deviceId)},
                                {"platform", ss(d.platform)},
                                {"created_at", ss(d.createdAt)},
                                {"is_active", d.active},
                                {"is_current", current && current->deviceId == d.deviceId},
                                {"last_seen_at", d.lastSeenAt ? Json(ss(*d.lastSeenAt)) : Json(nullptr)}});
        }
        return FakeResponse::json(list);
    });

    service.route("DELETE", QStringLiteral("/v1/devices/:deviceId"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *account = accounts.byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeDevice *d = accounts.device(account->accountId, req.params.value(QStringLiteral("deviceId")));
        if (!d)
            return FakeResponse::error(404, QStringLiteral("device_not_found"));
        d->active = false;
        return FakeResponse::empty(204);
    });
}

} // namespace velto::test
