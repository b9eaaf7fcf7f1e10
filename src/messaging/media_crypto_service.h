#pragma once
// Conversation media end to end: each file is sealed under a fresh key and nonce
// before upload, and the key travels only inside the encrypted message (MediaRef).
#include "messaging/media_ref.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class MediaApiService;

class MediaCryptoService {
public:
    explicit MediaCryptoService(std::shared_ptr<MediaApiService> media) : m_media(std::move(media)) {}

    const std::shared_ptr<MediaApiService> &mediaApi() const { return m_media; }

    // Seals the plaintext with a fresh key and nonce (on a pool thread: a photo's
    // bytes are not copied on the UI thread), uploads the ciphertext as an
    // end-to-end object under the plaintext's MIME type and returns the reference.
    // Failures pass through; an object created before one stays on the service.
    QCoro::Task<MediaRef> encryptAndUpload(QByteArray plaintext, QString mime,
                                           std::optional<qint64> durationMs = std::nullopt,
                                           bool viewOnce = false) const;
    // Fetches the object's ciphertext. StateError "media <id> not uploaded yet" when
    // it has no download URL.
    QCoro::Task<QByteArray> download(MediaRef ref) const;
    // Fetches and opens the object (`download`, then the open on a pool thread); a
    // ciphertext that does not open is a VeltoCryptoError.
    QCoro::Task<QByteArray> downloadAndDecrypt(MediaRef ref) const;

    // Opens ciphertexts under `key` and `nonce` on whichever thread calls it (a pool
    // thread), blocking that thread until the library answers; fails as the open
    // does. Made on the UI thread: a StateError at once while the library is not loaded.
    using PoolOpener = std::function<QByteArray(const QByteArray &ciphertext)>;
    static PoolOpener poolOpener(QByteArray key, QByteArray nonce);

private:
    std::shared_ptr<MediaApiService> m_media;
};

} // namespace velto
