#pragma once
// The bot threads of the server-side agent's work for the work account, one tile
// each, opening a thread's view; pulled down, the list is read again.
#include "ai/agent_bridge_service.h"
#include "foundation/app_container.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class VeltoPullToRefresh;
class WpSkeletonList;

class AgentThreadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, IdRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setThreads(QList<BotThreadDto> threads);
    const QList<BotThreadDto> &threads() const { return m_threads; }

private:
    QList<BotThreadDto> m_threads;
};

// A thread tile: a rocket for a publishing bot, a robot otherwise, the label on one
// line, and a chevron.
class AgentThreadTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class AgentThreadsScreen : public QWidget {
    Q_OBJECT
public:
    AgentThreadsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    // The location of a thread's view: its id as one path segment, its label as the query value.
    static QString threadLocation(const BotThreadDto &thread);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    AgentThreadListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QStackedWidget *stack() const { return m_stack; }
    VeltoPullToRefresh *pull() const { return m_pull; }

    QCoro::Task<> refresh();
    void openThread(int row);

signals:
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    static QCoro::Task<> runRefresh(QPointer<AgentThreadsScreen> self, std::shared_ptr<AgentBridgeService> bridge);
    void render();

    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<AgentBridgeService> m_bridge;
    AgentThreadListModel *m_model;
    QStackedWidget *m_stack;
    WpSkeletonList *m_skeleton;
    QWidget *m_emptyBlock;
    QLabel *m_emptyTitle;
    QListView *m_list;
    VeltoPullToRefresh *m_pull;
    bool m_loading = true;
    QString m_error;
};

} // namespace velto
