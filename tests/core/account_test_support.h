#pragma once
// The account stack of one client over the fake service, with in-memory stores.
#include "core/auth_service.h"
#include "foundation/credential_store.h"
#include "core/rest_service.h"
#include "foundation/secret_store.h"
#include "core/space_session_service.h"
#include "core/velto_api_client.h"
#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "sodium_keypair.h"

#include <memory>

namespace velto::test {

// A credential store whose reads or writes can be made to fail.
class FlakyCredentialStore final : public CredentialStore {
public:
    bool failReads = false;
    bool failWrites = false;
    InMemoryCredentialStore inner;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (failReads)
            throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("store locked"));
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (failWrites)
            throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("store locked"));
        co_await inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
};

// One installation: its stores survive `restart()`, which builds the services anew.
struct ClientStack {
    explicit ClientStack(FakeService &service) : service(service) { restart(); }

    void restart()
    {
        api = std::make_shared<VeltoApiClient>(standardRestOptions(service.apiBase()));
        lifeKey = std::make_shared<SodiumKeypairService>(secrets, kLifeIdentityStorageKey);
        workKey = std::make_shared<SodiumKeypairService>(secrets, kWorkIdentityStorageKey);
        auth = std::make_shared<AuthService>(api, lifeKey, store);
        spaces = std::make_shared<SpaceSessionService>(auth, api, store, workKey);
    }

    // A life account registered with a new identity key.
    AuthSession registerLife()
    {
        runTask(lifeKey->generateKeypair());
        return runTask(auth->registerAccount());
    }

    std::optional<QString> stored(const QString &key) const { return flaky->inner.peek(key); }
    void put(const QString &key, const QString &value) { flaky->inner.poke(key, value); }

    FakeService &service;
    std::shared_ptr<FlakyCredentialStore> flaky = std::make_shared<FlakyCredentialStore>();
    std::shared_ptr<CredentialStore> store = flaky;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<VeltoApiClient> api;
    std::shared_ptr<SodiumKeypairService> lifeKey;
    std::shared_ptr<SodiumKeypairService> workKey;
    std::shared_ptr<AuthService> auth;
    std::shared_ptr<SpaceSessionService> spaces;
};

} // namespace velto::test
