// The end-to-end session manager over the real native library, with its prekeys
// against the fake prekey store over HTTP.
#include "foundation/api_exception.h"
#include "foundation/clock.h"
#include "foundation/codec.h"
#include "core/core_providers.h"
#include "core/error_reporter.h"
#include "foundation/task_helper.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_manager.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/identity_confirmation.h"
#include "crypto/key_verify_store.h"
#include "fake_account.h"
#include "fake_diagnostics.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "native_lib_support.h"
#include "run_task.h"
#include "test_container.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

const QString kLife = QStringLiteral("life");

// The space name from which every stored key in these tests is derived. The owner test compares
// keys built from it with what the owner writes for VeltoSpace::Life.
QByteArray le32(quint32 v)
{
    // The buffer starts as exactly four zero bytes, so qToLittleEndian writes into memory the
    // array already owns. For example, 21 comes out as 15 00 00 00 and 258 as 02 01 00 00, the
    // byte form the tests expect for stored registration ids and next one-time prekey ids.
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// A secret store that records what happens to it and can hold back writes of one
// key, each for its own time, so that later writes may complete first.
class RecordingSecretStore final : public SecretStore {
public:
    // The read is logged before it is delegated. This lets the account-switch check in
    // TheOwnerKeepsOneManagerPerSpace compare when the state was read with when the previous state
    // write finished.
    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        log.append(QStringLiteral("read ") + key);
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QByteArray value) override
    {
        // "write" is logged when the write starts and "wrote" only after the inner store has
        // finished. The gap between the two entries shows whether a save was still in progress.
        log.append(QStringLiteral("write ") + key);
        // The count is raised before the failure check, so attempts that throw are counted too. A
        // key that was never written reads as 0 through writes.value.
        ++writes[key];
        // Each write of failKey throws while failWrites is positive and uses up one failure. The
        // inner value keeps its old bytes. With failWrites = 2, exactly two attempts fail and the
        // third reaches the store.
        if (key == failKey && failWrites > 0) {
            --failWrites;
            throw CredentialStoreError(CredentialStoreError::Code::Other, QStringLiteral("disk full"));
        }
        // The delays are used one per write of slowKey, in list order; once the list is empty,
        // writes go straight through. With {300, 150, 0}, the first save waits 300 ms, the second
        // 150 ms and the third a zero-length timer.
        if (key == slowKey && !delays.isEmpty()) {
            const int ms = delays.takeFirst();
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(ms);
            // The coroutine suspends on the timer, so other work on the event loop, including
            // later writes, can run and finish first.
            co_await timer;
        }
        // The inner write happens only after the delay. A slow early save would therefore
        // overwrite a faster later one unless the manager keeps its saves in order.
        co_await inner.write(key, value);
        log.append(QStringLiteral("wrote ") + key);
    }
    // Removals are neither logged nor counted, so removing a key between checks leaves writes and
    // log untouched.
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    // Reads the inner store's held bytes synchronously, skipping the log and the counters, so
    // assertions do not disturb what the tests count. Returns nullopt when the key is absent.
    std::optional<QByteArray> peek(const QString &key) const
    {
        const QByteArray *held = inner.heldForTest(key);
        return held ? std::optional<QByteArray>(*held) : std::nullopt;
    }
    // Plants a value straight in the inner store, skipping the log, counters, failures and delays.
    // The tests use it to seed maps, broken states and short ids without these writes being
    // counted.
    void put(const QString &key, const QByteArray &value) { runTask(inner.write(key, value)); }

    // Holds the actual bytes. The wrapper only observes, fails or delays on the way in.
    InMemorySecretStore inner;
    QStringList log;
    // Per-key count of write attempts, failed ones included. Tests clear it before the step they
    // measure.
    QHash<QString, int> writes;
    QString slowKey;
    QList<int> delays;
    QString failKey; // writes of this key fail `failWrites` times
    int failWrites = 0;
};

// Keeps the tags of what was reported.
struct TagReporter final : FailureReporter {
    // Keeps only the tag and drops the exception and both strings, so tests compare the list of
    // tags, such as "e2e.state_save", against what they expect.
    void report(std::exception_ptr, const QString &, const QString &tag) override { tags.append(tag); }
    void reportText(const QString &, const QString &, const QString &, const QString &tag) override
    {
        tags.append(tag);
    }
    QStringList tags;
};

// One device of an account: its own store, token, prekeys client and manager.
struct Device {
    Device(QString account, QString device) : accountId(std::move(account)), deviceId(std::move(device)) {}

    QString accountId;
    QString deviceId;
    // Each Device has its own store, so each one opens its own identity. Copying a Device copies
    // the shared pointers, so a copy shares its store and manager with the original; the numbering
    // loop relies on this through `me = fresh`.
    std::shared_ptr<RecordingSecretStore> store = std::make_shared<RecordingSecretStore>();
    std::shared_ptr<PreKeysApiService> api;
    std::shared_ptr<E2eSessionManager> manager;

    // Loads or creates the manager from whatever the store holds now. Calling it again replaces
    // the manager with a fresh load, which is how the tests reopen a device. The reporter and
    // clock default to null.
    void open(std::shared_ptr<FailureReporter> reporter = nullptr, std::shared_ptr<Clock> clock = nullptr)
    {
        manager = runTask(E2eSessionManager::loadOrCreate(accountId, kLife, store, reporter, clock));
    }
    // Fetches the peer's bundles through this device's api and returns the peer's devices with the
    // numbers this device gives them, in the service's order.
    QList<PeerDeviceInfo> devicesOf(const QString &peer)
    {
        return runTask(manager->establishSessionWithPeer(peer, api));
    }
    // Produces one encrypted copy per entry of `to`, in the same order, addressed to the peer
    // account.
    QList<DeviceEncryptedMessage> send(const QList<PeerDeviceInfo> &to, const QString &peer, const QByteArray &text)
    {
        return runTask(manager->encryptToAllDevices(to, peer, text));
    }
    // Hands the manager one copy's ciphertext and prekey flag. `from` is only the claimed sender;
    // the manager decides whether the claim holds.
    ReceivedMessage receive(const DeviceEncryptedMessage &m, const QString &from)
    {
        return runTask(manager->receive(m.message.ciphertext, m.message.isPreKey, from));
    }
};

