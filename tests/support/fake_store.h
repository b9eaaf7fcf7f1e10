#pragma once
// The store's endpoints of the fake service.
//
// Sticker packs, answered per account (the caller's token names it):
//   GET  /v1/stickers/packs?scope=store|mine   the offered packs / the caller's own
//   GET  /v1/stickers/packs/:id                one pack with its stickers, else 404
//   POST /v1/stickers/packs/:id/acquire        a free pack becomes the caller's (404
//        unknown, 409 not free, 403 while `acquireForbidden` counts down)
// The caller's acquired packs are answered by GET /v1/stickers/owned after the
// catalogue's own `FakeStickers::owned`, and every sticker of a pack added here is
// known to GET /v1/stickers/items/:id.
//
// Content packs:
//   GET   /v1/content/packs            exactly by its query (content_type, status,
//         owner, limit, offset, sort; anything else is a 400), as {"items","total"}
//         or, with `bareArray`, as a plain array
//   GET   /v1/content/packs/:id        a published pack or one of the caller's
//   POST  /v1/content/packs            a draft of the caller
//   PATCH /v1/content/packs/:id        publishes the caller's pack (403 while
//         `publishForbidden` counts down, 403 for another's pack)
//   POST  /v1/content/packs/:id/assets "glyph" and/or "asset_uri", which must name a
//         finished media object of the caller ("gs://velto-fake-media/<id>")
//   POST  /v1/content/packs/:id/report "reason" of the four codes, "detail" optional
//   GET   /v1/content/studio/analytics `analytics` as it is
//
// Pictures on loopback: GET /fake-images/cover.png, cover.jpg, broken.png (bytes
// that decode to nothing), slow.jpg (its body comes after `slowMs`).
#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace velto::test {

class FakeService;

struct FakeStickerPack {
    Json pack = Json::object(); // as the store lists it, "stickers" kept apart below
    Json stickers = Json::array();
    QString creatorAccountId; // set: a legacy pack of that account (scope "mine")
    bool offered = true;      // listed under scope "store"
};

struct FakeStickerShop {
    QList<FakeStickerPack> packs;
    QHash<QString, QStringList> ownedBy; // account -> pack ids, in order of acquisition
    int acquireForbidden = 0;

    FakeStickerPack *byId(const QString &packId);
};

struct FakeContentAsset {
    Json asset = Json::object();
    QString mediaOwnerAccountId; // the owner of the media object it names, when any
};

struct FakeContentPack {
    Json pack = Json::object(); // "pack_id", "name", "content_type", "status", ...
    QString ownerAccountId;
    QList<FakeContentAsset> assets;
    qint64 createdSeq = 0;
    qint64 weeklyDownloads = 0;
};

struct FakeContentReport {
    QString accountId;
    QString packId;
    Json body;
};

struct FakeContent {
    QList<FakeContentPack> packs;
    qint64 nextSeq = 1;
    bool bareArray = false;
    int publishForbidden = 0;
    QList<FakeContentReport> reports;
    Json analytics = Json::object();
    int slowMs = 1500;

    FakeContentPack *byId(const QString &packId);
};

// A pack of the store (`pack` holds pack_id, name, price_krw, ...; `stickers` its
// StickerItem objects, also made known to the sticker lookup).
void addFakeStickerPack(FakeService &service, Json pack, Json stickers, const QString &creatorAccountId = {});
// A content pack owned by `owner`, with assets (objects with asset_id, order, ...).
FakeContentPack &addFakeContentPack(FakeService &service, Json pack, const QString &owner, Json assets = Json::array());

// The packs the account acquired, as GET /v1/stickers/owned answers them.
Json fakeAcquiredStickerPacks(FakeService &service, const QString &accountId);

// The bytes the picture routes answer.
QByteArray fakeCoverPng();
QByteArray fakeCoverJpeg();

} // namespace velto::test
