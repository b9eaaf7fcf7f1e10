#pragma once
// Accounts made as the client makes them, for tests that need people on the fake
// service: an identity key, the account registered with it (the container's device
// is its first), the device's encryption bundle published, and the local database
// a client keeps in its data folder. Needs the crypto area: include it only in
// tests of the areas above it.
#include "core/auth_service.h"
#include "core/auth_session.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_manager.h"
#include "crypto/e2e_session_managers.h"
#include "foundation/local_database.h"
#include "run_task.h"

#include <QDir>
#include <QString>
#include <memory>

namespace velto::test {

// A new account registered from `c`'s device with an identity key made for it.
inline AuthSession registerNewAccount(AppContainer &c)
{
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    return runTask(authServiceProvider(c)->registerAccount());
}

// Publishes the life-space encryption bundle of `login`'s device; answers the
// device's session manager.
inline std::shared_ptr<E2eSessionManager> publishLifeBundle(AppContainer &c, const AuthSession &login)
{
    auto manager = runTask(e2eSessionManagersProvider(c)->open(login.accountId, VeltoSpace::Life));
    runTask(manager->generateAndUploadBundle(preKeysApiServiceFor(c, login)));
    return manager;
}

// Where and how a client keeps its local database in `folder`.
inline LocalDatabaseOptions clientDatabaseOptions(const QString &folder)
{
    return localDatabaseOptions(QDir(folder).filePath(QStringLiteral("local.sqlite3")));
}

} // namespace velto::test