class E2eSessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake service is started in a member initializer. If it could not start, every test
        // stops here instead of failing later on requests.
        ASSERT_TRUE(started);
        // The native library instance must exist before any manager is created.
        ensureCoreLibInstance();
    }

    // Direct handles on the fake service's typed server-side state. The tests change them to stand
    // in for server behaviour, for example shrinking the held one-time prekeys.
    FakeAccounts &accounts() { return service.state<FakeAccounts>(); }
    FakePreKeys &prekeys() { return service.state<FakePreKeys>(); }

    // The first device of a new account; it publishes its bundles when asked.
    Device newAccount(const QString &accountId, const QString &deviceId, bool publish = true)
    {
        FakeAccount account;
        account.accountId = accountId;
        account.deviceId = deviceId;
        accounts().accounts.push_back(account);
        return device(accountId, deviceId, accounts().issueToken(accountId), publish);
    }
    // Another device of an account, under the device id given.
    Device addDevice(const QString &accountId, const QString &deviceId, bool publish = true)
    {
        return device(accountId, deviceId, accounts().addDevice(accountId, deviceId).accessToken, publish);
    }
    // The account's first device installed again: a new identity under the same device id.
    Device reinstall(const QString &accountId, const QString &deviceId)
    {
        return device(accountId, deviceId, accounts().issueToken(accountId), true);
    }
    // Builds the api with the given token against the fake service. The manager is opened with the
    // optional clock before any upload, so rotation timing is measured from that clock.
    Device device(const QString &accountId, const QString &deviceId, const QString &token, bool publish,
                  std::shared_ptr<Clock> clock = nullptr)
    {
        Device d{accountId, deviceId};
        d.api = std::make_shared<PreKeysApiService>(token, standardRestOptions(service.apiBase()));
        d.open(nullptr, clock);
        if (publish)
            runTask(d.manager->generateAndUploadBundle(d.api));
        return d;
    }

    // Keeps the list order, so comparisons also check the order the manager returned.
    static QList<quint32> numbers(const QList<PeerDeviceInfo> &devices)
    {
        QList<quint32> out;
        for (const auto &d : devices)
            out.append(d.deviceNumber);
        return out;
    }
    static QStringList ids(const QList<PeerDeviceInfo> &devices)
    {
        QStringList out;
        for (const auto &d : devices)
            out.append(d.deviceId);
        return out;
    }
    // Parses the stored device map. A missing key yields an empty Json, which is what an absent
    // map is compared against.
    static Json storedMap(const Device &d, const QString &key)
    {
        const auto bytes = d.store->peek(key);
        return bytes ? parseJson(*bytes) : Json();
    }
    // The stored state is the session as it is now.
    static void expectStateCurrent(const Device &d)
    {
        EXPECT_EQ(d.store->peek(e2eStateKey(kLife)), runTask(d.manager->session().exportState()));
    }

    QString identityOf(const QString &accountId, const QString &deviceId)
    {
        // The device must have published, since the result of prekeys().device is dereferenced
        // directly.
        return prekeys().device(accountId, deviceId)->identityKey;
    }

    FakeService service;
    // Declared after service, so it is initialized after service is constructed; members are
    // initialized in declaration order.
    bool started = service.start();
};

IdentityConfirmer confirmAll(bool yes)
{
    // The returned confirmer answers the same fixed value for every account and bundle, with no
    // suspension.
    return [yes](QString, PeerDeviceBundle) -> QCoro::Task<bool> { co_return yes; };
}

} // namespace

TEST_F(E2eSessionManagerTest, OpeningCreatesAnIdentityOnceAndReopensFromTheStore)
{
    Device d{QStringLiteral("acc-1"), QStringLiteral("dev-1")};
    // The first open on an empty store creates an identity and a registration id and stores both.
    d.open();
    const auto identity = d.store->peek(e2eIdentityKey(kLife));
    ASSERT_TRUE(identity.has_value());
    const quint32 regId = runTask(d.manager->session().registrationId());
    EXPECT_EQ(d.store->peek(e2eRegistrationIdKey(kLife)), le32(regId));
    EXPECT_EQ(d.store->writes.value(e2eStateKey(kLife)), 0) << "opening saves no state";
    // Pins the literal stored key, so a change in what e2eIdentityKey produces for kLife shows up
    // here.
    EXPECT_EQ(d.store->peek(QStringLiteral("velto.e2e.identity.life.v1")), identity);

    // Reopening (identity and registration id, no state yet) keeps the identity and writes nothing.
    d.store->writes.clear();
    d.open();
    EXPECT_EQ(runTask(d.manager->session().exportIdentity()), *identity);
    EXPECT_EQ(runTask(d.manager->session().registrationId()), regId);
    EXPECT_TRUE(d.store->writes.isEmpty());

    // With a saved state it reopens from it; the state key is read, nothing written.
    const auto refused =
        std::make_shared<PreKeysApiService>(QStringLiteral("none"), standardRestOptions(service.apiBase()));
    EXPECT_THROW(runTask(d.manager->generateAndUploadBundle(refused)), ApiException);
    const auto state = d.store->peek(e2eStateKey(kLife));
    ASSERT_TRUE(state.has_value()) << "bundles are saved before the upload";
    d.store->writes.clear();
    d.open();
    EXPECT_EQ(runTask(d.manager->session().exportState()), *state);
    EXPECT_TRUE(d.store->writes.isEmpty());

    // The registration id is the first 4 stored bytes, little-endian: 258 is 02 01 00 00.
    d.store->put(e2eRegistrationIdKey(kLife), QByteArray::fromHex("02010000ff"));
    runTask(d.store->inner.remove(e2eStateKey(kLife))); // a state of another registration id does not import
    d.open();
    EXPECT_EQ(runTask(d.manager->session().registrationId()), 258u);
    EXPECT_EQ(runTask(d.manager->session().exportIdentity()), *identity);

    // Shorter than 4 bytes does not open (see UnreadableStoredStateIsKeptAside).
    d.store->put(e2eRegistrationIdKey(kLife), QByteArray::fromHex("0201"));
    d.open();
    EXPECT_TRUE(d.manager->isStateUnreadable());
}

TEST_F(E2eSessionManagerTest, AnIdentityWithoutItsRegistrationIdIsReplacedByANewSession)
{
    Device d{QStringLiteral("acc-1"), QStringLiteral("dev-1")};
    d.open();
    const QByteArray oldIdentity = *d.store->peek(e2eIdentityKey(kLife));
    // The identity stays stored but its registration id is removed, and a foreign state is planted
    // through put, so none of this is counted as a write.
    runTask(d.store->inner.remove(e2eRegistrationIdKey(kLife)));
    d.store->put(e2eStateKey(kLife), QByteArray("a state of nobody"));

    d.store->writes.clear();
    d.open();
    const QByteArray newIdentity = *d.store->peek(e2eIdentityKey(kLife));
    EXPECT_NE(newIdentity, oldIdentity);
    EXPECT_EQ(runTask(d.manager->session().exportIdentity()), newIdentity);
    EXPECT_EQ(d.store->peek(e2eRegistrationIdKey(kLife)), le32(runTask(d.manager->session().registrationId())));
    // Exactly one write each for the new identity and the new registration id.
    EXPECT_EQ(d.store->writes.value(e2eIdentityKey(kLife)), 1);
    EXPECT_EQ(d.store->writes.value(e2eRegistrationIdKey(kLife)), 1);
    // The stale state is ignored and left for the next save to replace.
    EXPECT_EQ(d.store->peek(e2eStateKey(kLife)), QByteArray("a state of nobody"));
}

