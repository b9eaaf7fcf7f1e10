#include "commerce/ui/sticker_picker_sheet.h"

#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/sticker_message.h"
#include "conversation/ui/conversation_sheets.h"
#include "foundation/task_helper.h"
#include "messaging/media_content_service.h"
#include "messaging/web_target.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace velto {

namespace text = commerce_text;

namespace {

// A pack sticker's cell picture is small; a file claiming more is not fetched whole.
constexpr qint64 kStickerImageMaxBytes = 1 << 20;
constexpr int kStickerAssetAllocationLimitMb = 64;

} // namespace

QPixmap stickerAssetPixmap(const QString &name, int size)
{
    StickerMessagePainter::loadResources();
    for (const QString &path :
         {QStringLiteral(":/assets/stickers/%1.webp"), QStringLiteral(":/velto/stickers/%1.webp")}) {
        QImageReader reader(path.arg(name));
        reader.setAllocationLimit(kStickerAssetAllocationLimitMb);
        const QImage image = reader.read();
        if (!image.isNull())
            return QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return {};
}

namespace {

// Loads a pack sticker's picture into its cell through the checked fetch; the
// picture is decoded off the UI thread under the stickers' limits.
QCoro::Task<> loadStickerCellPicture(QPointer<QToolButton> cell, std::shared_ptr<MediaContentService> content,
                                     QString url)
{
    try {
        WebFetchOptions options;
        options.maxBytes = kStickerImageMaxBytes;
        const QUrl address(url);
        const WebFetchResult result = co_await fetchWebResource(address, options);
        if (!cell || result.status != 200 || result.truncated)
            co_return;
        const MediaPicture picture =
            co_await content->decode(result.body, PictureRequest{QSize(112, 112), PictureRequest::Fit::Inside, 0},
                                     stickerPictureLimits(content->settings().pictures));
        if (!cell || !picture.ok())
            co_return;
        cell->setIcon(QIcon(QPixmap::fromImage(picture.image)));
        cell->setText(QString());
    } catch (...) {
        // The image icon stays.
    }
}

} // namespace

StickerPickerSheet::StickerPickerSheet(AsyncProvider<QList<OwnedPack>> &owned,
                                       std::shared_ptr<MediaContentService> content, QWidget *parent)
    : QWidget(parent), m_owned(&owned), m_content(std::move(content)), m_gridHost(new QWidget(this))
{
    setObjectName(QStringLiteral("stickerPickerSheet"));
    setFixedHeight(360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const VeltoColors &c = veltoColors();

    auto *top = new QWidget(this);
    top->setFixedHeight(76);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(16, 8, 16, 8);
    topRow->setSpacing(8);
    auto *label = new QLabel(text::animated(), top);
    styleLabel(label, VeltoTextStyles::labelSm(), c.textSecondary);
    topRow->addWidget(label);
    auto *strip = new QScrollArea(top);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *stripHost = new QWidget;
    auto *stripRow = new QHBoxLayout(stripHost);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(8);
    for (const QString &name : builtInStickerAssets()) {
        auto *b = new QToolButton(stripHost);
        b->setObjectName(name);
        b->setFixedSize(60, 60);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(text::stickerNamed(name));
        b->setToolTip(name);
        const QPixmap pm = stickerAssetPixmap(name, 56);
        if (!pm.isNull()) {
            b->setIcon(QIcon(pm));
            b->setIconSize(QSize(56, 56));
        } else {
            b->setText(name.left(1).toUpper());
        }
        connect(b, &QToolButton::clicked, this, [this, name] { emit animatedPicked(name); });
        stripRow->addWidget(b);
        m_animated.append(b);
    }
    stripRow->addStretch(1);
    strip->setWidget(stripHost);
    topRow->addWidget(strip, 1);
    layout->addWidget(top);
    layout->addWidget(sheetDivider(this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_gridHost);
    layout->addWidget(scroll, 1);
    new QGridLayout(m_gridHost);
    m_gridHost->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout *>(m_gridHost->layout())->setSpacing(0);
    // The first read starts the load; its answer may come at once.
    owned.value();
    connect(&owned, &ChangeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void StickerPickerSheet::rebuild()
{
    auto *grid = static_cast<QGridLayout *>(m_gridHost->layout());
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cells.clear();
    m_skeleton = nullptr;
    m_items.clear();
    const AsyncValue<QList<OwnedPack>> *value = m_owned ? &m_owned->value() : nullptr;
    m_loading = value && value->isLoading();
    if (m_loading) {
        m_skeleton = new SkeletonList(3, true, QMargins(16, 16, 16, 16), m_gridHost);
        grid->addWidget(m_skeleton, 0, 0, 1, 5);
        return;
    }
    // Failed or empty: the fallback glyphs.
    m_items = value && value->hasValue() ? pickerStickers(*value->value) : fallbackGlyphStickers();
    const int columns = 5;
    for (int i = 0; i < m_items.size(); ++i) {
        const StickerItem item = m_items[i];
        auto *cell = new QToolButton(m_gridHost);
        cell->setAutoRaise(true);
        cell->setFocusPolicy(Qt::StrongFocus);
        cell->setMinimumSize(64, 64);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (item.isGlyph()) {
            cell->setText(*item.glyph);
            QFont f = cell->font();
            f.setPixelSize(34);
            cell->setFont(f);
            cell->setAccessibleName(text::stickerNamed(*item.glyph));
        } else {
            cell->setIcon(veltoGlyphIcon(VeltoGlyph::Image, 28, veltoColors().textTertiary, devicePixelRatioF()));
            cell->setIconSize(QSize(56, 56));
            cell->setAccessibleName(text::stickerImage());
            if (item.imageUrl && m_content)
                detach(loadStickerCellPicture(QPointer<QToolButton>(cell), m_content, *item.imageUrl),
                       QStringLiteral("commerce.sticker_cell"));
        }
        connect(cell, &QToolButton::clicked, this, [this, item] { emit picked(item); });
        grid->addWidget(cell, i / columns, i % columns);
        m_cells.append(cell);
    }
    grid->setRowStretch(int((m_items.size() + columns - 1) / columns), 1);
}

QCoro::Task<std::optional<StickerChoice>> askSticker(QWidget *anchor, AsyncProvider<QList<OwnedPack>> &owned,
                                                     std::shared_ptr<MediaContentService> pictures)
{
    auto *content = new StickerPickerSheet(owned, std::move(pictures));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, text::stickers());
    sheet->setTopRadius(16);
    auto choice = std::make_shared<StickerChoice>();
    QObject::connect(content, &StickerPickerSheet::picked, sheet, [sheet, choice](const StickerItem &item) {
        choice->item = item;
        sheet->finish(true);
    });
    QObject::connect(content, &StickerPickerSheet::animatedPicked, sheet, [sheet, choice](const QString &name) {
        choice->asset = name;
        sheet->finish(true);
    });
    const QVariant done = co_await VeltoBottomSheet::wait(sheet);
    if (!done.isValid())
        co_return std::nullopt;
    co_return std::as_const(*choice);
}

} // namespace velto
