#include "commerce/ui/store_widgets.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/commerce_texts.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPixmap>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <cmath>

namespace velto {

namespace text = commerce_text;

namespace {

constexpr int kStickerPicture = 46;
constexpr int kStickerGlyphPx = 34;
constexpr qreal kThumbRadius = 14;

void paintFallbackIcon(QPainter &p, const QRectF &icon, ThumbFallback fallback, const QColor &ink)
{
    p.save();
    p.setPen(QPen(ink, std::max(1.5, icon.width() / 14)));
    p.setBrush(Qt::NoBrush);
    const qreal w = icon.width();
    switch (fallback) {
    case ThumbFallback::Book: {
        const QRectF left(icon.left(), icon.top() + w * 0.15, w / 2, w * 0.7);
        const QRectF right(icon.center().x(), icon.top() + w * 0.15, w / 2, w * 0.7);
        p.drawRoundedRect(left, 2, 2);
        p.drawRoundedRect(right, 2, 2);
        break;
    }
    case ThumbFallback::VideoCamera: {
        p.drawRoundedRect(QRectF(icon.left(), icon.top() + w * 0.25, w * 0.65, w * 0.5), 3, 3);
        QPolygonF lens;
        lens << QPointF(icon.left() + w * 0.7, icon.center().y()) << QPointF(icon.right(), icon.top() + w * 0.28)
             << QPointF(icon.right(), icon.bottom() - w * 0.28);
        p.drawPolygon(lens);
        break;
    }
    case ThumbFallback::Gif: {
        p.drawRoundedRect(icon.adjusted(0, w * 0.15, 0, -w * 0.15), 4, 4);
        QFont f = QApplication::font();
        f.setPixelSize(std::max(8, int(w * 0.32)));
        f.setBold(true);
        p.setFont(f);
        p.drawText(icon, Qt::AlignCenter, QStringLiteral("GIF"));
        break;
    }
    case ThumbFallback::Tile:
    case ThumbFallback::Face: {
        const qreal s = w * 0.42;
        for (int i = 0; i < 4; ++i) {
            const int column = i % 2;
            const int row = i / 2;
            p.drawRoundedRect(QRectF(icon.left() + column * (w - s), icon.top() + row * (w - s), s, s), 2, 2);
        }
        break;
    }
    }
    p.restore();
}

} // namespace

void paintStoreGlyph(QPainter &p, const QRectF &box, const QString &glyph, int pixelSize, const QColor &ink)
{
    // Colour emoji are bitmaps scaled at every draw; a grid of hundreds of them is
    // drawn from pixmaps made once per glyph, size and colour instead.
    static QHash<QString, QPixmap> cache;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("%1|%2|%3|").arg(pixelSize).arg(dpr).arg(ink.rgba()) + glyph;
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        if (cache.size() > 2048)
            cache.clear();
        const QFont font = storeGlyphFont(pixelSize);
        const QFontMetricsF fm(font);
        const QSizeF size(std::max<qreal>(1, fm.horizontalAdvance(glyph) + 2), fm.height() + 2);
        QPixmap pixmap((size * dpr).toSize());
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter gp(&pixmap);
        gp.setRenderHint(QPainter::TextAntialiasing);
        gp.setFont(font);
        gp.setPen(ink);
        gp.drawText(QRectF(QPointF(), size), Qt::AlignCenter, glyph);
        gp.end();
        it = cache.insert(key, pixmap);
    }
    const QSizeF size = it->deviceIndependentSize();
    p.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), *it);
}

QString storeWon(qint64 priceKrw) { return priceKrw < 1 ? text::freePrice() : formatWon(priceKrw); }

QString contentTypeLabel(const QString &contentType)
{
    if (contentType == content_wire::emoticon)
        return text::typeEmoticon();
    if (contentType == content_wire::webtoon)
        return text::typeWebtoon();
    if (contentType == content_wire::video)
        return text::typeVideo();
    if (contentType == content_wire::anime)
        return text::typeAnime();
    return contentType;
}