TEST_F(E2eSessionManagerTest, PublishingAndToppingUpCountOneTimePreKeyIds)
{
    // Publishing sends 20 one-time prekeys numbered 1 to 20 and stores 21 as the next id.
    Device d = newAccount(QStringLiteral("acc-1"), QStringLiteral("dev-1"));
    FakeDevicePreKeys *held = prekeys().device(d.accountId, d.deviceId);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->oneTimePreKeys.size(), 20u);
    EXPECT_EQ(held->oneTimePreKeys.front().first, 1);
    EXPECT_EQ(held->oneTimePreKeys.back().first, 20);
    EXPECT_EQ(d.store->peek(e2eNextOneTimePreKeyIdKey(kLife)), le32(21));
    expectStateCurrent(d);
    // Saved before the upload went out.
    EXPECT_LT(d.store->log.indexOf(QStringLiteral("wrote ") + e2eStateKey(kLife)),
              d.store->log.indexOf(QStringLiteral("write ") + e2eNextOneTimePreKeyIdKey(kLife)));

    // 5 left: nothing happens.
    held->oneTimePreKeys.resize(5);
    // Clearing the request log means the POST count covers only this call.
    service.clearRequests();
    d.store->writes.clear();
    runTask(d.manager->replenishOneTimePreKeysIfLow(d.api));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/prekeys")), 0);
    EXPECT_TRUE(d.store->writes.isEmpty());

    // 4 left: ids 21 to 40 go up and 41 is stored.
    held->oneTimePreKeys.resize(4);
    runTask(d.manager->replenishOneTimePreKeysIfLow(d.api));
    const auto posts = service.requestsTo("POST", QStringLiteral("/v1/prekeys"));
    ASSERT_EQ(posts.size(), 1);
    const Json ids = posts[0].json()["one_time_prekeys"];
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front()["key_id"], 21);
    EXPECT_EQ(ids.back()["key_id"], 40);
    EXPECT_EQ(d.store->peek(e2eNextOneTimePreKeyIdKey(kLife)), le32(41));
    // 4 left on the server plus the 20 uploaded makes 24.
    EXPECT_EQ(held->oneTimePreKeys.size(), 24u);

    // A failed upload fails the call after the state was saved, and keeps the next id.
    service.failNext("POST", QStringLiteral("/v1/prekeys"), 500, R"({"detail":"down"})");
    d.store->writes.clear();
    // The explicit first id is 41. The failed POST still leaves exactly one state write and the
    // stored next id unchanged.
    EXPECT_THROW(runTask(d.manager->generateAndUploadBundle(d.api, 41)), ApiException);
    EXPECT_EQ(d.store->writes.value(e2eStateKey(kLife)), 1);
    EXPECT_EQ(d.store->peek(e2eNextOneTimePreKeyIdKey(kLife)), le32(41));

    // An earlier first id never lowers the stored next id.
    runTask(d.manager->generateAndUploadBundle(d.api, 1));
    EXPECT_EQ(d.store->peek(e2eNextOneTimePreKeyIdKey(kLife)), le32(41));
}

TEST_F(E2eSessionManagerTest, ToppingUpNeverFailsAndReportsEveryFailure)
{
    Device d = newAccount(QStringLiteral("acc-1"), QStringLiteral("dev-1"));
    // A real ErrorReporter posting to the fake service's diagnostics endpoint, so the reports can
    // be counted on the server side.
    auto reporter = std::make_shared<ErrorReporter>(
        service.apiBase(),
        [] {
            return DiagnosticDeviceInfo{"windows", "test", "1", "1.0+1"};
        },
        std::make_shared<ManualClock>());
    reporter->init();
    ASSERT_TRUE(reporter->isEnabled());
    d.manager->setErrorReporter(reporter);
    // With no one-time prekeys left on the server, every call below wants to top up.
    prekeys().device(d.accountId, d.deviceId)->oneTimePreKeys.clear();

    // The count fails, the count is missing, the upload fails, the stored next id is short.
    service.failNext("GET", QStringLiteral("/v1/prekeys/count/me"), 503, R"({"detail":"busy"})");
    service.failNext("GET", QStringLiteral("/v1/prekeys/count/me"), 200, "{}");
    runTask(d.manager->replenishOneTimePreKeysIfLow(d.api));
    runTask(d.manager->replenishOneTimePreKeysIfLow(d.api));
    // The third call reads the count and tries to upload; the upload fails with a 500.
    service.failNext("POST", QStringLiteral("/v1/prekeys"), 500, R"({"detail":"down"})");
    runTask(d.manager->replenishOneTimePreKeysIfLow(d.api));
    // A single stored byte is shorter than the four bytes a next id needs, so the fourth call
    // fails when reading it.
    d.store->put(e2eNextOneTimePreKeyIdKey(kLife), QByteArray("\x15", 1));
    runTask(d.manager->replenishOneTimePreKeysIfLow(d.api));

    const auto &reports = service.state<FakeDiagnosticsState>().errorReports;
    // Reports reach the service asynchronously, so the event loop is run for up to 8000 ms until
    // all four have arrived.
    ASSERT_TRUE(runUntil([&] { return reports.size() == 4; }, 8000)) << reports.size();
    for (const Json &r : reports)
        EXPECT_EQ(r["feature"], "e2e.opk_replenish");
    // Only the third call reached the upload, so the server saw that POST and the initial
    // publication.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/prekeys")), 2); // first publication and the failed one
}

TEST_F(E2eSessionManagerTest, PeerDevicesAreNumberedOnceInTextOrderAndKeepTheirNumbers)
{
    const QString peer = QStringLiteral("acc-peer");
    const QString mapKey = e2ePeerDeviceMapKey(kLife, peer);
    Device first = newAccount(peer, QStringLiteral("zz-main"));
    const QString firstKey = prekeys().device(peer, "zz-main")->identityKey;

    // A single device keeps the number the stored map gives it (the session holds
    // its identity there; a peer that dropped its device 1 stays reachable on the
    // others); the map stays as it is.
    Device me = newAccount(QStringLiteral("acc-me"), QStringLiteral("dev-me"));
    // A preset map gives zz-main the number 7. The single device takes it, and the map is neither
    // rewritten nor counted as written.
    me.store->put(mapKey, R"({"zz-main":7})");
    auto devices = runTask(me.manager->establishSessionWithPeer(peer, me.api));
    EXPECT_EQ(devices, (QList<PeerDeviceInfo>{{"zz-main", 7, firstKey}}));
    EXPECT_EQ(me.store->writes.value(mapKey), 0);
    EXPECT_EQ(storedMap(me, mapKey), (Json{{"zz-main", 7}}));
    expectStateCurrent(me);

    // Without a map, the single device's 1 is recorded...
    Device early = newAccount(QStringLiteral("acc-early"), QStringLiteral("dev-early"));
    // With no map, the single device gets 1 and the map is stored.
    runTask(early.manager->establishSessionWithPeer(peer, early.api));
    EXPECT_EQ(storedMap(early, mapKey), (Json{{"zz-main", 1}}));

    // ...so that a second device appearing later does not take number 1 from it
    // (the session holds the first device's identity there and refuses another).
    Device second = addDevice(peer, QStringLiteral("mm-second"));
    devices = runTask(early.manager->establishSessionWithPeer(peer, early.api));
    EXPECT_EQ(ids(devices), (QStringList{"zz-main", "mm-second"}));
    EXPECT_EQ(numbers(devices), (QList<quint32>{1, 2}));
    // Copies follow the list order: copy 0 is for zz-main and copy 1 for mm-second.
    const auto sealed = runTask(early.manager->encryptToAllDevices(devices, peer, "both"));
    EXPECT_EQ(runTask(first.manager->decryptFromSelf(sealed[0].message.ciphertext, true, early.accountId)), "both");
    EXPECT_EQ(runTask(second.manager->decryptFromSelf(sealed[1].message.ciphertext, true, early.accountId)), "both");

    // Two devices seen together for the first time: 1 and 2 in ascending text order of
    // their ids, listed in the service's order. An unreadable map counts as empty.
    const QList<std::optional<QByteArray>> emptyMaps = {std::nullopt,
                                                        QByteArray("[1,2]"),
                                                        QByteArray(R"({"a":"1"})"),
                                                        QByteArray(R"({"a":1.5})"),
                                                        QByteArray(R"({"a":0})"),
                                                        QByteArray("\xff{}"),
                                                        QByteArray("{")};
    int n = 0;
    for (const auto &stored : emptyMaps) {
        SCOPED_TRACE(stored.value_or("(none)").toStdString());
        // A new account per case gives a fresh store, so each case starts from the planted map
        // alone.
        Device fresh = newAccount(QStringLiteral("acc-fresh-%1").arg(++n), QStringLiteral("dev-fresh"));
        if (stored)
            fresh.store->put(mapKey, *stored);
        devices = runTask(fresh.manager->establishSessionWithPeer(peer, fresh.api));
        EXPECT_EQ(ids(devices), (QStringList{"zz-main", "mm-second"}));
        // Listed in the service's order, zz-main then mm-second. Numbered by text order, mm-second
        // gets 1 and zz-main gets 2.
        EXPECT_EQ(numbers(devices), (QList<quint32>{2, 1}));
        EXPECT_EQ(storedMap(fresh, mapKey), (Json{{"mm-second", 1}, {"zz-main", 2}}));
        // Keeps the last fresh device. The copy shares its store and manager.
        me = fresh;
    }

    // A third device that appears later gets 3, whatever its id; nothing is rewritten
    // when every device already has its number.
    Device third = addDevice(peer, QStringLiteral("aa-third"));
    devices = runTask(me.manager->establishSessionWithPeer(peer, me.api));
    EXPECT_EQ(numbers(devices), (QList<quint32>{2, 1, 3}));
    me.store->writes.clear();
    devices = runTask(me.manager->establishSessionWithPeer(peer, me.api));
    EXPECT_EQ(numbers(devices), (QList<quint32>{2, 1, 3}));
    EXPECT_EQ(me.store->writes.value(mapKey), 0);
    // When all devices already have numbers, the map is left alone, but the session state is still
    // saved once per establish.
    EXPECT_EQ(me.store->writes.value(e2eStateKey(kLife)), 1);

    // Each device decrypts the copy made for it.
    const auto copies = runTask(me.manager->encryptToAllDevices(devices, peer, "hello"));
    ASSERT_EQ(copies.size(), 3);
    const QList<Device *> targets{&first, &second, &third};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copies[i].deviceId, targets[i]->deviceId);
        // These are first messages to each device, so each copy is a prekey message.
        EXPECT_TRUE(copies[i].message.isPreKey);
        EXPECT_EQ(runTask(targets[i]->manager->decryptFromSelf(copies[i].message.ciphertext, true, me.accountId)),
                  QByteArray("hello"));
    }
    expectStateCurrent(me);

    // A peer without bundles is an empty list; the state is still saved.
    newAccount(QStringLiteral("acc-silent"), QStringLiteral("dev-s"), false);
    me.store->writes.clear();
    EXPECT_TRUE(runTask(me.manager->establishSessionWithPeer(QStringLiteral("acc-silent"), me.api)).isEmpty());
    EXPECT_EQ(me.store->writes.value(e2eStateKey(kLife)), 1);
}

