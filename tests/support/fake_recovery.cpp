/*
 * Registers two routes on the fake service for an account's recovery key. The first stores a
 * libsodium password hash of the key, and the second checks a candidate key against that hash.
 * Both resolve the caller from the bearer token through `FakeAccounts`, and keep their per-account
 * entries in the shared `FakeRecovery` state. Verification counts mismatches in a row and locks
 * the entry once the count reaches `maxFailures`. The lock is timed with `FakeAccounts::now()`.
 * `installRecoveryFakeRoutes` must run before any request is served, because it also initialises
 * libsodium.
 */
#include "fake_recovery.h"

#include "fake_account.h"
#include "fake_service.h"

#include <sodium.h>

namespace velto::test {

// Starts with the library's minimum cost limits, so every `set` hashes cheaply in tests.
FakeRecovery::FakeRecovery() : opsLimit(crypto_pwhash_OPSLIMIT_MIN), memLimit(crypto_pwhash_MEMLIMIT_MIN) {}

namespace {

// Accepts only an object with exactly one member, `recovery_key`, holding a string. Extra members,
// a non-string value or a non-object body all give nullopt.
std::optional<QString> recoveryKey(const FakeRequest &req)
{
    const Json body = req.json();
    if (!body.is_object() || body.size() != 1 || !body.contains("recovery_key") || !body["recovery_key"].is_string())
        return std::nullopt;
    return qs(body["recovery_key"].get<std::string>());
}

FakeResponse locked(qint64 seconds)
{
    // Clamps the `Retry-After` value to at least 1, so a lock with under a second left still asks
    // the client to wait rather than sending 0.
    FakeResponse r = FakeResponse::error(423, QStringLiteral("recovery_locked"));
    r.headers.append({"Retry-After", QByteArray::number(qMax<qint64>(seconds, 1))});
    return r;
}

} // namespace

void installRecoveryFakeRoutes(FakeService &service)
{
    // libsodium must be initialised before `crypto_pwhash_str` is used. A negative result means it
    // cannot be, and the test process stops.
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    // The handlers capture this pointer and fetch state on each request, so the service must
    // outlive its routes.
    FakeService *svc = &service;

    service.route("POST", QStringLiteral("/v1/recovery/set"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *account = accounts.byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        const auto key = recoveryKey(req);
        // The 8-character minimum counts QString UTF-16 units, not UTF-8 bytes.
        if (!key || key->size() < 8)
            return FakeResponse::error(422, QStringLiteral("invalid_recovery_key"));
        auto &st = svc->state<FakeRecovery>();
        const QByteArray utf8 = key->toUtf8();
        // `crypto_pwhash_STRBYTES` sizes the NUL-terminated encoded string, which carries the salt
        // and cost parameters that verification reads back.
        char hash[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(hash, utf8.constData(), size_t(utf8.size()), st.opsLimit, st.memLimit) != 0)
            return FakeResponse::error(500, QStringLiteral("hash_failed"));
        FakeRecovery::Entry entry;
        entry.hash = hash;
        entry.createdAt = accounts.nowIso();
        // Replaces any earlier entry with a fresh one, which also drops any failure count and lock
        // the account had.
        st.byAccount.insert(account->accountId, entry);
        return FakeResponse::json(Json{{"recovery_key_created_at", ss(entry.createdAt)}});
    });

    service.route("POST", QStringLiteral("/v1/recovery/verify"), [svc](const FakeRequest &req) {
        auto &accounts = svc->state<FakeAccounts>();
        const FakeAccount *account = accounts.byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        const auto key = recoveryKey(req);
        if (!key)
            return FakeResponse::error(422, QStringLiteral("invalid_request"));
        auto &st = svc->state<FakeRecovery>();
        auto it = st.byAccount.find(account->accountId);
        if (it == st.byAccount.end())
            return FakeResponse::error(400, QStringLiteral("recovery_key_not_set"));
        const QDateTime now = accounts.now();
        // Rounds the remaining time up to whole seconds. For example, 1500 ms left gives (1500 +
        // 999) / 1000 = 2.
        if (it->lockedUntil && now < *it->lockedUntil)
            return locked((now.msecsTo(*it->lockedUntil) + 999) / 1000);
        // A lock that has run out is cleared here. Its failure count was already reset when the
        // lock was set.
        it->lockedUntil.reset();
        const QByteArray utf8 = key->toUtf8();
        if (crypto_pwhash_str_verify(it->hash.c_str(), utf8.constData(), size_t(utf8.size())) == 0) {
            it->failures = 0;
            return FakeResponse::json(Json{{"verified", true}});
        }
        // With `maxFailures` 5, the fifth mismatch in a row locks the entry for `lockSeconds`. The
        // count restarts at zero, so a further 5 mismatches are needed after the lock ends.
        if (++it->failures >= st.maxFailures) {
            it->failures = 0;
            it->lockedUntil = now.addSecs(st.lockSeconds);
            return locked(st.lockSeconds);
        }
        return FakeResponse::error(401, QStringLiteral("recovery_key_mismatch"));
    });
}

} // namespace velto::test
