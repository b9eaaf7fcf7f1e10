// Alice (one device) and Bob (two devices) use the messaging data core end to end
// through the fake service, with real sessions of the native library: a franked
// direct message to every device, reactions, read state, pin, edit, delete, reports,
// an invite, an album with a sealed photo, and Alice's local stores in a real
// database across a restart.
#include "core/core_providers.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/franking_service.h"
#include "foundation/codec.h"
#include "foundation/local_database.h"
#include "foundation/ws_client.h"
#include "messaging/albums_api_service.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversations_api_service.h"
#include "messaging/last_message_cache.h"
#include "messaging/local_message_store.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_media.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_container.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Per-device state for the test. The credential store is created with the device and kept across
// relaunches, so a rebuilt container and a reopened database see the same one. The container is
// rebuilt by launch, while prekeys, conversations and manager are rebuilt by useToken. Only `name`
// is set at construction.
struct Device {
    QString name{};
    QString accountId{};
    QString deviceId{};
    QString token{};
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    // Stays null for both of Bob's devices; only Alice's is set (to a LocalDatabase on disk), and
    // launch passes it into the container.
    std::shared_ptr<KeyValueStore> localDatabase{};
    std::unique_ptr<AppContainer> container{};
    std::shared_ptr<PreKeysApiService> prekeys{};
    std::shared_ptr<E2eSessionManager> manager{};
    std::shared_ptr<ConversationsApiService> conversations{};
};

class MessagingE2eTest : public ::testing::Test {
protected:
    // The fake service must be running before any container is built, because every container and
    // REST client points at its API base.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(dataDir.isValid());
        ensureCoreLibInstance();
    }

    // Returns the same path on every call, so the reopened database after the simulated restart
    // reads the file the first run wrote.
    LocalDatabaseOptions aliceDatabase() const
    {
        return localDatabaseOptions(dataDir.filePath(QStringLiteral("local.sqlite3")));
    }

    // The manager is released before the container that opened it is destroyed. All three devices
    // share one data directory, and the crypto providers are installed on each fresh container.
    void launch(Device &d)
    {
        d.manager.reset();
        d.container.reset();
        d.container = makeTestContainer(service, {.credentials = d.credentials,
                                                  .localDatabase = d.localDatabase,
                                                  .sodiumKeypairs = false,
                                                  .dataDir = dataDir.path()});
        installCryptoProviders(*d.container);
    }

    // Builds the REST clients straight from the device's token instead of through the container's
    // login, so bob2, which never registers, still gets authenticated clients. Requires accountId
    // and token to be set first. Uploading the prekey bundle is what lets peers later establish
    // sessions with this device.
    void useToken(Device &d)
    {
        d.prekeys = std::make_shared<PreKeysApiService>(d.token, standardRestOptions(service.apiBase()));
        d.conversations = std::make_shared<ConversationsApiService>(d.token, standardRestOptions(service.apiBase()));
        d.manager = runTask(e2eSessionManagersProvider(*d.container)->open(d.accountId, VeltoSpace::Life));
        runTask(d.manager->generateAndUploadBundle(d.prekeys));
    }

    // The keypair is generated before registerAccount, and the returned ids and access token are
    // copied in before useToken, which needs them.
    void registerAccount(Device &d)
    {
        launch(d);
        runTask(ffiKeypairServiceProvider(*d.container)->generateKeypair());
        const AuthSession session = runTask(authServiceProvider(*d.container)->registerAccount());
        d.accountId = session.accountId;
        d.deviceId = session.deviceId;
        d.token = session.accessToken;
        useToken(d);
    }

    FakeService service;
    QTemporaryDir dataDir;
    Device alice{QStringLiteral("alice")};
    Device bob1{QStringLiteral("bob 1")};
    Device bob2{QStringLiteral("bob 2")};
};

} // namespace