TEST_F(E2eSessionManagerTest, OwnOtherDevicesAreNumberedFromTwo)
{
    Device me = newAccount(QStringLiteral("acc-me"), QStringLiteral("dev-me"));
    const QString mapKey = e2eOwnDeviceMapKey(kLife);

    // Only this device: nothing set up, numbered or saved.
    me.store->writes.clear();
    // When the account has only this device, nothing is written at all, not even the state, unlike
    // the empty peer case.
    EXPECT_TRUE(runTask(me.manager->establishSessionWithOwnDevices(me.accountId, me.api, me.deviceId)).isEmpty());
    EXPECT_TRUE(me.store->writes.isEmpty());

    Device other = addDevice(me.accountId, QStringLiteral("dev-other"));
    auto devices = runTask(me.manager->establishSessionWithOwnDevices(me.accountId, me.api, me.deviceId));
    EXPECT_EQ(ids(devices), QStringList{"dev-other"});
    // Own devices start at 2; in the peer cases the first number used was 1.
    EXPECT_EQ(numbers(devices), QList<quint32>{2});
    EXPECT_EQ(storedMap(me, mapKey), (Json{{"dev-other", 2}}));
    expectStateCurrent(me);

    // A copy for the other device, decrypted there as coming from the own account.
    const auto copy = runTask(me.manager->encryptToAllDevices(devices, me.accountId, "note to self"));
    EXPECT_EQ(
        runTask(other.manager->decryptFromSelf(copy[0].message.ciphertext, copy[0].message.isPreKey, me.accountId)),
        QByteArray("note to self"));

    // No own device id (a session taken over from a desktop link): no bundle is dropped.
    devices = runTask(me.manager->establishSessionWithOwnDevices(me.accountId, me.api, QString()));
    EXPECT_EQ(ids(devices), (QStringList{"dev-me", "dev-other"}));
    EXPECT_EQ(numbers(devices), (QList<quint32>{3, 2}));
}

TEST_F(E2eSessionManagerTest, AFailedDecryptLeavesTheStoredStateUnchanged)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    const auto toBob = runTask(alice.manager->establishSessionWithPeer(bob.accountId, alice.api));
    const auto sealed = runTask(alice.manager->encryptToAllDevices(toBob, bob.accountId, "one"));
    // The first copy is a prekey message, which Bob has not yet decrypted.
    const QByteArray ciphertext = sealed[0].message.ciphertext;

    const auto before = bob.store->peek(e2eStateKey(kLife));
    bob.store->writes.clear();
    // The fields are the trace name, the bytes, the prekey flag and the claimed sender. Each case
    // changes exactly one of the last three against the real message.
    const QList<std::tuple<const char *, QByteArray, bool, QString>> failures = {
        {"cut short", ciphertext.chopped(12), true, alice.accountId},
        {"wrong prekey flag", ciphertext, false, alice.accountId},
        {"another sender", ciphertext, true, QStringLiteral("acc-x")},
        {"garbage", QByteArray("garbage"), false, alice.accountId},
    };
    for (const auto &[name, bytes, isPreKey, sender] : failures) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runTask(bob.manager->decryptFromSelf(bytes, isPreKey, sender)), SessionError);
    }
    // None of the four failures saved the state, and the stored bytes are the ones from before.
    EXPECT_EQ(bob.store->writes.value(e2eStateKey(kLife)), 0);
    EXPECT_EQ(bob.store->peek(e2eStateKey(kLife)), before);

    // The untouched message still decrypts, and that is saved.
    EXPECT_EQ(runTask(bob.manager->decryptFromSelf(ciphertext, true, alice.accountId)), QByteArray("one"));
    expectStateCurrent(bob);
}

TEST_F(E2eSessionManagerTest, OverlappingOperationsRunInOrderAndTheLastSaveWins)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    const auto toBob = runTask(alice.manager->establishSessionWithPeer(bob.accountId, alice.api));

    // The first save takes longest, the last one is immediate: if the operations ran
    // side by side, the oldest state would land last.
    alice.store->slowKey = e2eStateKey(kLife);
    alice.store->delays = {300, 150, 0};
    QStringList finished;
    // Records each task's name as it completes, or with " failed" if it throws, so the list shows
    // completion order.
    auto track = [&finished](QString name, auto task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            finished.append(name);
        } catch (const std::exception &) {
            finished.append(name + QStringLiteral(" failed"));
        }
    };
    // All four are started without waiting. If they ran side by side, send 3 would finish first
    // and send 1's old state would be written last.
    auto m = alice.manager;
    detach(track(QStringLiteral("send 1"), m->encryptToAllDevices(toBob, bob.accountId, "1")));
    detach(track(QStringLiteral("decrypt"), m->decryptFromSelf("garbage", false, bob.accountId)));
    detach(track(QStringLiteral("send 2"), m->encryptToAllDevices(toBob, bob.accountId, "2")));
    detach(track(QStringLiteral("send 3"), m->encryptToAllDevices(toBob, bob.accountId, "3")));
    ASSERT_TRUE(runUntil([&] { return finished.size() == 4; }, 8000));
    // Completion order matches start order, including the failed decrypt.
    EXPECT_EQ(finished, (QStringList{"send 1", "decrypt failed", "send 2", "send 3"}));
    expectStateCurrent(alice);

    // Reopened from the store, the session goes on where it was.
    alice.open();
    const auto next = runTask(alice.manager->encryptToAllDevices(toBob, bob.accountId, "4"));
    EXPECT_EQ(
        runTask(bob.manager->decryptFromSelf(next[0].message.ciphertext, next[0].message.isPreKey, alice.accountId)),
        QByteArray("4"));
}

