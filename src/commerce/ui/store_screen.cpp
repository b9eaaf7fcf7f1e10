#include "commerce/ui/store_screen.h"

#include "commerce/store_image_loader.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/pack_studio_screen.h"
#include "commerce/ui/market_entries.h"
#include "commerce/ui/store_lists.h"
#include "commerce/ui/store_sheets.h"
#include "commerce/ui/store_widgets.h"
#include "foundation/app_container.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_tab_button.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace text = commerce_text;

namespace {

constexpr int kStoreButtonHeight = 52;

QScrollArea *storeColumnScroll(QWidget *parent, QVBoxLayout **column, int bottom)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(0, 0, 0, bottom);
    (*column)->setSpacing(4);
    scroll->setWidget(body);
    return scroll;
}

QWidget *placeholderRows(int count, int lines, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(8);
    for (int i = 0; i < count; ++i)
        column->addWidget(
            new SkeletonCard(SkeletonCardShape{.lineCount = lines, .leadingBox = lines > 1, .leadingSize = 56}, box));
    box->setAccessibleName(text::loading());
    return box;
}

QIcon inventoryIcon() { return veltoGlyphIcon(VeltoGlyph::Archive, 48, veltoColors().textTertiary); }
QIcon failureIcon() { return veltoGlyphIcon(VeltoGlyph::WifiOff, 48, veltoColors().textTertiary); }

VeltoEmptyStateCard *storeCard(const QString &message, std::function<void()> retry, QWidget *parent)
{
    if (retry)
        return new VeltoEmptyStateCard(failureIcon(), std::nullopt, message, text::retry(), std::move(retry),
                                       VeltoEmptyVariant::Error, parent);
    return new VeltoEmptyStateCard(inventoryIcon(), std::nullopt, message, std::nullopt, {}, VeltoEmptyVariant::Empty,
                                   parent);
}

void replaceCard(VeltoEmptyStateCard *&slot, QVBoxLayout *layout, VeltoEmptyStateCard *next)
{
    if (slot)
        slot->deleteLater();
    slot = next;
    if (slot)
        layout->addWidget(slot);
}

// Opens the sheet of the row under a click or Enter, once.
void openOnActivate(QListView *list, const std::function<void(const QString &)> &open)
{
    const auto handler = [list, open](const QModelIndex &index) {
        if (!index.isValid() || !(index.flags() & Qt::ItemIsSelectable) || VeltoBottomSheet::current(list))
            return;
        open(index.data(Qt::UserRole).toString());
    };
    QObject::connect(list, &QListView::clicked, list, handler);
    QObject::connect(list, &QListView::activated, list, handler);
}

template <class T>
std::shared_ptr<void> watchOf(AppContainer &c, const ProviderKey<T> &key)
{
    return std::make_shared<ProviderWatch<T>>(c, key);
}

} // namespace

// --- 상점

