#pragma once
// The staff step-up: the device's local authentication, then a passkey assertion
// over a fresh service challenge, then the service's step-up, which answers a
// short-lived elevated token. The token goes to the admin area's elevation holder
// (memory only) and nowhere else.
#include "admin/admin_records.h"
#include "admin/passkey_assertion.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace velto {

class AppContainer;
class NavigatorModel;
class StaffElevation;
class VeltoBusyButton;

class StepUpScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Idle, Working, NeedsAuthenticator, Elevated, Error, Forbidden };

    StepUpScreen(AppContainer &c, NavigatorModel *nav, PasskeyAssertion assertion, QWidget *parent = nullptr);
    ~StepUpScreen() override;

    Phase phase() const { return m_phase; }
    bool bindIp() const { return m_bindIp; }
    std::optional<QString> errorText() const { return m_error; }
    QLabel *accountLabel() const { return m_account; }
    QCheckBox *bindSwitch() const { return m_bind; }
    // The start button (idle and working); null in other phases.
    VeltoBusyButton *startButton() const { return m_start; }
    // The phase card's texts, top to bottom; empty for idle and working.
    QStringList cardTexts() const;
    // The card's one button ("돌아가기", "닫기", "다시 시도"); null without one.
    QAbstractButton *cardButton() const { return m_cardButton; }

    void stepUp();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    static QCoro::Task<> runStepUp(QPointer<StepUpScreen> self);
    void setPhase(Phase phase);
    void reset();
    void renderBody();
    QString lifeAccountId() const;

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    PasskeyAssertion m_assertion;
    std::shared_ptr<StaffElevation> m_holder;
    Phase m_phase = Phase::Idle;
    bool m_bindIp = true;
    std::optional<StepUpResult> m_result;
    std::optional<QString> m_error;
    QLabel *m_account;
    QCheckBox *m_bind;
    QWidget *m_bodyHost;
    QWidget *m_body = nullptr;
    VeltoBusyButton *m_start = nullptr;
    QAbstractButton *m_cardButton = nullptr;
};

} // namespace velto
