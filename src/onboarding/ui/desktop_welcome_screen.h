#pragma once
// The desktop's first step ("/onboarding/welcome"): it opens a link with a device
// key of its own, shows the transfer code as a QR code and as text, and polls the
// link until the phone approves it. The approved login is written once as the
// hand-off record; the account session takes it over, onboarding completes and the
// router moves on to the messages. A new user may instead create an account here
// ("새 계정 만들기"), which enters the account-creation wizard at its consent step.
#include "foundation/app_container.h"
#include "foundation/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velto {

class CredentialStore;
class CrossFadeStack;
class DeviceLinkApiService;
class FailureReporter;
class IdentityKeypairService;
class NavigatorModel;
class QrCodeView;

class DesktopWelcomeScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Starting, Pending, Success, Expired, Error };

    static constexpr qint64 kPollIntervalMs = 2000;
    // How long the success body shows before the session is taken over.
    static constexpr qint64 kSuccessHoldMs = 1500;
    static constexpr int kQrSide = 188;
    static constexpr int kChipChars = 24;
    static inline const QString kTag = QStringLiteral("devicelink.desktop_welcome");
    static inline const QString kErrorMessage = QStringLiteral("연결 요청을 시작하지 못했습니다.");
    static inline const QString kCopied = QStringLiteral("코드가 복사됐습니다.");
    static inline const QString kQrLabel = QStringLiteral("기기 연결 QR 코드. 폰에서 스캔하세요.");

    DesktopWelcomeScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~DesktopWelcomeScreen() override;

    Phase phase() const { return m_phase; }
    const QString &transferCode() const { return m_code; }
    const std::optional<QString> &linkId() const { return m_linkId; }
    const std::optional<QString> &successSpaceType() const { return m_spaceType; }
    bool isPolling() const { return m_pollTimer.isActive(); }

    QrCodeView *qrView() const { return m_qr; }
    QPushButton *codeChip() const { return m_chip; }
    QPushButton *newQrButton() const { return m_newQr; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *successSpaceLabel() const { return m_successSpace; }
    QWidget *hint() const { return m_hint; }
    QPushButton *createAccountButton() const { return m_createAccount; }
    // Whether the waiting dot pulses now (only while the pending body is shown).
    bool isPulsing() const;

    // A new attempt: a new link, a new ephemeral key, the same device key.
    void startAttempt();
    // The whole transfer code to the clipboard (pending phase only).
    void copyCode();
    // Into the account-creation wizard: its consent step.
    void createAccount();

    // The code as the chip shows it: the first 24 characters and "…" when longer.
    static QString chipText(const QString &code);
    // "Work 공간으로 연결됐습니다." exactly for "work", the life text otherwise.
    static QString spaceLine(const std::optional<QString> &spaceType);

signals:
    void phaseChanged(DesktopWelcomeScreen::Phase phase);

protected:
    void showEvent(QShowEvent *e) override;

private:
    static QCoro::Task<> runStart(QPointer<DesktopWelcomeScreen> self, quint64 attempt);
    static QCoro::Task<> runPoll(QPointer<DesktopWelcomeScreen> self, quint64 attempt, QString linkId);
    static QCoro::Task<> takeOver(QPointer<DesktopWelcomeScreen> self, quint64 attempt);
    static QCoro::Task<> startWhenSessionKnown(QPointer<DesktopWelcomeScreen> self);
    bool current(quint64 attempt) const { return attempt == m_attempt; }
    void poll();
    void setPhase(Phase phase);
    void enterPending(const QString &code);
    void fail(std::exception_ptr error);
    void buildPendingBody();
    QWidget *buildStartingBody();
    QWidget *buildSuccessBody();
    QWidget *buildExpiredBody();
    QWidget *buildErrorBody();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    std::shared_ptr<FailureReporter> m_reporter;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<IdentityKeypairService> m_deviceKey;
    std::shared_ptr<DeviceLinkApiService> m_api;

    Phase m_phase = Phase::Starting;
    quint64 m_attempt = 0;
    std::optional<QString> m_linkId;
    QString m_code;
    std::optional<QString> m_spaceType;
    bool m_handoffTaken = false; // this attempt's hand-off is being or was written
    bool m_started = false;
    ClockTimer m_pollTimer;
    ClockTimer m_successTimer;

    CrossFadeStack *m_card;
    QWidget *m_startingBody;
    QWidget *m_pendingBody = nullptr;
    QWidget *m_successBody;
    QWidget *m_expiredBody;
    QWidget *m_errorBody;
    QWidget *m_hint;
    QPushButton *m_createAccount;
    QrCodeView *m_qr = nullptr;
    QPushButton *m_chip = nullptr;
    QWidget *m_dot = nullptr;
    QPushButton *m_newQr = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_successSpace = nullptr;
};

} // namespace velto
