#pragma once
// "/profile/settings/devices": the devices of the active space's account, the one in
// use marked, every other active one revocable after a confirmation; the plus button
// pushes the add-device screen, and the list loads again whenever that page closes.
// A device that cannot approve (a desktop linked to a phone holds no account key)
// offers no plus button and says that new devices are approved on the phone. Below
// the list, the user may start a new device identity for the active space (the way
// out when the space's stored encryption state cannot be read, which is said).
#include "foundation/app_container.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/devices_api_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velto {

class CrossFadeStack;
class FailureReporter;
class NavigatorModel;

class ConnectedDevicesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kListTag = QStringLiteral("devices.list");
    static inline const QString kRevokeTag = QStringLiteral("devices.revoke");
    static inline const QString kRevokeFailed = QStringLiteral("연결 해제 중 오류가 발생했습니다.");
    static inline const QString kIdentityTag = QStringLiteral("devices.new_identity");
    static inline const QString kNewIdentity = QStringLiteral("이 기기의 보안 키 새로 만들기");
    static inline const QString kNewIdentityTitle = QStringLiteral("보안 키 새로 만들기");
    static inline const QString kNewIdentityText =
        QStringLiteral("대화 상대에게는 이 기기가 바뀐 것으로 보이고, 상대가 확인하기 전까지 내 메시지가 보류될 수 "
                       "있어요. 새로 만들까요?");
    static inline const QString kNewIdentityDone = QStringLiteral("새 보안 키를 만들어 올렸어요.");
    static inline const QString kNewIdentityFailed = QStringLiteral("보안 키를 새로 만들지 못했어요.");
    static inline const QString kStateUnreadable = QStringLiteral(
        "이 기기에 저장된 이 공간의 암호화 상태를 읽을 수 없어요. 보안 키를 새로 만들어야 다시 대화할 수 "
        "있어요.");

    ConnectedDevicesScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~ConnectedDevicesScreen() override;

    QToolButton *addButton() const { return m_add; }
    // The note shown in place of the plus button on a device that cannot approve.
    QLabel *approveOnPhoneNote() const { return m_approveOnPhone; }
    // Whether this device was found to hold the approving key (absent until known).
    std::optional<bool> canApprove() const { return m_canApprove; }
    // What the body shows now: "loading", "error", "empty" or "list".
    QString bodyState() const { return m_state; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *newIdentityButton() const { return m_newIdentity; }
    // Shown when the active space's stored encryption state cannot be read.
    QLabel *unreadableNote() const { return m_unreadable; }
    // The rows as shown, top to bottom.
    const QList<QWidget *> &rows() const { return m_rows; }
    // The "연결 해제" button of the device, or null when its row has none.
    QPushButton *revokeButtonFor(const QString &deviceId) const;

    // Asks, and on yes revokes the device and reloads the list.
    void revoke(const QString &deviceId);
    // Pushes the add-device screen (the list reloads when it closes), or, on a device
    // that cannot approve, shows why not.
    void openAddDevice();
    // Asks, and on yes starts a new device identity for the active space and publishes it.
    void startNewIdentity();

private:
    static QCoro::Task<> runRevoke(QPointer<ConnectedDevicesScreen> self, QString deviceId);
    static QCoro::Task<> runAddDevice(QPointer<ConnectedDevicesScreen> self);
    static QCoro::Task<> checkApprover(QPointer<ConnectedDevicesScreen> self);
    static QCoro::Task<> checkIdentityState(QPointer<ConnectedDevicesScreen> self);
    static QCoro::Task<> runNewIdentity(QPointer<ConnectedDevicesScreen> self);
    void setCanApprove(bool can);
    void render();
    QWidget *buildRow(const DeviceInfo &device, QWidget *parent);
    // Drops the list provider so that the next read loads it afresh.
    void invalidate();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    std::shared_ptr<FailureReporter> m_reporter;
    std::unique_ptr<ProviderWatch<DevicesListNotifier>> m_watch;
    QMetaObject::Connection m_listChanged;
    QString m_state;
    bool m_reportedFailure = false;

    QToolButton *m_add;
    QLabel *m_approveOnPhone;
    std::optional<bool> m_canApprove;
    CrossFadeStack *m_body;
    QWidget *m_loading;
    QWidget *m_error;
    QPushButton *m_retry;
    QWidget *m_empty;
    QWidget *m_list = nullptr;
    QList<QWidget *> m_rows;
    QLabel *m_unreadable;
    QPushButton *m_newIdentity;
};

} // namespace velto
