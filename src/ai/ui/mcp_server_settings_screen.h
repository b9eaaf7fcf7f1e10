#pragma once
// The user's outside MCP tool servers of the work space: an intro that says what
// stays on this device, one row per stored server, adding and removing servers, and
// the consent for a remote server's sign-in. No server is ever contacted from here.
#include "ai/mcp_server_store.h"
#include "foundation/app_container.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velto {

class NavigatorModel;
class OAuthPkceService;
class WpSkeletonList;

// The stored servers with their sign-in flags, in stored order.
class McpServerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, AddressRole, ConnectedRole, IdRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setEntries(QList<McpServerConfig> entries, QHash<QString, bool> connected);
    const QList<McpServerConfig> &entries() const { return m_entries; }
    bool isConnected(const QString &id) const { return m_connected.value(id, false); }
    // What the row shows under the name: the address, or "127.0.0.1:" and the port.
    static QString addressOf(const McpServerConfig &entry);

private:
    QList<McpServerConfig> m_entries;
    QHash<QString, bool> m_connected;
};

// Paints a server row: the kind's icon, the name, the address, and for a remote
// server its sign-in state; the row's buttons lie over it.
class McpServerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kLoopbackHeight = 76;
    static constexpr int kRemoteHeight = 120;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class McpServerSettingsScreen : public QWidget {
    Q_OBJECT
public:
    McpServerSettingsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    McpServerListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    WpSkeletonList *skeleton() const { return m_skeleton; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *addButton() const { return m_add; }
    // The buttons of a row: its removal, and for a remote server the sign-in button.
    QToolButton *removeButton(int row) const;
    QPushButton *signInButton(int row) const;

    QCoro::Task<> refresh();
    void addServer();
    void connectOAuth(const McpServerConfig &entry);
    void disconnectOAuth(const McpServerConfig &entry);
    void removeServer(const McpServerConfig &entry);

signals:
    // A refresh finished and its entries are shown.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    static QCoro::Task<> runRefresh(QPointer<McpServerSettingsScreen> self, std::shared_ptr<McpServerStore> store,
                                    std::shared_ptr<OAuthPkceService> oauth);
    static QCoro::Task<> runAdd(QPointer<McpServerSettingsScreen> self);
    static QCoro::Task<> runConnect(QPointer<McpServerSettingsScreen> self, McpServerConfig entry);
    static QCoro::Task<> runDisconnect(QPointer<McpServerSettingsScreen> self, McpServerConfig entry);
    static QCoro::Task<> runRemove(QPointer<McpServerSettingsScreen> self, McpServerConfig entry);
    // Asks for consent to a remote server's sign-in on a sheet.
    static QCoro::Task<bool> consent(QWidget *anchor, McpServerConfig entry);
    void showRows();
    void placeAddButton();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<McpServerStore> m_store;
    std::shared_ptr<OAuthPkceService> m_oauth;
    McpServerListModel *m_model;
    QStackedWidget *m_stack;
    WpSkeletonList *m_skeleton;
    QLabel *m_empty;
    QListView *m_list;
    QPushButton *m_add;
    bool m_loading = true;
};

} // namespace velto
