#pragma once
// "/profile/settings/devices": the devices of the active space's account, the one in
// use marked, every other active one revocable after a confirmation; the plus button
// pushes the add-device screen, and the list loads again whenever that page closes.
// A device that cannot approve (a desktop linked to a phone holds no account key)
// offers no plus button and says that new devices are approved on the phone.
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
    // The rows as shown, top to bottom.
    const QList<QWidget *> &rows() const { return m_rows; }
    // The "연결 해제" button of the device, or null when its row has none.
    QPushButton *revokeButtonFor(const QString &deviceId) const;

    // Asks, and on yes revokes the device and reloads the list.
    void revoke(const QString &deviceId);
    // Pushes the add-device screen (the list reloads when it closes), or, on a device
    // that cannot approve, shows why not.
    void openAddDevice();

private:
    static QCoro::Task<> runRevoke(QPointer<ConnectedDevicesScreen> self, QString deviceId);
    static QCoro::Task<> runAddDevice(QPointer<ConnectedDevicesScreen> self);
    static QCoro::Task<> checkApprover(QPointer<ConnectedDevicesScreen> self);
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
};

} // namespace velto