StoreTab::StoreTab(AppContainer &c, QWidget *parent)
    : QWidget(parent), m_c(c), m_loader(storeImageLoaderProvider(c).get()), m_weeklyModel(new ContentPackModel(this)),
      m_latestModel(new ContentPackModel(this)), m_recommendedModel(new StickerPackModel(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = nullptr;
    m_scroll = storeColumnScroll(this, &column, 16);
    outer->addWidget(m_scroll);
    QWidget *body = m_scroll->widget();

    m_chips = new ContentTypeChips(
        [this](std::optional<QString> type) {
            ContentTypeFilter &filter = storeContentTypeFilterProvider(m_c);
            filter.set(type);
        },
        body);
    column->addWidget(m_chips);

    auto *weeklyHeader = new VeltoSectionHeader(text::weeklyTitle(), text::weeklyCaption(), body);
    column->addWidget(weeklyHeader);
    m_weeklyLoading = placeholderRows(1, 1, body);
    column->addWidget(m_weeklyLoading);
    m_weeklyEmpty = storeCard(text::weeklyEmpty(), {}, body);
    column->addWidget(m_weeklyEmpty);
    m_weekly = new StoreListView(StoreListView::Shape::Strip, body);
    m_weekly->setModel(m_weeklyModel);
    m_weekly->setItemDelegate(new WeeklyCardDelegate(m_loader, m_weekly));
    m_weekly->setAccessibleName(text::weeklyTitle());
    m_weekly->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_weekly);

    auto *latestHeader = new VeltoSectionHeader(text::latestTitle(), text::latestCaption(), body);
    column->addWidget(latestHeader);
    m_latestLoading = placeholderRows(3, 2, body);
    column->addWidget(m_latestLoading);
    m_latestCardSlot = new QVBoxLayout;
    m_latestCardSlot->setContentsMargins(16, 0, 16, 0);
    column->addLayout(m_latestCardSlot);
    m_latest = new StoreListView(StoreListView::Shape::Column, body);
    m_latest->setModel(m_latestModel);
    m_latest->setItemDelegate(new ContentRowDelegate(ContentRowDelegate::Kind::Store, m_loader, m_latest));
    m_latest->setAccessibleName(text::latestTitle());
    column->addWidget(m_latest);
    m_footerSlot = new QVBoxLayout;
    column->addLayout(m_footerSlot);

    m_recommendedHeader = new VeltoSectionHeader(text::recommendedTitle(), text::recommendedCaption(), body);
    column->addWidget(m_recommendedHeader);
    m_recommended = new StoreListView(StoreListView::Shape::Column, body);
    m_recommended->setModel(m_recommendedModel);
    m_recommended->setItemDelegate(new StickerRowDelegate(StickerRowDelegate::Kind::Recommended, m_recommended));
    m_recommended->setAccessibleName(text::recommendedTitle());
    column->addWidget(m_recommended);
    column->addStretch(1);

    openOnActivate(m_weekly, [this](const QString &id) { openContentDetail(this, m_c, id); });
    openOnActivate(m_latest, [this](const QString &id) { openContentDetail(this, m_c, id); });
    openOnActivate(m_recommended, [this](const QString &id) { openPackDetail(this, m_c, id); });
    connect(m_loader, &StoreImageLoader::settled, this, [this] {
        m_weekly->viewport()->update();
        m_latest->viewport()->update();
    });

    m_pull = new VeltoPullToRefresh(
        m_scroll,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            self->refresh();
            LatestPacksNotifier &latest = latestContentPacksProvider(self->m_c);
            co_await latest.settled();
        },
        true);

    connect(&storeContentTypeFilterProvider(m_c), &ChangeNotifier::changed, this, [this] {
        m_chips->setSelected(storeContentTypeFilterProvider(m_c).value());
        renderRecommended();
    });
    connect(&contentWeeklyTopProvider(m_c), &ChangeNotifier::changed, this, &StoreTab::renderWeekly);
    connect(&latestContentPacksProvider(m_c), &ChangeNotifier::changed, this, &StoreTab::renderLatest);
    connect(&storePacksProvider(m_c), &ChangeNotifier::changed, this, &StoreTab::renderRecommended);
    m_chips->setSelected(storeContentTypeFilterProvider(m_c).value());
    renderWeekly();
    renderLatest();
    renderRecommended();
}

void StoreTab::refresh()
{
    storePacksProvider(m_c).invalidate();
    contentWeeklyTopProvider(m_c).invalidate();
    latestContentPacksProvider(m_c).invalidate();
}

void StoreTab::renderWeekly()
{
    const AsyncValue<QList<ContentPack>> &state = contentWeeklyTopProvider(m_c).value();
    const bool rows = state.hasValue() && !state.value->isEmpty();
    m_weeklyLoading->setVisible(state.isLoading());
    m_weeklyEmpty->setVisible(state.hasValue() && state.value->isEmpty());
    m_weekly->setVisible(rows);
    m_weeklyModel->setPacks(rows ? *state.value : QList<ContentPack>());
}

