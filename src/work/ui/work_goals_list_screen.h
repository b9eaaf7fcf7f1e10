#pragma once
// The member's own goals in three tabs by agreement state (active, done, drafts),
// each a painted card in the service's order with the actions its state allows:
// a progress report, the completion, and what the manager sees of the goal.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_goal.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace velto {

class NavigatorModel;

enum class GoalListAction { Update, Complete, Info };

// How a goal card of one state looks and what it offers.
struct GoalCardLook {
    QString badge;
    QColor badgeColour;
    QColor rule;
    QColor card;
    QList<GoalListAction> actions; // without the information button, always there
};
GoalCardLook goalCardLook(GoalState state);
// 0 active (co-signed, in progress, self-reported), 1 done (acknowledged, settled), 2 drafts.
int goalTab(GoalState state);

class WorkGoalsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { GoalRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setGoals(QList<TeamGoal> goals);
    const QList<TeamGoal> &goals() const { return m_goals; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<TeamGoal> m_goals;
};

class WorkGoalsListScreen : public QWidget {
    Q_OBJECT
public:
    WorkGoalsListScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~WorkGoalsListScreen() override;

    // "loading", "error", "empty" or "list".
    QString face() const;
    int tab() const { return m_tab; }
    void setTab(int tab);
    QPushButton *tabButton(int tab) const;
    QPushButton *retryButton() const { return m_retry; }
    QLabel *emptyLabel() const { return m_empty; }
    QListView *list() const { return m_list; }
    WorkGoalsModel *model() const { return m_model; }
    // Runs `action` of the card in `row` of the tab shown, as its button would.
    void act(int row, GoalListAction action);
    // The card's actions as a menu (Enter, Space or the menu key on a card).
    QMenu *openMenu(int row);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void present();
    void reload();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<TeamGoal>>>> m_watch;
    int m_tab = 0;
    QButtonGroup *m_tabs;
    QStackedWidget *m_faces;
    QWidget *m_loading;
    QWidget *m_error;
    QPushButton *m_retry;
    QLabel *m_empty;
    QListView *m_list;
    WorkGoalsModel *m_model;
};

} // namespace velto
