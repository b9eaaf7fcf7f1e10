/*
 * Bottom-sheet contents for a sticker pack, a content pack and a report on a pack, plus the
 * functions that open each one in a VeltoBottomSheet. Both detail sheets work the same way. The
 * constructor connects to the pack's detail provider and renders at once. Each render routes the
 * provider's AsyncValue to the StoreDetailFrame's loading page, its failure page or a newly built
 * content widget. The destructor disposes that provider. Acquiring and reporting run as coroutines
 * holding QPointers, so after the await they touch the sheet only if it still exists.
 */
#include "commerce/ui/store_sheets.h"
#include "commerce/content_providers.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/store_widgets.h"
#include "core/friendly_error.h"
#include "foundation/app_container.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace text = commerce_text;

namespace {

// Height of every filled action button on these sheets, passed to veltoBusyButton with the same
// options each time.
constexpr int kSheetButtonHeight = 52;

// Starts at w itself and walks the parent chain, returning the nearest VeltoBottomSheet, or
// nullptr when the widget is not inside one; the coroutines use it to close their sheet after
// success.
VeltoBottomSheet *enclosingSheet(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *sheet = qobject_cast<VeltoBottomSheet *>(p))
            return sheet;
    return nullptr;
}

// widgetResizable lets the content take the scroll area's width, and with the horizontal bar off,
// long content wraps and scrolls only vertically.
QScrollArea *sheetScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Word wrap lets a long pack name break over lines instead of widening the sheet.
QLabel *sheetTitle(const QString &title, QWidget *parent)
{
    auto *label = themedLabel(title, parent, VeltoTextStyles::titleLg(), &VeltoColors::textPrimary);
    label->setWordWrap(true);
    return label;
}

// A picture from the loader painted into its box: cropped to fill with rounded
// corners, or a fallback (an icon on the surface colour, or the surface alone).
class StorePictureBox : public QWidget {
public:
    // Icon paints a glyph whenever no picture was drawn; Surface leaves the plain surface when an
    // address exists but its picture is not ready.
    enum class OnFailure { Icon, Surface };
    // The loader may be null, and then only the fallback is ever painted.
    StorePictureBox(StoreImageLoader *loader, std::optional<QString> address, QSize box, int radius, OnFailure failure,
                    QWidget *parent)
        : QWidget(parent), m_loader(loader), m_address(std::move(address)), m_box(box), m_radius(radius),
          m_failure(failure)
    {
        // Every settled signal repaints every box, because a box does not know which address
        // settled; each paint asks the loader again.
        if (m_loader)
            connect(m_loader, &StoreImageLoader::settled, this, [this] { update(); });
    }
    // The overlay is painted last, over either the picture or the fallback.
    void setOverlay(std::function<void(QPainter &, const QRectF &)> overlay) { m_overlay = std::move(overlay); }
    // Reflects only the most recent paint.
    bool pictureShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QPainterPath shape;
        shape.addRoundedRect(area, m_radius, m_radius);
        p.fillPath(shape, veltoColors().surface);
        // Reset first, so a paint where the picture is not Ready reports false.
        m_shown = false;
        std::optional<StoreImageLoader::Shown> shown;
        // The request carries this box's size, cover fit and corner radius on every paint; any
        // state other than Ready falls through to the fallback branch.
        if (m_address && m_loader)
            shown = m_loader->show(*m_address, PictureRequest{m_box, PictureRequest::Fit::Cover, m_radius});
        if (shown && shown->state == StoreImageLoader::State::Ready) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(area, shown->image);
            m_shown = true;
        } else if (!(m_failure == OnFailure::Surface && m_address)) {
            // Without a picture (or for the icon kind, while and when it fails).
            const QRectF icon(area.center().x() - 24, area.center().y() - 24, 48, 48);
            // Examples: the Icon kind with an address that is not ready shows BrokenImage, even
            // while loading; either kind without an address shows Image; the Surface kind with an
            // address shows no glyph.
            paintVeltoGlyph(p, icon, m_address ? VeltoGlyph::BrokenImage : VeltoGlyph::Image,
                            veltoColors().textTertiary);
        }
        if (m_overlay)
            m_overlay(p, area);
    }