void StoreTab::renderLatest()
{
    const AsyncValue<ContentPacksPage> &state = latestContentPacksProvider(m_c).value();
    m_latestLoading->setVisible(state.isLoading());
    if (m_footer) {
        m_footer->deleteLater();
        m_footer = nullptr;
    }
    if (state.isLoading()) {
        m_latestState = StoreListState::Loading;
        replaceCard(m_latestCard, m_latestCardSlot, nullptr);
        m_latest->setVisible(false);
        return;
    }
    if (state.hasError()) {
        m_latestState = StoreListState::Failed;
        replaceCard(m_latestCard, m_latestCardSlot,
                    storeCard(
                        text::latestFailed(), [this] { latestContentPacksProvider(m_c).reload(); }, this));
        m_latestModel->setPacks({});
        m_latest->setVisible(false);
        return;
    }
    const ContentPacksPage &page = *state.value;
    m_latestModel->setPacks(page.items);
    m_latest->fitToRows();
    m_latest->setVisible(!page.items.isEmpty());
    if (page.items.isEmpty()) {
        const std::optional<QString> filter = storeContentTypeFilterProvider(m_c).value();
        m_latestState = StoreListState::Empty;
        replaceCard(m_latestCard, m_latestCardSlot,
                    storeCard(filter ? text::latestEmptyOf(contentTypeLabel(*filter)) : text::latestEmpty(), {}, this));
    } else {
        m_latestState = StoreListState::Rows;
        replaceCard(m_latestCard, m_latestCardSlot, nullptr);
    }
    m_footer =
        new VeltoPaginatedFooter(int(page.total), int(page.items.size()), page.loadingMore, [self = QPointer(this)] {
            if (self)
                latestContentPacksProvider(self->m_c).loadMore();
        });
    m_footerSlot->addWidget(m_footer);
}

void StoreTab::renderRecommended()
{
    const std::optional<QString> filter = storeContentTypeFilterProvider(m_c).value();
    const bool shown = !filter || *filter == content_wire::emoticon;
    m_recommendedHeader->setVisible(shown);
    m_recommended->setVisible(shown);
    QList<StorePack> official;
    const AsyncValue<QList<StorePack>> &state = storePacksProvider(m_c).value();
    if (shown && state.hasValue())
        for (const StorePack &pack : *state.value)
            if (pack.isOfficial())
                official.append(pack);
    m_recommendedModel->setPacks(official);
    m_recommended->fitToRows();
}

// --- 보유

