/*
 * Implements the album calls of a conversation and reads their replies into records. Titles travel
 * base64url-encoded: encodeAlbumTitle is used on the way out and decodeAlbumTitle on the way in,
 * where text that is not encoded is returned unchanged. Each call takes the bearer headers and the
 * client once, sends one request to a path built with pathSegment, and reads the body with the
 * matching fromJson. buildAlbumsApiService ties a service to one space's session.
 */
#include "messaging/albums_api_service.h"

#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "messaging/record_reading.h"

namespace velto {

// The UTF-8 bytes in base64url without padding; for example "ab" (bytes 61 62) becomes "YWI".
QString encodeAlbumTitle(const QString &title) { return base64UrlNoPad(title.toUtf8()); }

QString decodeAlbumTitle(const QString &received)
{
    try {
        return utf8Decode(base64UrlDecode(received));
    } catch (const FormatError &) {
        return received;
    }
}

AlbumOut AlbumOut::fromJson(const Json &json)
{
    const JsonReader r(json, "AlbumOut");
    AlbumOut album;
    album.albumId = r.reqString("album_id");
    // conversation_id and created_by_space_id must be present, but their values are not kept in
    // the record.
    r.reqString("conversation_id");
    r.reqString("created_by_space_id");
    if (const std::optional<QString> title = r.optString("title"))
        album.title = decodeAlbumTitle(*title);
    album.createdAt = r.reqString("created_at");
    album.itemCount = r.optNumberAsInt("item_count").value_or(0);
    return album;
}

QList<AlbumOut> AlbumOut::listFromBody(const QByteArray &body)
{
    return readJsonList<AlbumOut>(body, "albums", &AlbumOut::fromJson);
}

AlbumItemOut AlbumItemOut::fromJson(const Json &json)
{
    const JsonReader r(json, "AlbumItemOut");
    AlbumItemOut item;
    item.itemId = r.reqString("item_id");
    item.mediaId = r.reqString("media_id");
    r.reqString("added_by_space_id");
    // sort_order is optional and added_by_space_id and added_at are required, but none of them is
    // kept.
    r.optNumberAsInt("sort_order");
    r.reqString("added_at");
    return item;
}

AlbumDetailOut AlbumDetailOut::fromJson(const Json &json)
{
    const JsonReader r(json, "AlbumDetailOut");
    r.reqString("album_id");
    r.reqString("conversation_id");
    r.reqString("created_by_space_id");
    r.reqString("created_at");
    r.optString("title");
    AlbumDetailOut detail;
    // Only the items are kept from the detail; an item that fails its own read fails the whole
    // detail.
    if (const Json *items = r.optArray("items")) {
        detail.items.reserve(qsizetype(items->size()));
        for (const Json &item : *items)
            detail.items.append(AlbumItemOut::fromJson(item));
    }
    return detail;
}

namespace {
QString albumPath(const QString &albumId) { return QStringLiteral("/albums/") + pathSegment(albumId); }
QString conversationAlbumsPath(const QString &conversationId)
{
    return QStringLiteral("/conversations/") + pathSegment(conversationId) + QStringLiteral("/albums");
}
} // namespace

QCoro::Task<QList<AlbumOut>> AlbumsApiService::listAlbums(QString conversationId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(conversationAlbumsPath(conversationId), auth);
    co_return AlbumOut::listFromBody(response.body);
}

QCoro::Task<AlbumOut> AlbumsApiService::createAlbum(QString conversationId, std::optional<QString> title) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    // An absent or empty title is left out of the body, so the album is created with no title.
    if (title && !title->isEmpty())
        body["title"] = ss(encodeAlbumTitle(*title));
    const RestResponse response = co_await http->post(conversationAlbumsPath(conversationId), std::move(body), auth);
    co_return AlbumOut::fromJson(response.jsonObject("AlbumOut"));
}

QCoro::Task<AlbumDetailOut> AlbumsApiService::getAlbum(QString albumId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(albumPath(albumId), auth);
    co_return AlbumDetailOut::fromJson(response.jsonObject("AlbumDetailOut"));
}

QCoro::Task<AlbumItemOut> AlbumsApiService::addItem(QString albumId, QString mediaId, qint64 sortOrder) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    body["media_id"] = ss(mediaId);
    body["sort_order"] = sortOrder;
    const RestResponse response =
        co_await http->post(albumPath(albumId) + QStringLiteral("/items"), std::move(body), auth);
    co_return AlbumItemOut::fromJson(response.jsonObject("AlbumItemOut"));
}

QCoro::Task<> AlbumsApiService::removeItem(QString albumId, QString itemId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->del(albumPath(albumId) + QStringLiteral("/items/") + pathSegment(itemId), std::nullopt, auth);
}

std::shared_ptr<AlbumsApiService> buildAlbumsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                        RestOptions options)
{
    // The service acts with the session of activeSpace, the space passed in, as it stands when the
    // service is built.
    return std::make_shared<AlbumsApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)), std::move(options));
}

} // namespace velto
