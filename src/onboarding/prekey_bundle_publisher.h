#pragma once
// Keeps this device's prekey bundles on the service for the active login. Peers can
// encrypt for a device only once its bundles are published, and a desktop linked to a
// phone publishes none while it links: whenever a login is present outside the wizard
// (every start, the moment a link takes the login over, a switch of space) it tops the
// service up when it holds too few one-time prekeys of this device. The wizard's own
// account creation publishes the first batch itself.
#include "core/auth_session.h"
#include "foundation/app_container.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QCoroTask>

namespace velto {

class PrekeyBundlePublisher : public QObject {
    Q_OBJECT
public:
    explicit PrekeyBundlePublisher(AppContainer &container, QObject *parent = nullptr);

    // Looks at the login and the first-launch flag again; runs a top-up for a login
    // (account and space) not yet topped up in this run.
    void check();
    // No top-up is running: its requests and the session store it opened are released.
    bool isIdle() const { return m_running == 0; }

signals:
    // A top-up for the account in the space ended (published, not needed, or failed
    // and reported as "e2e.opk_replenish").
    void toppedUp(const QString &accountId, VeltoSpace space);

private:
    static QCoro::Task<> topUp(QPointer<PrekeyBundlePublisher> self, AuthSession session, VeltoSpace space);

    AppContainer &m_c;
    QSet<QString> m_done; // "space/account" of the top-ups started in this run
    int m_running = 0;
};

} // namespace velto