private:
    StoreImageLoader *m_loader;
    std::optional<QString> m_address;
    QSize m_box;
    int m_radius;
    OnFailure m_failure;
    bool m_shown = false;
    std::function<void(QPainter &, const QRectF &)> m_overlay;
};

// The 16:9 poster of a video or animation with the play mark and its tag.
class StorePoster : public StorePictureBox {
public:
    // 640x360 is 16:9. With an address the Surface kind avoids a broken-image glyph while loading;
    // without one, the Icon kind paints the Image glyph.
    StorePoster(StoreImageLoader *loader, std::optional<QString> address, QWidget *parent)
        : StorePictureBox(loader, address, QSize(640, 360), 12, address ? OnFailure::Surface : OnFailure::Icon, parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(text::playPreparing());
        // The disc's centre sits 12 px above the box's middle (top at -40, radius 28), which
        // leaves room below it for the tag.
        setOverlay([](QPainter &p, const QRectF &area) {
            const QRectF disc(area.center().x() - 28, area.center().y() - 40, 56, 56);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 128));
            p.drawEllipse(disc);
            QPolygonF play;
            const QPointF c = disc.center();
            play << QPointF(c.x() - 9, c.y() - 13) << QPointF(c.x() + 14, c.y()) << QPointF(c.x() - 9, c.y() + 13);
            p.setBrush(Qt::white);
            p.drawPolygon(play);
            p.setFont(VeltoTextStyles::labelSm().font());
            // The pill is the text's advance plus 8 px on each side, e.g. a 60 px text gives 76
            // px; at 22 px high with radius 11, its ends are fully round.
            const qreal w = p.fontMetrics().horizontalAdvance(text::playPreparing()) + 16;
            const QRectF tag(c.x() - w / 2, disc.bottom() + 8, w, 22);
            QPainterPath shape;
            shape.addRoundedRect(tag, 11, 11);
            p.fillPath(shape, QColor(0, 0, 0, 128));
            p.setPen(Qt::white);
            p.drawText(tag, Qt::AlignCenter, text::playPreparing());
        });
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps 16:9 as the width changes, e.g. 320 gives 180; the integer division truncates.
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }
};

// An Empty-variant card with a 48 px tertiary glyph and the message, and no title or action.
VeltoEmptyStateCard *previewEmptyCard(const QString &message, VeltoGlyph glyph, QWidget *parent)
{
    return new VeltoEmptyStateCard(veltoGlyphIcon(glyph, 48, veltoColors().textTertiary), std::nullopt, message,
                                   std::nullopt, {}, VeltoEmptyVariant::Empty, parent);
}

} // namespace

// The stack's page 0 is the skeleton and page 1 the failure label; showLoading and showFailure
// rely on these indices, and content pages are added after them.
StoreDetailFrame::StoreDetailFrame(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)),
      m_failure(themedLabel(QString(), this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);
    auto *loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(24, 24, 24, 24);
    auto *card = new SkeletonCard(SkeletonCardShape{.lineCount = 4}, loading);
    card->setAccessibleName(text::loading());
    loadingColumn->addWidget(card);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);
    m_failure->setWordWrap(true);
    m_stack->addWidget(m_failure);
}

// Index 0 is the skeleton page added first in the constructor.
void StoreDetailFrame::showLoading() { m_stack->setCurrentIndex(0); }

void StoreDetailFrame::showFailure(const QString &sentence)
{
    m_failure->setText(sentence);
    m_stack->setCurrentIndex(1);
}

