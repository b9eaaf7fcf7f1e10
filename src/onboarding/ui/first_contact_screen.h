#pragma once
// The last step ("/onboarding/first-contact"): nobody is connected yet; ways to add
// a first contact, the optional identity verification, a reminder of a postponed
// recovery phrase, and "add later". Every way out but the verification and the
// reminder completes onboarding first.
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>

class QPushButton;
class QVariantAnimation;

namespace velto {

class ConnectionEmblem;
class NavigatorModel;
class OnboardingNotifier;
class VeltoQuietCard;

// The connection emblem at rest, breathing between the theme's two seal scales.
class BreathingSeal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHalfPeriodMs = 3000;
    explicit BreathingSeal(QWidget *parent = nullptr);
    qreal scale() const { return m_scale; }
    qreal minScale() const { return m_min; }
    qreal maxScale() const { return m_max; }
    bool isBreathing() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void restart();
    qreal m_min = 1.0;
    qreal m_max = 1.04;
    qreal m_scale = 1.0;
    QVariantAnimation *m_anim;
};

// The warning box shown while the recovery phrase is postponed; a tap reopens it.
class RecoveryDeferredBanner : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryDeferredBanner(QWidget *parent = nullptr);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

class FirstContactScreen : public QWidget {
    Q_OBJECT
public:
    FirstContactScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    QPushButton *scanButton() const { return m_scan; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *inviteButton() const { return m_invite; }
    QPushButton *laterButton() const { return m_later; }
    VeltoQuietCard *verifyCard() const { return m_verify; }
    RecoveryDeferredBanner *banner() const { return m_banner; }
    BreathingSeal *seal() const { return m_seal; }

    // Completes onboarding, then (if this screen is still there) goes to `target`.
    void finishOnboarding(const QString &target = QStringLiteral("/messages"));

signals:
    void finished();

protected:
    void changeEvent(QEvent *e) override;

private:
    static QCoro::Task<> run(QPointer<FirstContactScreen> self, AppContainer *container, QString target);
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    OnboardingNotifier &m_onboarding;
    BreathingSeal *m_seal;
    QPushButton *m_scan;
    QPushButton *m_search;
    QPushButton *m_invite;
    VeltoQuietCard *m_verify;
    QWidget *m_bannerBlock;
    RecoveryDeferredBanner *m_banner;
    QPushButton *m_later;
    bool m_finishing = false;
};

} // namespace velto
