/*
 * Seals and uploads, fetches and opens end-to-end media objects on top of the media API service.
 * encryptAndUpload draws a fresh key and nonce, seals off the UI thread and uploads.
 * downloadAndDecrypt chains download with an off-thread open. poolOpener instead gives decode pool
 * threads a blocking open they can call directly.
 */
#include "messaging/media_crypto_service.h"

#include "foundation/errors.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_api.h"
#include "messaging/media_api_service.h"

namespace velto {

QCoro::Task<MediaRef> MediaCryptoService::encryptAndUpload(QByteArray plaintext, QString mime,
                                                           std::optional<qint64> durationMs, bool viewOnce) const
{
    const auto media = m_media; // the service may be rebuilt while this runs
    QByteArray key = co_await generateMediaKey();
    QByteArray nonce = co_await generateMediaNonce();
    // The reference carries the plaintext length, so it is read here, before the plaintext is
    // handed over to the seal.
    const qint64 size = plaintext.size();
    QByteArray ciphertext = co_await aeadSealOffThread(key, nonce, std::move(plaintext));
    const MediaInfo info = co_await media->uploadMedia(std::move(ciphertext), true, mime);
    // Key and nonce return only inside the reference; the service keeps no copy of them.
    co_return MediaRef{info.mediaId, mime, std::move(key), std::move(nonce), size, durationMs, viewOnce};
}

QCoro::Task<QByteArray> MediaCryptoService::download(MediaRef ref) const
{
    const auto media = m_media;
    const MediaInfo info = co_await media->getMedia(ref.mediaId);
    if (!info.downloadUrl)
        throw StateError(QStringLiteral("media ") + ref.mediaId + QStringLiteral(" not uploaded yet"));
    QByteArray ciphertext = co_await media->downloadBytes(*info.downloadUrl);
    co_return ciphertext;
}

QCoro::Task<QByteArray> MediaCryptoService::downloadAndDecrypt(MediaRef ref) const
{
    QByteArray ciphertext = co_await download(ref);
    co_return co_await aeadOpenOffThread(ref.key, ref.nonce, std::move(ciphertext));
}

MediaCryptoService::PoolOpener MediaCryptoService::poolOpener(QByteArray key, QByteArray nonce)
{
    // The channel is fetched once, on the constructing thread, and copied into the opener with the
    // key and nonce, so a call on a pool thread needs nothing more from the library singleton.
    const DirectChannel channel = CoreLib::instance().directChannel();
    return [channel, key = std::move(key), nonce = std::move(nonce)](const QByteArray &ciphertext) {
        return aeadOpenDirect(channel, key, nonce, ciphertext);
    };
}

} // namespace velto