TEST_F(E2eSessionManagerTest, TheOwnerKeepsOneManagerPerSpace)
{
    auto store = std::make_shared<RecordingSecretStore>();
    E2eSessionManagers owner(store);

    // Concurrent opens of a space share one loading.
    std::shared_ptr<E2eSessionManager> a, b;
    // The detached open starts first and is suspended, then a second open of the same account and
    // space runs. Both get the same manager, and the identity is written once.
    detach([](E2eSessionManagers &o, std::shared_ptr<E2eSessionManager> &out) -> QCoro::Task<> {
        out = co_await o.open(QStringLiteral("acc-1"), VeltoSpace::Life);
    }(owner, a));
    b = runTask(owner.open(QStringLiteral("acc-1"), VeltoSpace::Life));
    ASSERT_TRUE(runUntil([&] { return a != nullptr; }));
    EXPECT_EQ(a, b);
    EXPECT_EQ(store->writes.value(e2eIdentityKey(kLife)), 1);
    // Later opens of the same account and space return the cached manager, which is also the
    // space's current one.
    EXPECT_EQ(runTask(owner.open(QStringLiteral("acc-1"), VeltoSpace::Life)), a);
    EXPECT_EQ(owner.current(VeltoSpace::Life), a);

    // A different space gets its own manager and its own identity key.
    const auto work = runTask(owner.open(QStringLiteral("acc-w"), VeltoSpace::Work));
    EXPECT_NE(work, a);
    EXPECT_EQ(work->space(), QStringLiteral("work"));
    EXPECT_EQ(store->writes.value(e2eIdentityKey(QStringLiteral("work"))), 1);

    // Another account in the space: the old manager finishes what it runs, then
    // takes nothing more, and only then does the new one read the space's state.
    Device peer = newAccount(QStringLiteral("acc-p"), QStringLiteral("dev-p"));
    FakeAccount own;
    own.accountId = QStringLiteral("acc-1");
    own.deviceId = QStringLiteral("dev-1");
    // Registers acc-1 on the fake service so its token can fetch the peer's bundles.
    accounts().accounts.push_back(own);
    const auto api = std::make_shared<PreKeysApiService>(accounts().issueToken(QStringLiteral("acc-1")),
                                                         standardRestOptions(service.apiBase()));
    const auto devices = runTask(a->establishSessionWithPeer(peer.accountId, api));
    // The next state save is delayed 200 ms, so the detached send is still in progress when the
    // switch begins.
    store->slowKey = e2eStateKey(kLife);
    store->delays = {200};
    store->log.clear();
    bool sent = false;
    // Arguments are copied into the coroutine except the flag, which is taken by reference. `sent`
    // outlives the coroutine because runTask below waits for the switch, which waits for the send.
    detach([](std::shared_ptr<E2eSessionManager> m, QList<PeerDeviceInfo> d, bool &done) -> QCoro::Task<> {
        co_await m->encryptToAllDevices(d, QStringLiteral("acc-p"), "before the switch");
        done = true;
    }(a, devices, sent));
    // Opening a different account in the same space waits for the old manager's send to finish
    // before the new one reads the state.
    const auto reopened = runTask(owner.open(QStringLiteral("acc-2"), VeltoSpace::Life));
    EXPECT_TRUE(sent);
    EXPECT_NE(reopened, a);
    EXPECT_EQ(reopened->accountId(), QStringLiteral("acc-2"));
    // The old manager's state write completed before the new manager's read of the same key.
    EXPECT_LT(store->log.indexOf(QStringLiteral("wrote ") + e2eStateKey(kLife)),
              store->log.indexOf(QStringLiteral("read ") + e2eStateKey(kLife)));
    EXPECT_EQ(runTask(reopened->session().exportState()), store->peek(e2eStateKey(kLife)));
    EXPECT_TRUE(a->isClosed());
    // The closed manager refuses new work with StateError.
    EXPECT_THROW(runTask(a->encryptToAllDevices(devices, peer.accountId, "late")), StateError);

    // The application's provider is the one owner, over the container's secret store.
    auto container = makeTestContainer(service);
    AppContainer &c = *container;
    c.override(secretStoreProviderKey, std::make_shared<InMemorySecretStore>());
    // The provider gives the same owner on each call, so two opens through it share one manager.
    EXPECT_EQ(e2eSessionManagersProvider(c), e2eSessionManagersProvider(c));
    const auto fromProvider = runTask(e2eSessionManagersProvider(c)->open(QStringLiteral("acc-9"), VeltoSpace::Life));
    EXPECT_EQ(runTask(e2eSessionManagersProvider(c)->open(QStringLiteral("acc-9"), VeltoSpace::Life)), fromProvider);
}

TEST_F(E2eSessionManagerTest, TheSenderIsProvenAndAStrangerUnderAKnownNameIsHeld)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    // Bob fetches Alice's bundle first, so he knows her identity. A later sender under her name
    // with another identity is a stranger.
    bob.devicesOf(alice.accountId);
    const auto toBob = alice.devicesOf(bob.accountId);
    const ReceivedMessage real = bob.receive(alice.send(toBob, bob.accountId, "hi")[0], alice.accountId);
    EXPECT_EQ(real.status, ReceivedMessage::Status::Delivered);
    EXPECT_EQ(real.plaintext, "hi");
    EXPECT_EQ(real.senderIdentityKey, identityOf(alice.accountId, alice.deviceId));
    // Alice's only device is number 1 in Bob's map.
    EXPECT_EQ(real.senderDeviceNumber, 1u);
    EXPECT_EQ(real.senderDeviceId, alice.deviceId);
    EXPECT_FALSE(real.change.has_value());

    // Fresh identities that call themselves Alice, with Bob's real bundles.
    const auto stateBefore = bob.store->peek(e2eStateKey(kLife));
    QList<QByteArray> fakes;
    // Each impostor has a fresh store, and so a new identity, claims Alice's account and fetches
    // Bob's bundles with Bob's token. Its device dev-x never publishes.
    for (int i = 0; i < 25; ++i) {
        Device impostor{alice.accountId, QStringLiteral("dev-x")};
        impostor.api = bob.api;
        impostor.open();
        fakes.append(
            impostor.send(impostor.devicesOf(bob.accountId), bob.accountId, "I am Alice")[0].message.ciphertext);
    }
    // A stranger's message is held instead of delivered, with an empty plaintext.
    const ReceivedMessage held = runTask(bob.manager->receive(fakes[0], true, alice.accountId));
    EXPECT_EQ(held.status, ReceivedMessage::Status::HeldFromNewDevice);
    EXPECT_TRUE(held.plaintext.isEmpty());
    EXPECT_NE(held.senderIdentityKey, real.senderIdentityKey);
    // The same message through decryptFromSelf throws HeldMessageError instead of returning the
    // plaintext.
    EXPECT_THROW(runTask(bob.manager->decryptFromSelf(fakes[0], true, alice.accountId)), HeldMessageError);
    auto waiting = runTask(bob.manager->heldMessages());
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].claimedSender, alice.accountId);
    EXPECT_EQ(waiting[0].ciphertext, fakes[0]);

    // A flood of them keeps 20, and none of them reaches the session state.
    for (const QByteArray &fake : fakes)
        runTask(bob.manager->receive(fake, true, alice.accountId));
    waiting = runTask(bob.manager->heldMessages());
    EXPECT_EQ(waiting.size(), E2eSessionManager::kMaxHeldMessages);
    EXPECT_EQ(waiting.last().ciphertext, fakes.last());
    // Holding messages left the stored session state unchanged.
    EXPECT_EQ(bob.store->peek(e2eStateKey(kLife)), stateBefore);
    // No impostor identity appears in a published bundle of Alice's, so none is released and no
    // identity change is recorded.
    EXPECT_EQ(runTask(bob.manager->releaseHeld()).size(), 0);
    EXPECT_TRUE(runTask(bob.manager->identityChanges(alice.accountId)).isEmpty());

    // The real Alice still gets through.
    EXPECT_EQ(bob.receive(alice.send(toBob, bob.accountId, "still me")[0], alice.accountId).plaintext, "still me");
}

