#pragma once
// The REST client of sticker packs: the packs offered in the store and the user's
// own legacy packs, one pack's details, the free acquisition of a pack, the packs
// the user owns and the lookup of one sticker. Records are strict: a required key
// that is missing or not text, or an optional key of another type, fails the whole
// call. Every id travels as one path segment; an empty id fails before any request.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;
template <class T>
struct SpaceScoped;

struct StickerItem {
    QString stickerId{};
    std::optional<QString> glyph{};
    std::optional<QString> imageUrl{};

    bool operator==(const StickerItem &) const = default;
    bool isGlyph() const { return glyph && !glyph->isEmpty(); }
    // "sticker_id" required text; "glyph", "image_url" and "label" optional texts
    // ("label" is checked and dropped).
    static StickerItem fromJson(const Json &json);
};

struct OwnedPack {
    QString name;
    QList<StickerItem> stickers;

    bool operator==(const OwnedPack &) const = default;
    // "pack_id" required text (not kept); "name" optional text, "" when absent;
    // "stickers" optional array of StickerItem objects.
    static OwnedPack fromJson(const Json &json);
};

// A pack as the store lists it.
struct StorePack {
    QString packId;
    QString name;
    std::optional<QString> description{};
    qint64 priceKrw = 0;
    qint64 stickerCount = 0;
    QStringList preview{};
    bool owned = false;
    QString status = QStringLiteral("official");

    bool operator==(const StorePack &) const = default;
    bool isOfficial() const { return status == QLatin1String("official"); }
    // "pack_id" required text; "name" (""), "description", "status" ("official")
    // optional texts; "price_krw", "sticker_count" numbers cut toward zero (0);
    // "preview" an array of texts; "owned" a boolean (false); "code", "is_premium"
    // and "is_mine" are checked and dropped.
    static StorePack fromJson(const Json &json);
};

// One pack with its stickers.
struct PackDetail {
    QString name;
    std::optional<QString> description{};
    qint64 priceKrw = 0;
    bool owned = false;
    QList<StickerItem> stickers{};

    bool operator==(const PackDetail &) const = default;
    // "pack_id" required text (not kept); "is_premium", "is_mine", "status" checked
    // and dropped; the rest as in StorePack, with "stickers" an array of StickerItem.
    static PackDetail fromJson(const Json &json);
};

class StickersApiService : public RestService {
public:
    using RestService::RestService;
    // GET /stickers/packs?scope=...: a JSON array or null (the empty list). The store
    // asks "store" for its offer and "mine" for the user's own legacy packs.
    virtual QCoro::Task<QList<StorePack>> listPacks(QString scope) const;
    // GET /stickers/packs/{id}: a JSON object.
    virtual QCoro::Task<PackDetail> getPack(QString packId) const;
    // POST /stickers/packs/{id}/acquire with no body; done on any 2xx answer.
    virtual QCoro::Task<> acquire(QString packId) const;
    // GET /stickers/owned: a JSON array or null (the empty list).
    virtual QCoro::Task<QList<OwnedPack>> listOwned() const;
    // GET /stickers/items/{id}: a JSON object.
    virtual QCoro::Task<StickerItem> resolveSticker(QString stickerId) const;
};

std::shared_ptr<StickersApiService> buildStickersApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                            RestOptions options);

// Kept; rebuilt over the new login when the active space or its login changes.
VELTO_PROVIDER_KEY(stickersApiServiceProvider, SpaceScoped<StickersApiService>);
std::shared_ptr<StickersApiService> stickersApiServiceProvider(AppContainer &c);

// Auto-disposed by the picker that shows it: loads on first read, with the client
// current at that moment.
// Each of these also loads again when the active login changes (a space switch).
VELTO_PROVIDER_KEY(ownedStickersProvider, AsyncProvider<QList<OwnedPack>>);
AsyncProvider<QList<OwnedPack>> &ownedStickersProvider(AppContainer &c);
void disposeOwnedStickersProvider(AppContainer &c);

// The store's offer (scope "store") and the user's legacy packs (scope "mine").
VELTO_PROVIDER_KEY(storePacksProvider, AsyncProvider<QList<StorePack>>);
AsyncProvider<QList<StorePack>> &storePacksProvider(AppContainer &c);
void disposeStorePacksProvider(AppContainer &c);
VELTO_PROVIDER_KEY(myPacksProvider, AsyncProvider<QList<StorePack>>);
AsyncProvider<QList<StorePack>> &myPacksProvider(AppContainer &c);
void disposeMyPacksProvider(AppContainer &c);

// One pack's details by its id; a sheet holds it while it is open and lets it go.
struct PackDetailFamily;
VELTO_PROVIDER_KEY(packDetailProvider, PackDetailFamily);
AsyncProvider<PackDetail> &packDetailProvider(AppContainer &c, const QString &packId);
void disposePackDetailProvider(AppContainer &c, const QString &packId);

// After an acquisition: the pack's detail, the store's offer and the owned packs
// load again where they are held (invalidated: the last outcome stays on show).
void invalidateAfterAcquisition(AppContainer &c, const QString &packId);

} // namespace velto