// At most one content page is kept: the previous one leaves the stack and is deleted with deferred
// deletion, so pages 0 and 1 stay fixed.
void StoreDetailFrame::showContent(QWidget *content)
{
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

// --- Sticker pack

PackDetailSheet::PackDetailSheet(AppContainer &c, QString packId, QWidget *parent)
    : QWidget(parent), m_c(c), m_packId(std::move(packId)), m_frame(new StoreDetailFrame(this))
{
    // The sheet's accessible name matches the title given to VeltoBottomSheet::open in
    // openPackDetail.
    setAccessibleName(text::stickerPackSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    // The provider is keyed by container and pack id; each change rebuilds the whole content.
    connect(&packDetailProvider(m_c, m_packId), &ChangeNotifier::changed, this, &PackDetailSheet::render);
    // The first render shows whatever state the provider already holds.
    render();
}

// Pairs with the provider lookup in the constructor, keyed by the same pack id.
PackDetailSheet::~PackDetailSheet() { disposePackDetailProvider(m_c, m_packId); }

// Checked in this order: loading, then error, then the value, which is dereferenced on the
// assumption that it is present.
void PackDetailSheet::render()
{
    const AsyncValue<PackDetail> &state = packDetailProvider(m_c, m_packId).value();
    if (state.isLoading()) {
        m_frame->showLoading();
        return;
    }
    if (state.hasError()) {
        m_frame->showFailure(friendlyError(state.error));
        return;
    }
    const PackDetail &detail = *state.value;
    // Built fresh on every render and parentless until showContent; m_grid and m_acquire always
    // point into the newest content.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(sheetTitle(detail.name, body));
    if (detail.description) {
        auto *description =
            themedLabel(*detail.description, body, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary);
        description->setWordWrap(true);
        bodyColumn->addWidget(description);
    }
    m_grid = new GlyphGrid(detail.stickers, storeImageLoaderProvider(m_c).get(), body);
    bodyColumn->addWidget(m_grid);
    bodyColumn->addStretch(1);
    column->addWidget(sheetScroll(body, content), 1);

    // Examples: an owned pack shows "use in chat"; an unowned pack priced 3000 shows the
    // paid-preparing text; an unowned pack priced 0 shows the free label.
    QString label = text::takeFree();
    if (detail.owned)
        label = text::ownedUseInChat();
    else if (detail.priceKrw > 0)
        label = text::paidPreparing();
    m_acquire = veltoBusyButton(VeltoButtonKind::Filled, label, content, {kSheetButtonHeight, true});
    // Only an unowned pack with no price can be tapped; owned and paid packs keep their label but
    // are disabled.
    m_acquire->setEnabled(!detail.owned && detail.priceKrw <= 0);
    connect(m_acquire, &QPushButton::clicked, this, &PackDetailSheet::acquire);
    column->addWidget(m_acquire);
    m_frame->showContent(content);
}

// Ignores taps before content exists, while a request is running and on a disabled button, so a
// double tap sends a single request.
void PackDetailSheet::acquire()
{
    if (!m_acquire || m_acquire->isBusy() || !m_acquire->isEnabled())
        return;
    m_acquire->setBusy(true);
    // The coroutine is not awaited; its QPointers go null if the sheet or the container is
    // destroyed before the call returns.
    runAcquire(this, &m_c, m_packId);
}

// On failure the button leaves its busy state and a toast appears, provided the sheet still
// exists; nothing is invalidated.
QCoro::Task<> PackDetailSheet::runAcquire(QPointer<PackDetailSheet> self, QPointer<AppContainer> c, QString packId)
{
    try {
        // The active space's identity takes the pack.
        const std::shared_ptr<StickersApiService> api = stickersApiServiceProvider(*c);
        // The shared_ptr keeps the service alive across the await.
        co_await api->acquire(packId);
    } catch (...) {
        // The message is built whether or not the sheet is still alive.
        const QString sentence = friendlyError(std::current_exception());
        if (self && self->m_acquire) {
            self->m_acquire->setBusy(false);
            VeltoToast::show(self, sentence);
        }
        co_return;
    }
    // The lists showing the pack reload even when the sheet has gone meanwhile.
    if (c)
        invalidateAfterAcquisition(*c, packId);
    if (!self)
        co_return;
    // The toast is shown on the sheet, and then the enclosing bottom sheet finishes with true.
    VeltoToast::show(self, text::acquired());
    if (VeltoBottomSheet *sheet = enclosingSheet(self))
        sheet->finish(true);
}

// --- Content pack

ContentPackDetailSheet::ContentPackDetailSheet(AppContainer &c, QString packId, QWidget *parent)
    : QWidget(parent), m_c(c), m_packId(std::move(packId)), m_frame(new StoreDetailFrame(this))
{
    // Same structure as PackDetailSheet, but backed by the content-pack detail provider.
    setAccessibleName(text::contentPackSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    connect(&contentPackDetailProvider(m_c, m_packId), &ChangeNotifier::changed, this, &ContentPackDetailSheet::render);
    render();
}

// Releases the per-pack provider obtained in the constructor.
ContentPackDetailSheet::~ContentPackDetailSheet() { disposeContentPackDetailProvider(m_c, m_packId); }

// Chosen by content type: emoticon gives a glyph grid, webtoon a horizontal page strip, video and
// anime a poster, and any other type a "preview unavailable" card.
QWidget *ContentPackDetailSheet::buildPreview(const ContentPackDetail &detail, StoreImageLoader *loader,
                                              QWidget *parent)
{
    const QString &type = detail.pack.contentType;
    if (type == content_wire::emoticon) {
        if (detail.assets.isEmpty())
            return previewEmptyCard(text::emoticonsEmpty(), VeltoGlyph::Smile, parent);
        // Each asset maps directly to a StickerItem with its id, glyph and image address.
        QList<StickerItem> stickers;
        for (const ContentAsset &a : detail.assets)
            stickers.append(StickerItem{a.assetId, a.glyph, a.imageUrl});
        return new GlyphGrid(stickers, loader, parent);
    }
    if (type == content_wire::webtoon) {
        // Assets without an image address are skipped; e.g. three assets, one without a URL, give
        // two pages, and none at all give the empty card.
        QList<QString> pages;
        for (const ContentAsset &a : detail.assets)
            if (a.imageUrl)
                pages.append(*a.imageUrl);
        if (pages.isEmpty())
            return previewEmptyCard(text::pagesEmpty(), VeltoGlyph::Bookmark, parent);
        // A horizontal page view, 320 px high: one page per picture.
        auto *view = new QScrollArea(parent);
        view->setFrameShape(QFrame::NoFrame);
        // The 320 px page height plus 16 px for the horizontal scrollbar, since the vertical one
        // is off.
        view->setFixedHeight(320 + 16);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (const QString &page : pages) {
            // Each page gets 8 px insets on both sides, so one page takes 256 px of the strip.
            auto *frame = new QWidget(strip);
            auto *inset = new QHBoxLayout(frame);
            inset->setContentsMargins(8, 0, 8, 0);
            auto *picture =
                new StorePictureBox(loader, page, QSize(240, 320), 12, StorePictureBox::OnFailure::Icon, frame);
            picture->setFixedSize(240, 320);
            inset->addWidget(picture);
            row->addWidget(frame);
        }
        view->setWidget(strip);
        view->setObjectName(QStringLiteral("webtoonPages"));
        return view;
    }
    if (type == content_wire::video || type == content_wire::anime) {
        // Only the first asset's picture is used; with no assets or no URL the poster has no
        // address and paints the Icon fallback.
        std::optional<QString> poster;
        if (!detail.assets.isEmpty())
            poster = detail.assets.first().imageUrl;
        return new StorePoster(loader, poster, parent);
    }
    return previewEmptyCard(text::previewUnavailable(), VeltoGlyph::BrokenImage, parent);
}

// Same loading, error and value order as the sticker sheet, with a header, menu, preview and
// disabled button.
void ContentPackDetailSheet::render()
{
    const AsyncValue<ContentPackDetail> &state = contentPackDetailProvider(m_c, m_packId).value();
    if (state.isLoading()) {
        m_frame->showLoading();
        return;
    }
    if (state.hasError()) {
        m_frame->showFailure(friendlyError(state.error));
        return;
    }
    const ContentPackDetail &detail = *state.value;
    const ContentPack &pack = detail.pack;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(sheetTitle(pack.name, content));
    if (pack.description) {
        auto *description =
            themedLabel(*pack.description, content, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary);
        description->setWordWrap(true);
        // At most two lines.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
        titles->addWidget(description);
    }
    if (pack.creatorHandle)
        titles->addWidget(themedLabel(text::creatorPrefix() + *pack.creatorHandle, content, VeltoTextStyles::bodySm(),
                                      &VeltoColors::textTertiary));
    header->addLayout(titles, 1);
    // The button and its menu are recreated on each render; the menu is parented to the button, so
    // it goes away with the old content page.
    m_menu = new QToolButton(content);
    m_menu->setIcon(veltoGlyphIcon(VeltoGlyph::MoreHorizontal, 22, veltoColors().textSecondary));
    m_menu->setAccessibleName(text::moreMenu());
    m_menu->setToolTip(text::moreMenu());
    m_menu->setAutoRaise(true);
    m_reportMenu = new QMenu(m_menu);
    m_reportMenu->setAccessibleName(text::moreMenu());
    QAction *report =
        m_reportMenu->addAction(veltoGlyphIcon(VeltoGlyph::Flag, 18, veltoColors().textPrimary), text::report());
    connect(report, &QAction::triggered, this, &ContentPackDetailSheet::openReport);
    // A click pops up the report menu; the Menu key reaches the same path through eventFilter.
    connect(m_menu, &QToolButton::clicked, this, &ContentPackDetailSheet::openMenu);
    header->addWidget(m_menu, 0, Qt::AlignTop);
    column->addLayout(header);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    m_preview = buildPreview(detail, storeImageLoaderProvider(m_c).get(), body);
    bodyColumn->addWidget(m_preview);
    bodyColumn->addStretch(1);
    column->addWidget(sheetScroll(body, content), 1);

    // No service call takes a content pack yet, free or paid: both buttons say so
    // instead of pretending that something was added.
    const QString label =
        pack.priceKrw < 1 ? text::freeNotOpenYet() : storeWon(pack.priceKrw) + text::purchasePreparingSuffix();
    // Always disabled. A price below 1 shows the free label; otherwise the price is formatted,
    // e.g. storeWon(1500), followed by the preparing suffix.
    auto *button = veltoBusyButton(VeltoButtonKind::Filled, label, content, {kSheetButtonHeight, true});
    button->setEnabled(false);
    m_acquire = button;
    column->addWidget(button);
    m_frame->showContent(content);
    // Filters the sheet and every widget of the new content so the Menu key works wherever focus
    // is; Qt activates a filter installed twice on the sheet only once.
    installEventFilter(this);
    for (QWidget *w : content->findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool ContentPackDetailSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The Menu key is consumed only once a menu button exists; every other event goes on to the
    // base filter.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Menu && m_menu) {
        openMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the report in a separate bottom sheet anchored on this sheet.
void ContentPackDetailSheet::openReport() { openReportSheet(this, m_c, m_packId); }

// Returns the menu it popped up, or nullptr before the first successful render.
QMenu *ContentPackDetailSheet::openMenu()
{
    if (!m_reportMenu)
        return nullptr;
    // Not exec(): the menu runs in the window's own event loop.
    m_reportMenu->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height())));
    return m_reportMenu;
}

// --- Report

const QList<PackReportSheet::Reason> &PackReportSheet::reasons()
{
    // Built once. The codes are sent to the service and the labels are shown; a reason's list
    // index is also its radio button id.
    static const QList<Reason> list{{QStringLiteral("inappropriate"), text::reasonInappropriate()},
                                    {QStringLiteral("copyright"), text::reasonCopyright()},
                                    {QStringLiteral("spam"), text::reasonSpam()},
                                    {QStringLiteral("other"), text::reasonOther()}};
    return list;
}

PackReportSheet::PackReportSheet(AppContainer &c, QString packId, QWidget *parent)
    : QWidget(parent), m_c(c), m_packId(std::move(packId)), m_group(new QButtonGroup(this)),
      m_detail(new QPlainTextEdit(this)),
      m_counter(themedLabel(QString(), this, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary, Qt::AlignRight)),
      m_submit(veltoBusyButton(VeltoButtonKind::Filled, text::report(), this, {kSheetButtonHeight, true}))
{
    setAccessibleName(text::report());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    column->addWidget(sheetTitle(text::report(), this));
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(
        themedLabel(text::reportKindLabel(), this, VeltoTextStyles::labelMd(), &VeltoColors::textPrimary));
    // The id given to each radio is its index in reasons(), which lets idClicked map straight back
    // to the code.
    for (int i = 0; i < reasons().size(); ++i) {
        auto *radio = new QRadioButton(reasons().at(i).label, this);
        radio->setAccessibleName(reasons().at(i).label);
        m_group->addButton(radio, i);
        column->addWidget(radio);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_reason = reasons().at(id).code;
        sync();
    });
    column->addWidget(
        themedLabel(text::reportDetailLabel(), this, VeltoTextStyles::labelMd(), &VeltoColors::textPrimary));
    m_detail->setPlaceholderText(text::reportDetailHint());
    m_detail->setAccessibleName(text::reportDetailLabel());
    m_detail->setTabChangesFocus(true);
    // Three text lines plus 16 px for the frame and margins.
    m_detail->setFixedHeight(m_detail->fontMetrics().lineSpacing() * 3 + 16);
    // Caps the detail at kMaxDetail graphemes; sync's counter counts the same unit.
    limitGraphemes(m_detail, kMaxDetail);
    connect(m_detail, &QPlainTextEdit::textChanged, this, &PackReportSheet::sync);
    column->addWidget(m_detail);
    column->addWidget(m_counter);
    connect(m_submit, &QPushButton::clicked, this, &PackReportSheet::submit);
    column->addWidget(m_submit);
    // The initial sync shows 0 of the limit and keeps submit disabled until a reason is picked.
    sync();
}

// Returns the button whose id is the reason index i, or null when no button has that id.
QAbstractButton *PackReportSheet::reasonButton(int i) const { return m_group->button(i); }

// The counter counts graphemes, not QChars, to match limitGraphemes. Submit needs a chosen reason
// and no send in progress; the detail is optional.
void PackReportSheet::sync()
{
    m_counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(m_detail->toPlainText())).arg(kMaxDetail));
    m_submit->setEnabled(m_reason.has_value() && !m_busy);
}

