#pragma once
// "/profile/space-switch": moves the whole client between the life and work spaces,
// with a short flip, an announcement, and the new space's messages.
#include "core/auth_session.h"
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace velto {

class NavigatorModel;

class DualSpaceSwitchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 700;
    static constexpr int kReducedWaitMs = 200;
    static constexpr int kAnnounceWaitMs = 700;

    DualSpaceSwitchScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    bool isSwitching() const { return m_switching; }
    QString announcement() const { return m_announcement; }
    QWidget *spaceCard(VeltoSpace space) const;
    QPushButton *closeButton() const { return m_close; }
    // The column's opacity now (the flip fades it).
    qreal contentOpacity() const;

    void switchTo(VeltoSpace space);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QCoro::Task<> runSwitch(QPointer<DualSpaceSwitchScreen> self, VeltoSpace space);
    void restyle();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    bool m_switching = false;
    QString m_announcement;
    QLabel *m_big;
    QLabel *m_sub;
    QLabel *m_announce;
    QWidget *m_lifeCard;
    QWidget *m_workCard;
    QLabel *m_info[3];
    QLabel *m_lifeStays;
    QPushButton *m_close;
    QWidget *m_column;
    QGraphicsOpacityEffect *m_fade;
    QVariantAnimation *m_flip;
};

} // namespace velto
