#pragma once
// The guardian's consent for a user under 14: a page without a route that the
// consent step (and the matching screens) push. The guardian proves who they are
// at the guardian vendor by text message or card; only a confirmed guardian grants
// the consent. Closing the page, also while the check runs, cancels the sign-up as
// a minor.
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QPushButton;

namespace velto {

class GuardianVerificationRun;
class NavigatorModel;
class OnboardingAppBar;

// A choice of verification method: a radio mark and its label on a bordered tile.
class MethodTile : public QWidget {
    Q_OBJECT
public:
    MethodTile(const QString &method, const QString &label, QWidget *parent = nullptr);
    const QString &method() const { return m_method; }
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_method;
    QString m_label;
    bool m_chosen = false;
};

class GuardianConsentScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNotConfirmed =
        QStringLiteral("보호자 인증이 완료되지 않았어요. 인증을 마친 뒤 다시 시도해 주세요.");

    // `pageKey`: the page this screen stands for, which closing closes.
    GuardianConsentScreen(AppContainer &container, NavigatorModel &navigator, quint64 pageKey,
                          QWidget *parent = nullptr);
    ~GuardianConsentScreen() override;

    // Pushes the page over the current stack and answers its key.
    static quint64 push(AppContainer &container, NavigatorModel &navigator);

    const QString &method() const { return m_method; }
    bool isBusy() const { return m_busy; }
    MethodTile *smsTile() const { return m_sms; }
    MethodTile *cardTile() const { return m_card; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const;
    QLabel *failureLabel() const { return m_failure; }

    // "보호자 인증 및 동의".
    void startVerification();
    // "가입 취소" and the close button.
    void cancel();

private:
    static QCoro::Task<> run(QPointer<GuardianConsentScreen> self, AppContainer *container, QString method,
                             std::shared_ptr<GuardianVerificationRun> runState);
    void render();
    void choose(const QString &method);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    quint64 m_pageKey;
    QString m_method = QStringLiteral("sms");
    bool m_busy = false;
    bool m_failed = false;
    std::shared_ptr<GuardianVerificationRun> m_run;
    OnboardingAppBar *m_bar;
    MethodTile *m_sms;
    MethodTile *m_card;
    QPushButton *m_verify;
    QLabel *m_failure;
    QPushButton *m_cancel;
};

} // namespace velto
