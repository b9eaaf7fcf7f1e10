#pragma once
// Stickers as a kind of message: a glyph drawn large, one of the built-in animated
// stickers, or a sticker of a pack the sender owns (its picture found by id).
// {"t": "sticker"} with exactly one of "asset", "sticker_id" or "glyph"; reading
// takes the first of them that is there, and an object with none is a glyph sticker
// with an empty glyph.
#include "commerce/stickers_api_service.h"
#include "conversation/message_kinds.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

struct StickerBody {
    std::optional<QString> glyph{};
    std::optional<QString> stickerId{};
    // The picture of a pack sticker as the sender knew it; never sent, so the
    // receiver looks it up by id.
    std::optional<QString> imageUrl{};
    std::optional<QString> asset{}; // the name of a built-in animated sticker

    bool operator==(const StickerBody &) const = default;
    static StickerBody fromJson(const Json &json);
    Json toJson() const;
};

const MessageKindPtr &stickerKind();
MessageContent stickerContent(StickerBody sticker);
// The sticker of a sticker message, else null.
const StickerBody *stickerOf(const ChatMessage &message);

// What choosing a picker's item sends: its glyph when it has one, else its id (with
// its picture's address for the sender's own bubble).
StickerBody stickerFromItem(const StickerItem &item);
StickerBody assetSticker(const QString &name);

// The built-in animated stickers and the fallback glyphs of the picker.
const QStringList &builtInStickerAssets();
const QList<StickerItem> &fallbackGlyphStickers();
// The owned stickers the grid shows: those with a glyph or an image, pack by pack;
// the fallback glyphs when none remains.
QList<StickerItem> pickerStickers(const QList<OwnedPack> &packs);

} // namespace velto
