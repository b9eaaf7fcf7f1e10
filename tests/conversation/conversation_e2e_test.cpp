// Alice on two devices and Bob talk through conversation controllers over the fake
// service with the real native library, each device with its own container,
// credential store, data folder and database file.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_platform.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "foundation/local_database.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/messaging_providers.h"
#include "wallet/wallet_service.h"
#include "fake_conversations.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_container.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class FixedImageFilePicker final : public ImageFilePicker {
public:
    explicit FixedImageFilePicker(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return m_path; }

private:
    QString m_path;
};

struct Device {
    QString name{};
    QString accountId{};
    QString deviceId{};
    QString token{};
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::unique_ptr<AppContainer> container{};
};

class ConversationE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
    }

    void launch(Device &d)
    {
        d.container.reset();
        auto database = std::make_shared<LocalDatabase>(
            LocalDatabaseOptions{
                d.dir->filePath(QStringLiteral("local.sqlite3")),
                {QStringLiteral("velto.sent."), QStringLiteral("velto.lastmsg."), QStringLiteral("velto.draft.")},
                QStringLiteral("velto.localdb.key.v1")},
            d.credentials);
        d.container = makeTestContainer(service, {.credentials = d.credentials,
                                                  .localDatabase = database,
                                                  .reporter = d.reporter,
                                                  .sodiumKeypairs = false,
                                                  .dataDir = d.dir->path()});
        installCryptoProviders(*d.container);
    }

    void publish(Device &d)
    {
        auto prekeys = std::make_shared<PreKeysApiService>(d.token, standardRestOptions(service.apiBase()));
        auto manager = runTask(e2eSessionManagersProvider(*d.container)->open(d.accountId, VeltoSpace::Life));
        runTask(manager->generateAndUploadBundle(prekeys));
    }

    void registerAccount(Device &d)
    {
        launch(d);
        runTask(ffiKeypairServiceProvider(*d.container)->generateKeypair());
        const AuthSession session = runTask(authServiceProvider(*d.container)->registerAccount());
        d.accountId = session.accountId;
        d.deviceId = session.deviceId;
        d.token = session.accessToken;
        publish(d);
    }

    void addDevice(Device &d, const Device &of)
    {
        const FakePreKeys::Device second = service.state<FakePreKeys>().addDevice(service, of.accountId);
        d.accountId = of.accountId;
        d.deviceId = second.deviceId;
        d.token = second.accessToken;
        runTask(
            d.credentials->write(kLifeSessionKey, AuthSession{d.accountId, d.deviceId, {}, d.token, {}}.toJsonText()));
        launch(d);
        EXPECT_TRUE(runTask(authServiceProvider(*d.container)->loadSession()));
        publish(d);
    }

    std::unique_ptr<ConversationController> open(Device &d, std::optional<QString> peer = std::nullopt)
    {
        auto controller = std::make_unique<ConversationController>(*d.container, conv, peer);
        runTask(controller->start(), 30000);
        EXPECT_TRUE(controller->e2eReady())
            << d.name.toStdString() << " " << controller->error().value_or(QString()).toStdString();
        return controller;
    }

    static const ChatMessage *bySeq(const ConversationController &c, qint64 seq)
    {
        for (const ChatMessage &m : c.messages())
            if (m.seq == seq)
                return &m;
        return nullptr;
    }

    FakeService service;
    QString conv;
    Device alice{QStringLiteral("alice")};
    Device alice2{QStringLiteral("alice 2")};
    Device bob{QStringLiteral("bob")};
};

} // namespace

