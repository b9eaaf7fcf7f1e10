// Three clients talk end to end through the fake service: Alice on one device, Bob on
// two. Each client has its own container, stores and token; they share the one
// native library of the process, each with its own session.
#include "core/core_providers.h"
#include "foundation/preference_store.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/key_verify_store.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/codec.h"

#include <QtEndian>
#include "fake_account.h"
#include "fake_kt.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "native_lib_support.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

struct Client {
    explicit Client(QString n) : name(std::move(n)) {}

    QString name;
    QString accountId;
    QString deviceId;
    QString peerAccountId;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<PreKeysApiService> api;
    std::shared_ptr<E2eSessionManager> manager;
    std::shared_ptr<KtGossipService> gossip;
    QList<PeerDeviceInfo> peerDevices;
    QList<PeerDeviceInfo> ownDevices;
    QString token;
};

// The same ciphertext under another sender name in its header.
QByteArray relabelled(const QByteArray &ciphertext, const QString &name)
{
    const quint32 oldLength = qFromLittleEndian<quint32>(ciphertext.constData() + 6);
    const QByteArray newName = name.toUtf8();
    QByteArray length(4, '\0');
    qToLittleEndian(quint32(newName.size()), length.data());
    return ciphertext.left(6) + length + newName + ciphertext.mid(10 + qsizetype(oldLength));
}

// One per-device envelope of a sent message.
struct Envelope {
    QString toDevice;
    EncryptedMessage message;
};

