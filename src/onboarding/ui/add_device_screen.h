#pragma once
// The approving side of a device link, pushed by the connected-devices screen: the
// user enters the code another device shows, the code's device signature and the
// link's state are checked, the card names the kind of device, and "연결 승인"
// signs the link with the identity key of the space whose login authorises it.
#include "foundation/app_container.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/device_link_api_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace velto {

class FailureReporter;
class NavigatorModel;
class ProgressRing;

class AddDeviceScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Input, Loading, Confirming, Success };

    static inline const QString kTag = QStringLiteral("devicelink.approve");
    static inline const QString kBadCode = QStringLiteral("코드를 다시 확인해 주세요.");
    static inline const QString kExpired = QStringLiteral("코드가 만료됐어요.");
    static inline const QString kAlreadyHandled = QStringLiteral("이미 처리된 코드예요.");
    static inline const QString kCheckFailed =
        QStringLiteral("연결을 확인하는 중 오류가 발생했어요. 다시 시도해 주세요.");
    static inline const QString kNoSession = QStringLiteral("세션을 찾을 수 없어요. 다시 로그인해 주세요.");
    // A device without the account's key (a desktop linked to a phone) cannot approve.
    static inline const QString kNoKeypair = kApproveOnPhone;
    static inline const QString kApproveFailed = QStringLiteral("연결 중 오류가 발생했어요. 다시 시도해 주세요.");

    // `pageKey` is the page this screen was pushed as; "완료" and the back button close it.
    AddDeviceScreen(AppContainer &container, NavigatorModel &navigator, quint64 pageKey, QWidget *parent = nullptr);

    Phase phase() const { return m_phase; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<LinkTransferPayload> &payload() const { return m_payload; }
    const std::optional<QString> &platform() const { return m_platform; }

    QLineEdit *codeField() const { return m_field; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *scanButton() const { return m_scan; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *platformLabel() const { return m_platformLabel; }

    // "확인" (or the field's done key in the input phase).
    void submitCode();
    // "연결 승인".
    void approve();
    // "취소": back to the input with the text kept.
    void cancel();

    // The error for an HTTP status of a failed approval (none: no answer).
    static QString approvalErrorFor(std::optional<int> status);

signals:
    void phaseChanged(AddDeviceScreen::Phase phase);

protected:
    void showEvent(QShowEvent *e) override;

private:
    static QCoro::Task<> runCheck(QPointer<AddDeviceScreen> self, QString text);
    static QCoro::Task<> runApprove(QPointer<AddDeviceScreen> self, LinkTransferPayload payload);
    void setPhase(Phase phase, std::optional<QString> error = std::nullopt);
    void close();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    quint64 m_key;
    std::shared_ptr<FailureReporter> m_reporter;
    std::shared_ptr<DeviceLinkApiService> m_api;
    Phase m_phase = Phase::Input;
    std::optional<LinkTransferPayload> m_payload;
    std::optional<QString> m_platform;
    std::optional<QString> m_error;
    bool m_focused = false;

    QStackedWidget *m_views;
    QWidget *m_form;
    QLineEdit *m_field;
    QLabel *m_errorLabel;
    QPushButton *m_check;
    QWidget *m_spinnerRow;
    ProgressRing *m_spinner;
    QWidget *m_card;
    QLabel *m_platformIcon;
    QLabel *m_platformLabel;
    QPushButton *m_cancel;
    QPushButton *m_approve;
    QPushButton *m_scan;
    QWidget *m_success;
    QPushButton *m_done;
};

} // namespace velto
