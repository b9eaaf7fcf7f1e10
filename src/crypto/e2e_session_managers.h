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

class E2eSessionManagers {
public:
    // Each manager reports its background failures to `reporter` (may be null).
    explicit E2eSessionManagers(std::shared_ptr<SecretStore> store,
                                std::shared_ptr<FailureReporter> reporter = nullptr);

    // The space's manager for `accountId`, loaded on the first open; concurrent
    // opens of a space share one loading. When the space's account changes, the
    // previous manager is closed, its running operations finish, and a manager for
    // the new account is loaded. A failed loading is tried again by the next open.
    QCoro::Task<std::shared_ptr<E2eSessionManager>> open(QString accountId, VeltoSpace space);

    // The manager of the space as opened last, if its loading completed.
    std::shared_ptr<E2eSessionManager> current(VeltoSpace space) const;

private:
    struct Opening;
    static QCoro::Task<> load(std::shared_ptr<Opening> opening, std::shared_ptr<Opening> previous,
                              std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter);
    static QCoro::Task<std::shared_ptr<E2eSessionManager>> wait(std::shared_ptr<Opening> opening);

    std::shared_ptr<SecretStore> m_store;
    std::shared_ptr<FailureReporter> m_reporter;
    QHash<int, std::shared_ptr<Opening>> m_latest; // by space
};

} // namespace velto
