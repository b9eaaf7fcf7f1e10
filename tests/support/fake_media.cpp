#include "fake_media.h"

#include "foundation/codec.h"
#include "fake_account.h"
#include "fake_service.h"

namespace velto::test {

Json FakeMedia::infoJson(const FakeMediaObject &object, const QString &origin) const
{
    Json j = Json::object();
    j["media_id"] = ss(object.mediaId);
    j["mime"] = ss(object.mime);
    j["size_bytes"] = object.sizeBytes;
    j["is_e2e"] = object.isE2e;
    j["scan_status"] = ss(object.scanStatus);
    j["uploaded"] = object.uploaded();
    if (object.finalized && object.uploaded())
        j["download_url"] = ss(origin + QStringLiteral("/storage/") + pathSegment(object.mediaId));
    return j;
}

void installMediaFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;

    service.route("POST", QStringLiteral("/v1/media"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::error(401, QStringLiteral("unauthorized"));
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(400, QStringLiteral("bad_json"));
        }
        if (!body.is_object() || !body.contains("mime") || !body["mime"].is_string() || !body.contains("size_bytes") ||
            !body["size_bytes"].is_number_integer() || body["size_bytes"].get<qint64>() < 0 ||
            !body.contains("is_e2e") || !body["is_e2e"].is_boolean())
            return FakeResponse::error(400, QStringLiteral("bad_media_request"));
        FakeMedia &media = svc->state<FakeMedia>();
        FakeMediaObject object;
        object.mediaId = QStringLiteral("media-%1").arg(media.nextId++);
        object.ownerAccountId = account->accountId;
        object.mime = qs(body["mime"].get<std::string>());
        object.sizeBytes = body["size_bytes"].get<qint64>();
        object.isE2e = body["is_e2e"].get<bool>();
        media.objects.insert(object.mediaId, object);
        Json j = Json::object();
        j["media_id"] = ss(object.mediaId);
        j["gcs_uri"] = ss(QStringLiteral("gs://velto-fake-media/") + object.mediaId);
        j["upload_url"] = ss(svc->origin() + QStringLiteral("/storage/") + pathSegment(object.mediaId) +
                             QStringLiteral("?sig=one-time"));
        j["scan_status"] = ss(object.scanStatus);
        return FakeResponse::edited(media.editCreated, std::move(j));
    });

    service.route("POST", QStringLiteral("/v1/media/:id/finalize"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::error(401, QStringLiteral("unauthorized"));
        FakeMedia &media = svc->state<FakeMedia>();
        auto it = media.objects.find(req.params.value(QStringLiteral("id")));
        if (it == media.objects.end() || it->ownerAccountId != account->accountId)
            return FakeResponse::error(404, QStringLiteral("media_not_found"));
        it->finalized = true;
        if (it->uploaded())
            it->scanStatus = QStringLiteral("clean");
        return FakeResponse::edited(media.editInfo, media.infoJson(*it, svc->origin()));
    });

    service.route("GET", QStringLiteral("/v1/media/:id"), [svc](const FakeRequest &req) {
        if (!svc->state<FakeAccounts>().byToken(req.bearer()))
            return FakeResponse::error(401, QStringLiteral("unauthorized"));
        FakeMedia &media = svc->state<FakeMedia>();
        const auto it = media.objects.constFind(req.params.value(QStringLiteral("id")));
        if (it == media.objects.constEnd())
            return FakeResponse::error(404, QStringLiteral("media_not_found"));
        return FakeResponse::edited(media.editInfo, media.infoJson(*it, svc->origin()));
    });

    service.route("PUT", QStringLiteral("/storage/:id"), [svc](const FakeRequest &req) {
        FakeMedia &media = svc->state<FakeMedia>();
        auto it = media.objects.find(req.params.value(QStringLiteral("id")));
        if (it == media.objects.end() || it->uploaded())
            return FakeResponse::raw(403, "upload URL not valid");
        if (req.header("Content-Type") != it->mime.toUtf8())
            return FakeResponse::raw(400, "content type differs from the object's");
        if (req.header("Content-Length") != QByteArray::number(req.body.size()) || req.body.size() != it->sizeBytes)
            return FakeResponse::raw(400, "length differs from the object's");
        it->bytes = req.body;
        return FakeResponse::empty(200);
    });

    service.route("GET", QStringLiteral("/storage/:id"), [svc](const FakeRequest &req) {
        FakeMedia &media = svc->state<FakeMedia>();
        const auto it = media.objects.constFind(req.params.value(QStringLiteral("id")));
        if (it == media.objects.constEnd() || !it->finalized || !it->uploaded())
            return FakeResponse::raw(404, "no such object");
        return FakeResponse::raw(200, *it->bytes);
    });
}

} // namespace velto::test
