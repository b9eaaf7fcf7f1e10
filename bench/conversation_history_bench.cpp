// The kept history of conversations over a real database file.
//
//   conversation_history_bench [--benchmark_filter=...]
// BM_NewestRows: the newest 200 of 100,000 kept messages, opened (aim: under 50 ms).
// BM_OlderPage: 200 older rows below the middle (aim: under 10 ms).
// BM_Search: a search through all 100,000 on the store's worker (aim: under 500 ms).
// BM_Receive1000: 1,000 received messages decrypted in one run with one state save,
// without keeping (/0) and kept in the history store inside the run (/1)
// (aim: keeping costs under 20 % more).
// BM_Receive1000Keyring: the same with the session state in the OS credential store
// (run it under a Secret Service, as CI's private D-Bus session has): /1 one run with
// one save at its end, /0 each message decrypted, kept and saved on its own
// (aim: under 1 s for 1,000).
#include "bench_support.h"
#include "conversation/history_store.h"
#include "crypto/bridge/native_api.h"
#include "crypto/e2e_session_manager.h"
#include "foundation/credential_store.h"
#include "foundation/secret_store.h"
#include "platform/keychain_credential_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velto;
using velto::bench::await;
using velto::bench::awaitVoid;

namespace {

// Times the history store, and the receive path of end-to-end sessions, over real database files
// in temporary directories. filled() builds, once, a store of 100,000 kept messages that the
// newest, older-page and search benchmarks read. The two receive benchmarks first set up a session
// between Alice and Bob, encrypt 1,000 messages to Bob and snapshot Bob's stored secrets. Each
// iteration, untimed, restores that snapshot into a fresh reader, so every run decrypts the same
// inbox from the same state. The timed part decrypts and, depending on the variant, keeps the
// plaintexts.
const HistoryScope kScope{QStringLiteral("life"), QStringLiteral("acc-bob"), QStringLiteral("conv-bench")};
// Must stay a multiple of 5,000: the fill keeps rows only when a batch reaches 5,000, so a shorter
// last batch would never be kept.
constexpr int kRows = 100000;

struct Filled {
    QTemporaryDir dir;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<HistoryStore> store;
};

Filled &filled()
{
    // Built on the first call and never deleted, so the temporary directory and its database last
    // until the process ends and are shared by the three read benchmarks.
    static Filled *f = [] {
        auto *out = new Filled;
        out->store = std::make_unique<HistoryStore>(out->dir.filePath(QStringLiteral("local.sqlite3")),
                                                    out->credentials, QStringLiteral("velto.history.key.v1"));
        QList<KeptMessage> batch;
        // seq runs from 1 to 100,000, every row with the same server time, and every third row is
        // marked mine.
        for (int seq = 1; seq <= kRows; ++seq) {
            KeptMessage m;
            m.seq = seq;
            m.messageId = QStringLiteral("msg-%1").arg(seq);
            m.serverTime = QStringLiteral("2026-03-01T10:00:00.000Z");
            m.mine = seq % 3 == 0;
            // Only seq 777 gets the word "needle", so a search for it has exactly one right
            // answer.
            m.plaintext = QStringLiteral(R"({"t":"text","body":"message number %1 with some words in it%2"})")
                              .arg(seq)
                              .arg(seq == 777 ? QStringLiteral(" needle") : QString())
                              .toUtf8();
            m.digest = QByteArray(32, char(seq));
            batch.append(std::move(m));
            // The rows are kept in 20 batches of 5,000.
            if (batch.size() == 5000) {
                awaitVoid(out->store->keep(kScope, batch));
                batch.clear();
            }
        }
        return out;
    }();
    return *f;
}

void BM_NewestRows(benchmark::State &state)
{
    HistoryStore &store = *filled().store;
    // filled() runs before the loop, so the fill is never part of the timing.
    for (auto _ : state)
        benchmark::DoNotOptimize(await(store.newest(kScope, 200)).size());
}
BENCHMARK(BM_NewestRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OlderPage(benchmark::State &state)
{
    HistoryStore &store = *filled().store;
    // Asks for 200 rows before seq 50,000, the middle of the history.
    for (auto _ : state)
        benchmark::DoNotOptimize(await(store.before(kScope, kRows / 2, 200)).size());
}
BENCHMARK(BM_OlderPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search(benchmark::State &state)
{
    HistoryStore &store = *filled().store;
    for (auto _ : state) {
        const QList<KeptMessage> found = await(store.search(kScope, QStringLiteral("Needle")));
        // The stored word is lowercase and the query is capitalised, so this check passes only if
        // the search ignores case. Any count other than 1 fails the run.
        if (found.size() != 1)
            state.SkipWithError("the search missed");
    }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime();

const QString kLife = QStringLiteral("life");

void BM_Receive1000(benchmark::State &state)
{
    // range(0) is 0 or 1, from the Arg calls below; 1 keeps each run's plaintexts in the history
    // store.
    const bool keep = state.range(0) == 1;
    const QString alice = QStringLiteral("acc-alice");
    const QString bob = QStringLiteral("acc-bob");
    auto aliceManager = await(E2eSessionManager::loadOrCreate(alice, kLife, std::make_shared<InMemorySecretStore>()));
    auto bobStore = std::make_shared<InMemorySecretStore>();
    auto bobManager = await(E2eSessionManager::loadOrCreate(bob, kLife, bobStore));
    // Each side processes the other's prekey bundle, then a hello and a reply are exchanged and
    // decrypted, so both sessions are set up before the inbox is made.
    const QByteArray bobBundle = await(sessionGeneratePrekeyBundle(bobManager->session().handle(), 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(aliceManager->session().handle(), bob, 1, bobBundle));
    const QByteArray aliceBundle = await(sessionGeneratePrekeyBundle(aliceManager->session().handle(), 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(bobManager->session().handle(), alice, 1, aliceBundle));
    const QList<PeerDeviceInfo> toBob{{QStringLiteral("bob-dev"), 1, QString()}};
    const QList<PeerDeviceInfo> toAlice{{QStringLiteral("alice-dev"), 1, QString()}};
    const auto first = await(aliceManager->encryptToAllDevices(toBob, bob, "hello"));
    await(bobManager->decryptFromSelf(first[0].message.ciphertext, first[0].message.isPreKey, alice));
    const auto reply = await(bobManager->encryptToAllDevices(toAlice, alice, "hi"));
    await(aliceManager->decryptFromSelf(reply[0].message.ciphertext, reply[0].message.isPreKey, bob));

    QList<E2eSessionManager::DecryptAttempt> inbox;
    // 1,000 messages from Alice to Bob's one device, encrypted once. Every iteration decrypts
    // these same ciphertexts.
    for (int i = 0; i < 1000; ++i) {
        const QByteArray plain = QStringLiteral(R"({"t":"text","body":"message %1"})").arg(i).toUtf8();
        const EncryptedMessage m = await(aliceManager->encryptToAllDevices(toBob, bob, plain))[0].message;
        inbox.append({m.ciphertext, m.isPreKey, {alice}});
    }
    // Bob's identity, registration id and session state as they stand when the inbox was written.
    // Restoring them per iteration resets Bob to that point.
    const QByteArray identity = *await(bobStore->read(e2eIdentityKey(kLife)));
    const QByteArray regId = *await(bobStore->read(e2eRegistrationIdKey(kLife)));
    const QByteArray snapshot = *await(bobStore->read(e2eStateKey(kLife)));
    QTemporaryDir dir;
    // One history store serves all iterations; it is created outside the timing.
    auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("local.sqlite3")),
                                                  std::make_shared<InMemoryCredentialStore>(),
                                                  QStringLiteral("velto.history.key.v1"));
    qint64 run = 0;
    for (auto _ : state) {
        // Untimed: a fresh secret store is seeded with the snapshot and a reader is loaded from
        // it.
        state.PauseTiming();
        auto store = std::make_shared<InMemorySecretStore>();
        awaitVoid(store->write(e2eIdentityKey(kLife), identity));
        awaitVoid(store->write(e2eRegistrationIdKey(kLife), regId));
        awaitVoid(store->write(e2eStateKey(kLife), snapshot));
        auto reader = await(E2eSessionManager::loadOrCreate(bob, kLife, store));
        // A new conversation per iteration (conv-1, conv-2, ...), so each run's seq 1 to 1,000 go
        // into a scope of their own.
        HistoryScope where = kScope;
        where.conversation = QStringLiteral("conv-%1").arg(++run);
        state.ResumeTiming();
        // Left empty for /0. For /1 it turns the run's outcomes into rows numbered 1 to n and
        // keeps them in one call.
        E2eSessionManager::KeepDecrypted keeper;
        if (keep)
            keeper = [history, where](const QList<E2eSessionManager::DecryptOutcome> &outcomes) -> QCoro::Task<> {
                QList<KeptMessage> rows;
                rows.reserve(outcomes.size());
                for (int i = 0; i < outcomes.size(); ++i) {
                    KeptMessage row;
                    row.seq = i + 1;
                    row.messageId = QStringLiteral("m-%1").arg(i + 1);
                    row.plaintext = outcomes[i].message->plaintext;
                    rows.append(std::move(row));
                }
                co_await history->keep(where, rows);
            };
        // Timed: the whole inbox is decrypted in one run, handed to the keeper when one is set.
        const auto outcomes = await(reader->decryptRun(inbox, keeper));
        benchmark::DoNotOptimize(outcomes.size());
    }
    // Items are messages, 1,000 per iteration.
    state.SetItemsProcessed(state.iterations() * qint64(inbox.size()));
    state.SetLabel(keep ? "decrypted and kept" : "decrypted only");
}
// A MinTime of 2 s lets iterations repeat, and each repeat does the untimed restore first.
BENCHMARK(BM_Receive1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Receive1000Keyring(benchmark::State &state)
{
    // /1 decrypts the inbox in one run; /0 decrypts it one message at a time.
    const bool oneRun = state.range(0) == 1;
    const QString alice = QStringLiteral("acc-alice");
    const QString bob = QStringLiteral("acc-bob");
    auto aliceManager = await(E2eSessionManager::loadOrCreate(alice, kLife, std::make_shared<InMemorySecretStore>()));
    auto bobSeed = std::make_shared<InMemorySecretStore>();
    auto bobManager = await(E2eSessionManager::loadOrCreate(bob, kLife, bobSeed));
    const QByteArray bobBundle = await(sessionGeneratePrekeyBundle(bobManager->session().handle(), 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(aliceManager->session().handle(), bob, 1, bobBundle));
    const QByteArray aliceBundle = await(sessionGeneratePrekeyBundle(aliceManager->session().handle(), 1, 1, 1));
    awaitVoid(sessionProcessPeerBundle(bobManager->session().handle(), alice, 1, aliceBundle));
    const QList<PeerDeviceInfo> toBob{{QStringLiteral("bob-dev"), 1, QString()}};
    const QList<PeerDeviceInfo> toAlice{{QStringLiteral("alice-dev"), 1, QString()}};
    const auto first = await(aliceManager->encryptToAllDevices(toBob, bob, "hello"));
    await(bobManager->decryptFromSelf(first[0].message.ciphertext, first[0].message.isPreKey, alice));
    const auto reply = await(bobManager->encryptToAllDevices(toAlice, alice, "hi"));
    await(aliceManager->decryptFromSelf(reply[0].message.ciphertext, reply[0].message.isPreKey, bob));
    QList<E2eSessionManager::DecryptAttempt> inbox;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray plain = QStringLiteral(R"({"t":"text","body":"message %1"})").arg(i).toUtf8();
        const EncryptedMessage m = await(aliceManager->encryptToAllDevices(toBob, bob, plain))[0].message;
        inbox.append({m.ciphertext, m.isPreKey, {alice}});
    }
    const QByteArray identity = *await(bobSeed->read(e2eIdentityKey(kLife)));
    const QByteArray regId = *await(bobSeed->read(e2eRegistrationIdKey(kLife)));
    const QByteArray snapshot = *await(bobSeed->read(e2eStateKey(kLife)));
    // The OS credential store under the "velto-bench" name, wrapped as a secret store.
    auto keychain = std::make_shared<KeychainCredentialStore>(QStringLiteral("velto-bench"));
    auto secrets = std::make_shared<SecureStorageSecretStore>(keychain);
    // The identity write doubles as a probe: if it throws, the benchmark is skipped. The identity
    // never changes, so it is written only this once.
    try {
        awaitVoid(secrets->write(e2eIdentityKey(kLife), identity));
    } catch (...) {
        state.SkipWithError("no OS credential store here");
        return;
    }
    QTemporaryDir dir;
    auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("local.sqlite3")),
                                                  std::make_shared<InMemoryCredentialStore>(),
                                                  QStringLiteral("velto.history.key.v1"));
    qint64 run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed: the registration id and session state are rewritten each iteration, so every
        // reader starts from the snapshot.
        awaitVoid(secrets->write(e2eRegistrationIdKey(kLife), regId));
        awaitVoid(secrets->write(e2eStateKey(kLife), snapshot));
        auto reader = await(E2eSessionManager::loadOrCreate(bob, kLife, secrets));
        HistoryScope where = kScope;
        where.conversation = QStringLiteral("keyring-%1").arg(++run);
        state.ResumeTiming();
        if (oneRun) {
            E2eSessionManager::KeepDecrypted keeper =
                [history, where](const QList<E2eSessionManager::DecryptOutcome> &outcomes) -> QCoro::Task<> {
                QList<KeptMessage> rows;
                for (int i = 0; i < outcomes.size(); ++i) {
                    KeptMessage row;
                    row.seq = i + 1;
                    row.messageId = QStringLiteral("m-%1").arg(i + 1);
                    row.plaintext = outcomes[i].message->plaintext;
                    rows.append(std::move(row));
                }
                co_await history->keep(where, rows);
            };
            benchmark::DoNotOptimize(await(reader->decryptRun(inbox, keeper)).size());
        } else {
            for (int i = 0; i < inbox.size(); ++i) {
                // Each message gets its own keeper that captures its index, so row i gets seq i +
                // 1 and is kept in its own call.
                E2eSessionManager::KeepPlaintext keeper = [history, where,
                                                           i](const QByteArray &plaintext) -> QCoro::Task<> {
                    KeptMessage row;
                    row.seq = i + 1;
                    row.messageId = QStringLiteral("m-%1").arg(i + 1);
                    row.plaintext = plaintext;
                    const QList<KeptMessage> rows{row};
                    co_await history->keep(where, rows);
                };
                benchmark::DoNotOptimize(
                    await(reader->decryptFromSelf(inbox[i].ciphertext, inbox[i].isPreKey, alice, keeper)).size());
            }
        }
        // Waits on the reader's drain inside the timed part, so whatever it still has pending
        // after the last decrypt is counted.
        awaitVoid(reader->drain());
    }
    // Deletes the three keys this benchmark wrote to the OS store.
    for (const QString &key : {e2eIdentityKey(kLife), e2eRegistrationIdKey(kLife), e2eStateKey(kLife)})
        awaitVoid(secrets->remove(key));
    state.SetItemsProcessed(state.iterations() * qint64(inbox.size()));
    state.SetLabel(oneRun ? "one run, one save" : "one save per message");
}
// Only two iterations per argument, with /1 run before /0.
BENCHMARK(BM_Receive1000Keyring)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // The native library is loaded through the setup hook. If it does not load,
    // loadBuiltNativeLibrary prints the reason and returns false.
    return velto::bench::runBenchmarks(argc, argv, velto::bench::loadBuiltNativeLibrary);
}
