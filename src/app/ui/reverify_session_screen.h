#pragma once
// Where a user without a valid login lands ("/reauth"): after the local check of
// the person at the computer it logs in again with the identity key already stored
// on this device, never creating a new identity.
#include "foundation/app_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velto {

class CoreLib;
class NavigatorModel;
class ProgressRing;

class ReverifySessionScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("다시 로그인");
    static inline const QString kNoIdentityTitle = QStringLiteral("이 기기에 신원이 없습니다");
    static inline const QString kBody = QStringLiteral(
        "보안을 위해 세션이 만료되었습니다. 기존 신원으로 다시 인증하세요. 새 계정을 만들지 않으며, 대화와 연결은 그대로 유지됩니다.");
    static inline const QString kNoIdentityBody =
        QStringLiteral("이 기기에 저장된 신원을 찾을 수 없습니다. 새로 시작하거나 복구키로 계정을 복원해 주세요.");
    static inline const QString kUnlockLabel = QStringLiteral("다시 인증");
    static inline const QString kStartLabel = QStringLiteral("시작하기");
    static inline const QString kAuthFailed = QStringLiteral("인증에 실패했습니다. 다시 시도해 주세요.");
    static inline const QString kNativeFailed =
        QStringLiteral("보안 모듈을 불러오지 못했습니다. 앱을 다시 시작해 주세요.");
    static inline const QString kNetworkFailed = QStringLiteral("서버에 연결할 수 없습니다. 네트워크를 확인해 주세요.");
    static inline const QString kRegisterFailed =
        QStringLiteral("다시 로그인하는 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.");
    static inline const QString kStartLocation = QStringLiteral("/onboarding/welcome");
    static inline const QString kDoneLocation = QStringLiteral("/messages");
    static inline const QString kRegisterTag = QStringLiteral("reverify.register");
    static inline const QString kNativeReinitTag = QStringLiteral("reverify.ffi_reinit");

    ReverifySessionScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool hasNoIdentity() const { return m_noIdentity; }
    const std::optional<QString> &errorText() const { return m_error; }

    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *unlockButton() const { return m_unlock; }
    QPushButton *startButton() const { return m_start; }
    ProgressRing *busyIndicator() const { return m_ring; }

    // Whether this screen is what the router shows now.
    bool isStillShown() const;

    // The same as pressing "다시 인증"; does nothing while busy or without an identity.
    void reverify();

signals:
    void stateChanged();

private:
    static QCoro::Task<> run(QPointer<ReverifySessionScreen> self);
    void finish(std::optional<QString> error);
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    bool m_busy = false;
    bool m_noIdentity = false;
    std::optional<QString> m_error;

    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_body;
    QLabel *m_errorLabel;
    QPushButton *m_unlock;
    QPushButton *m_start;
    ProgressRing *m_ring;
};

} // namespace velto