QString contentPriceChipText(const ContentPack &pack)
{
    return pack.priceKrw < 1 ? text::take() : storeWon(pack.priceKrw);
}

QString stickerPriceChipText(const StorePack &pack)
{
    if (pack.owned)
        return text::owned();
    return pack.priceKrw < 1 ? text::take() : storeWon(pack.priceKrw);
}

QString statusBadgeText(const QString &status)
{
    if (status == QLatin1String("draft"))
        return text::statusDraft();
    if (status == QLatin1String("published"))
        return text::statusPublished();
    if (status == QLatin1String("archived"))
        return text::statusArchived();
    return {};
}

QFont storeGlyphFont(int pixelSize)
{
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QApplication::font().family()});
    f.setPixelSize(pixelSize);
    return f;
}

ThumbFallback thumbFallbackFor(const QString &contentType)
{
    if (contentType == content_wire::emoticon)
        return ThumbFallback::Face;
    if (contentType == content_wire::webtoon)
        return ThumbFallback::Book;
    if (contentType == content_wire::video)
        return ThumbFallback::VideoCamera;
    if (contentType == content_wire::anime)
        return ThumbFallback::Gif;
    return ThumbFallback::Tile;
}

void paintThumbFallback(QPainter &p, const QRectF &box, ThumbFallback fallback)
{
    const VeltoColors &colors = veltoColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, kThumbRadius, kThumbRadius);
    p.fillPath(shape, colors.surfaceMuted);
    if (fallback == ThumbFallback::Face) {
        paintStoreGlyph(p, box, text::defaultFace(), 26, colors.textPrimary);
    } else {
        const qreal side = box.width() * 0.45;
        paintFallbackIcon(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), fallback,
                          colors.textSecondary);
    }
    p.restore();
}

bool paintContentThumb(QPainter &p, const QRectF &box, const ContentPack &pack, StoreImageLoader *loader)
{
    if (pack.coverUrl && loader) {
        const int side = int(std::lround(box.width()));
        const StoreImageLoader::Shown shown = loader->show(
            *pack.coverUrl, PictureRequest{QSize(side, side), PictureRequest::Fit::Cover, int(kThumbRadius)});
        if (shown.state == StoreImageLoader::State::Ready) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, shown.image);
            p.restore();
            return true;
        }
    }
    paintThumbFallback(p, box, thumbFallbackFor(pack.contentType));
    return false;
}

void paintStickerThumb(QPainter &p, const QRectF &cell, const StickerItem &sticker, StoreImageLoader *loader)
{
    const VeltoColors &colors = veltoColors();
    if (sticker.isGlyph()) {
        paintStoreGlyph(p, cell, *sticker.glyph, kStickerGlyphPx, colors.textPrimary);
        return;
    }
    const QRectF mark(cell.center().x() - 17, cell.center().y() - 17, 34, 34);
    if (!sticker.imageUrl) {
        paintVeltoGlyph(p, mark, VeltoGlyph::Image, colors.textTertiary);
        return;
    }
    const StoreImageLoader::Shown shown =
        loader ? loader->show(*sticker.imageUrl,
                              PictureRequest{QSize(kStickerPicture, kStickerPicture), PictureRequest::Fit::Inside, 0})
               : StoreImageLoader::Shown{StoreImageLoader::State::Failed, {}};
    if (shown.state == StoreImageLoader::State::Ready) {
        const QSizeF size = shown.image.size();
        p.drawImage(QRectF(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2, size.width(),
                           size.height()),
                    shown.image);
    } else if (shown.state == StoreImageLoader::State::Failed) {
        paintVeltoGlyph(p, mark, VeltoGlyph::BrokenImage, colors.textTertiary);
    } else {
        paintVeltoGlyph(p, mark, VeltoGlyph::Image, colors.textTertiary);
    }
}

