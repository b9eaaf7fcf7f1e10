#pragma once
// The append-only audit log: the hash-chain strip on top, an action filter, and up
// to a hundred entries in the service's order. Read-only.
#include "admin/admin_records.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velto {

class AdminApiService;
class AppContainer;
class NavigatorModel;
class VeltoPullToRefresh;

// "…" after the first 12 characters of a longer text.
QString auditShort(const QString &text);

// The label and value rows of one entry, in the order the card shows them.
QList<QPair<QString, QString>> auditRows(const AdminAuditEntry &entry);

// What the chain strip says for a chain check's state.
struct AuditChainLook {
    enum class Tone { Muted, Success, Danger };
    QString text;
    Tone tone = Tone::Muted;
    bool refresh = false; // the refresh icon (data) or the "다시" button (failure)
};
AuditChainLook auditChainLook(const AsyncValue<AuditChainStatus> &state);

class AuditEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(QList<AdminAuditEntry> entries);
    const QList<AdminAuditEntry> &entries() const { return m_entries; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<AdminAuditEntry> m_entries;
};

// One entry as a quiet card: the action and its time, then the label and value rows.
class AuditCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The full-width strip of the chain check.
class AuditChainBadge : public QWidget {
    Q_OBJECT
public:
    AuditChainBadge(AsyncProvider<AuditChainStatus> &chain, QWidget *parent = nullptr);
    QString text() const;
    AuditChainLook::Tone tone() const { return m_look.tone; }
    QToolButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void render();

    AsyncProvider<AuditChainStatus> &m_chain;
    AuditChainLook m_look;
    QLabel *m_icon;
    QLabel *m_label;
    QToolButton *m_refresh;
    QPushButton *m_retry;
};

class AuditLogScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Blocked, Failed, Empty, List };

    AuditLogScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~AuditLogScreen() override;

    View view() const { return m_view; }
    AuditChainBadge *chainBadge() const { return m_badge; }
    QLineEdit *filterField() const { return m_filter; }
    QToolButton *clearButton() const { return m_clear; }
    QPushButton *applyButton() const { return m_apply; }
    QListView *list() const { return m_list; }
    AuditEntryModel *model() const { return m_model; }
    QWidget *stateView() const; // the blocked, error or empty view on show
    VeltoPullToRefresh *pullToRefresh() const { return m_pull; }
    // Whether the list on show is the unfiltered one (with pull-to-refresh).
    bool showsProviderList() const { return m_filtered.isEmpty(); }

    // The filter as applied: the field's text without surrounding blanks.
    QString currentFilter() const;
    void applyFilter();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void rebuild();
    void renderProvider();
    void renderOutcome(const AsyncValue<QList<AdminAuditEntry>> &outcome, bool fromProvider);
    void setStateView(QWidget *view, View kind);
    static QCoro::Task<> loadFiltered(QPointer<AuditLogScreen> self, std::shared_ptr<AdminApiService> api,
                                      QString action, quint64 generation);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<AdminApiService> m_api;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<AdminAuditEntry>>>> m_logWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<AuditChainStatus>>> m_chainWatch;
    AsyncProvider<QList<AdminAuditEntry>> *m_log;
    AuditChainBadge *m_badge;
    QLineEdit *m_filter;
    QToolButton *m_clear;
    QPushButton *m_apply;
    QStackedWidget *m_stack;
    QWidget *m_skeleton;
    QWidget *m_state = nullptr;
    QListView *m_list;
    AuditEntryModel *m_model;
    VeltoPullToRefresh *m_pull;
    View m_view = View::Loading;
    QString m_filtered; // the filter of the list on show; empty: the provider's list
    quint64 m_generation = 0;
};

} // namespace velto
