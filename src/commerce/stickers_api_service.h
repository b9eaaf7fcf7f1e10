#pragma once
// The REST client of sticker packs as far as conversations need it: the packs the
// user owns and the lookup of one sticker. Records are strict: a required key that
// is missing or not text, or an optional key of another type, fails the whole call.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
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

class StickersApiService : public RestService {
public:
    using RestService::RestService;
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
VELTO_PROVIDER_KEY(ownedStickersProvider, AsyncProvider<QList<OwnedPack>>);
AsyncProvider<QList<OwnedPack>> &ownedStickersProvider(AppContainer &c);
void disposeOwnedStickersProvider(AppContainer &c);

} // namespace velto
