#pragma once
// The manager's list of goals waiting for a co-signature ("함께 지지하기"): one
// painted card per goal in the service's order, each with its own signing flag.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_goal.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace velto {

class NavigatorModel;

class PendingCoSignModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CardRole = Qt::UserRole + 1, GoalIdRole };
    using QAbstractListModel::QAbstractListModel;

    void setGoals(QList<TeamGoal> goals);
    void setSigning(const QString &goalId, bool signing);
    bool isSigning(const QString &goalId) const { return m_signing.contains(goalId); }
    const QList<TeamGoal> &goals() const { return m_goals; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<TeamGoal> m_goals;
    QSet<QString> m_signing;
};

class PendingCoSignScreen : public QWidget {
    Q_OBJECT
public:
    PendingCoSignScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~PendingCoSignScreen() override;

    // "loading", "error", "empty" or "list".
    QString face() const;
    PendingCoSignModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    // Co-signs the goal of `row` when its card offers the action.
    void coSign(int row);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<TeamGoal>>>> m_watch;
    QStackedWidget *m_faces;
    QWidget *m_loading;
    QLabel *m_error;
    QLabel *m_empty;
    QListView *m_list;
    PendingCoSignModel *m_model;
};

} // namespace velto
