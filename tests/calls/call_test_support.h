#pragma once
// What the call tests share: signed-in containers on the fake service (each with its
// own websocket bound to its account), the call signals a client sent, and a
// key-transparency check that trusts the fake log's key.
#include "calls/call_events.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/ws_client.h"

#include "fake_account.h"
#include "fake_calls.h"
#include "fake_kt.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QWebSocket>
#include <sodium.h>

namespace velto::test {

// The stored login of a new account of the fake service, with a device and a space of its
// own (the space is what the service's member lists name).
inline AuthSession addCallAccount(FakeService &service, const QString &accountId)
{
    const QString token = addAccountWithToken(service, accountId);
    FakeAccount *account = service.state<FakeAccounts>().byId(accountId);
    account->deviceId = accountId + QStringLiteral("-device");
    account->spaceId = QStringLiteral("sp-") + accountId;
    AuthSession session = *loginWithToken(accountId, token);
    session.spaceId = account->spaceId;
    return session;
}

// A container signed in as a new account of the fake service (life space).
inline std::unique_ptr<AppContainer> signedInContainer(FakeService &service, const QString &accountId,
                                                       TestContainerParts parts = {})
{
    const AuthSession session = addCallAccount(service, accountId);
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    runTask(credentials->write(kLifeSessionKey, session.toJsonText()));
    parts.credentials = credentials;
    return makeTestContainer(service, std::move(parts));
}

// Connects the container's websocket (as its account) and waits until the service bound it.
inline bool connectWebsocket(AppContainer &c, FakeService &service, const QString &accountId)
{
    const auto ws = wsClientProvider(c);
    (void)callEventsProvider(c);
    return runUntil([&] { return ws->isConnected() && !service.socketsOfAccount(accountId).isEmpty(); }, 5000);
}

// The "call_signal" payloads the service received from any client, in order.
inline QList<Json> sentSignals(const FakeService &service, const QString &signalType = {})
{
    QList<Json> out;
    for (const QString &text : service.wsReceived()) {
        Json frame;
        try {
            frame = parseJson(text.toUtf8());
        } catch (...) {
            continue;
        }
        if (frame.value("type", std::string()) != "call_signal" || !frame.contains("payload"))
            continue;
        if (signalType.isEmpty() || frame["payload"].value("signal_type", std::string()) == ss(signalType))
            out << frame["payload"];
    }
    return out;
}

// Moves a driven clock forward a second at a time, letting the event loop run in between
// (the websocket's pings must find their answers before they count as lost).
inline void advanceClock(ManualClock &clock, qint64 ms)
{
    for (qint64 done = 0; done < ms;) {
        const qint64 step = std::min<qint64>(1000, ms - done);
        clock.advance(step);
        done += step;
        spin(5);
    }
}

inline SignatureVerifier sodiumSignatureVerifier()
{
    return [](QByteArray publicKey, QByteArray message, QByteArray signature) -> QCoro::Task<bool> {
        if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
            co_return false;
        co_return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                              reinterpret_cast<const unsigned char *>(message.constData()),
                                              size_t(message.size()),
                                              reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
    };
}

// Makes the container check leaves against the fake log's own key.
inline void trustFakeKtLog(AppContainer &c, FakeService &service)
{
    if (sodium_init() < 0)
        ADD_FAILURE() << "libsodium did not start";
    c.override(ktGossipServiceProviderKey,
               std::make_shared<KtGossipService>(ktApiServiceProvider(c), sodiumSignatureVerifier(),
                                                 service.state<FakeKt>().publicKeyHex(), preferenceStoreProvider(c),
                                                 ktRestOptions(service.apiBase())));
}

} // namespace velto::test
