#pragma once
// The first screen of every start: the seal and wordmark enter over 500 ms from its
// first frame, the stored work-space switch is copied into the running state, and
// after 1200 ms the router goes on to "/onboarding/welcome".
#include "foundation/app_container.h"
#include "foundation/clock.h"

#include <QWidget>

class QVariantAnimation;

namespace velto {

class NavigatorModel;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 500;
    static constexpr int kHandOverMs = 1200;
    static inline const QString kNextLocation = QStringLiteral("/onboarding/welcome");

    SplashScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The entrance at this moment: scale 0.72 .. 1.0, opacity 0 .. 1.
    double sealScale() const;
    double sealOpacity() const;
    bool isEntranceRunning() const;

    // Whether this splash is what the router shows now.
    bool isStillShown() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void seedWorkEnabled();
    void navigateAfterSplash();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    QVariantAnimation *m_controller;
    ClockTimer m_handOver;
    bool m_entrancePending = false;
};

} // namespace velto
