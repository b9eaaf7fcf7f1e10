#pragma once
// What the store's tabs and sheets share: price texts, the content type labels, the
// type chips, painted thumbnails with their fallbacks, and the painted sticker grid
// (one widget paints every cell, so a pack of many stickers stays light).
#include "commerce/content_api_service.h"
#include "commerce/stickers_api_service.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QColor;
class QPainter;
class QRectF;
class QScrollArea;

namespace velto {

class StoreImageLoader;

// A price below 1 won reads "무료"; any other "₩" and the grouped digits.
QString storeWon(qint64 priceKrw);
// The label of a content type; a type outside the four as its raw value.
QString contentTypeLabel(const QString &contentType);
// A chip of a row: "받기" when free, else the price.
QString contentPriceChipText(const ContentPack &pack);
// "보유 중" when owned, else as a content pack's chip.
QString stickerPriceChipText(const StorePack &pack);
// "초안", "판매 중", "보관"; empty for any other status.
QString statusBadgeText(const QString &status);
// The font stickers and glyph previews are drawn in (colour emoji first).
QFont storeGlyphFont(int pixelSize);
// A glyph centred in `box`, from a pixmap kept for the run.
void paintStoreGlyph(QPainter &p, const QRectF &box, const QString &glyph, int pixelSize, const QColor &ink);

// What a content thumbnail falls back to without a picture.
enum class ThumbFallback { Face, Book, VideoCamera, Gif, Tile };
ThumbFallback thumbFallbackFor(const QString &contentType);

// The cover of a pack cropped into a rounded square, or its type's fallback while
// the cover loads, without one, or when it fails. Answers whether the cover was drawn.
bool paintContentThumb(QPainter &p, const QRectF &box, const ContentPack &pack, StoreImageLoader *loader);
void paintThumbFallback(QPainter &p, const QRectF &box, ThumbFallback fallback);
// One sticker centred in its cell: its glyph, its picture fitted into 46 px, a broken
// picture mark when that fails, or a picture mark without either.
void paintStickerThumb(QPainter &p, const QRectF &cell, const StickerItem &sticker, StoreImageLoader *loader);
// A small rounded chip with its text; answers its width.
qreal paintStoreChip(QPainter &p, const QPointF &rightCentre, const QString &text, bool accent);

// The five chips: 전체 and the four types. A click passes the chip's type (absent for
// 전체) to `onChoose`, also for the chip already marked; arrows move between chips.
class ContentTypeChips : public QWidget {
    Q_OBJECT
public:
    explicit ContentTypeChips(std::function<void(std::optional<QString>)> onChoose, QWidget *parent = nullptr);
    void setSelected(const std::optional<QString> &type);
    QAbstractButton *chip(int i) const { return m_chips.at(i); }
    int count() const { return int(m_chips.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *m_strip;
    QList<QAbstractButton *> m_chips;
    QList<std::optional<QString>> m_types;
};

// Stickers in reading order, wrapped into rows of 64-px cells, painted by one widget.
class GlyphGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 64;
    GlyphGrid(QList<StickerItem> stickers, StoreImageLoader *loader, QWidget *parent = nullptr);
    const QList<StickerItem> &stickers() const { return m_stickers; }
    static int rowsFor(int count, int width);
    static void paintGrid(QPainter &p, const QRectF &area, const QList<StickerItem> &stickers,
                          StoreImageLoader *loader);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<StickerItem> m_stickers;
    StoreImageLoader *m_loader;
};

} // namespace velto
