#pragma once
// Media objects of the service: the API hands out an id and a one-time storage URL,
// the bytes go straight to storage, and the API is told when the upload is done.
// The client never looks into the bytes.
#include "core/auth_session.h"
#include "foundation/app_container.h"
#include "foundation/json.h"
#include "core/rest_service.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

// The reply of creating a media object.
struct MediaCreated {
    QString mediaId;
    QString gcsUri;
    QString uploadUrl;

    bool operator==(const MediaCreated &) const = default;

    // Requires "media_id", "gcs_uri", "upload_url" and "scan_status" as text (the
    // last is checked, not kept); anything else is a FormatError.
    static MediaCreated fromJson(const Json &json);
};

// The state of a media object.
struct MediaInfo {
    QString mediaId;
    std::optional<QString> downloadUrl; // absent while the upload is not finished

    bool operator==(const MediaInfo &) const = default;

    // Requires "media_id", "mime", "scan_status" (text) and "size_bytes" (a number);
    // "is_e2e" and "uploaded" may only be booleans or absent, "download_url" only
    // text or absent. Only the id and the download URL are kept.
    static MediaInfo fromJson(const Json &json);
};

// The API client's options: JSON headers, 10 s to connect and 30 s to receive
// (blobs are slower to register than other objects).
RestOptions mediaRestOptions(const QString &baseUrl);
// The storage client's options: no base URL, no default headers, no bearer; the
// connect and silence time-outs, the rate floor and the download limit of
// `transfers`; redirects
// followed unless they go from https to http (storage URLs carry no credentials).
RestOptions storageRestOptions(const MediaTransferSettings &transfers = {});

// Bound to one session (its token is the bearer of the API calls); the storage URLs
// are reached through a second, plain client that never carries the token and that
// uses the transfers' own connections (transferNetworkManager).
class MediaApiService : public RestService {
public:
    MediaApiService(AuthSessionFacade auth, RestOptions apiOptions, RestOptions storageOptions = storageRestOptions());
    MediaApiService(QString accessToken, RestOptions apiOptions, RestOptions storageOptions = storageRestOptions());

    // POST /media with {"mime", "size_bytes", "is_e2e"}.
    QCoro::Task<MediaCreated> createMedia(bool isE2e, QString mime, qint64 sizeBytes) const;
    // PUT of the bytes to the storage URL in one piece with "Content-Type" and
    // "content-length"; the reply body is ignored.
    QCoro::Task<> uploadBytes(QByteArray bytes, QString mime, QString uploadUrl) const;
    // POST /media/{id}/finalize without a body.
    QCoro::Task<MediaInfo> finalizeMedia(QString mediaId) const;
    // GET /media/{id}.
    QCoro::Task<MediaInfo> getMedia(QString mediaId) const;
    // GET of an absolute storage URL; the body as raw bytes (empty body: no bytes).
    QCoro::Task<QByteArray> downloadBytes(QString downloadUrl) const;
    // create, put, finalize, each after the one before; the first failure ends it,
    // and nothing is retried or cleaned up.
    QCoro::Task<MediaInfo> uploadMedia(QByteArray bytes, bool isE2e, QString mime) const;

    std::shared_ptr<const RestClient> storageClient() const { return m_storage; }

private:
    std::shared_ptr<const RestClient> m_storage;
};

// What `mediaApiServiceProvider` builds for the active space: a service bound to the
// login that the space-session service holds for that space at this moment.
std::shared_ptr<MediaApiService> buildMediaApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                      RestOptions options,
                                                      RestOptions storageOptions = storageRestOptions());

} // namespace velto