OwnedTab::OwnedTab(AppContainer &c, QWidget *parent)
    : QWidget(parent), m_c(c), m_stack(new QStackedWidget(this)), m_model(new OwnedPackModel(this)),
      m_list(new QListView(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    m_stack->addWidget(placeholderRows(4, 2, m_stack));
    auto *failed = new QWidget(m_stack);
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(16, 16, 16, 16);
    m_error = storeCard(
        text::ownedFailed(), [this] { ownedStickersProvider(m_c).reload(); }, failed);
    failedColumn->addWidget(m_error);
    failedColumn->addStretch(1);
    m_stack->addWidget(failed);
    StoreImageLoader *loader = storeImageLoaderProvider(c).get();
    m_list->setModel(m_model);
    m_list->setItemDelegate(new OwnedPackDelegate(loader, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAccessibleName(text::tabOwned());
    m_stack->addWidget(m_list);
    new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            AsyncProvider<QList<OwnedPack>> &owned = ownedStickersProvider(self->m_c);
            owned.invalidate();
            co_await owned.settled();
        },
        true);
    connect(loader, &StoreImageLoader::settled, this, [this] { m_list->viewport()->update(); });
    connect(&ownedStickersProvider(m_c), &ChangeNotifier::changed, this, &OwnedTab::render);
    render();
}

QListView *OwnedTab::list() const { return m_list; }

void OwnedTab::render()
{
    const AsyncValue<QList<OwnedPack>> &state = ownedStickersProvider(m_c).value();
    if (state.isLoading()) {
        m_state = StoreListState::Loading;
        m_stack->setCurrentIndex(0);
    } else if (state.hasError()) {
        m_state = StoreListState::Failed;
        m_stack->setCurrentIndex(1);
    } else {
        m_state = state.value->isEmpty() ? StoreListState::Empty : StoreListState::Rows;
        m_model->setPacks(*state.value);
        m_stack->setCurrentIndex(2);
    }
}

// --- 제작

MineTab::MineTab(AppContainer &c, std::function<void()> openStudio, QWidget *parent)
    : QWidget(parent), m_c(c), m_openStudio(std::move(openStudio)), m_worksModel(new ContentPackModel(this)),
      m_legacyModel(new StickerPackModel(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_chips = new ContentTypeChips(
        [this](std::optional<QString> type) { mineContentTypeFilterProvider(m_c).set(type); }, this);
    outer->addWidget(m_chips);
    QVBoxLayout *column = nullptr;
    // The list keeps room at its end so that the floating button never covers a row.
    m_scroll = storeColumnScroll(this, &column, 96);
    outer->addWidget(m_scroll, 1);
    QWidget *body = m_scroll->widget();
    m_loading = placeholderRows(4, 2, body);
    column->addWidget(m_loading);
    m_cardSlot = new QVBoxLayout;
    m_cardSlot->setContentsMargins(16, 8, 16, 0);
    column->addLayout(m_cardSlot);
    m_worksHeader = new VeltoSectionHeader(text::mineTitle(), QString(), body);
    column->addWidget(m_worksHeader);
    StoreImageLoader *loader = storeImageLoaderProvider(c).get();
    m_works = new StoreListView(StoreListView::Shape::Column, body);
    m_works->setModel(m_worksModel);
    m_works->setItemDelegate(new ContentRowDelegate(ContentRowDelegate::Kind::Mine, loader, m_works));
    m_works->setAccessibleName(text::mineTitle());
    column->addWidget(m_works);
    m_legacyHeader = new VeltoSectionHeader(text::legacyTitle(), text::legacyCaption(), body);
    column->addWidget(m_legacyHeader);
    m_legacy = new StoreListView(StoreListView::Shape::Column, body);
    m_legacyModel->setInteractive(false);
    m_legacy->setModel(m_legacyModel);
    m_legacy->setItemDelegate(new StickerRowDelegate(StickerRowDelegate::Kind::Legacy, m_legacy));
    m_legacy->setAccessibleName(text::legacyTitle());
    m_legacy->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_legacy);
    column->addStretch(1);

    auto *button = new QPushButton(veltoGlyphIcon(VeltoGlyph::Plus, 20, veltoColors().onAccent), text::newWork(), this);
    setButtonVariant(button, "filled");
    button->setFixedHeight(kStoreButtonHeight);
    button->setAccessibleName(text::newWork());
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_openStudio)
            m_openStudio();
    });
    m_newWork = button;
    openOnActivate(m_works, [this](const QString &) {
        if (m_openStudio)
            m_openStudio();
    });
    connect(loader, &StoreImageLoader::settled, this, [this] { m_works->viewport()->update(); });

    new VeltoPullToRefresh(
        m_scroll,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            myPacksProvider(self->m_c).invalidate();
            AsyncProvider<QList<ContentPack>> &mine = myContentPacksProvider(self->m_c);
            mine.invalidate();
            co_await mine.settled();
        },
        true);
    connect(&mineContentTypeFilterProvider(m_c), &ChangeNotifier::changed, this, &MineTab::render);
    connect(&myContentPacksProvider(m_c), &ChangeNotifier::changed, this, &MineTab::render);
    connect(&myPacksProvider(m_c), &ChangeNotifier::changed, this, &MineTab::render);
    render();
}

void MineTab::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_newWork->setGeometry(16, height() - 16 - kStoreButtonHeight, std::max(0, width() - 32), kStoreButtonHeight);
    m_newWork->raise();
}

void MineTab::render()
{
    const std::optional<QString> filter = mineContentTypeFilterProvider(m_c).value();
    m_chips->setSelected(filter);
    const AsyncValue<QList<ContentPack>> &state = myContentPacksProvider(m_c).value();
    m_loading->setVisible(state.isLoading());
    const bool legacyAllowed = !filter || *filter == content_wire::emoticon;
    const AsyncValue<QList<StorePack>> &legacy = myPacksProvider(m_c).value();
    const QList<StorePack> legacyPacks = legacyAllowed && legacy.hasValue() ? *legacy.value : QList<StorePack>();
    if (state.isLoading()) {
        m_state = StoreListState::Loading;
        replaceCard(m_card, m_cardSlot, nullptr);
        m_worksHeader->hide();
        m_works->hide();
        m_legacyHeader->hide();
        m_legacy->hide();
        return;
    }
    if (state.hasError()) {
        m_state = StoreListState::Failed;
        replaceCard(m_card, m_cardSlot,
                    storeCard(
                        text::mineFailed(), [this] { myContentPacksProvider(m_c).reload(); }, this));
        m_worksHeader->hide();
        m_works->hide();
        m_legacyHeader->hide();
        m_legacy->hide();
        return;
    }
    const QList<ContentPack> &works = *state.value;
    m_worksModel->setPacks(works);
    m_works->fitToRows();
    m_worksHeader->captionLabel()->setText(text::countOf(works.size()));
    m_worksHeader->setVisible(!works.isEmpty());
    m_works->setVisible(!works.isEmpty());
    m_legacyModel->setPacks(legacyPacks);
    m_legacy->fitToRows();
    m_legacyHeader->setVisible(!legacyPacks.isEmpty());
    m_legacy->setVisible(!legacyPacks.isEmpty());
    if (works.isEmpty() && legacyPacks.isEmpty()) {
        m_state = StoreListState::Empty;
        replaceCard(m_card, m_cardSlot,
                    storeCard(filter ? text::mineEmptyOf(contentTypeLabel(*filter)) : text::mineEmpty(), {}, this));
    } else {
        m_state = StoreListState::Rows;
        replaceCard(m_card, m_cardSlot, nullptr);
    }
}

