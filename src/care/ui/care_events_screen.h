#pragma once
// All care days of the user, by calendar month, narrowed to a space by the filter
// chips and paged ten entries at a time. Each row offers edit, reminder, share and
// delete through its menu (the three dots, the Menu key or Shift+F10).
#include "care/care_api_service.h"
#include "care/care_format.h"
#include "foundation/provider_watch.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QAbstractButton;
class QListView;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class RowMenuButton;
class VeltoEmptyStateCard;
class VeltoPaginatedFooter;

class CareEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EventRole = Qt::UserRole + 1, HeaderMonthRole };
    using QAbstractListModel::QAbstractListModel;
    void setEntries(QList<CareDisplayEntry> entries);
    const QList<CareDisplayEntry> &entries() const { return m_entries; }
    // The event of `row`; null for a month header.
    const CareEvent *eventAt(int row) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<CareDisplayEntry> m_entries;
};

// A month header line, or an event card: kind icon (and the VIP star), label and
// date, the reminder chip and the three-dot menu button at the trailing edge.
class CareEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 36;
    static constexpr int kRowHeight = 72;
    static constexpr int kGap = 8;
    static constexpr int kMenuWidth = 44;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The chip's fill for an event.
    static QColor chipBackground(const CareEvent &event);
};

class CareEventsScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };
    enum class Action { Edit, Remind, Share, Delete };

    CareEventsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~CareEventsScreen() override;

    View view() const { return m_view; }
    int visibleCount() const { return m_visible; }
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *filterChip(int i) const { return m_chips.at(i); }
    QListView *list() const { return m_list; }
    // The row menu's button, standing on the row under the pointer or the current one.
    RowMenuButton *menuButton() const { return m_menuButton; }
    CareEntryModel *model() const { return m_model; }
    VeltoPaginatedFooter *footer() const { return m_footer; }
    VeltoEmptyStateCard *errorCard() const { return m_errorCard; }
    VeltoEmptyStateCard *emptyCard() const { return m_emptyCard; }

    // The row menu of `row` (an event), opened; null for a header.
    QMenu *openMenu(int row);
    void onMenuAction(Action action, const CareEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFilter(const QString &value);
    void render();
    void renderEntries();
    void openRegister(std::optional<CareEvent> event);
    static QCoro::Task<> patchReminder(QPointer<CareEventsScreen> self, QPointer<AppContainer> c, CareEvent event);
    static QCoro::Task<> confirmDelete(QPointer<CareEventsScreen> self, QPointer<AppContainer> c, CareEvent event);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<CareEvent>>>> m_watch;
    View m_view = View::Loading;
    int m_visible = kCarePageSize;
    QList<CareDisplayEntry> m_all;
    QAbstractButton *m_add = nullptr;
    QList<QAbstractButton *> m_chips;
    QStackedWidget *m_stack;
    VeltoEmptyStateCard *m_errorCard = nullptr;
    VeltoEmptyStateCard *m_emptyCard = nullptr;
    QWidget *m_listPage;
    QListView *m_list;
    RowMenuButton *m_menuButton = nullptr;
    CareEntryModel *m_model;
    QVBoxLayout *m_footerSlot;
    VeltoPaginatedFooter *m_footer = nullptr;
};

} // namespace velto
