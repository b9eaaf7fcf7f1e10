#include "onboarding/prekey_bundle_publisher.h"

#include "core/core_providers.h"
#include "core/rest_service.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "onboarding/onboarding_providers.h"

#include <QDebug>

namespace velto {

namespace {
const QString kTopUpTag = QStringLiteral("e2e.opk_replenish");
} // namespace

PrekeyBundlePublisher::PrekeyBundlePublisher(AppContainer &container, QObject *parent) : QObject(parent), m_c(container)
{
    connect(&activeAuthSessionProvider(m_c), &ChangeNotifier::changed, this, &PrekeyBundlePublisher::check);
    connect(&firstLaunchProvider(m_c), &ChangeNotifier::changed, this, &PrekeyBundlePublisher::check);
}

void PrekeyBundlePublisher::check()
{
    const AsyncValue<bool> &firstLaunch = firstLaunchProvider(m_c).value();
    // Inside the wizard the account-creation step publishes; a failed read of the
    // flag keeps the user in the wizard too.
    if (!firstLaunch.hasValue() || *firstLaunch.value)
        return;
    const AsyncValue<std::optional<AuthSession>> &login = activeAuthSessionProvider(m_c).value();
    if (!login.hasValue() || !*login.value)
        return;
    const AuthSession &session = **login.value;
    if (session.accountId.isEmpty() || session.accessToken.isEmpty())
        return;
    // Without the native library there are no keys to publish.
    if (!coreLibProvider(m_c)->isInitialized())
        return;
    const VeltoSpace space = activeSpaceProvider(m_c).value();
    const QString key = veltoSpaceText(space) + QLatin1Char('/') + session.accountId;
    if (m_done.contains(key))
        return;
    m_done.insert(key);
    ++m_running;
    detach(topUp(QPointer<PrekeyBundlePublisher>(this), session, space), kTopUpTag);
}

QCoro::Task<> PrekeyBundlePublisher::topUp(QPointer<PrekeyBundlePublisher> self, AuthSession session, VeltoSpace space)
{
    AppContainer &c = self->m_c;
    const std::shared_ptr<E2eSessionManagers> managers = e2eSessionManagersProvider(c);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(c);
    auto api = std::make_shared<PreKeysApiService>(session.accessToken, standardRestOptions(c.settings().apiBase()));
    try {
        const std::shared_ptr<E2eSessionManager> manager = co_await managers->open(session.accountId, space);
        // Publishes a batch when the service holds few one-time prekeys of this device
        // (none at all right after a link); reports its own failures.
        co_await manager->replenishOneTimePreKeysIfLow(api);
    } catch (...) {
        qDebug().noquote() << "[PrekeyBundlePublisher] the session could not be opened:"
                           << errorText(std::current_exception());
        reporter->report(std::current_exception(), {}, kTopUpTag);
    }
    if (!self)
        co_return;
    --self->m_running;
    emit self->toppedUp(session.accountId, space);
}

} // namespace velto
