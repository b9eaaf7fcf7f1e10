#pragma once
// The REST client of conversation albums: named collections of media objects of
// one conversation. Titles travel as unpadded base64url of their UTF-8 bytes both
// ways; a received title that does not decode is shown as it came.
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

// The title's UTF-8 bytes as base64url without "=".
QString encodeAlbumTitle(const QString &title);
// The inverse; the received text unchanged when it is not base64url of UTF-8.
QString decodeAlbumTitle(const QString &received);

// One album in a list, or just created.
struct AlbumOut {
    QString albumId;
    std::optional<QString> title; // decoded
    QString createdAt;
    qint64 itemCount = 0;

    bool operator==(const AlbumOut &) const = default;
    static AlbumOut fromJson(const Json &json);
    static QList<AlbumOut> listFromBody(const QByteArray &body);
};

// One item of an album.
struct AlbumItemOut {
    QString itemId;
    QString mediaId;

    bool operator==(const AlbumItemOut &) const = default;
    static AlbumItemOut fromJson(const Json &json);
};

// One album with its items in the service's order.
struct AlbumDetailOut {
    QList<AlbumItemOut> items;

    bool operator==(const AlbumDetailOut &) const = default;
    static AlbumDetailOut fromJson(const Json &json);
};

class AlbumsApiService : public RestService {
public:
    using RestService::RestService;

    // GET /conversations/{conversation}/albums.
    QCoro::Task<QList<AlbumOut>> listAlbums(QString conversationId) const;
    // POST /conversations/{conversation}/albums with {"title": encoded} for a title
    // with characters, else {}.
    QCoro::Task<AlbumOut> createAlbum(QString conversationId, std::optional<QString> title = std::nullopt) const;
    // GET /albums/{album}.
    QCoro::Task<AlbumDetailOut> getAlbum(QString albumId) const;
    // POST /albums/{album}/items {"media_id", "sort_order"}.
    QCoro::Task<AlbumItemOut> addItem(QString albumId, QString mediaId, qint64 sortOrder) const;
    // DELETE /albums/{album}/items/{item}.
    QCoro::Task<> removeItem(QString albumId, QString itemId) const;
};

std::shared_ptr<AlbumsApiService> buildAlbumsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                        RestOptions options);

} // namespace velto
