#include "crypto/prekeys_api_service.h"

#include "foundation/codec.h"

#include <QtEndian>
#include <limits>

namespace velto {

namespace {

// One prekey bundle blob as the program sees it. Every u32 is 4 bytes little-endian;
// every byte field is a u32 count followed by that many bytes; no gaps, no tags.
struct BundleFields {
    quint32 registrationId = 0;
    quint32 deviceId = 0;
    quint32 oneTimePreKeyId = 0;
    QByteArray oneTimePreKeyPublic;
    quint32 signedPreKeyId = 0;
    QByteArray signedPreKeyPublic;
    QByteArray signedPreKeySignature;
    quint32 kemPreKeyId = 0;
    QByteArray kemPreKeyPublic;
    QByteArray kemPreKeySignature;
    QByteArray identityPublicKey;

    // What stands in for a part the service does not have for a device.
    static constexpr qsizetype kOneTimeZeroFill = 33;
    static constexpr qsizetype kKemPublicZeroFill = 1568;
    static constexpr qsizetype kKemSignatureZeroFill = 64;

    // Offsets count from the blob's first byte; byte fields are copies. A blob that
    // ends before a field it announces is a RangeError; bytes after the last field
    // are ignored.
    static BundleFields decode(QByteArrayView blob)
    {
        qsizetype at = 0;
        auto need = [&](qsizetype n, const char *field) {
            if (n > blob.size() - at)
                throw RangeError(QStringLiteral("prekey bundle: blob of %1 bytes ends inside %2")
                                     .arg(blob.size())
                                     .arg(QLatin1String(field)));
        };
        auto u32 = [&](const char *field) {
            need(4, field);
            const quint32 v = qFromLittleEndian<quint32>(blob.data() + at);
            at += 4;
            return v;
        };
        auto bytes = [&](const char *field) {
            const quint32 n = u32(field);
            need(qsizetype(n), field);
            QByteArray copy(blob.data() + at, qsizetype(n));
            at += qsizetype(n);
            return copy;
        };
        BundleFields f;
        f.registrationId = u32("registrationId");
        f.deviceId = u32("deviceId");
        f.oneTimePreKeyId = u32("oneTimePreKeyId");
        f.oneTimePreKeyPublic = bytes("oneTimePreKeyPublic");
        f.signedPreKeyId = u32("signedPreKeyId");
        f.signedPreKeyPublic = bytes("signedPreKeyPublic");
        f.signedPreKeySignature = bytes("signedPreKeySignature");
        f.kemPreKeyId = u32("kemPreKeyId");
        f.kemPreKeyPublic = bytes("kemPreKeyPublic");
        f.kemPreKeySignature = bytes("kemPreKeySignature");
        f.identityPublicKey = bytes("identityPublicKey");
        return f;
    }

