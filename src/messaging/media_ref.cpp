/*
 * Converts a media reference to and from the JSON carried in a message's plaintext, with key and
 * nonce as unpadded base64url.
 */
#include "messaging/media_ref.h"

#include "foundation/codec.h"

namespace velto {

namespace {
// A bad encoding is rethrown with the field named, e.g. "MediaRef.ck: " followed by the decoder's
// message, so a caller can tell which of the two byte fields failed.
QByteArray decodeBytes(const JsonReader &r, const char *key)
{
    const QString text = r.reqString(key);
    try {
        return base64UrlDecode(text);
    } catch (const FormatError &e) {
        throw FormatError(QStringLiteral("MediaRef.%1: %2").arg(QLatin1String(key), e.message()));
    }
}
} // namespace

Json MediaRef::toJson() const
{
    Json j = Json::object();
    j["t"] = "media";
    j["media_id"] = ss(mediaId);
    j["mime"] = ss(mime);
    j["ck"] = ss(base64UrlNoPad(key));
    j["nonce"] = ss(base64UrlNoPad(nonce));
    j["size"] = size;
    if (durationMs)
        j["dur_ms"] = *durationMs;
    if (viewOnce)
        j["once"] = true;
    return j;
}

MediaRef MediaRef::fromJson(const Json &json)
{
    const JsonReader r(json, "MediaRef");
    MediaRef ref;
    ref.mediaId = r.reqString("media_id");
    ref.mime = r.reqString("mime");
    ref.key = decodeBytes(r, "ck");
    ref.nonce = decodeBytes(r, "nonce");
    // Size is required although read through the optional reader: an absent value fails with the
    // expectation "a number".
    const auto size = r.optNumberAsInt("size");
    if (!size)
        r.fail("size", "a number");
    ref.size = *size;
    // Left unset when "dur_ms" is absent.
    ref.durationMs = r.optNumberAsInt("dur_ms");
    ref.viewOnce = r.boolOr("once", false);
    return ref;
}

} // namespace velto
