#pragma once
// The reference to one end-to-end-encrypted media object, as it travels inside a
// message's plaintext: where the ciphertext is and the key that opens it.
#include "foundation/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace velto {

struct MediaRef {
    QString mediaId;
    QString mime;                     // the plaintext's MIME type, as the sender named it
    QByteArray key;                   // 32-byte content key
    QByteArray nonce;                 // 12-byte nonce
    qint64 size = 0;                  // plaintext length in bytes
    std::optional<qint64> durationMs; // playing time of voice messages
    bool viewOnce = false;

    bool operator==(const MediaRef &) const = default;

    // Case-sensitive: "audio/..." only.
    bool isVoice() const { return mime.startsWith(QLatin1String("audio/")); }

    // {"t": "media", "media_id", "mime", "ck", "nonce", "size", "dur_ms" when set,
    // "once": true only when view-once}; bytes as unpadded base64url.
    Json toJson() const;
    // Reads what `toJson` writes ("t" is the caller's to check). A missing key or a
    // value of the wrong type, and undecodable base64url, are FormatErrors; "size"
    // and "dur_ms" may carry a fraction, which is cut off.
    static MediaRef fromJson(const Json &json);
};

} // namespace velto
