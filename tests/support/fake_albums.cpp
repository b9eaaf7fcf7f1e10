#include "fake_albums.h"

#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_media.h"
#include "fake_service.h"

#include <QDateTime>

namespace velto::test {

FakeAlbum *FakeAlbums::byId(const QString &albumId)
{
    for (auto &a : albums)
        if (a.albumId == albumId)
            return &a;
    return nullptr;
}

namespace {

QString spaceOf(const FakeAccount &a) { return a.spaceId.isEmpty() ? QStringLiteral("sp-") + a.accountId : a.spaceId; }

bool isMember(FakeService &service, const QString &conversationId, const FakeAccount &caller)
{
    const FakeConversation *c = service.state<FakeConversations>().byId(conversationId);
    return c && c->members.contains(caller.accountId);
}

Json albumJson(const FakeAlbum &a)
{
    Json j = Json::object();
    j["album_id"] = ss(a.albumId);
    j["conversation_id"] = ss(a.conversationId);
    j["created_by_space_id"] = ss(a.createdBySpaceId);
    if (a.title)
        j["title"] = ss(*a.title);
    j["created_at"] = ss(a.createdAt);
    j["item_count"] = a.items.size();
    return j;
}

Json itemJson(const FakeAlbumItem &i)
{
    Json j = Json::object();
    j["item_id"] = ss(i.itemId);
    j["media_id"] = ss(i.mediaId);
    j["added_by_space_id"] = ss(i.addedBySpaceId);
    j["sort_order"] = i.sortOrder;
    j["added_at"] = ss(i.addedAt);
    return j;
}

FakeResponse noAlbum() { return FakeResponse::error(404, QStringLiteral("album_not_found")); }

} // namespace

void installAlbumsFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;

    service.route("GET", QStringLiteral("/v1/conversations/:id/albums"), [svc](const FakeRequest &req) {
        const FakeAccount *caller = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        const QString conversationId = req.params.value(QStringLiteral("id"));
        if (!isMember(*svc, conversationId, *caller))
            return FakeResponse::error(404, QStringLiteral("conversation_not_found"));
        Json list = Json::array();
        for (const FakeAlbum &a : svc->state<FakeAlbums>().albums)
            if (a.conversationId == conversationId)
                list.push_back(albumJson(a));
        return FakeResponse::json(list);
    });

    service.route("POST", QStringLiteral("/v1/conversations/:id/albums"), [svc](const FakeRequest &req) {
        const FakeAccount *caller = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        const QString conversationId = req.params.value(QStringLiteral("id"));
        if (!isMember(*svc, conversationId, *caller))
            return FakeResponse::error(404, QStringLiteral("conversation_not_found"));
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        if (!body.is_object() || body.size() > 1 ||
            (body.size() == 1 && (!body.contains("title") || !body["title"].is_string())))
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        auto &st = svc->state<FakeAlbums>();
        FakeAlbum album;
        album.albumId = QStringLiteral("album-%1").arg(st.nextId++);
        album.conversationId = conversationId;
        album.createdBySpaceId = spaceOf(*caller);
        if (body.contains("title"))
            album.title = qs(body["title"].get<std::string>());
        album.createdAt = nowIso();
        st.albums.push_back(album);
        return FakeResponse::json(albumJson(album), 201);
    });

    service.route("GET", QStringLiteral("/v1/albums/:album"), [svc](const FakeRequest &req) {
        const FakeAccount *caller = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        const FakeAlbum *album = svc->state<FakeAlbums>().byId(req.params.value(QStringLiteral("album")));
        if (!album || !isMember(*svc, album->conversationId, *caller))
            return noAlbum();
        Json j = albumJson(*album);
        j.erase("item_count");
        Json items = Json::array();
        for (const FakeAlbumItem &i : album->items)
            items.push_back(itemJson(i));
        j["items"] = std::move(items);
        return FakeResponse::json(j);
    });

    service.route("POST", QStringLiteral("/v1/albums/:album/items"), [svc](const FakeRequest &req) {
        const FakeAccount *caller = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        FakeAlbum *album = svc->state<FakeAlbums>().byId(req.params.value(QStringLiteral("album")));
        if (!album || !isMember(*svc, album->conversationId, *caller))
            return noAlbum();
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        }
        if (!body.is_object() || !body.contains("media_id") || !body["media_id"].is_string() ||
            !body.contains("sort_order") || !body["sort_order"].is_number_integer())
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        const QString mediaId = qs(body["media_id"].get<std::string>());
        if (!svc->state<FakeMedia>().objects.contains(mediaId))
            return FakeResponse::error(404, QStringLiteral("media_not_found"));
        FakeAlbumItem item;
        item.itemId = QStringLiteral("item-%1").arg(svc->state<FakeAlbums>().nextId++);
        item.mediaId = mediaId;
        item.addedBySpaceId = spaceOf(*caller);
        item.sortOrder = body["sort_order"].get<qint64>();
        item.addedAt = nowIso();
        album->items.append(item);
        return FakeResponse::json(itemJson(item), 201);
    });

    service.route("DELETE", QStringLiteral("/v1/albums/:album/items/:item"), [svc](const FakeRequest &req) {
        const FakeAccount *caller = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!caller)
            return FakeResponse::unauthorized();
        FakeAlbum *album = svc->state<FakeAlbums>().byId(req.params.value(QStringLiteral("album")));
        if (!album || !isMember(*svc, album->conversationId, *caller))
            return noAlbum();
        const QString itemId = req.params.value(QStringLiteral("item"));
        if (album->items.removeIf([&](const FakeAlbumItem &i) { return i.itemId == itemId; }) == 0)
            return FakeResponse::error(404, QStringLiteral("item_not_found"));
        return FakeResponse::empty(204);
    });
}

} // namespace velto::test
