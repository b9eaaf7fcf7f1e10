/*
 * Implements the media client: it parses the API's replies, builds the option sets of the API and
 * storage clients, and runs the three upload steps (create, put, finalize) as free coroutines.
 * Each service method takes the REST client, the bearer and the storage client before its first
 * await and passes them to a step. uploadMedia chains all three steps: the media id and upload URL
 * from create feed the put and the finalize.
 */
#include "messaging/media_api_service.h"

#include "foundation/codec.h"
#include "core/space_session_service.h"

namespace velto {

MediaCreated MediaCreated::fromJson(const Json &json)
{
    const JsonReader r(json, "MediaCreated");
    // The struct is built first and scan_status is checked after. A reply without scan_status
    // still throws, even though its value is dropped.
    MediaCreated created{r.reqString("media_id"), r.reqString("gcs_uri"), r.reqString("upload_url")};
    r.reqString("scan_status");
    return created;
}

MediaInfo MediaInfo::fromJson(const Json &json)
{
    const JsonReader r(json, "MediaInfo");
    MediaInfo info;
    info.mediaId = r.reqString("media_id");
    r.reqString("mime");
    // The reader treats the key as optional; here an absent value is turned into a failure too, so
    // size_bytes must be present as a number.
    if (!r.optNumberAsInt("size_bytes"))
        r.fail("size_bytes", "a number");
    // Read only so that a wrong type fails; the values are discarded.
    r.optBool("is_e2e");
    r.reqString("scan_status");
    r.optBool("uploaded");
    info.downloadUrl = r.optString("download_url");
    return info;
}

RestOptions mediaRestOptions(const QString &baseUrl)
{
    // Starts from the standard options, so their JSON headers stay. Only the two time-outs change,
    // to 10000 ms and 30000 ms.
    RestOptions options = standardRestOptions(baseUrl);
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 30000;
    return options;
}

RestOptions storageRestOptions(const MediaTransferSettings &transfers)
{
    RestOptions options;
    // Cleared so that storage requests take the given URL as is and carry none of the API client's
    // headers.
    options.baseUrl.clear();
    options.defaultHeaders.clear();
    options.connectTimeoutMs = transfers.connectTimeoutMs;
    options.receiveTimeoutMs = transfers.silenceTimeoutMs;
    // Both the receive time-out and the rate floor come from transfers; the time-out is of the
    // Silence kind.
    options.receiveTimeout = ReceiveTimeout::Silence;
    options.minBytesPerSecond = transfers.minBytesPerSecond;
    options.maxResponseBytes = transfers.maxDownloadBytes;
    options.redirects = RedirectPolicy::NoLessSafe;
    return options;
}

MediaApiService::MediaApiService(AuthSessionFacade auth, RestOptions apiOptions, RestOptions storageOptions)
    : RestService(std::move(auth), std::move(apiOptions)),
      m_storage(std::make_shared<RestClient>(std::move(storageOptions), transferNetworkManager()))
{}

// Built the same way as the other constructor's storage client; only the API side differs, a fixed
// token instead of a session.
MediaApiService::MediaApiService(QString accessToken, RestOptions apiOptions, RestOptions storageOptions)
    : RestService(std::move(accessToken), std::move(apiOptions)),
      m_storage(std::make_shared<RestClient>(std::move(storageOptions), transferNetworkManager()))
{}

// The steps work on handles taken before the first wait, so that a request in flight
// never reaches back into a service that was rebuilt (and dropped) meanwhile.
namespace {

QString mediaPath(const QString &mediaId) { return QStringLiteral("/media/") + pathSegment(mediaId); }

QCoro::Task<MediaCreated> createStep(std::shared_ptr<const RestClient> api, HttpHeaders auth, bool isE2e, QString mime,
                                     qint64 sizeBytes)
{
    Json body = Json::object();
    body["mime"] = ss(mime);
    // Sent as given. uploadMedia passes bytes.size(), so it matches the content-length of the
    // later PUT.
    body["size_bytes"] = sizeBytes;
    body["is_e2e"] = isE2e;
    const RestResponse response = co_await api->post(QStringLiteral("/media"), std::move(body), std::move(auth));
    co_return MediaCreated::fromJson(response.jsonObject("MediaCreated"));
}

QCoro::Task<> putStep(std::shared_ptr<const RestClient> storage, QByteArray bytes, QString mime, QString uploadUrl)
{
    // One body of known length: the whole blob goes in a single PUT, never chunked.
    HttpHeaders headers{{"Content-Type", mime.toUtf8()}, {"content-length", QByteArray::number(bytes.size())}};
    // Sent through the storage client only, so no bearer goes to the upload URL; the reply is not
    // read.
    co_await storage->send("PUT", std::move(uploadUrl), std::move(bytes), std::move(headers));
}

QCoro::Task<MediaInfo> finalizeStep(std::shared_ptr<const RestClient> api, HttpHeaders auth, QString mediaId)
{
    const RestResponse response =
        co_await api->post(mediaPath(mediaId) + QStringLiteral("/finalize"), std::nullopt, std::move(auth));
    co_return MediaInfo::fromJson(response.jsonObject("MediaInfo"));
}

} // namespace

QCoro::Task<MediaCreated> MediaApiService::createMedia(bool isE2e, QString mime, qint64 sizeBytes) const
{
    // client() and bearer() are both read before any await.
    co_return co_await createStep(client(), bearer(), isE2e, std::move(mime), sizeBytes);
}

QCoro::Task<> MediaApiService::uploadBytes(QByteArray bytes, QString mime, QString uploadUrl) const
{
    co_await putStep(m_storage, std::move(bytes), std::move(mime), std::move(uploadUrl));
}

QCoro::Task<MediaInfo> MediaApiService::finalizeMedia(QString mediaId) const
{
    co_return co_await finalizeStep(client(), bearer(), std::move(mediaId));
}

QCoro::Task<MediaInfo> MediaApiService::getMedia(QString mediaId) const
{
    const HttpHeaders auth = bearer(); // before any request: no token, no call
    const auto api = client();
    const RestResponse response = co_await api->get(mediaPath(mediaId), auth);
    co_return MediaInfo::fromJson(response.jsonObject("MediaInfo"));
}

QCoro::Task<QByteArray> MediaApiService::downloadBytes(QString downloadUrl) const
{
    const auto storage = m_storage;
    const RestResponse response = co_await storage->get(std::move(downloadUrl));
    co_return std::as_const(response.body);
}

QCoro::Task<MediaInfo> MediaApiService::uploadMedia(QByteArray bytes, bool isE2e, QString mime) const
{
    // The bound session never changes, so the bearer read once serves all steps.
    const HttpHeaders auth = bearer();
    const auto api = client();
    const auto storage = m_storage;
    // The size is read here, before bytes is moved into the put on the next line; the declared
    // size therefore equals the uploaded length.
    const MediaCreated created = co_await createStep(api, auth, isE2e, mime, bytes.size());
    co_await putStep(storage, std::move(bytes), mime, created.uploadUrl);
    // Finalize uses the id from create; the put returns nothing it needs.
    co_return co_await finalizeStep(api, auth, created.mediaId);
}

std::shared_ptr<MediaApiService> buildMediaApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                      RestOptions options, RestOptions storageOptions)
{
    return std::make_shared<MediaApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)), std::move(options),
                                             std::move(storageOptions));
}

} // namespace velto
