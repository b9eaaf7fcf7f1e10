#pragma once
// Withdrawing the performance-module consent: what stays, what is switched off and
// what goes after 30 days, then a confirmation page of its own. Only that consent
// changes; the work space, its login and its messenger stay as they are.
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class WpGhostButton;
class WpPrimaryButton;

class RevocationScreen : public QWidget {
    Q_OBJECT
public:
    RevocationScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    bool isConfirming() const;
    bool isBusy() const { return m_busy; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *revokeButton() const { return m_revoke; }
    WpGhostButton *cancelButton() const { return m_cancel; }
    WpPrimaryButton *confirmButton() const { return m_confirm; }
    WpGhostButton *backButton() const { return m_back; }
    void revoke();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void setConfirming(bool confirming);
    void refresh();
    void leave();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QStackedWidget *m_pages;
    QWidget *m_explain;
    QWidget *m_confirmPage;
    QLabel *m_error;
    QPushButton *m_revoke;
    WpGhostButton *m_cancel;
    WpPrimaryButton *m_confirm;
    WpGhostButton *m_back;
    bool m_busy = false;
};

} // namespace velto
