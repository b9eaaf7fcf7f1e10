#include "crypto/e2e_session_managers.h"

#include "foundation/async_value.h"
#include "foundation/task_helper.h"

#include <QCoroSignal>

namespace velto {

// One loading of a space's manager; everyone who asks meanwhile waits for it.
struct E2eSessionManagers::Opening : ChangeNotifier {
    QString accountId;
    QString space;
    bool done = false;
    std::shared_ptr<E2eSessionManager> manager;
    std::exception_ptr error;
};

E2eSessionManagers::E2eSessionManagers(std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter)
    : m_store(std::move(store)), m_reporter(std::move(reporter))
{}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManagers::open(QString accountId, VeltoSpace space)
{
    std::shared_ptr<Opening> &latest = m_latest[int(space)];
    if (latest && latest->accountId == accountId && !(latest->done && latest->error))
        return wait(latest);

    auto opening = std::make_shared<Opening>();
    opening->accountId = accountId;
    opening->space = veltoSpaceText(space);
    std::shared_ptr<Opening> previous = std::exchange(latest, opening);
    // Runs on its own, so that a caller that stops waiting does not stop the loading.
    detach(load(opening, std::move(previous), m_store, m_reporter), QStringLiteral("e2e.open"));
    return wait(opening);
}

std::shared_ptr<E2eSessionManager> E2eSessionManagers::current(VeltoSpace space) const
{
    const auto latest = m_latest.value(int(space));
    return latest && latest->done ? latest->manager : nullptr;
}

QCoro::Task<> E2eSessionManagers::load(std::shared_ptr<Opening> opening, std::shared_ptr<Opening> previous,
                                       std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter)
{
    try {
        if (previous) {
            // The space's state is one value: the manager of the earlier account stops
            // taking operations and finishes those it has before this one reads it.
            while (!previous->done)
                co_await qCoro(static_cast<ChangeNotifier *>(previous.get()), &ChangeNotifier::changed);
            if (previous->manager) {
                previous->manager->close();
                co_await previous->manager->drain();
            }
        }
        opening->manager = co_await E2eSessionManager::loadOrCreate(opening->accountId, opening->space, store);
        opening->manager->setErrorReporter(std::move(reporter));
    } catch (...) {
        opening->error = std::current_exception();
    }
    opening->done = true;
    emit opening->changed();
}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManagers::wait(std::shared_ptr<Opening> opening)
{
    while (!opening->done)
        co_await qCoro(static_cast<ChangeNotifier *>(opening.get()), &ChangeNotifier::changed);
    if (opening->error)
        std::rethrow_exception(opening->error);
    // A copy: the task's promise would move from a stored lvalue.
    co_return std::shared_ptr<E2eSessionManager>(opening->manager);
}

} // namespace velto
