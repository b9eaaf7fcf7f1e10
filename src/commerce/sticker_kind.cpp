#include "commerce/sticker_kind.h"

namespace velto {

namespace {

// A key that is absent or null reads as none; one of another type does not read.
std::optional<QString> stickerText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatError(QStringLiteral("StickerBody.%1: not a text").arg(QLatin1String(key)));
    return qs(it->get<std::string>());
}

} // namespace

StickerBody StickerBody::fromJson(const Json &json)
{
    StickerBody out;
    if (const auto asset = stickerText(json, "asset"))
        out.asset = asset;
    else if (const auto id = stickerText(json, "sticker_id"))
        out.stickerId = id;
    else
        out.glyph = stickerText(json, "glyph").value_or(QString());
    return out;
}

Json StickerBody::toJson() const
{
    Json j = Json::object();
    j["t"] = "sticker";
    if (asset)
        j["asset"] = ss(*asset);
    else if (glyph)
        j["glyph"] = ss(*glyph);
    else
        j["sticker_id"] = ss(stickerId.value_or(QString()));
    return j;
}

const MessageKindPtr &stickerKind()
{
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("sticker");
        k.tag = QStringLiteral("sticker");
        // A glyph stands for itself in the chat list and the sent record; the
        // others have no words.
        k.preview = [](const ChatMessage &m) { return stickerOf(m)->glyph.value_or(m.text); };
        k.sentBody = k.preview;
        k.pinned = [](const ChatMessage &m) {
            const auto &glyph = stickerOf(m)->glyph;
            return glyph && !glyph->isEmpty() ? QStringLiteral("이모티콘") : QString();
        };
        k.spoken = [](const ChatMessage &m) {
            const auto &glyph = stickerOf(m)->glyph;
            return glyph ? QStringLiteral("이모티콘 ") + *glyph : QStringLiteral("이모티콘");
        };
        k.standIn = [](const ChatMessage &m) { return stickerOf(m)->glyph.value_or(QStringLiteral("이모티콘")); };
        return MessageKind::define<StickerBody>(std::move(k), &StickerBody::fromJson, &StickerBody::toJson);
    }();
    return kind;
}

MessageContent stickerContent(StickerBody sticker) { return MessageContent::of(stickerKind(), std::move(sticker)); }

const StickerBody *stickerOf(const ChatMessage &message)
{
    return message.content.kind() == stickerKind().get() ? message.content.as<StickerBody>() : nullptr;
}

StickerBody stickerFromItem(const StickerItem &item)
{
    StickerBody out;
    if (item.isGlyph()) {
        out.glyph = item.glyph;
    } else {
        out.stickerId = item.stickerId;
        out.imageUrl = item.imageUrl;
    }
    return out;
}

StickerBody assetSticker(const QString &name)
{
    StickerBody out;
    out.asset = name;
    return out;
}

const QStringList &builtInStickerAssets()
{
    static const QStringList assets{QStringLiteral("heart_pulse"), QStringLiteral("star_spin"),
                                    QStringLiteral("smiley_blink"), QStringLiteral("check_bounce")};
    return assets;
}

const QList<StickerItem> &fallbackGlyphStickers()
{
    static const QList<StickerItem> glyphs = [] {
        QList<StickerItem> out;
        for (const char *g : {"😀",    "😂", "🥰", "😎",    "😢",    "😡",    "👍", "🙏", "🎉", "\u2764\uFE0F",
                              "🥹", "😭", "🤩", "🫶", "🤔", "🥳", "😴", "🐣", "🍀", "✨"})
            out.append(StickerItem{QString(), QString::fromUtf8(g), std::nullopt});
        return out;
    }();
    return glyphs;
}

QList<StickerItem> pickerStickers(const QList<OwnedPack> &packs)
{
    QList<StickerItem> out;
    for (const OwnedPack &pack : packs)
        for (const StickerItem &s : pack.stickers)
            if (s.isGlyph() || s.imageUrl)
                out.append(s);
    return out.isEmpty() ? fallbackGlyphStickers() : out;
}

} // namespace velto
