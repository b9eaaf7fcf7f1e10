#pragma once
// Where a member joins the organisation's work space: what the manager and the
// service can and cannot see, then two consents, (a) linking the work handle to the
// organisation (required) and (b) taking part in the performance module
// (optional). Confirming records them and turns the work space on for this device.
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace velto {

class ConsentToggle;
class NavigatorModel;
class WpGhostButton;
class WpPrimaryButton;

class WorkConsentGateScreen : public QWidget {
    Q_OBJECT
public:
    // Empty `org` or `handle`: the defaults.
    WorkConsentGateScreen(AppContainer &c, NavigatorModel *nav, QString org, QString handle, QWidget *parent = nullptr);

    ConsentToggle *orgLinkToggle() const { return m_orgLink; }
    ConsentToggle *performanceToggle() const { return m_performance; }
    WpPrimaryButton *confirmButton() const { return m_confirm; }
    WpGhostButton *laterButton() const { return m_later; }
    QLabel *errorLabel() const { return m_error; }
    bool isRunning() const { return m_running; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void confirm();
    void leave();
    void refreshButton();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    ConsentToggle *m_orgLink;
    ConsentToggle *m_performance;
    WpPrimaryButton *m_confirm;
    WpGhostButton *m_later;
    QLabel *m_error;
    bool m_running = false;
};

} // namespace velto
