/*
 * Implements the prekey routes and the device lookup of FakePreKeys. Each handler first resolves
 * the bearer to an account and a device through caller. The upload checks the body with isInt,
 * isKey and validUpload, stores the keys per device in byAccount, and may append the identity key
 * to FakeKt's log. The bundle fetch reads those records and consumes one one-time prekey of each
 * device, so bundles carry keys only after uploads.
 */
#include "fake_prekeys.h"

#include "foundation/codec.h"
#include "fake_account.h"
#include "fake_kt.h"
#include "fake_service.h"

namespace velto::test {

// An unknown account or device leaves the state unchanged, and the account's other devices keep
// their place in the list.
void FakePreKeys::removeDevice(const QString &accountId, const QString &deviceId)
{
    auto it = byAccount.find(accountId);
    if (it != byAccount.end())
        it->removeIf([&](const FakeDevicePreKeys &d) { return d.deviceId == deviceId; });
}

// Searches the account's list one device at a time. The pointer stays valid only until that list
// is appended to or shrunk.
FakeDevicePreKeys *FakePreKeys::device(const QString &accountId, const QString &deviceId)
{
    auto it = byAccount.find(accountId);
    if (it == byAccount.end())
        return nullptr;
    for (auto &d : *it)
        if (d.deviceId == deviceId)
            return &d;
    return nullptr;
}

namespace {

struct PreKeyCaller {
    QString accountId;
    QString deviceId;
};

// A token that names no account yields nothing, which every route turns into 401. A token from
// addDevice names its own device, and any other token falls back to the account's own device id.
std::optional<PreKeyCaller> caller(FakeService &service, const FakeRequest &req)
{
    const QString token = req.bearer();
    auto &accounts = service.state<FakeAccounts>();
    const FakeAccount *account = accounts.byToken(token);
    if (!account)
        return std::nullopt;
    const FakeDevice *device = accounts.deviceByToken(token);
    return PreKeyCaller{account->accountId, device ? device->deviceId : account->deviceId};
}

// Only non-negative integers pass, so a key id of -1 or 1.5 fails.
bool isInt(const Json &o, const char *key)
{
    return o.contains(key) && o[key].is_number_integer() && o[key].get<qint64>() >= 0;
}

// Base64url text that decodes (padding optional).
bool isKey(const Json &o, const char *key)
{
    if (!isText(o, key))
        return false;
    try {
        base64UrlDecode(qs(o[key].get<std::string>()));
        return true;
    } catch (const FormatError &) {
        return false;
    }
}

QString text(const Json &o, const char *key) { return qs(o[key].get<std::string>()); }

// Checks the shape only: both prekey arrays may be empty, and duplicate key ids are not refused
// here.
bool validUpload(const Json &b)
{
    if (!b.is_object() || !isKey(b, "identity_public_key") || !isInt(b, "signed_prekey_id") ||
        !isKey(b, "signed_prekey_public") || !isKey(b, "signed_prekey_signature") || !b.contains("one_time_prekeys") ||
        !b["one_time_prekeys"].is_array() || !b.contains("kem_prekeys") || !b["kem_prekeys"].is_array())
        return false;
    for (const Json &k : b["one_time_prekeys"])
        if (!k.is_object() || !isInt(k, "key_id") || !isKey(k, "public_key"))
            return false;
    for (const Json &k : b["kem_prekeys"])
        if (!k.is_object() || !isInt(k, "key_id") || !isKey(k, "kyber_public_key") || !isKey(k, "signature") ||
            !k.contains("one_time") || !k["one_time"].is_boolean())
            return false;
    return true;
}

} // namespace

void installPreKeysFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;

