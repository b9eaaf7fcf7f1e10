#pragma once
// What the manager sees and cannot see of one goal, what the service cannot see,
// and whether the goal's last report was shared: a sheet over the current screen
// with the way to withdraw the performance-module consent. The route's page opens
// it once, when first shown.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/work_goal.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace velto {

class NavigatorModel;
class ProgressRing;

class TransparencySheet : public QWidget {
    Q_OBJECT
public:
    TransparencySheet(AppContainer &c, NavigatorModel *nav, const QString &goalId, const QString &goalTitle,
                      const QString &managerName, QWidget *parent = nullptr);
    ~TransparencySheet() override;

    // "loading", "error" or "loaded".
    QString sharingFace() const;
    QLabel *sharingLabel() const { return m_sharing; }
    QPushButton *revokeLink() const { return m_revoke; }
    QToolButton *closeButton() const { return m_close; }
    void setSheet(VeltoBottomSheet *sheet) { m_sheet = sheet; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void present();
    void closeSheet();

    QPointer<NavigatorModel> m_nav;
    QPointer<VeltoBottomSheet> m_sheet;
    std::unique_ptr<AsyncProvider<GoalTransparency>> m_loader;
    QToolButton *m_close;
    ProgressRing *m_spinner;
    QLabel *m_sharing;
    QPushButton *m_revoke;
};

// Opens the sheet over the window of `anchor` and answers at once.
VeltoBottomSheet *showTransparencyPanel(QWidget *anchor, AppContainer &c, NavigatorModel *nav, const QString &goalId,
                                        const QString &goalTitle, const QString &managerName);

// The page of "/work/goal/:goalId/transparency": opens the sheet once after it is
// first shown; the page stays until the user leaves it.
class WorkTransparencyScreen : public QWidget {
    Q_OBJECT
public:
    WorkTransparencyScreen(AppContainer &c, NavigatorModel *nav, QString goalId, QString goalTitle, QString managerName,
                           QWidget *parent = nullptr);
    // The sheet the page opened, while it is open.
    VeltoBottomSheet *sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QString m_goalId;
    QString m_goalTitle;
    QString m_managerName;
    bool m_opened = false;
    QPointer<VeltoBottomSheet> m_sheet;
};

} // namespace velto