    QByteArray encode() const
    {
        QByteArray out;
        out.reserve(44 + oneTimePreKeyPublic.size() + signedPreKeyPublic.size() + signedPreKeySignature.size() +
                    kemPreKeyPublic.size() + kemPreKeySignature.size() + identityPublicKey.size());
        auto u32 = [&](quint32 v) {
            char le[4];
            qToLittleEndian(v, le);
            out.append(le, 4);
        };
        auto bytes = [&](const QByteArray &b) {
            u32(quint32(b.size()));
            out.append(b);
        };
        u32(registrationId);
        u32(deviceId);
        u32(oneTimePreKeyId);
        bytes(oneTimePreKeyPublic);
        u32(signedPreKeyId);
        bytes(signedPreKeyPublic);
        bytes(signedPreKeySignature);
        u32(kemPreKeyId);
        bytes(kemPreKeyPublic);
        bytes(kemPreKeySignature);
        bytes(identityPublicKey);
        return out;
    }
};

Json b64(const QByteArray &bytes) { return ss(base64UrlNoPad(bytes)); }

// A prekey id as the blob carries it: a JSON number taken as an integer, which must
// fit in 32 unsigned bits (a silently truncated id would name another key).
std::optional<quint32> optId(const JsonReader &r, const char *key)
{
    const auto v = r.optNumberAsInt(key);
    if (!v)
        return std::nullopt;
    if (*v < 0 || *v > qint64(std::numeric_limits<quint32>::max()))
        r.fail(key, "an id from 0 to 2^32-1");
    return quint32(*v);
}

quint32 reqId(const JsonReader &r, const char *key)
{
    const auto v = optId(r, key);
    if (!v)
        r.fail(key, "a number");
    return *v;
}

std::optional<QByteArray> optBytes(const JsonReader &r, const char *key)
{
    const auto text = r.optString(key);
    if (!text)
        return std::nullopt;
    try {
        return base64UrlDecode(*text);
    } catch (const FormatError &e) {
        throw FormatError(
            QStringLiteral("PeerDeviceBundle: \"%1\" is not base64url (%2)").arg(QLatin1String(key), e.message()));
    }
}

QByteArray reqBytes(const JsonReader &r, const char *key)
{
    r.reqString(key); // the missing-key and type failures
    return *optBytes(r, key);
}

PeerDeviceBundle rebuildDevice(const Json &device)
{
    const JsonReader r(device, "PeerDeviceBundle");
    const QString deviceId = r.reqString("device_id");
    BundleFields f;
    f.registrationId = 1;
    f.deviceId = 1;
    f.identityPublicKey = reqBytes(r, "identity_public_key");
    f.signedPreKeyPublic = reqBytes(r, "signed_prekey_public");
    f.signedPreKeySignature = reqBytes(r, "signed_prekey_signature");
    f.signedPreKeyId = reqId(r, "signed_prekey_id");
    // Each optional part is judged by itself: an id keeps its value without its key.
    f.oneTimePreKeyId = optId(r, "one_time_prekey_id").value_or(0);
    f.oneTimePreKeyPublic =
        optBytes(r, "one_time_prekey_public").value_or(QByteArray(BundleFields::kOneTimeZeroFill, '\0'));
    f.kemPreKeyId = optId(r, "kem_prekey_id").value_or(0);
    f.kemPreKeyPublic = optBytes(r, "kem_prekey_public").value_or(QByteArray(BundleFields::kKemPublicZeroFill, '\0'));
    f.kemPreKeySignature =
        optBytes(r, "kem_prekey_signature").value_or(QByteArray(BundleFields::kKemSignatureZeroFill, '\0'));
    const std::optional<qint64> leaf = r.optNumberAsInt("kt_leaf_index");
    if (leaf && *leaf < 0)
        r.fail("kt_leaf_index", "a leaf index of 0 or more");
    return PeerDeviceBundle{deviceId, f.encode(), base64UrlNoPad(f.identityPublicKey), leaf};
}

} // namespace

PreKeyUploadResult PreKeyUploadResult::fromJson(const Json &json)
{
    const JsonReader r(json, "PreKeyUploadResult");
    auto reqNumber = [&r](const char *key) {
        const auto v = r.optNumberAsInt(key);
        if (!v)
            r.fail(key, "a number");
        return *v;
    };
    PreKeyUploadResult result;
    result.deviceId = r.reqString("device_id");
    result.identityKeyStored = r.reqBool("identity_key_stored");
    result.signedPreKeyId = reqNumber("signed_prekey_id");
    result.oneTimePreKeysStored = reqNumber("one_time_prekeys_stored");
    result.kemPreKeysStored = reqNumber("kem_prekeys_stored");
    return result;
}

PeerBundleResponse PeerBundleResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "PeerBundleResponse");
    r.reqString("account_id");
    const Json &list = r.reqArray("bundles");
    PeerBundleResponse response;
    response.bundles.reserve(qsizetype(list.size()));
    for (const Json &device : list)
        response.bundles.append(rebuildDevice(device));
    return response;
}

Json PreKeysApiService::buildUploadBody(const QList<QByteArray> &blobs)
{
    if (blobs.isEmpty())
        throw ArgumentError(QStringLiteral("uploadBundles requires at least one blob"));
    Json oneTime = Json::array();
    BundleFields last;
    for (const QByteArray &blob : blobs) {
        last = BundleFields::decode(blob);
        oneTime.push_back(Json{{"key_id", last.oneTimePreKeyId}, {"public_key", b64(last.oneTimePreKeyPublic)}});
    }
    Json body = Json::object();
    body["identity_public_key"] = b64(last.identityPublicKey);
    body["signed_prekey_id"] = last.signedPreKeyId;
    body["signed_prekey_public"] = b64(last.signedPreKeyPublic);
    body["signed_prekey_signature"] = b64(last.signedPreKeySignature);
    body["one_time_prekeys"] = std::move(oneTime);
    body["kem_prekeys"] = Json::array({Json{{"key_id", last.kemPreKeyId},
                                            {"kyber_public_key", b64(last.kemPreKeyPublic)},
                                            {"signature", b64(last.kemPreKeySignature)},
                                            {"one_time", false}}});
    return body;
}

QCoro::Task<PreKeyUploadResult> PreKeysApiService::uploadBundles(QList<QByteArray> blobs) const
{
    const Json body = buildUploadBody(blobs);
    const HttpHeaders headers = bearer();
    const auto http = client();
    const RestResponse response = co_await http->post(QStringLiteral("/prekeys"), body, headers);
    co_return PreKeyUploadResult::fromJson(response.jsonObject("prekey upload response"));
}

QCoro::Task<qint64> PreKeysApiService::fetchOwnOneTimeCount() const
{
    const HttpHeaders headers = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/prekeys/count/me"), headers);
    const Json json = response.jsonObject("prekey count response");
    const JsonReader r(json, "PreKeyCount");
    const auto count = r.optNumberAsInt("one_time_count");
    if (!count)
        r.fail("one_time_count", "a number");
    co_return count.value();
}

QCoro::Task<PeerBundleResponse> PreKeysApiService::fetchPeerBundle(QString accountId) const
{
    const HttpHeaders headers = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/prekeys/") + pathSegment(accountId), headers);
    co_return PeerBundleResponse::fromJson(response.jsonObject("prekey bundle response"));
}

} // namespace velto