qreal paintStoreChip(QPainter &p, const QPointF &rightCentre, const QString &label, bool accent)
{
    const VeltoColors &colors = veltoColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(VeltoTextStyles::labelMd().font());
    const qreal width = p.fontMetrics().horizontalAdvance(label) + 24;
    const QRectF chip(rightCentre.x() - width, rightCentre.y() - 15, width, 30);
    QPainterPath shape;
    shape.addRoundedRect(chip, 15, 15);
    p.fillPath(shape, accent ? colors.accentSubtle : colors.surfaceMuted);
    p.setPen(accent ? colors.accentText : colors.textPrimary);
    p.drawText(chip, Qt::AlignCenter, label);
    p.restore();
    return width;
}

ContentTypeChips::ContentTypeChips(std::function<void(std::optional<QString>)> onChoose, QWidget *parent)
    : QWidget(parent)
{
    // The row scrolls sideways inside its own strip, so that five chips never widen
    // the column they stand in.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_strip);
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    m_types = {std::nullopt, content_wire::emoticon, content_wire::webtoon, content_wire::video, content_wire::anime};
    for (const std::optional<QString> &type : std::as_const(m_types)) {
        auto *chip = new QPushButton(type ? contentTypeLabel(*type) : text::chipAll(), host);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        setButtonVariant(chip, "chip");
        chip->installEventFilter(this);
        connect(chip, &QPushButton::clicked, this, [chip, type, onChoose] {
            // A click never unmarks by itself: the filter decides what is marked.
            chip->setChecked(!chip->isChecked());
            onChoose(type);
        });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    m_strip->setWidget(host);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(host->sizeHint().height());
    setSelected(std::nullopt);
}

void ContentTypeChips::setSelected(const std::optional<QString> &type)
{
    for (int i = 0; i < m_chips.size(); ++i) {
        QAbstractButton *chip = m_chips.at(i);
        const bool marked = m_types.at(i) == type;
        chip->setChecked(marked);
        chip->setAccessibleName(chip->text() + (marked ? text::selectedSuffix() : QString()));
    }
}

bool ContentTypeChips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int at = int(m_chips.indexOf(qobject_cast<QAbstractButton *>(watched)));
        if (at >= 0 && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            const int next = std::clamp(at + (key == Qt::Key_Right ? 1 : -1), 0, int(m_chips.size()) - 1);
            m_chips.at(next)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn)
        if (auto *chip = qobject_cast<QWidget *>(watched))
            m_strip->ensureWidgetVisible(chip);
    return QWidget::eventFilter(watched, event);
}

GlyphGrid::GlyphGrid(QList<StickerItem> stickers, StoreImageLoader *loader, QWidget *parent)
    : QWidget(parent), m_stickers(std::move(stickers)), m_loader(loader)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(text::stickers());
    if (m_loader)
        connect(m_loader, &StoreImageLoader::settled, this, [this] { update(); });
}

int GlyphGrid::rowsFor(int count, int width)
{
    const int perRow = std::max(1, width / kCell);
    return (count + perRow - 1) / perRow;
}

int GlyphGrid::heightForWidth(int width) const { return rowsFor(int(m_stickers.size()), width) * kCell; }

QSize GlyphGrid::sizeHint() const { return {kCell * 5, heightForWidth(kCell * 5)}; }

void GlyphGrid::paintGrid(QPainter &p, const QRectF &area, const QList<StickerItem> &stickers, StoreImageLoader *loader)
{
    const int perRow = std::max(1, int(area.width()) / kCell);
    const QRectF clip = p.clipBoundingRect();
    for (int i = 0; i < stickers.size(); ++i) {
        const int column = i % perRow;
        const int row = i / perRow;
        const QRectF cell(area.left() + column * kCell, area.top() + row * kCell, kCell, kCell);
        if (!clip.isEmpty() && !clip.intersects(cell))
            continue;
        paintStickerThumb(p, cell, stickers.at(i), loader);
    }
}

void GlyphGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGrid(p, rect(), m_stickers, m_loader);
}

} // namespace velto