// Alice's on-disk database is created before her first launch so that her container stores into it
// rather than into the default store.
TEST_F(MessagingE2eTest, AliceAndBobsTwoDevicesShareEverything)
{
    alice.localDatabase = std::make_shared<LocalDatabase>(aliceDatabase(), alice.credentials);
    registerAccount(alice);
    registerAccount(bob1);
    // Bob's second device is added directly in the fake account state, not registered, and bob2
    // takes that device's id and token under Bob's account id.
    const FakeAccounts::Device second = service.state<FakeAccounts>().addDevice(bob1.accountId);
    bob2.accountId = bob1.accountId;
    bob2.deviceId = second.deviceId;
    bob2.token = second.accessToken;
    launch(bob2);
    useToken(bob2);

    // Bob's first device listens for delivery hints on its websocket.
    QList<Json> hints;
    // The frame handler is registered, and the socket is waited on for up to 5000 ms, before Alice
    // sends, so the delivery hint cannot arrive unheard.
    const std::shared_ptr<WsClient> bobSocket = wsClientProvider(*bob1.container);
    bobSocket->registerFrameType("message_delivered",
                                 [&hints](const Json &payload, std::string_view) { hints.append(payload); });
    ASSERT_TRUE(runUntil([&] { return bobSocket->isConnected(); }, 5000));

    // Alice opens a direct conversation through her own providers and sends a franked
    // message, one envelope per device of Bob.
    const ConversationCreated created =
        runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob1.accountId));
    const QString conv = created.conversationId;
    // Uses the bundles uploaded by useToken; two devices come back because bob1 and bob2 both
    // uploaded under Bob's account.
    const QList<PeerDeviceInfo> bobDevices =
        runTask(alice.manager->establishSessionWithPeer(bob1.accountId, alice.prekeys));
    ASSERT_EQ(bobDevices.size(), 2);
    // Alice has a single device, so there are no other devices of her own to reach and the list
    // must be empty.
    EXPECT_TRUE(runTask(alice.manager->establishSessionWithOwnDevices(alice.accountId, alice.prekeys, alice.deviceId))
                    .isEmpty());

    FrankingService franking(secretStoreProvider(*alice.container));
    const QByteArray plaintext = R"({"t":"text","body":"저녁 7시에 만나요"})";
    // The commitment is taken over the plaintext before encryption and travels with the send as
    // its frank tag (base64url without padding). The opening key stays on Alice's side.
    const FrankCommitResult commitment = runTask(franking.commit(plaintext));
    QList<EncryptedEnvelope> envelopes;
    // One envelope per device, each carrying its device id, its own ciphertext and whether it is a
    // prekey message.
    for (const DeviceEncryptedMessage &sealed :
         runTask(alice.manager->encryptToAllDevices(bobDevices, bob1.accountId, plaintext)))
        envelopes.append({sealed.deviceId, sealed.message.ciphertext, sealed.message.isPreKey});
    const SendMessageResult sent = runTask(
        conversationsApiServiceProvider(*alice.container)
            ->sendEncryptedMessage(QStringLiteral("cm-1"), conv, envelopes, base64UrlNoPad(commitment.commitment)));
    // The opening key and the committed plaintext are stored under the conversation and message
    // id, which is how the report step below loads them back.
    runTask(franking.storeOpeningKey(conv, sent.messageId, commitment.openingKey));
    runTask(franking.storeEnvelope(conv, sent.messageId, plaintext));
    // The hint must name the same conversation and the same seq that the send returned.
    ASSERT_TRUE(runUntil([&] { return !hints.isEmpty(); }));
    EXPECT_EQ(qs(hints.first()["conversation_id"].get<std::string>()), conv);
    EXPECT_EQ(hints.first()["seq"].get<qint64>(), sent.seq);

    // Each of Bob's devices finds and opens only its own ciphertext.
    for (Device *bob : {&bob1, &bob2}) {
        SCOPED_TRACE(bob->name.toStdString());
        const QList<MessageEnvelopeItem> page = runTask(bob->conversations->fetchMessages(conv));
        ASSERT_EQ(page.size(), 1);
        ASSERT_TRUE(page.first().ciphertext);
        const QByteArray mine = base64UrlDecode(*page.first().ciphertext);
        // Type 3 is how the prekey flag comes back; the record tests show sendMessageBody writing
        // ciphertext_type 3 for isPreKey true.
        EXPECT_EQ(runTask(bob->manager->decryptFromSelf(mine, page.first().ciphertextType == 3, alice.accountId)),
                  plaintext);
        // Checks that a device's ciphertext differs from the one sent to every other device, so no
        // envelope is shared.
        for (const EncryptedEnvelope &other : envelopes) {
            if (other.recipientDeviceId != bob->deviceId) {
                EXPECT_NE(other.ciphertext, mine);
            }
        }
    }
    // Alice's own fetch has no envelope addressed to her device, so its ciphertext is empty.
    EXPECT_EQ(runTask(alice.conversations->fetchMessages(conv)).first().ciphertext, std::nullopt);

    // Alice keeps her own plaintext and the preview in her local database.
    runTask(localMessageStoreProvider(*alice.container)
                ->appendSent(conv, QStringLiteral("2026-01-01T19:00:00.000"), sent.seq,
                             QStringLiteral("저녁 7시에 만나요")));
    // The preview is set once with the original text and is never updated after the edit, which is
    // why the restart check expects the original text there.
    runTask(lastMessageCacheProvider(*alice.container)
                ->set(conv, LastMessage{QStringLiteral("저녁 7시에 만나요"), QStringLiteral("2026-01-01T19:00:00.000"),
                                        true}));

    // A reaction is replaced, then removed.
    runTask(bob1.conversations->addReaction(conv, QStringLiteral("👍"), sent.seq));
    runTask(bob2.conversations->addReaction(conv, QStringLiteral("😂"), sent.seq)); // one account: replaces
    // A single reaction of count 1 remains, and it is not Alice's own, so `mine` is false from her
    // view.
    EXPECT_EQ(runTask(alice.conversations->fetchMessages(conv)).first().reactions,
              (QList<ReactionSummary>{{"😂", 1, false}}));
    // Removing from bob1 clears the reaction that bob2 set, since both devices act for one
    // account.
    runTask(bob1.conversations->removeReaction(conv, sent.seq));
    EXPECT_TRUE(runTask(alice.conversations->fetchMessages(conv)).first().reactions.isEmpty());

    // The read state advances; a pin, an edit and a delete follow.
    EXPECT_EQ(runTask(bob1.conversations->markRead(conv, sent.seq)), sent.seq);
    QList<qint64> readSeqs;
    for (const ReadStateItem &r : runTask(alice.conversations->fetchReadState(conv)))
        readSeqs.append(r.lastReadSeq);
    // One read state per member: Alice, who never marked anything, stays at 0, and Bob is at the
    // seq just read, in that order.
    EXPECT_EQ(readSeqs, (QList<qint64>{0, sent.seq}));
    EXPECT_EQ(runTask(alice.conversations->setPin(conv, sent.seq)), sent.seq);
    const QByteArray edited = R"({"t":"text","body":"저녁 8시에 만나요"})";
    QList<EncryptedEnvelope> edits;
    // The edit is re-encrypted for the same device list over the sessions that already exist.
    for (const DeviceEncryptedMessage &sealed :
         runTask(alice.manager->encryptToAllDevices(bobDevices, bob1.accountId, edited)))
        edits.append({sealed.deviceId, sealed.message.ciphertext, sealed.message.isPreKey});
    runTask(alice.conversations->editMessage(conv, edits, sent.seq));
    // Bob's second device sees the edited flag and decrypts the new text from the replaced
    // envelope.
    const MessageEnvelopeItem afterEdit = runTask(bob2.conversations->fetchMessages(conv)).first();
    EXPECT_TRUE(afterEdit.isEdited);
    EXPECT_EQ(runTask(bob2.manager->decryptFromSelf(base64UrlDecode(*afterEdit.ciphertext),
                                                    afterEdit.ciphertextType == 3, alice.accountId)),
              edited);
    // The local sent record follows the edit, so after the restart it holds the edited text.
    runTask(localMessageStoreProvider(*alice.container)
                ->updateSentText(conv, sent.seq, QStringLiteral("저녁 8시에 만나요")));

    // A true franking proof is accepted and a forged one refused.
    const std::optional<QByteArray> key = runTask(franking.loadOpeningKey(conv, sent.messageId));
    const std::optional<QByteArray> committed = runTask(franking.loadEnvelope(conv, sent.messageId));
    ASSERT_TRUE(key && committed);
    // The true proof pairs the stored opening key with the plaintext that was committed at send
    // time; the evidence is that original text in base64url.
    runTask(bob1.conversations->reportMessage(conv, sent.messageId, QStringLiteral("harassment"), alice.accountId,
                                              base64UrlNoPad(QByteArray("저녁 7시에 만나요")),
                                              FrankingProof::fromBytes(*key, *committed)));
    // The same key with the edited plaintext does not match the commitment, so the service must
    // refuse it with the detail franking_invalid; reaching ADD_FAILURE means it did not throw.
    try {
        runTask(bob1.conversations->reportMessage(conv, sent.messageId, QStringLiteral("harassment"), std::nullopt,
                                                  std::nullopt, FrankingProof::fromBytes(*key, edited)));
        ADD_FAILURE() << "a forged proof was accepted";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.detail(), QStringLiteral("franking_invalid"));
    }
    // Only the report with the true proof was recorded.
    EXPECT_EQ(service.state<FakeConversations>().reports.size(), 1);

    runTask(bob2.conversations->deleteMessage(conv, sent.seq));
    EXPECT_TRUE(runTask(alice.conversations->fetchMessages(conv)).first().isDeleted);

    // An invite makes Alice and Bob contacts.
    const ContactInviteResponse invite = runTask(contactsApiServiceProvider(*alice.container)->createInvite());
    runTask(contactsApiServiceProvider(*bob1.container)->redeemInvite(invite.token));
    EXPECT_EQ(runTask(contactsApiServiceProvider(*alice.container)->listContacts()).first().accountId, bob1.accountId);
    EXPECT_EQ(runTask(contactsApiServiceProvider(*bob1.container)->listContacts()).first().accountId, alice.accountId);

    // An album holds a photo sealed through MediaCryptoService; Bob opens it from the
    // reference that travels inside an end-to-end message.
    const QByteArray photo = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4096, '\x42');
    const MediaRef ref = runTask(mediaCryptoServiceProvider(*alice.container)->encryptAndUpload(photo, "image/png"));
    const auto albums = albumsApiServiceProvider(*alice.container);
    const AlbumOut album = runTask(albums->createAlbum(conv, QStringLiteral("우리 저녁")));
    runTask(albums->addItem(album.albumId, ref.mediaId, 0));
    // The media reference is serialized to JSON and sent as an ordinary end-to-end message. Bob
    // decrypts it from that message alone, so everything downloadAndDecrypt needs travels inside
    // the ciphertext.
    const QByteArray refMessage = dumpJson(ref.toJson());
    QList<EncryptedEnvelope> refEnvelopes;
    for (const DeviceEncryptedMessage &sealed :
         runTask(alice.manager->encryptToAllDevices(bobDevices, bob1.accountId, refMessage)))
        refEnvelopes.append({sealed.deviceId, sealed.message.ciphertext, sealed.message.isPreKey});
    runTask(alice.conversations->sendEncryptedMessage(QStringLiteral("cm-2"), conv, refEnvelopes));
    // Relies on the first item of the fetched page being the newest message, the one carrying the
    // reference.
    const MessageEnvelopeItem refItem = runTask(bob1.conversations->fetchMessages(conv)).first();
    const MediaRef received = MediaRef::fromJson(parseJson(runTask(bob1.manager->decryptFromSelf(
        base64UrlDecode(*refItem.ciphertext), refItem.ciphertextType == 3, alice.accountId))));
    // Bob reads the album through his own container, and its single item must name the media id
    // found in the decrypted reference.
    const AlbumDetailOut detail = runTask(albumsApiServiceProvider(*bob1.container)->getAlbum(album.albumId));
    ASSERT_EQ(detail.items.size(), 1);
    EXPECT_EQ(detail.items.first().mediaId, received.mediaId);
    EXPECT_EQ(runTask(mediaCryptoServiceProvider(*bob1.container)->downloadAndDecrypt(received)), photo);
    // The stored object must not contain the 4096-byte run, so what reached the service is not the
    // photo in plain form.
    EXPECT_FALSE(service.state<FakeMedia>().objects[ref.mediaId].bytes->contains(QByteArray(4096, '\x42')));

    // Alice's local stores survive a restart, and the file holds none of the plaintexts.
    alice.localDatabase.reset();
    alice.container.reset(); // the database closes with the last holder
    QByteArray onDisk;
    // Reads the main file and its write-ahead log together, since recent writes may still sit in
    // the log; a file that fails to open is skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile f(aliceDatabase().path + suffix);
        if (f.open(QIODevice::ReadOnly))
            onDisk += f.readAll();
    }
    ASSERT_FALSE(onDisk.isEmpty());
    // Looks for fragments of the stored texts as UTF-8 bytes in both files; finding none means the
    // plaintext never reached the disk in readable form.
    EXPECT_FALSE(onDisk.contains(QByteArray("저녁")));
    EXPECT_FALSE(onDisk.contains(QByteArray("7시")));
    // Reopened with the same credential store as the first run, then relaunched, as a fresh start
    // of the app would do.
    alice.localDatabase = std::make_shared<LocalDatabase>(aliceDatabase(), alice.credentials);
    launch(alice);
    // The sent record comes back with its seq, the edited text and the time given at append.
    EXPECT_EQ(runTask(localMessageStoreProvider(*alice.container)->getSent(conv)),
              (QList<SentRecord>{
                  {sent.seq, QStringLiteral("저녁 8시에 만나요"), QStringLiteral("2026-01-01T19:00:00.000")}}));
    EXPECT_EQ(runTask(lastMessageCacheProvider(*alice.container)->getAll()).value(conv).p,
              QStringLiteral("저녁 7시에 만나요"));
}