TEST_F(E2eSessionManagerTest, ANewDeviceOfAKnownAccountIsDeliveredOnceItsBundleShowsIt)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    bob.devicesOf(alice.accountId);
    // Records Alice's current identity as verified, so the new device's arrival can be seen to
    // change the verification state.
    KeyVerifyStore verifications(bob.store);
    runTask(verifications.write(VeltoSpace::Life, alice.accountId,
                                VerifiedRecord{"fp", identityOf(alice.accountId, alice.deviceId), "then"}));
    QList<IdentityChange> seen;
    bob.manager->setChangeObserver([&seen](const IdentityChange &c) { seen.append(c); });

    // Alice's laptop writes before it has published: held.
    Device laptop = addDevice(alice.accountId, QStringLiteral("dev-laptop"), false);
    const auto first = laptop.send(laptop.devicesOf(bob.accountId), bob.accountId, "from my laptop");
    EXPECT_EQ(bob.receive(first[0], alice.accountId).status, ReceivedMessage::Status::HeldFromNewDevice);
    EXPECT_EQ(runTask(bob.manager->releaseHeld()).size(), 0);

    // Once it has, the held message is delivered, as from a new device of Alice's.
    runTask(laptop.manager->generateAndUploadBundle(laptop.api));
    // Once the laptop's bundle is on the server, releasing the held messages delivers it.
    const auto released = runTask(bob.manager->releaseHeld());
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].plaintext, "from my laptop");
    EXPECT_EQ(released[0].senderDeviceId, QStringLiteral("dev-laptop"));
    // Alice's dev-a is 1, so the laptop takes 2.
    EXPECT_EQ(released[0].senderDeviceNumber, 2u);
    ASSERT_TRUE(released[0].change.has_value());
    EXPECT_EQ(released[0].change->kind, IdentityChange::Kind::NewDevice);
    EXPECT_TRUE(released[0].change->confirmed);
    EXPECT_TRUE(runTask(bob.manager->heldMessages()).isEmpty());
    ASSERT_EQ(seen.size(), 1);
    // The observer saw exactly the change that identityChanges reports for Alice.
    EXPECT_EQ(runTask(bob.manager->identityChanges(alice.accountId)), seen);
    // Bob had verified Alice: that no longer holds.
    EXPECT_EQ(KeyVerifyStore::resolveState(identityOf(alice.accountId, alice.deviceId),
                                           runTask(verifications.read(VeltoSpace::Life, alice.accountId))),
              KeyVerifyState::Changed);

    // The next message of the laptop is an ordinary known device's.
    const ReceivedMessage next =
        bob.receive(laptop.send(laptop.devicesOf(bob.accountId), bob.accountId, "again")[0], alice.accountId);
    EXPECT_EQ(next.plaintext, "again");
    // The laptop is now a known device, so its next message carries no change.
    EXPECT_FALSE(next.change.has_value());
}

TEST_F(E2eSessionManagerTest, APeerReinstallingItsOnlyDeviceIsSurfacedThenReachable)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    const QString oldKey = identityOf(bob.accountId, bob.deviceId);
    const auto before = alice.devicesOf(bob.accountId);
    // A first message under Bob's old identity, so Alice has a session with it.
    EXPECT_EQ(runTask(bob.manager->decryptFromSelf(alice.send(before, bob.accountId, "one")[0].message.ciphertext, true,
                                                   alice.accountId)),
              "one");
    KeyVerifyStore verifications(alice.store);
    runTask(verifications.write(VeltoSpace::Life, bob.accountId, VerifiedRecord{"fp", oldKey, "then"}));

    // Same account and device id, new store: a new identity replaces Bob's bundle on the server.
    Device reinstalled = reinstall(bob.accountId, bob.deviceId);
    const QString newKey = identityOf(bob.accountId, bob.deviceId);
    ASSERT_NE(newKey, oldKey);

    // Not yet confirmed (the log does not show it): surfaced, left out, blocked.
    alice.manager->setIdentityConfirmer(confirmAll(false));
    EXPECT_TRUE(alice.devicesOf(bob.accountId).isEmpty());
    auto changes = runTask(alice.manager->identityChanges(bob.accountId));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, IdentityChange::Kind::Replaced);
    EXPECT_FALSE(changes[0].confirmed);
    EXPECT_EQ(changes[0].oldIdentityKey, oldKey);
    EXPECT_EQ(changes[0].newIdentityKey, newKey);
    EXPECT_EQ(KeyVerifyStore::resolveState(oldKey, runTask(verifications.read(VeltoSpace::Life, bob.accountId))),
              KeyVerifyState::Changed);
    // Sending with the list that still carries the old identity fails with StaleDeviceError, which
    // names the stale device.
    try {
        alice.send(before, bob.accountId, "to the old identity");
        FAIL() << "expected a StaleDeviceError";
    } catch (const StaleDeviceError &e) {
        EXPECT_EQ(e.deviceIds(), QStringList{bob.deviceId});
    }

    // Confirmed: the old session and identity are archived, the new one set up.
    alice.manager->setIdentityConfirmer(confirmAll(true));
    const auto after = alice.devicesOf(bob.accountId);
    EXPECT_EQ(after, (QList<PeerDeviceInfo>{{bob.deviceId, 1, newKey}}));
    changes = runTask(alice.manager->identityChanges(bob.accountId));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[1].confirmed);
    // The old list stays stale after the confirmation, because it carries the archived identity.
    EXPECT_THROW(alice.send(before, bob.accountId, "stale list"), StaleDeviceError);
    const auto sealed = alice.send(after, bob.accountId, "welcome back");
    EXPECT_EQ(reinstalled.receive(sealed[0], alice.accountId).plaintext, "welcome back");
    expectStateCurrent(alice);
}