TEST_F(ConversationE2eTest, AliceOnTwoDevicesAndBobShareHistoryThatSurvivesRestarts)
{
    registerAccount(alice);
    registerAccount(bob);
    addDevice(alice2, alice);
    conv = runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob.accountId))
               .conversationId;
    for (Device *d : {&alice, &alice2, &bob})
        ASSERT_TRUE(runUntil([&] { return wsClientProvider(*d->container)->isConnected(); }, 5000))
            << d->name.toStdString();

    auto a = open(alice, bob.accountId);
    auto b = open(bob); // the peer from the member list
    auto a2 = open(alice2);
    EXPECT_EQ(b->peerAccountId(), alice.accountId);

    // Alice types; Bob sees it.
    a->setComposerText(QStringLiteral("안"));
    ASSERT_TRUE(runUntil([&] { return b->peerTyping(); }, 5000));

    // Text, a reply, a photo, a glyph, an animated sticker and a payment request.
    runTask(a->sendMessage(QStringLiteral("첫 메시지")));
    ASSERT_EQ(a->messages().size(), 1) << a->error().value_or(QString()).toStdString();
    const ChatMessage first = a->messages().first();
    a->setReplyTo(first);
    runTask(a->sendMessage(QStringLiteral("답장입니다")));
    QFile photo(alice.dir->filePath(QStringLiteral("PHOTO.PNG")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray("\x89PNG fake picture bytes", 24));
    photo.close();
    alice.container->override(
        imageFilePickerProviderKey,
        std::shared_ptr<ImageFilePicker>(std::make_shared<FixedImageFilePicker>(photo.fileName())));
    runTask(a->attachImage(false));
    runTask(a->sendSticker(StickerItem{QString(), QStringLiteral("👍"), std::nullopt}));
    runTask(a->sendStickerAsset(QStringLiteral("heart_pulse")));
    runTask(walletServiceProvider(*alice.container)->createWallet(QStringLiteral("life")));
    QString walletAddress;
    runTask(a->startPaymentRequest([&walletAddress](QString address) -> QCoro::Task<std::optional<PaymentRequest>> {
        walletAddress = address;
        co_return PaymentRequest{address, QStringLiteral("0.5"), QStringLiteral("ETH"), 8453, std::nullopt};
    }));
    ASSERT_EQ(a->messages().size(), 6) << a->error().value_or(QString()).toStdString();
    EXPECT_TRUE(walletAddress.startsWith(QStringLiteral("0x")));

    // Bob sees each of its kind from delivery hints alone.
    ASSERT_TRUE(runUntil([&] { return b->messages().size() == 6; }, 15000)) << b->messages().size();
    const QList<ChatMessage> seen = b->messages();
    EXPECT_EQ(seen[0].text, QStringLiteral("첫 메시지"));
    EXPECT_FALSE(seen[0].isMine);
    EXPECT_EQ(seen[1].replySeq, first.seq);
    EXPECT_EQ(seen[1].replyPreview, QStringLiteral("첫 메시지"));
    ASSERT_TRUE(seen[2].media);
    EXPECT_EQ(seen[2].media->mime, QStringLiteral("image/png"));
    EXPECT_EQ(seen[3].sticker, QStringLiteral("👍"));
    EXPECT_EQ(seen[4].stickerAsset, QStringLiteral("heart_pulse"));
    ASSERT_TRUE(seen[5].paymentRequest);
    EXPECT_EQ(seen[5].paymentRequest->address, walletAddress);

    // Bob reacts; Alice's next load shows it.
    runTask(b->handleReaction(seen[0], QStringLiteral("❤")));
    runTask(a->loadMessages());
    ASSERT_NE(bySeq(*a, first.seq), nullptr);
    EXPECT_EQ(bySeq(*a, first.seq)->reactions, (QList<ReactionSummary>{{QStringLiteral("❤"), 1, false}}));
    // A reload shows Alice's own photo and stickers as what they were.
    EXPECT_TRUE(bySeq(*a, seen[2].seq)->media);
    EXPECT_EQ(bySeq(*a, seen[4].seq)->stickerAsset, QStringLiteral("heart_pulse"));

    // Alice edits one message and deletes another.
    runTask(a->handleEdit(*bySeq(*a, first.seq), QStringLiteral("  고친 메시지  ")));
    runTask(a->handleDelete(*bySeq(*a, seen[3].seq)));
    EXPECT_FALSE(a->error()) << a->error().value_or(QString()).toStdString();
    for (ConversationController *c : {b.get(), a2.get()}) {
        runTask(c->loadMessages(), 30000);
        ASSERT_NE(bySeq(*c, first.seq), nullptr);
        EXPECT_EQ(bySeq(*c, first.seq)->text, QStringLiteral("고친 메시지"));
        EXPECT_TRUE(bySeq(*c, first.seq)->isEdited);
        EXPECT_TRUE(bySeq(*c, seen[3].seq)->isDeleted);
    }
    // Alice's second device shows her messages as hers.
    ASSERT_EQ(a2->messages().size(), 6);
    for (const ChatMessage &m : a2->messages())
        EXPECT_TRUE(m.isMine) << m.seq;
    EXPECT_EQ(bySeq(*a2, seen[4].seq)->stickerAsset, QStringLiteral("heart_pulse"));

    // Bob closes; Alice sends 60 more; Bob reopens and sees them all.
    b->close();
    b.reset();
    for (int i = 1; i <= 60; ++i)
        runTask(a->sendMessage(QStringLiteral("more %1").arg(i)));
    ASSERT_EQ(a->messages().size(), 66) << a->error().value_or(QString()).toStdString();
    b = open(bob);
    ASSERT_EQ(b->messages().size(), 66);
    EXPECT_EQ(b->messages().last().text, QStringLiteral("more 60"));
    EXPECT_EQ(bySeq(*b, first.seq)->text, QStringLiteral("고친 메시지"));
    b->close();
    b.reset();

    // Bob restarts over the same stores: the whole history is back, nothing opened twice.
    launch(bob);
    ASSERT_TRUE(runTask(authServiceProvider(*bob.container)->loadSession()));
    b = open(bob);
    ASSERT_EQ(b->messages().size(), 66);
    EXPECT_EQ(bySeq(*b, first.seq)->text, QStringLiteral("고친 메시지"));
    EXPECT_EQ(bySeq(*b, first.seq)->reactions, (QList<ReactionSummary>{{QStringLiteral("❤"), 1, true}}));
    EXPECT_TRUE(bySeq(*b, seen[3].seq)->isDeleted);
    EXPECT_TRUE(bySeq(*b, seen[2].seq)->media);
    EXPECT_TRUE(bySeq(*b, seen[5].seq)->paymentRequest);
    EXPECT_EQ(b->messages().last().text, QStringLiteral("more 60"));
    for (const ChatMessage &m : b->messages())
        EXPECT_FALSE(m.isMine) << m.seq;
    EXPECT_FALSE(bob.reporter->tags().contains(QStringLiteral("e2e.load")));
    EXPECT_FALSE(bob.reporter->tags().contains(QStringLiteral("conversation.history_damaged")));

    // The database file holds none of the message texts.
    runTask(historyStoreProvider(*bob.container)->flush());
    QByteArray bytes;
    for (const char *suffix : {"", "-wal"}) {
        QFile file(bob.dir->filePath(QStringLiteral("local.sqlite3")) + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    ASSERT_FALSE(bytes.isEmpty());
    for (const QString &text : {QStringLiteral("고친 메시지"), QStringLiteral("more 60"), QStringLiteral("답장입니다")})
        EXPECT_FALSE(bytes.contains(text.toUtf8())) << text.toStdString();
}