    service.route("POST", QStringLiteral("/v1/prekeys"), [svc](const FakeRequest &req) {
        const auto who = caller(*svc, req);
        if (!who)
            return FakeResponse::unauthorized();
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(400, QStringLiteral("invalid_json"));
        }
        if (!validUpload(body))
            return FakeResponse::error(422, QStringLiteral("invalid_request"));

        auto &st = svc->state<FakePreKeys>();
        FakeDevicePreKeys *d = st.device(who->accountId, who->deviceId);
        // A device's first upload appends its record, which fixes its place in the account's
        // bundle order.
        if (!d) {
            st.byAccount[who->accountId].append(FakeDevicePreKeys{});
            d = &st.byAccount[who->accountId].last();
            d->deviceId = who->deviceId;
        }
        const QString identityKey = text(body, "identity_public_key");
        // An unchanged identity keeps its leaf index and stored prekeys. Only a first or different
        // key reaches the log.
        if (d->identityKey != identityKey) {
            // A new identity (a reinstall) replaces every prekey of the old one.
            if (!d->identityKey.isEmpty()) {
                d->oneTimePreKeys.clear();
                d->kemPreKeyId.reset();
            }
            d->identityKey = identityKey;
            FakeKt &kt = svc->state<FakeKt>();
            d->ktLeafIndex.reset();
            // The leaf index is the log size taken before the append. With 4 leaves already
            // logged, the new key becomes leaf 4. With syncing off, the device carries no index.
            if (kt.syncRegisteredKeys) {
                d->ktLeafIndex = kt.log.size();
                kt.appendIdentityKey(base64UrlDecode(identityKey));
            }
        }
        d->signedPreKeyId = body["signed_prekey_id"].get<qint64>();
        d->signedPreKeyPublic = text(body, "signed_prekey_public");
        d->signedPreKeySignature = text(body, "signed_prekey_signature");
        // Only one KEM prekey is kept: when the body has several, the last one wins.
        for (const Json &k : body["kem_prekeys"]) {
            d->kemPreKeyId = k["key_id"].get<qint64>();
            d->kemPreKeyPublic = text(k, "kyber_public_key");
            d->kemPreKeySignature = text(k, "signature");
        }
        // Resending a key id replaces the earlier key and moves it to the back of the hand-out
        // order.
        for (const Json &k : body["one_time_prekeys"]) {
            const qint64 id = k["key_id"].get<qint64>();
            std::erase_if(d->oneTimePreKeys, [id](const auto &entry) { return entry.first == id; });
            d->oneTimePreKeys.emplace_back(id, text(k, "public_key"));
        }
        st.uploads.append(body);

        Json answer = Json::object();
        answer["device_id"] = ss(d->deviceId);
        answer["identity_key_stored"] = true;
        answer["signed_prekey_id"] = d->signedPreKeyId;
        // These counts are those of this body, not the totals now stored for the device.
        answer["one_time_prekeys_stored"] = body["one_time_prekeys"].size();
        answer["kem_prekeys_stored"] = body["kem_prekeys"].size();
        return FakeResponse::json(answer, 201);
    });

    service.route("GET", QStringLiteral("/v1/prekeys/count/me"), [svc](const FakeRequest &req) {
        const auto who = caller(*svc, req);
        if (!who)
            return FakeResponse::unauthorized();
        const FakeDevicePreKeys *d = svc->state<FakePreKeys>().device(who->accountId, who->deviceId);
        // A device that never published counts as 0.
        return FakeResponse::json(Json{{"one_time_count", d ? qint64(d->oneTimePreKeys.size()) : 0}});
    });

    service.route("GET", QStringLiteral("/v1/prekeys/:accountId"), [svc](const FakeRequest &req) {
        // Any authenticated caller may fetch another account's bundles.
        if (!caller(*svc, req))
            return FakeResponse::unauthorized();
        const QString accountId = req.params.value(QStringLiteral("accountId"));
        if (!svc->state<FakeAccounts>().byId(accountId))
            return FakeResponse::error(404, QStringLiteral("account_not_found"));
        auto &st = svc->state<FakePreKeys>();
        Json bundles = Json::array();
        // operator[] adds an empty list for a registered account that never published, which gives
        // "bundles": []. The loop takes references because handing out a one-time key pops it from
        // the stored deque.
        for (FakeDevicePreKeys &d : st.byAccount[accountId]) {
            Json b = Json::object();
            b["device_id"] = ss(d.deviceId);
            b["identity_public_key"] = ss(d.identityKey);
            b["signed_prekey_id"] = d.signedPreKeyId;
            b["signed_prekey_public"] = ss(d.signedPreKeyPublic);
            b["signed_prekey_signature"] = ss(d.signedPreKeySignature);
            if (!d.oneTimePreKeys.empty()) {
                b["one_time_prekey_id"] = d.oneTimePreKeys.front().first;
                b["one_time_prekey_public"] = ss(d.oneTimePreKeys.front().second);
                d.oneTimePreKeys.pop_front();
            }
            if (d.ktLeafIndex)
                b["kt_leaf_index"] = *d.ktLeafIndex;
            if (d.kemPreKeyId) {
                b["kem_prekey_id"] = *d.kemPreKeyId;
                b["kem_prekey_public"] = ss(d.kemPreKeyPublic);
                b["kem_prekey_signature"] = ss(d.kemPreKeySignature);
            }
            bundles.push_back(std::move(b));
        }
        Json answer{{"account_id", ss(accountId)}, {"bundles", std::move(bundles)}};
        // Runs after the bundles are built and the keys consumed, so an edit changes only what is
        // sent.
        if (st.editBundles)
            st.editBundles(answer);
        return FakeResponse::json(answer);
    });
}

} // namespace velto::test