TEST_F(E2eSessionManagerTest, AWaitingIdentityIsTakenInOnceTheUserConfirmsItAndItsHeldMessageOpens)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    const QString oldKey = identityOf(bob.accountId, bob.deviceId);
    alice.devicesOf(bob.accountId);
    // The log shows no new identity: only the user's confirmation can take it in.
    alice.manager->setIdentityConfirmer(withUserConfirmed(alice.store, kLife, confirmAll(false)));

    Device reinstalled = reinstall(bob.accountId, bob.deviceId);
    const QString newKey = identityOf(bob.accountId, bob.deviceId);
    const auto held = reinstalled.send(reinstalled.devicesOf(alice.accountId), alice.accountId, "held hello");
    // Alice holds the reinstalled Bob's message and gets no devices for him until the identity is
    // confirmed.
    EXPECT_EQ(alice.receive(held[0], bob.accountId).status, ReceivedMessage::Status::HeldFromNewDevice);
    EXPECT_TRUE(alice.devicesOf(bob.accountId).isEmpty());
    const auto waiting = pendingIdentityChanges(runTask(alice.manager->identityChanges(bob.accountId)));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].newIdentityKey, newKey);

    // Only the identity that waits can be confirmed.
    for (const QString &other : {oldKey, identityOf(alice.accountId, alice.deviceId)})
        EXPECT_THROW(runTask(confirmPendingIdentity(alice.manager, alice.api, bob.accountId, other)), ArgumentError);
    EXPECT_TRUE(runTask(userConfirmedIdentities(alice.store, kLife, bob.accountId)).isEmpty());

    // Confirming the waiting key returns Bob's device with number 1 and the new key, and the last
    // change is now confirmed.
    const auto devices = runTask(confirmPendingIdentity(alice.manager, alice.api, bob.accountId, newKey));
    EXPECT_EQ(devices, (QList<PeerDeviceInfo>{{bob.deviceId, 1, newKey}}));
    const auto changes = runTask(alice.manager->identityChanges(bob.accountId));
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_TRUE(changes.last().confirmed);
    EXPECT_EQ(changes.last().newIdentityKey, newKey);
    EXPECT_TRUE(pendingIdentityChanges(changes).isEmpty());

    // The held message opens, messages flow both ways, and the confirmation outlives a reopen.
    const auto released = runTask(alice.manager->releaseHeld());
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].plaintext, "held hello");
    EXPECT_EQ(reinstalled.receive(alice.send(devices, bob.accountId, "welcome")[0], alice.accountId).plaintext,
              "welcome");
    // After a reopen with the same wrapper, the refusing confirmer is bypassed for this identity
    // because the confirmation was stored.
    alice.open();
    alice.manager->setIdentityConfirmer(withUserConfirmed(alice.store, kLife, confirmAll(false)));
    EXPECT_EQ(alice.devicesOf(bob.accountId), devices);
    expectStateCurrent(alice);
}

TEST(NumericFingerprint, IsTheSameOnBothSidesAndChangesWithEitherKey)
{
    // Three distinct 33-byte keys, base64url-encoded without padding, as numericFingerprint
    // expects.
    const QString a = base64UrlNoPad(QByteArray(33, 'a'));
    const QString b = base64UrlNoPad(QByteArray(33, 'b'));
    const QString c = base64UrlNoPad(QByteArray(33, 'c'));
    const QString ab = numericFingerprint(a, b);
    // Swapping the arguments gives the same result.
    EXPECT_EQ(numericFingerprint(b, a), ab);
    // Twelve groups of five digits separated by single spaces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{5}( \\d{5}){11}$")).match(ab).hasMatch()) << ab.toStdString();
    // Changing either key, or using the same key twice, gives a different result.
    for (const auto &[x, y] : {std::pair{a, c}, std::pair{c, b}, std::pair{a, a}})
        EXPECT_NE(numericFingerprint(x, y), ab);
    // Empty input, characters outside base64url, or a padding character all throw ArgumentError.
    for (const QString &bad : {QString(), QStringLiteral("not base64!"), a + QStringLiteral("=")})
        EXPECT_THROW(numericFingerprint(bad, b), ArgumentError) << bad.toStdString();
}

TEST_F(E2eSessionManagerTest, APeerDroppingDeviceOneStaysReachableOnItsOtherDevice)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device desk = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b1"));
    Device phone = addDevice(desk.accountId, QStringLiteral("dev-b2"));
    const auto both = alice.devicesOf(desk.accountId);
    EXPECT_EQ(numbers(both), (QList<quint32>{1, 2}));

    // Removing device 1's bundle from the server stands in for the peer dropping that device.
    prekeys().removeDevice(desk.accountId, desk.deviceId);
    const auto left = alice.devicesOf(desk.accountId);
    // The phone keeps number 2 and is not renumbered to 1.
    EXPECT_EQ(left, (QList<PeerDeviceInfo>{{phone.deviceId, 2, identityOf(desk.accountId, phone.deviceId)}}));
    const auto changes = runTask(alice.manager->identityChanges(desk.accountId));
    // The removal is recorded once, with the dropped device's id and number.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, IdentityChange::Kind::Removed);
    EXPECT_EQ(changes[0].deviceId, desk.deviceId);
    EXPECT_EQ(changes[0].deviceNumber, 1u);

    // Nothing more goes to the dropped device, and the other one reads on.
    EXPECT_THROW(alice.send(both, desk.accountId, "to both"), StaleDeviceError);
    const auto sealed = alice.send(left, desk.accountId, "to the phone");
    EXPECT_EQ(phone.receive(sealed[0], alice.accountId).plaintext, "to the phone");
    const auto reply = phone.send(phone.devicesOf(alice.accountId), alice.accountId, "from the phone");
    // Alice attributes the phone's reply to device number 2.
    EXPECT_EQ(alice.receive(reply[0], desk.accountId).senderDeviceNumber, 2u);
}

TEST_F(E2eSessionManagerTest, AnUnreadableStoredStateIsKeptAsideAndANewIdentityCanBeStarted)
{
    Device peer = newAccount(QStringLiteral("acc-p"), QStringLiteral("dev-p"));
    Device me = newAccount(QStringLiteral("acc-me"), QStringLiteral("dev-me"));
    me.devicesOf(peer.accountId);
    peer.devicesOf(me.accountId);
    const QByteArray identity = *me.store->peek(e2eIdentityKey(kLife));
    QByteArray broken = *me.store->peek(e2eStateKey(kLife));
    // Cutting 7 bytes off a real state makes it unparsable.
    broken.chop(7);
    me.store->put(e2eStateKey(kLife), broken);

    auto reporter = std::make_shared<TagReporter>();
    auto clock = std::make_shared<ManualClock>();
    // The third argument is value-initialized. The reporter and manual clock let the test check
    // the tag and the time under which the broken values are kept aside.
    E2eSessionManagers owner(me.store, reporter, {}, clock);
    const auto unreadable = runTask(owner.open(me.accountId, VeltoSpace::Life));
    EXPECT_TRUE(unreadable->isStateUnreadable());
    // Exactly one report, tagged e2e.state_unreadable.
    EXPECT_EQ(reporter->tags, QStringList{"e2e.state_unreadable"});
    // The clock has not moved, so its time is the one under which the values were kept aside.
    const qint64 at = clock->nowMs();
    EXPECT_EQ(me.store->peek(e2eUnreadableKey(kLife, at, "state")), broken);
    EXPECT_EQ(me.store->peek(e2eUnreadableKey(kLife, at, "identity")), identity);
    // Each operation of the unreadable manager throws E2eStateUnreadableError.
    EXPECT_THROW(runTask(unreadable->establishSessionWithPeer(peer.accountId, me.api)), E2eStateUnreadableError);
    EXPECT_THROW(runTask(unreadable->receive("x", false, peer.accountId)), E2eStateUnreadableError);
    EXPECT_THROW(runTask(unreadable->generateAndUploadBundle(me.api)), E2eStateUnreadableError);

    // The user starts over: a new identity, published; the value kept aside stays.
    clock->advance(1000);
    // Starting over closes the unreadable manager and stores a new identity. The entry kept aside
    // under the earlier time stays.
    me.manager = runTask(owner.startNewDeviceIdentity(me.accountId, VeltoSpace::Life));
    EXPECT_FALSE(me.manager->isStateUnreadable());
    EXPECT_TRUE(unreadable->isClosed());
    EXPECT_NE(*me.store->peek(e2eIdentityKey(kLife)), identity);
    EXPECT_EQ(me.store->peek(e2eUnreadableKey(kLife, at, "state")), broken);
    runTask(
        me.manager->generateAndUploadBundle(me.api, runTask(me.store->read(e2eNextOneTimePreKeyIdKey(kLife)))->at(0)));
    // The new identity's signed prekey id goes on from the earlier 1 to 2.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/prekeys")).last().json()["signed_prekey_id"], 2);

    // Peers see this device's identity change, and talk to the new one.
    const auto toMe = peer.devicesOf(me.accountId);
    // The peer records one Replaced change for this account and then talks to the new identity.
    const auto changes = runTask(peer.manager->identityChanges(me.accountId));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, IdentityChange::Kind::Replaced);
    EXPECT_EQ(me.receive(peer.send(toMe, me.accountId, "hello again")[0], peer.accountId).plaintext, "hello again");
}

