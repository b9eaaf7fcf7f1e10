#pragma once
// The store: content packs by type with the weekly top and the latest packs page by
// page, and the recommended sticker packs (상점); the sticker packs the user owns
// (보유); the user's own works with the way into the pack studio (제작). A tap on a
// pack opens its sheet. Everything shown comes from the providers, which the screen
// holds while it is open.
#include "commerce/content_providers.h"
#include "commerce/stickers_api_service.h"
#include "foundation/provider_watch.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class QToolButton;

namespace velto {

class AppContainer;
class ContentPackModel;
class ContentTypeChips;
class NavigatorModel;
class OwnedPackModel;
class StickerPackModel;
class StoreImageLoader;
class StoreListView;
class VeltoEmptyStateCard;
class VeltoPaginatedFooter;
class VeltoPullToRefresh;
class VeltoSectionHeader;

// What a list of the tabs shows besides its rows.
enum class StoreListState { Loading, Failed, Empty, Rows };

class StoreTab : public QWidget {
    Q_OBJECT
public:
    StoreTab(AppContainer &c, QWidget *parent = nullptr);
    ContentTypeChips *chips() const { return m_chips; }
    StoreListView *weeklyStrip() const { return m_weekly; }
    ContentPackModel *weeklyModel() const { return m_weeklyModel; }
    StoreListView *latestList() const { return m_latest; }
    ContentPackModel *latestModel() const { return m_latestModel; }
    StoreListView *recommendedList() const { return m_recommended; }
    StickerPackModel *recommendedModel() const { return m_recommendedModel; }
    VeltoSectionHeader *recommendedHeader() const { return m_recommendedHeader; }
    VeltoEmptyStateCard *weeklyEmptyCard() const { return m_weeklyEmpty; }
    VeltoEmptyStateCard *latestCard() const { return m_latestCard; }
    VeltoPaginatedFooter *footer() const { return m_footer; }
    StoreListState latestState() const { return m_latestState; }
    QScrollArea *scrollArea() const { return m_scroll; }
    VeltoPullToRefresh *pull() const { return m_pull; }
    // Pulling the list down.
    void refresh();

private:
    void renderWeekly();
    void renderLatest();
    void renderRecommended();

    AppContainer &m_c;
    StoreImageLoader *m_loader;
    QScrollArea *m_scroll;
    ContentTypeChips *m_chips;
    QWidget *m_weeklyLoading;
    VeltoEmptyStateCard *m_weeklyEmpty;
    StoreListView *m_weekly;
    ContentPackModel *m_weeklyModel;
    QWidget *m_latestLoading;
    VeltoEmptyStateCard *m_latestCard = nullptr;
    QVBoxLayout *m_latestCardSlot;
    StoreListView *m_latest;
    ContentPackModel *m_latestModel;
    QVBoxLayout *m_footerSlot;
    VeltoPaginatedFooter *m_footer = nullptr;
    StoreListState m_latestState = StoreListState::Loading;
    VeltoSectionHeader *m_recommendedHeader;
    StoreListView *m_recommended;
    StickerPackModel *m_recommendedModel;
    VeltoPullToRefresh *m_pull;
};

class OwnedTab : public QWidget {
    Q_OBJECT
public:
    OwnedTab(AppContainer &c, QWidget *parent = nullptr);
    StoreListState state() const { return m_state; }
    QListView *list() const;
    OwnedPackModel *model() const { return m_model; }
    VeltoEmptyStateCard *errorCard() const { return m_error; }

private:
    void render();

    AppContainer &m_c;
    QStackedWidget *m_stack;
    VeltoEmptyStateCard *m_error;
    OwnedPackModel *m_model;
    QListView *m_list;
    StoreListState m_state = StoreListState::Loading;
};

class MineTab : public QWidget {
    Q_OBJECT
public:
    MineTab(AppContainer &c, std::function<void()> openStudio, QWidget *parent = nullptr);
    ContentTypeChips *chips() const { return m_chips; }
    StoreListState state() const { return m_state; }
    ContentPackModel *worksModel() const { return m_worksModel; }
    StoreListView *worksList() const { return m_works; }
    StickerPackModel *legacyModel() const { return m_legacyModel; }
    VeltoSectionHeader *worksHeader() const { return m_worksHeader; }
    VeltoSectionHeader *legacyHeader() const { return m_legacyHeader; }
    VeltoEmptyStateCard *card() const { return m_card; }
    QAbstractButton *newWorkButton() const { return m_newWork; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void render();

    AppContainer &m_c;
    std::function<void()> m_openStudio;
    ContentTypeChips *m_chips;
    QScrollArea *m_scroll;
    QWidget *m_loading;
    VeltoEmptyStateCard *m_card = nullptr;
    QVBoxLayout *m_cardSlot;
    VeltoSectionHeader *m_worksHeader;
    StoreListView *m_works;
    ContentPackModel *m_worksModel;
    VeltoSectionHeader *m_legacyHeader;
    StoreListView *m_legacy;
    StickerPackModel *m_legacyModel;
    QAbstractButton *m_newWork;
    StoreListState m_state = StoreListState::Loading;
};

class StoreScreen : public QWidget {
    Q_OBJECT
public:
    StoreScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~StoreScreen() override;

    QAbstractButton *tabButton(int i) const { return m_tabs.at(i); }
    int currentTab() const;
    void showTab(int i);
    StoreTab *storeTab() const { return m_store; }
    OwnedTab *ownedTab() const { return m_owned; }
    MineTab *mineTab() const { return m_mine; }
    // The app bar's ways into the marketplace: "내 거래", then "선물함".
    const QList<QToolButton *> &marketEntries() const { return m_marketEntries; }

    // Pushes the pack studio; when it closes, whether or not a pack was made, the
    // user's works, the legacy packs and the store's lists load again.
    void openPackStudio();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runStudio(QPointer<StoreScreen> self, QPointer<AppContainer> c, NavigatorModel *nav);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    // The auto-disposed providers live while the store is open.
    std::vector<std::shared_ptr<void>> m_watches;
    QList<QAbstractButton *> m_tabs;
    QList<QToolButton *> m_marketEntries;
    QStackedWidget *m_pages;
    StoreTab *m_store;
    OwnedTab *m_owned;
    MineTab *m_mine;
    bool m_shownBefore = false;
};

} // namespace velto