class E2eThreeClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        ensureCoreLibInstance();
        settings.apiOrigin = service.origin();
    }

    // The client's application as after a launch: a container over the client's own
    // stores and the space's manager from its owner.
    void launch(Client &c)
    {
        c.manager.reset();
        c.container = makeTestContainer(
            service, {.credentials = c.credentials, .preferences = c.preferences, .sodiumKeypairs = false});
        installCryptoProviders(*c.container);
        if (!c.accountId.isEmpty())
            c.manager = runTask(e2eSessionManagersProvider(*c.container)->open(c.accountId, VeltoSpace::Life));
        c.gossip = std::make_shared<KtGossipService>(std::make_shared<KtApiService>(ktRestOptions(service.apiBase())),
                                                     nativeSignatureVerifier(), service.state<FakeKt>().publicKeyHex(),
                                                     c.preferences, ktRestOptions(service.apiBase()));
        // The log is configured: identities are taken in only when it shows them.
        if (c.manager)
            c.manager->setIdentityConfirmer(ktIdentityConfirmer(c.gossip));
    }

    // Registers a new account with a native identity key, as the first device.
    void registerAccount(Client &c)
    {
        launch(c);
        runTask(ffiKeypairServiceProvider(*c.container)->generateKeypair());
        const AuthSession session = runTask(authServiceProvider(*c.container)->registerAccount());
        c.accountId = session.accountId;
        c.deviceId = session.deviceId;
        useToken(c, session.accessToken);
    }

    void useToken(Client &c, const QString &token)
    {
        c.api = std::make_shared<PreKeysApiService>(token, standardRestOptions(service.apiBase()));
        c.manager = runTask(e2eSessionManagersProvider(*c.container)->open(c.accountId, VeltoSpace::Life));
        c.manager->setIdentityConfirmer(ktIdentityConfirmer(c.gossip));
    }

    // Every session of the client with the account's devices was set up hybrid.
    void expectHybrid(Client &c, const QString &accountId, const QList<PeerDeviceInfo> &devices)
    {
        const auto held = runTask(c.manager->session().peerDevices(accountId));
        for (const PeerDeviceInfo &d : devices) {
            const auto it =
                std::find_if(held.begin(), held.end(), [&](const auto &n) { return n.device == d.deviceNumber; });
            ASSERT_NE(it, held.end()) << c.name.toStdString() << " " << d.deviceId.toStdString();
            EXPECT_TRUE(it->hybrid) << c.name.toStdString() << " " << d.deviceId.toStdString();
        }
    }

    void setUpSessions(Client &c)
    {
        c.peerDevices = runTask(c.manager->establishSessionWithPeer(c.peerAccountId, c.api));
        c.ownDevices = runTask(c.manager->establishSessionWithOwnDevices(c.accountId, c.api, c.deviceId));
        expectHybrid(c, c.peerAccountId, c.peerDevices);
        expectHybrid(c, c.accountId, c.ownDevices);
    }

    // What the sender's conversation screen sends: one envelope for each of the
    // peer's devices and one for each own other device.
    QList<Envelope> send(Client &from, const QByteArray &text)
    {
        QList<Envelope> out;
        for (const auto &sealed :
             runTask(from.manager->encryptToAllDevices(from.peerDevices, from.peerAccountId, text)))
            out.append({sealed.deviceId, sealed.message});
        for (const auto &sealed : runTask(from.manager->encryptToAllDevices(from.ownDevices, from.accountId, text)))
            out.append({sealed.deviceId, sealed.message});
        return out;
    }

    // What the receiving screen does: the peer's account first, then the own one (a
    // copy from another own device).
    QByteArray receive(Client &to, const Envelope &e)
    {
        try {
            return runTask(to.manager->decryptFromSelf(e.message.ciphertext, e.message.isPreKey, to.peerAccountId));
        } catch (const SessionError &) {
            return runTask(to.manager->decryptFromSelf(e.message.ciphertext, e.message.isPreKey, to.accountId));
        }
    }

    // Sends and has every recipient device decrypt its copy; each other client gets exactly one.
    void exchange(Client &from, const QByteArray &text)
    {
        SCOPED_TRACE(from.name.toStdString() + ": " + text.toStdString());
        const QList<Envelope> envelopes = send(from, text);
        QStringList reached;
        for (const Envelope &e : envelopes) {
            Client *to = byDevice(e.toDevice);
            ASSERT_NE(to, nullptr) << e.toDevice.toStdString();
            EXPECT_EQ(receive(*to, e), text) << "at " << to->name.toStdString();
            reached.append(to->name);
        }
        QStringList expected;
        for (Client *c : clients())
            if (c != &from)
                expected.append(c->name);
        std::sort(reached.begin(), reached.end());
        EXPECT_EQ(reached, expected);
    }

    // Alice, and Bob on two devices, each with sessions with all the others.
    void startThree()
    {
        registerAccount(alice);
        registerAccount(bob1);
        alice.peerAccountId = bob1.accountId;
        bob1.peerAccountId = alice.accountId;
        runTask(alice.manager->generateAndUploadBundle(alice.api));
        runTask(bob1.manager->generateAndUploadBundle(bob1.api));
        const FakeAccounts::Device second = service.state<FakeAccounts>().addDevice(bob1.accountId);
        bob2.accountId = bob1.accountId;
        bob2.deviceId = second.deviceId;
        bob2.peerAccountId = alice.accountId;
        bob2.token = second.accessToken;
        launch(bob2);
        useToken(bob2, second.accessToken);
        runTask(bob2.manager->generateAndUploadBundle(bob2.api));
        for (Client *c : clients())
            setUpSessions(*c);
    }

    QList<Client *> clients() { return {&alice, &bob1, &bob2}; }
    Client *byDevice(const QString &deviceId)
    {
        for (Client *c : clients())
            if (c->deviceId == deviceId)
                return c;
        return nullptr;
    }

    FakeService service;
    bool started = service.start();
    AppSettings settings;
    Client alice{QStringLiteral("alice")};
    Client bob1{QStringLiteral("bob 1")};
    Client bob2{QStringLiteral("bob 2")};
};

} // namespace

