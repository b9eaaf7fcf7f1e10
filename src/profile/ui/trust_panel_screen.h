#pragma once
// The trust panel: what the service can and cannot know about a connection, and
// three live checks (the key log's newest head, the user's own key audit, the
// warrant canary). Opened from the profile (no peer) or by a conversation for its
// peer, where the emblem follows the peer's key-verification record.
#include "crypto/e2e_session_manager.h"
#include "crypto/key_verify_store.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "profile/canary_api_service.h"
#include "router/trust_panel_args.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velto {

class ConnectionEmblem;
class NavigatorModel;
class TransparencyFrame;

// "2026-06-19T08:30:00Z" → "2026-06-19 08:30"; a text shorter than 16 is shown whole.
QString shortSignedAt(const QString &signedAt);

class TrustPanelScreen : public QWidget {
    Q_OBJECT
public:
    // How the head's signature stands once checked.
    enum class HeadCheck { Checking, Valid, Invalid, NoLogKey };

    TrustPanelScreen(AppContainer &container, NavigatorModel &navigator, TrustPanelArgs args,
                     QWidget *parent = nullptr);
    ~TrustPanelScreen() override;

    const TrustPanelArgs &args() const { return m_args; }
    QString title() const;
    // Null from the profile's route (no peer, no claim about a connection).
    ConnectionEmblem *emblem() const { return m_emblem; }
    QString emblemLine() const;
    TransparencyFrame *ktRow() const { return m_ktRow; }
    TransparencyFrame *selfRow() const { return m_selfRow; }
    TransparencyFrame *canaryRow() const { return m_canaryRow; }
    QPushButton *refreshLink() const { return m_refresh; }
    QPushButton *verifyNowLink() const { return m_verifyNow; }
    QPushButton *reportLink() const { return m_report; }
    // The peer's device changes (null from the profile's route), and while a change
    // waits: its numeric fingerprint and the two ways on.
    TransparencyFrame *devicesRow() const { return m_devicesRow; }
    QString fingerprint() const { return m_devices.fingerprint; }
    QPushButton *recheckButton() const { return m_recheck; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The texts a row shows now, top to bottom.
    static QStringList rowTexts(QWidget *row);

    void openReport();

private:
    static QCoro::Task<> resolveEmblem(QPointer<TrustPanelScreen> self);
    // What the devices row shows.
    struct Devices {
        bool loading = true;
        bool failed = false;
        bool busy = false;
        QList<IdentityChange> changes; // oldest first
        QList<IdentityChange> pending; // those that still wait for confirmation
        int held = 0;                  // held messages that claim to be the peer's
        QString pendingKey;            // the newest identity that waits for confirmation
        QString fingerprint;           // of the user's key and the pending one
    };
    static QCoro::Task<> loadDevices(QPointer<TrustPanelScreen> self, bool recheck);
    static QCoro::Task<> confirmPending(QPointer<TrustPanelScreen> self);
    void renderDevices();
    static QCoro::Task<> checkHead(QPointer<TrustPanelScreen> self, SignedTreeHead head, quint64 generation);
    void renderKt();
    void renderSelf();
    void renderCanary();
    QPushButton *link(const QString &text, QWidget *parent);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    TrustPanelArgs m_args;
    std::unique_ptr<ProviderWatch<AsyncProvider<std::optional<SignedTreeHead>>>> m_sthWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<KtSelfState>>> m_selfWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<CanaryStatement>>> m_canaryWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<CanarySignatureState>>> m_signatureWatch;
    // A re-run keeps showing the last result until the new one arrives.
    std::optional<AsyncValue<std::optional<SignedTreeHead>>> m_lastSth;
    std::optional<AsyncValue<KtSelfState>> m_lastSelf;
    HeadCheck m_headCheck = HeadCheck::Checking;
    quint64 m_headGeneration = 0;
    ConnectionEmblem *m_emblem = nullptr;
    QLabel *m_emblemLine = nullptr;
    TransparencyFrame *m_ktRow;
    TransparencyFrame *m_selfRow;
    TransparencyFrame *m_canaryRow;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_verifyNow = nullptr;
    QPushButton *m_report = nullptr;
    TransparencyFrame *m_devicesRow = nullptr;
    Devices m_devices;
    QPushButton *m_recheck = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace velto
