#pragma once
// The member's own page of the work space: with the performance-module consent a
// dashboard of five recognition tiles, without it an invitation; always a way to
// read what the company can and cannot see, and to the co-sign list and the
// employer view, which do not depend on the viewer's own consent.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_providers.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class VeltoPullToRefresh;
class WorkBentoTile;

class WorkMeScreen : public QWidget {
    Q_OBJECT
public:
    WorkMeScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~WorkMeScreen() override;

    // "skeleton", "error", "dashboard" or "invite".
    QString face() const;
    enum Tile { Goals, Milestones, Outcomes, Rewards, Progress };
    WorkBentoTile *tile(Tile which) const;
    QLabel *headerStrip() const { return m_header; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *inviteOnButton() const { return m_inviteOn; }
    QPushButton *inviteNotNowButton() const { return m_inviteNotNow; }
    QPushButton *honestyBanner() const { return m_honesty; }
    QPushButton *pendingCoSignRow() const { return m_pendingRow; }
    QPushButton *employerRow() const { return m_employerRow; }
    // The same two entries on the invitation, for a viewer outside the module.
    QPushButton *invitePendingCoSignRow() const { return m_invitePendingRow; }
    QPushButton *inviteEmployerRow() const { return m_inviteEmployerRow; }
    VeltoPullToRefresh *pullToRefresh() const { return m_pull; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showConsent();
    void watchRecords();
    void showRecords();
    void push(const QString &location);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<ConsentState>>> m_consentWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<ArcData>>> m_arcWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<Milestone>>>> m_milestonesWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<OutcomeResult>>>> m_outcomesWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<XpData>>> m_xpWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<PointsBalance>>> m_pointsWatch;
    QStackedWidget *m_faces;
    QWidget *m_skeleton;
    QWidget *m_error;
    QScrollArea *m_dashboard;
    QWidget *m_invite;
    QLabel *m_header;
    QList<WorkBentoTile *> m_tiles;
    QPushButton *m_retry;
    QPushButton *m_inviteOn;
    QPushButton *m_inviteNotNow;
    QPushButton *m_honesty;
    QPushButton *m_pendingRow;
    QPushButton *m_employerRow;
    QPushButton *m_invitePendingRow;
    QPushButton *m_inviteEmployerRow;
    VeltoPullToRefresh *m_pull = nullptr;
};

} // namespace velto