TEST_F(E2eThreeClientsTest, EveryDeviceReadsEveryMessageAcrossRestartsAndAForkedLogIsCaught)
{
    registerAccount(alice);
    registerAccount(bob1);
    alice.peerAccountId = bob1.accountId;
    bob1.peerAccountId = alice.accountId;
    runTask(alice.manager->generateAndUploadBundle(alice.api));
    runTask(bob1.manager->generateAndUploadBundle(bob1.api));
    EXPECT_EQ(runTask(alice.gossip->checkConsistency()).outcome, ConsistencyOutcome::FirstSth);

    // Bob's second device: same account, its own token, store and session.
    const FakeAccounts::Device second = service.state<FakeAccounts>().addDevice(bob1.accountId);
    bob2.accountId = bob1.accountId;
    bob2.deviceId = second.deviceId;
    bob2.peerAccountId = alice.accountId;
    launch(bob2);
    useToken(bob2, second.accessToken);
    runTask(bob2.manager->generateAndUploadBundle(bob2.api));
    // Bob's new device key extends the log Alice accepted.
    EXPECT_EQ(runTask(alice.gossip->checkConsistency()).outcome, ConsistencyOutcome::VerifiedAppend);

    for (Client *c : clients())
        setUpSessions(*c);
    ASSERT_EQ(alice.peerDevices.size(), 2);
    EXPECT_TRUE(alice.ownDevices.isEmpty());
    // Each of Bob's devices is the other's own device number 2.
    EXPECT_EQ(bob1.ownDevices, (QList<PeerDeviceInfo>{
                                   {bob2.deviceId, 2,
                                    service.state<FakePreKeys>().device(bob2.accountId, bob2.deviceId)->identityKey}}));
    EXPECT_EQ(bob2.ownDevices, (QList<PeerDeviceInfo>{
                                   {bob1.deviceId, 2,
                                    service.state<FakePreKeys>().device(bob1.accountId, bob1.deviceId)->identityKey}}));

    exchange(alice, "hello Bob");
    exchange(bob1, "hello Alice, from my desk");
    exchange(bob2, "and from my laptop");
    exchange(alice, "both arrived");

    // A restart of any client goes on from its stored state, in both directions.
    for (Client *restarted : clients()) {
        SCOPED_TRACE(restarted->name.toStdString());
        const auto before = restarted->manager;
        launch(*restarted);
        ASSERT_NE(restarted->manager, before);
        exchange(*restarted, "back after a restart");
        for (Client *c : clients())
            if (c != restarted)
                exchange(*c, "welcome back");
    }

    // A log that shows Alice another history is caught, by the check and by the self-audit.
    FakeKt &kt = service.state<FakeKt>();
    kt.fork(kt.log.size() - 1, {QByteArray(33, '\x05')});
    kt.serveFork = true;
    EXPECT_THROW(runTask(alice.gossip->checkConsistency()), SplitViewSuspected);
    EXPECT_EQ(runTask(runKtSelfCheck(alice.gossip)).status, KtSelfStatus::SplitViewSuspected);
    // After a restart, too: the accepted head lives in the client's preferences.
    launch(alice);
    EXPECT_THROW(runTask(alice.gossip->checkConsistency()), SplitViewSuspected);
}