// --- The screen

StoreScreen::StoreScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_pages(new QStackedWidget(this))
{
    setAccessibleName(text::storeTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(text::storeTitle(), this);
    if (m_nav && m_nav->canPop())
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    if (m_nav)
        m_marketEntries = addMarketEntries(bar, *m_nav);
    outer->addWidget(bar);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 4, 16, 4);
    tabRow->setSpacing(8);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    const QString labels[] = {text::tabStore(), text::tabOwned(), text::tabMine()};
    for (int i = 0; i < 3; ++i) {
        auto *tab = new VeltoTabButton(labels[i], this);
        tab->setAccessibleName(labels[i]);
        tab->installEventFilter(this);
        group->addButton(tab, i);
        m_tabs.append(tab);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    outer->addLayout(tabRow);
    outer->addWidget(m_pages, 1);
    connect(group, &QButtonGroup::idClicked, this, &StoreScreen::showTab);

    m_store = new StoreTab(m_c, m_pages);
    m_owned = new OwnedTab(m_c, m_pages);
    m_mine = new MineTab(
        m_c, [this] { openPackStudio(); }, m_pages);
    m_pages->addWidget(m_store);
    m_pages->addWidget(m_owned);
    m_pages->addWidget(m_mine);
    m_watches = {watchOf(m_c, contentWeeklyTopProviderKey), watchOf(m_c, latestContentPacksProviderKey),
                 watchOf(m_c, storePacksProviderKey),       watchOf(m_c, ownedStickersProviderKey),
                 watchOf(m_c, myContentPacksProviderKey),   watchOf(m_c, myPacksProviderKey)};
    showTab(0);
}

StoreScreen::~StoreScreen() = default;

void StoreScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The store stays built while another branch is shown: coming back to it loads
    // its lists again, so that what others published meanwhile is there. The window
    // shown again by the system (restored, exposed) is no coming back.
    if (event->spontaneous())
        return;
    if (m_shownBefore)
        m_store->refresh();
    m_shownBefore = true;
}

int StoreScreen::currentTab() const { return m_pages->currentIndex(); }

void StoreScreen::showTab(int i)
{
    if (i < 0 || i >= m_tabs.size())
        return;
    m_tabs.at(i)->setChecked(true);
    m_pages->setCurrentIndex(i);
}

bool StoreScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int at = int(m_tabs.indexOf(qobject_cast<QAbstractButton *>(watched)));
        if (at >= 0 && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            const int next = std::clamp(at + (key == Qt::Key_Right ? 1 : -1), 0, int(m_tabs.size()) - 1);
            showTab(next);
            m_tabs.at(next)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StoreScreen::openPackStudio() { runStudio(this, &m_c, m_nav.data()); }

QCoro::Task<> StoreScreen::runStudio(QPointer<StoreScreen> self, QPointer<AppContainer> c, NavigatorModel *nav)
{
    Q_UNUSED(self);
    if (!c)
        co_return;
    if (nav)
        co_await velto::openPackStudio(*c, *nav);
    if (!c)
        co_return;
    // Whatever the studio did, the works, the legacy packs and the store's lists
    // load again.
    invalidateContentLists(*c);
    if (const auto legacy = c->peek(myPacksProviderKey))
        legacy->invalidate();
}

} // namespace velto
