// The end-to-end session manager over the real native library, without network:
// sessions are set up directly from bundles made in-process.
//
//   e2e_session_bench [--benchmark_filter=...]
// BM_EncryptToAllDevices: one 1 KiB message for a peer with 5 devices plus 5 own
// other devices (two encryptToAllDevices calls, 10 ciphertexts, 2 state saves).
// BM_Decrypt1000Messages: 1,000 received 1 KiB messages of an established
// conversation, each decrypted and saved by the manager (with the check of the
// proven sender), next to the same without it (the library's plain decrypt and a
// save, as the manager did before: ".../plain").
// BM_SetUpInitiator, BM_SetUpResponder: one session set-up through the bridge,
// classic (a bundle without a KEM prekey) next to hybrid (ML-KEM-1024): the
// initiator processes the bundle and encrypts the first message; the responder
// decrypts it.
// The library is taken from VELTO_CRYPTO_LIB_DIR, else from ../native next to
// this program (the build tree).
#include "bench_support.h"
#include "foundation/secret_store.h"
#include "crypto/e2e_session_manager.h"
#include "crypto/bridge/native_api.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

using namespace velto;
using velto::bench::await;
using velto::bench::awaitVoid;

namespace {

const QByteArray kPlain(1024, '\x42');
const QString kLife = QStringLiteral("life");

std::shared_ptr<E2eSessionManager> openManager(const QString &accountId, std::shared_ptr<SecretStore> store)
{
    return await(E2eSessionManager::loadOrCreate(accountId, kLife, std::move(store)));
}

// A device of `accountId` whose bundle `sender` processes under `number`.
SessionHandle addDevice(E2eSessionManager &sender, const QString &accountId, quint32 number)
{
    SessionHandle device = await(sessionCreate(accountId, 1));
    const QByteArray bundle = await(sessionGeneratePrekeyBundle(device, 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(sender.session().handle(), accountId, number, bundle));
    return device;
}

void BM_EncryptToAllDevices(benchmark::State &state)
{
    const QString own = QStringLiteral("acc-own");
    const QString peer = QStringLiteral("acc-peer");
    auto manager = openManager(own, std::make_shared<InMemorySecretStore>());
    QList<PeerDeviceInfo> peerDevices, ownDevices;
    std::vector<SessionHandle> keepAlive;
    for (quint32 i = 0; i < 5; ++i) {
        keepAlive.push_back(addDevice(*manager, peer, i + 1));
        peerDevices.append({QStringLiteral("peer-dev-%1").arg(i), i + 1, QString()});
        keepAlive.push_back(addDevice(*manager, own, i + 2));
        ownDevices.append({QStringLiteral("own-dev-%1").arg(i), i + 2, QString()});
    }
    for (auto _ : state) {
        const auto toPeer = await(manager->encryptToAllDevices(peerDevices, peer, kPlain));
        const auto toOwn = await(manager->encryptToAllDevices(ownDevices, own, kPlain));
        benchmark::DoNotOptimize(toPeer.size() + toOwn.size());
    }
    state.SetItemsProcessed(state.iterations() * 10);
    state.counters["messages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncryptToAllDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bundle of a new device as the service hands it out; without its KEM part
// when `classic`.
QByteArray publishedBundle(const SessionHandle &device, bool classic)
{
    QByteArray blob = await(sessionGeneratePrekeyBundle(device, 1, 1, 1));
    if (!classic)
        return blob;
    // Layout: three u32, then length-prefixed fields; the KEM id follows the
    // one-time key, the signed prekey and its signature.
    auto u32At = [&blob](qsizetype at) { return qFromLittleEndian<quint32>(blob.constData() + at); };
    qsizetype at = 12;
    at += 4 + u32At(at);                           // one-time prekey
    at += 4;                                       // signed prekey id
    at += 4 + u32At(at);                           // signed prekey
    at += 4 + u32At(at);                           // its signature
    qToLittleEndian(quint32(0), blob.data() + at); // KEM prekey id 0: absent
    at += 4;
    const quint32 kemLength = u32At(at);
    std::fill(blob.begin() + at + 4, blob.begin() + at + 4 + kemLength, '\0');
    return blob;
}

void BM_SetUpInitiator(benchmark::State &state)
{
    const bool hybrid = state.range(0) == 1;
    const SessionHandle alice = await(sessionCreate(QStringLiteral("acc-alice"), 1));
    const SessionHandle bob = await(sessionCreate(QStringLiteral("acc-bob"), 1));
    const QByteArray bundle = publishedBundle(bob, !hybrid);
    for (auto _ : state) {
        awaitVoid(sessionProcessPeerBundle(alice, QStringLiteral("acc-bob"), 1, bundle));
        benchmark::DoNotOptimize(await(sessionEncrypt(alice, QStringLiteral("acc-bob"), 1, "hello")).second.size());
    }
    state.SetLabel(hybrid ? "hybrid" : "classic");
}
BENCHMARK(BM_SetUpInitiator)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetUpResponder(benchmark::State &state)
{
    const bool hybrid = state.range(0) == 1;
    const SessionHandle bob = await(sessionCreate(QStringLiteral("acc-bob"), 1));
    const QByteArray bundle = publishedBundle(bob, !hybrid);
    const QByteArray identity = await(sessionExportIdentity(bob));
    const quint32 regId = await(sessionRegistrationId(bob));
    const QByteArray snapshot = await(sessionExportState(bob));
    for (auto _ : state) {
        state.PauseTiming();
        const SessionHandle alice = await(sessionCreate(QStringLiteral("acc-alice"), 1));
        awaitVoid(sessionProcessPeerBundle(alice, QStringLiteral("acc-bob"), 1, bundle));
        const auto first = await(sessionEncrypt(alice, QStringLiteral("acc-bob"), 1, "hello"));
        const SessionHandle fresh = await(sessionImportState(identity, regId, QStringLiteral("acc-bob"), 1, snapshot));
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            await(sessionDecryptProven(fresh, QStringLiteral("acc-alice"), 1, true, first.second, 2)).plaintext.size());
    }
    state.SetLabel(hybrid ? "hybrid" : "classic");
}
BENCHMARK(BM_SetUpResponder)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Decrypt1000Messages(benchmark::State &state)
{
    const bool checked = state.range(0) == 1;
    const QString alice = QStringLiteral("acc-alice");
    const QString bob = QStringLiteral("acc-bob");
    auto aliceManager = openManager(alice, std::make_shared<InMemorySecretStore>());
    auto bobStore = std::make_shared<InMemorySecretStore>();
    auto bobManager = openManager(bob, bobStore);
    const QByteArray bobBundle = await(sessionGeneratePrekeyBundle(bobManager->session().handle(), 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(aliceManager->session().handle(), bob, 1, bobBundle));
    const QByteArray aliceBundle = await(sessionGeneratePrekeyBundle(aliceManager->session().handle(), 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(bobManager->session().handle(), alice, 1, aliceBundle));
    const QList<PeerDeviceInfo> toBob{{QStringLiteral("bob-dev"), 1, QString()}};
    const QList<PeerDeviceInfo> toAlice{{QStringLiteral("alice-dev"), 1, QString()}};

    // The conversation is under way: Bob answered Alice's first message.
    const auto first = await(aliceManager->encryptToAllDevices(toBob, bob, "hello"));
    await(bobManager->decryptFromSelf(first[0].message.ciphertext, first[0].message.isPreKey, alice));
    const auto reply = await(bobManager->encryptToAllDevices(toAlice, alice, "hi"));
    await(aliceManager->decryptFromSelf(reply[0].message.ciphertext, reply[0].message.isPreKey, bob));

    std::vector<EncryptedMessage> inbox;
    inbox.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        inbox.push_back(await(aliceManager->encryptToAllDevices(toBob, bob, kPlain))[0].message);
    // Bob as he is before reading them: every iteration reads the same 1,000 again.
    const QByteArray identity = *await(bobStore->read(e2eIdentityKey(kLife)));
    const QByteArray regId = *await(bobStore->read(e2eRegistrationIdKey(kLife)));
    const QByteArray snapshot = *await(bobStore->read(e2eStateKey(kLife)));

    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_shared<InMemorySecretStore>();
        awaitVoid(store->write(e2eIdentityKey(kLife), identity));
        awaitVoid(store->write(e2eRegistrationIdKey(kLife), regId));
        awaitVoid(store->write(e2eStateKey(kLife), snapshot));
        auto reader = openManager(bob, store);
        state.ResumeTiming();
        if (checked) {
            for (const EncryptedMessage &m : inbox)
                benchmark::DoNotOptimize(await(reader->decryptFromSelf(m.ciphertext, m.isPreKey, alice)).size());
        } else {
            // The plain decrypt and the whole-state save, without any sender check.
            const SessionHandle handle = reader->session().handle();
            for (const EncryptedMessage &m : inbox) {
                benchmark::DoNotOptimize(await(sessionDecrypt(handle, alice, 1, m.isPreKey, m.ciphertext)).size());
                awaitVoid(store->write(e2eStateKey(kLife), await(sessionExportState(handle))));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(inbox.size()));
    state.SetLabel(checked ? "with the sender check" : "plain");
}
BENCHMARK(BM_Decrypt1000Messages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    return velto::bench::runBenchmarks(argc, argv, velto::bench::loadBuiltNativeLibrary);
}
