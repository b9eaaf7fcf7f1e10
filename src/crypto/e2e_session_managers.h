#pragma once
// The one end-to-end session manager of each space for the whole application. Two
// managers of one space would each write their own whole state over the other's,
// so every holder (the account-creation step, each conversation screen) opens the
// space's manager here instead of loading its own.
#include "core/auth_session.h"
#include "foundation/secret_store.h"
#include "crypto/e2e_session_manager.h"

#include <QHash>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class KtGossipService;

// Confirms an identity only when the key-transparency log publishes it: the bundle
// names the log leaf ("kt_leaf_index"), the leaf's audit path leads to a head signed
// by the configured log key, and the leaf holds that identity key.
IdentityConfirmer ktIdentityConfirmer(std::shared_ptr<KtGossipService> gossip);

class E2eSessionManagers {
public:
    // Each manager reports its background failures to `reporter` (may be null),
    // checks new identities with `confirmer` (may be empty) and keeps time by `clock`
    // (the system clock when none).
    explicit E2eSessionManagers(std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter = nullptr,
                                IdentityConfirmer confirmer = {}, std::shared_ptr<Clock> clock = nullptr);

    // The space's manager for `accountId`, loaded on the first open; concurrent
    // opens of a space share one loading. When the space's account changes, the
    // previous manager is closed, its running operations finish, and a manager for
    // the new account is loaded. A failed loading is tried again by the next open.
    QCoro::Task<std::shared_ptr<E2eSessionManager>> open(QString accountId, VeltoSpace space);

    // The manager of the space as opened last, if its loading completed.
    std::shared_ptr<E2eSessionManager> current(VeltoSpace space) const;

    // The user's way out of an unreadable stored state (or a fresh start): the
    // space's manager is closed, a new device identity replaces the stored one (an
    // unreadable value stays kept aside) and the new manager is returned. The caller
    // publishes its bundles next; peers see a device change.
    QCoro::Task<std::shared_ptr<E2eSessionManager>> startNewDeviceIdentity(QString accountId, VeltoSpace space);

private:
    struct Opening;
    struct Shared;
    QCoro::Task<std::shared_ptr<E2eSessionManager>> begin(QString accountId, VeltoSpace space, bool newIdentity);
    static QCoro::Task<> load(std::shared_ptr<Opening> opening, std::shared_ptr<Opening> previous,
                              std::shared_ptr<const Shared> shared, bool newIdentity);
    static QCoro::Task<std::shared_ptr<E2eSessionManager>> wait(std::shared_ptr<Opening> opening);

    std::shared_ptr<const Shared> m_shared;
    QHash<int, std::shared_ptr<Opening>> m_latest; // by space
};

} // namespace velto
