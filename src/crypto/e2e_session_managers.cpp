/*
 * Keeps one loading record per space and hands every caller the manager that record produced. open
 * shares the latest record when it is for the same account and has not failed; begin replaces the
 * record and detaches load. load first waits for the previous record to finish, then closes and
 * drains its manager, then loads or creates the new one. Callers meet in wait, which sleeps on the
 * record's changed signal until done is set, then rethrows the error or returns the manager.
 */
#include "crypto/e2e_session_managers.h"
#include "foundation/signal_wait.h"

#include "foundation/async_value.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "crypto/identity_confirmation.h"
#include "crypto/kt_gossip_service.h"

#include <QCoroSignal>

namespace velto {

// One loading of a space's manager; everyone who asks meanwhile waits for it.
struct E2eSessionManagers::Opening : ChangeNotifier {
    // Compared by open to decide whether a new request can share this loading.
    QString accountId;
    QString space;
    // Set only at the end of load, after manager or error is filled in, and before changed is
    // emitted.
    bool done = false;
    std::shared_ptr<E2eSessionManager> manager;
    std::exception_ptr error;
};

// Passed to each detached load by shared pointer, so a running load keeps the store, reporter,
// confirmer and clock alive on its own.
struct E2eSessionManagers::Shared {
    std::shared_ptr<SecretStore> store;
    std::shared_ptr<FailureReporter> reporter;
    IdentityConfirmer confirmer;
    std::shared_ptr<Clock> clock;
};

IdentityConfirmer ktIdentityConfirmer(std::shared_ptr<KtGossipService> gossip)
{
    return [gossip](QString, PeerDeviceBundle bundle) -> QCoro::Task<bool> {
        // A bundle that names no log leaf cannot be checked, so it is not confirmed.
        if (!bundle.ktLeafIndex)
            co_return false;
        std::optional<CheckedLeaf> leaf;
        try {
            leaf = co_await gossip->fetchCheckedLeaf(*bundle.ktLeafIndex);
        } catch (const KtVerificationError &) {
            // A leaf that fails verification counts as unconfirmed instead of an error for the
            // caller.
            co_return false;
        }
        // Only a leaf whose inclusion is proven counts; an absent leaf or any other inclusion
        // state gives false.
        if (!leaf || leaf->inclusion != KtLeafInclusion::Proven)
            co_return false;
        try {
            // Compares decoded bytes, not the encoded text; text that fails to decode gives false.
            co_return base64UrlDecode(leaf->proof.ikPub) == base64UrlDecode(bundle.identityKey);
        } catch (const FormatError &) {
            co_return false;
        }
    };
}

E2eSessionManagers::E2eSessionManagers(std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter,
                                       IdentityConfirmer confirmer, std::shared_ptr<Clock> clock)
    : m_shared(std::make_shared<Shared>(
          Shared{std::move(store), std::move(reporter), std::move(confirmer), std::move(clock)}))
{}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManagers::open(QString accountId, VeltoSpace space)
{
    // A reference into the hash: operator[] inserts an empty entry for a space not seen yet.
    std::shared_ptr<Opening> &latest = m_latest[int(space)];
    // A loading that is still running is shared too. A finished failure or a different account
    // starts a new loading.
    if (latest && latest->accountId == accountId && !(latest->done && latest->error))
        return wait(latest);
    return begin(std::move(accountId), space, false);
}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManagers::startNewDeviceIdentity(QString accountId,
                                                                                           VeltoSpace space)
{
    // Always starts a fresh loading, even when one for this account is running or done; load waits
    // for that one to finish first.
    return begin(std::move(accountId), space, true);
}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManagers::begin(QString accountId, VeltoSpace space,
                                                                          bool newIdentity)
{
    std::shared_ptr<Opening> &latest = m_latest[int(space)];
    auto opening = std::make_shared<Opening>();
    opening->accountId = accountId;
    opening->space = veltoSpaceText(space);
    // The new record becomes the latest before loading starts, so later opens share it; the
    // replaced one goes to load to be waited on.
    std::shared_ptr<Opening> previous = std::exchange(latest, opening);
    // Runs on its own, so that a caller that stops waiting does not stop the loading.
    detach(load(opening, std::move(previous), m_shared, newIdentity), QStringLiteral("e2e.open"));
    return wait(opening);
}

std::shared_ptr<E2eSessionManager> E2eSessionManagers::current(VeltoSpace space) const
{
    const auto latest = m_latest.value(int(space));
    // A loading that is still running or that failed (manager left null) gives null.
    return latest && latest->done ? latest->manager : nullptr;
}

QCoro::Task<> E2eSessionManagers::load(std::shared_ptr<Opening> opening, std::shared_ptr<Opening> previous,
                                       std::shared_ptr<const Shared> shared, bool newIdentity)
{
    try {
        if (previous) {
            // The space's state is one value: the manager of the earlier account stops
            // taking operations and finishes those it has before this one reads it.
            while (!previous->done)
                co_await nextEmission(static_cast<ChangeNotifier *>(previous.get()), &ChangeNotifier::changed);
            // A failed previous loading has no manager to close.
            if (previous->manager) {
                previous->manager->close();
                co_await previous->manager->drain();
            }
        }
        if (newIdentity)
            opening->manager = co_await E2eSessionManager::startNewIdentity(
                opening->accountId, opening->space, shared->store, shared->reporter, shared->clock);
        else
            opening->manager = co_await E2eSessionManager::loadOrCreate(opening->accountId, opening->space,
                                                                        shared->store, shared->reporter, shared->clock);
        // An identity the user confirmed by comparing fingerprints counts as confirmed.
        opening->manager->setIdentityConfirmer(withUserConfirmed(shared->store, opening->space, shared->confirmer));
    } catch (...) {
        // The failure is kept for every waiter instead of escaping the detached task.
        opening->error = std::current_exception();
    }
    // Set and emitted in both outcomes, so waiters, and a later load that waits on this record as
    // its previous one, never hang.
    opening->done = true;
    emit opening->changed();
}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManagers::wait(std::shared_ptr<Opening> opening)
{
    // Re-checks done after each emission and does not wait at all when the loading has already
    // finished.
    while (!opening->done)
        co_await nextEmission(static_cast<ChangeNotifier *>(opening.get()), &ChangeNotifier::changed);
    if (opening->error)
        std::rethrow_exception(opening->error);
    // A copy: the task's promise would move from a stored lvalue.
    co_return std::shared_ptr<E2eSessionManager>(opening->manager);
}

} // namespace velto
