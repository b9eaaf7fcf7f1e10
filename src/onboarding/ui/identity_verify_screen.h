#pragma once
// What identity verification gives (a verified badge, optionally the gold tier) and
// that it is done in the mobile app: this client starts no verification. Shown at
// "/onboarding/verify" from the first-contact step and at "/profile/verify".
#include "foundation/app_container.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace velto {

class NavigatorModel;

class IdentityVerifyScreen : public QWidget {
    Q_OBJECT
public:
    // `isOnboarding`: the onboarding route, whose closing button reads "나중에 하기".
    IdentityVerifyScreen(AppContainer &container, NavigatorModel &navigator, bool isOnboarding,
                         QWidget *parent = nullptr);

    bool isOnboarding() const { return m_isOnboarding; }
    QCheckBox *adultSwitch() const { return m_adult; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void changeEvent(QEvent *e) override;

private:
    NavigatorModel &m_nav;
    bool m_isOnboarding;
    QCheckBox *m_adult;
    QPushButton *m_close;
};

} // namespace velto