TEST_F(E2eThreeClientsTest, WhoAMessageIsFromIsProvenAndDeviceChangesAreSurfacedThenReachable)
{
    startThree();
    exchange(alice, "hello Bob");
    exchange(bob1, "hello Alice");
    FakePreKeys &prekeys = service.state<FakePreKeys>();
    FakeKt &kt = service.state<FakeKt>();

    // An impostor: a new identity that calls itself Alice. Bob holds it.
    Client mallory{QStringLiteral("mallory")};
    registerAccount(mallory);
    runTask(mallory.manager->generateAndUploadBundle(mallory.api));
    Client impostor{QStringLiteral("impostor")};
    impostor.accountId = alice.accountId;
    launch(impostor);
    impostor.api = mallory.api;
    const auto toBob = runTask(impostor.manager->establishSessionWithPeer(bob1.accountId, impostor.api));
    const auto fake = runTask(impostor.manager->encryptToAllDevices(toBob, bob1.accountId, "it is me, Alice"));
    const auto held = runTask(bob1.manager->receive(fake[0].message.ciphertext, true, alice.accountId));
    EXPECT_EQ(held.status, ReceivedMessage::Status::HeldFromNewDevice);
    EXPECT_TRUE(held.plaintext.isEmpty());
    EXPECT_EQ(runTask(bob1.manager->heldMessages()).size(), 1);
    EXPECT_THROW(receive(bob1, Envelope{bob1.deviceId, fake[0].message}), HeldMessageError);
    EXPECT_TRUE(runTask(bob1.manager->releaseHeld()).isEmpty());

    // A prekey message without a one-time prekey, read once as Mallory's, then
    // relabelled as Alice's: refused.
    prekeys.editBundles = [](Json &answer) {
        for (Json &b : answer["bundles"]) {
            b.erase("one_time_prekey_id");
            b.erase("one_time_prekey_public");
        }
    };
    mallory.peerAccountId = bob1.accountId;
    mallory.peerDevices = runTask(mallory.manager->establishSessionWithPeer(bob1.accountId, mallory.api));
    prekeys.editBundles = nullptr;
    const auto fromMallory = runTask(mallory.manager->encryptToAllDevices(mallory.peerDevices, bob1.accountId, "hi"));
    const EncryptedMessage toBob1 =
        fromMallory[0].deviceId == bob1.deviceId ? fromMallory[0].message : fromMallory[1].message;
    EXPECT_EQ(runTask(bob1.manager->receive(toBob1.ciphertext, true, mallory.accountId)).plaintext, "hi");
    const QByteArray asAlice = relabelled(toBob1.ciphertext, alice.accountId);
    EXPECT_THROW(runTask(bob1.manager->receive(asAlice, true, alice.accountId)), SessionError);
    EXPECT_THROW(receive(bob1, Envelope{bob1.deviceId, {true, asAlice}}), SessionError);

    // Alice verified Bob's keys.
    KeyVerifyStore verifications(secretStoreProvider(*alice.container));
    const QString bobKey = alice.peerDevices[0].identityKey;
    runTask(verifications.write(VeltoSpace::Life, bob1.accountId, VerifiedRecord{"fp", bobKey, "2026-01-01"}));
    EXPECT_EQ(KeyVerifyStore::resolveState(bobKey, runTask(verifications.read(VeltoSpace::Life, bob1.accountId))),
              KeyVerifyState::Verified);

    // Bob reinstalls his second device, before the log has published its new key.
    kt.syncRegisteredKeys = false;
    const auto before = alice.peerDevices;
    bob2.credentials = std::make_shared<InMemoryCredentialStore>();
    bob2.preferences = std::make_shared<InMemoryPreferenceStore>();
    launch(bob2);
    useToken(bob2, bob2.token);
    runTask(bob2.manager->generateAndUploadBundle(bob2.api));
    const QString newKey = prekeys.device(bob2.accountId, bob2.deviceId)->identityKey;

    // Alice sees the change at once: recorded, Bob no longer verified, and nothing goes
    // to either key of that device meanwhile; his other device still reads.
    QList<IdentityChange> seen;
    alice.manager->setChangeObserver([&seen](const IdentityChange &c) { seen.append(c); });
    alice.peerDevices = runTask(alice.manager->establishSessionWithPeer(bob1.accountId, alice.api));
    ASSERT_EQ(alice.peerDevices.size(), 1);
    EXPECT_EQ(alice.peerDevices[0].deviceId, bob1.deviceId);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].kind, IdentityChange::Kind::Replaced);
    EXPECT_EQ(seen[0].deviceId, bob2.deviceId);
    EXPECT_EQ(seen[0].newIdentityKey, newKey);
    EXPECT_FALSE(seen[0].confirmed);
    EXPECT_EQ(KeyVerifyStore::resolveState(bobKey, runTask(verifications.read(VeltoSpace::Life, bob1.accountId))),
              KeyVerifyState::Changed);
    EXPECT_THROW(runTask(alice.manager->encryptToAllDevices(before, bob1.accountId, "stale")), StaleDeviceError);
    const auto toDesk = runTask(alice.manager->encryptToAllDevices(alice.peerDevices, bob1.accountId, "desk only"));
    EXPECT_EQ(receive(bob1, {toDesk[0].deviceId, toDesk[0].message}), "desk only");

    // The log publishes the new key: confirmed, archived, set up; everyone reads again.
    prekeys.device(bob2.accountId, bob2.deviceId)->ktLeafIndex = kt.log.size();
    kt.appendIdentityKey(base64UrlDecode(newKey));
    kt.syncRegisteredKeys = true;
    for (Client *c : clients())
        setUpSessions(*c);
    ASSERT_EQ(alice.peerDevices.size(), 2);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].confirmed);
    EXPECT_EQ(runTask(bob1.manager->identityChanges(bob1.accountId)).last().kind, IdentityChange::Kind::Replaced);
    exchange(alice, "welcome back, laptop");
    exchange(bob2, "the laptop is back");
    exchange(bob1, "and the desk");
    EXPECT_EQ(KeyVerifyStore::resolveState(bobKey, runTask(verifications.read(VeltoSpace::Life, bob1.accountId))),
              KeyVerifyState::Changed);
}
