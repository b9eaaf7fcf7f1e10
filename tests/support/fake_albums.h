#pragma once
// Album endpoints of the fake service; only members of the album's conversation
// reach it (404 otherwise):
//   GET    /v1/conversations/:id/albums      the conversation's albums
//   POST   /v1/conversations/:id/albums      {} or {"title"} (kept as sent)
//   GET    /v1/albums/:album                 the album with its items
//   POST   /v1/albums/:album/items           {"media_id", "sort_order"}: the media object must
//                                            exist (404 "media_not_found")
//   DELETE /v1/albums/:album/items/:item
// Tests reach the state through `service.state<FakeAlbums>()`.
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <deque>
#include <optional>

namespace velto::test {

struct FakeAlbumItem {
    QString itemId;
    QString mediaId;
    QString addedBySpaceId;
    qint64 sortOrder = 0;
    QString addedAt;
};

struct FakeAlbum {
    QString albumId;
    QString conversationId;
    QString createdBySpaceId;
    std::optional<QString> title; // as sent
    QString createdAt;
    QList<FakeAlbumItem> items;
};

struct FakeAlbums {
    std::deque<FakeAlbum> albums;
    int nextId = 1;

    FakeAlbum *byId(const QString &albumId);
};

} // namespace velto::test