void PackReportSheet::submit()
{
    // A second tap while a send is running, or a tap before any reason is chosen, does nothing.
    if (!m_reason || m_busy)
        return;
    m_busy = true;
    m_submit->setBusy(true);
    // With m_busy set, sync keeps submit disabled for the whole request.
    sync();
    const QString trimmed = m_detail->toPlainText().trimmed();
    // A detail that is empty or only whitespace is sent as no detail at all.
    runSubmit(this, &m_c, m_packId, *m_reason, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

QCoro::Task<> PackReportSheet::runSubmit(QPointer<PackReportSheet> self, QPointer<AppContainer> c, QString packId,
                                         QString reason, std::optional<QString> detail)
{
    // Every exception becomes the same generic failure; the outcome is applied only after the try,
    // once self has been checked.
    bool ok = false;
    try {
        // If the container is gone, the coroutine ends quietly and the sheet stays in its busy
        // state.
        if (!c)
            co_return;
        const std::shared_ptr<ContentApiService> api = contentApiServiceProvider(*c);
        co_await api->reportPack(packId, reason, detail);
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        // The window is taken before finish, so the toast has a target outside the sheet that is
        // closing.
        QWidget *anchor = self->window();
        if (VeltoBottomSheet *sheet = enclosingSheet(self))
            sheet->finish(true);
        VeltoToast::show(anchor, text::reportDone());
        co_return;
    }
    // On failure, clearing m_busy and calling sync re-enable submit with the chosen reason and
    // text kept.
    self->m_busy = false;
    self->m_submit->setBusy(false);
    self->sync();
    VeltoToast::show(self, text::reportFailed());
}

VeltoBottomSheet *openPackDetail(QWidget *anchor, AppContainer &c, const QString &packId)
{
    // Both detail sheets set the same extent values; openReportSheet sets none.
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, new PackDetailSheet(c, packId), text::stickerPackSheet());
    sheet->setExtent(0.6, 0.92, 0.4);
    return sheet;
}

VeltoBottomSheet *openContentDetail(QWidget *anchor, AppContainer &c, const QString &packId)
{
    VeltoBottomSheet *sheet =
        VeltoBottomSheet::open(anchor, new ContentPackDetailSheet(c, packId), text::contentPackSheet());
    sheet->setExtent(0.6, 0.92, 0.4);
    return sheet;
}

VeltoBottomSheet *openReportSheet(QWidget *anchor, AppContainer &c, const QString &packId)
{
    // Returns the sheet that VeltoBottomSheet::open gives back, as the detail openers do.
    return VeltoBottomSheet::open(anchor, new PackReportSheet(c, packId), text::report());
}

} // namespace velto