TEST_F(E2eSessionManagerTest, ADecryptedMessageIsNotLostWhenTheSaveFails)
{
    Device alice = newAccount(QStringLiteral("acc-a"), QStringLiteral("dev-a"));
    Device bob = newAccount(QStringLiteral("acc-b"), QStringLiteral("dev-b"));
    bob.devicesOf(alice.accountId);
    auto reporter = std::make_shared<TagReporter>();
    auto clock = std::make_shared<ManualClock>();
    bob.manager->setErrorReporter(reporter);
    bob.manager->setClock(clock);
    const auto sealed = alice.send(alice.devicesOf(bob.accountId), bob.accountId, "keep me");

    bob.store->failKey = e2eStateKey(kLife);
    // The receive's own save and one retry fail; the retry after those lands.
    bob.store->failWrites = 2;
    const ReceivedMessage got = bob.receive(sealed[0], alice.accountId);
    EXPECT_EQ(got.plaintext, "keep me");
    // The plaintext is returned even though the save failed, and the manager remembers the unsaved
    // state.
    EXPECT_TRUE(bob.manager->hasUnsavedState());
    EXPECT_EQ(reporter->tags, QStringList{"e2e.state_save"});
    // The caller asking again gets the message, not a duplicate error.
    EXPECT_EQ(runTask(bob.manager->decryptFromSelf(sealed[0].message.ciphertext, true, alice.accountId)), "keep me");

    // The save is tried again until it lands.
    clock->advance(1000);
    ASSERT_TRUE(runUntil([&] { return bob.store->failWrites == 0; }));
    EXPECT_TRUE(bob.manager->hasUnsavedState());
    // A further 2000 ms brings a retry that lands.
    clock->advance(2000);
    ASSERT_TRUE(runUntil([&] { return !bob.manager->hasUnsavedState(); }));
    expectStateCurrent(bob);
}

TEST_F(E2eSessionManagerTest, SignedAndKemPrekeysRotateWeeklyAndOldOnesGoAfterTheirGrace)
{
    // 86,400,000 ms.
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    auto clock = std::make_shared<ManualClock>();
    FakeAccount account;
    account.accountId = QStringLiteral("acc-me");
    account.deviceId = QStringLiteral("dev-me");
    accounts().accounts.push_back(account);
    // The manual clock is passed in before any upload, so the first keys are dated from its time.
    Device me = device(account.accountId, account.deviceId, accounts().issueToken(account.accountId), false, clock);
    runTask(me.manager->generateAndUploadBundle(me.api));
    // The body of the latest prekey upload.
    auto lastUpload = [&] { return service.requestsTo("POST", QStringLiteral("/v1/prekeys")).last().json(); };
    EXPECT_EQ(lastUpload()["signed_prekey_id"], 1);
    EXPECT_EQ(lastUpload()["kem_prekeys"][0]["key_id"], 1);

    // Three peers take bundles with the first keys; they write at different times.
    Device early = newAccount(QStringLiteral("acc-early"), QStringLiteral("dev-early"));
    Device late = newAccount(QStringLiteral("acc-late"), QStringLiteral("dev-late"));
    Device last = newAccount(QStringLiteral("acc-last"), QStringLiteral("dev-last"));
    const auto earlyTo = early.devicesOf(me.accountId);
    const auto lateTo = late.devicesOf(me.accountId);
    const auto lastTo = last.devicesOf(me.accountId);
    // The peer answers me, and my answer reaches it: that session no longer waits.
    auto converse = [&](Device &peer, const QList<PeerDeviceInfo> &to, const QByteArray &text) {
        EXPECT_EQ(me.receive(peer.send(to, me.accountId, text)[0], peer.accountId).plaintext, text);
        // The reply list is built by hand with the peer's device as number 1.
        const QList<PeerDeviceInfo> back{{peer.deviceId, 1, identityOf(peer.accountId, peer.deviceId)}};
        EXPECT_EQ(peer.receive(me.send(back, peer.accountId, "answer")[0], me.accountId).plaintext, "answer");
        const auto next = peer.send(to, me.accountId, "ordinary");
        EXPECT_FALSE(next[0].message.isPreKey);
        EXPECT_EQ(me.receive(next[0], peer.accountId).plaintext, "ordinary");
    };

    // Not due yet: nothing happens (20 one-time prekeys left).
    clock->advance(6 * kDayMs);
    runTask(me.manager->replenishOneTimePreKeysIfLow(me.api));
    EXPECT_EQ(lastUpload()["signed_prekey_id"], 1);
    // Seven days in total rotates the signed and kem prekeys together to id 2.
    clock->advance(kDayMs);
    runTask(me.manager->replenishOneTimePreKeysIfLow(me.api));
    EXPECT_EQ(lastUpload()["signed_prekey_id"], 2);
    EXPECT_EQ(lastUpload()["kem_prekeys"][0]["key_id"], 2);
    // A set-up with the previous keys still works; that session waits for its answer.
    EXPECT_EQ(me.receive(early.send(earlyTo, me.accountId, "made with key 1")[0], early.accountId).plaintext,
              "made with key 1");

    // Key 1 was replaced 31 days ago, but a session made with it still waits: it stays.
    clock->advance(31 * kDayMs);
    runTask(me.manager->replenishOneTimePreKeysIfLow(me.api));
    EXPECT_EQ(lastUpload()["signed_prekey_id"], 3);
    // late's first message, made with key 1, still opens. Both sessions are answered here.
    converse(late, lateTo, "late, still with key 1");
    converse(early, earlyTo, "early again");

    // Once every session made with it is answered, the next rotation removes it.
    clock->advance(7 * kDayMs);
    runTask(me.manager->replenishOneTimePreKeysIfLow(me.api));
    EXPECT_EQ(lastUpload()["signed_prekey_id"], 4);
    // last fetched its bundle with key 1 and never wrote before, so its first message can no
    // longer open.
    EXPECT_THROW(me.receive(last.send(lastTo, me.accountId, "too late")[0], last.accountId), SessionError);
    // Key 2, current until 31 days ago, is kept; the sessions go on.
    converse(early, earlyTo, "the early session goes on");
}
