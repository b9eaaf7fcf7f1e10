// Every kind of message the application registers, together: Alice on two devices
// and Bob share text, photos, stickers and payment requests through the fake service
// and keep them across restarts, and Bob's screen draws each kind.
#include "commerce/commerce_module.h"
#include "commerce/sticker_kind.h"
#include "commerce/ui/sticker_kind_view.h"
#include "conversation/conversation_providers.h"
#include "conversation/ui/media_bubble.h"
#include "ui/widgets/message_list_view.h"
#include "conversation/ui/message_text.h"
#include "foundation/local_database.h"
#include "wallet/payment_kinds.h"
#include "wallet/ui/payment_kind_views.h"
#include "wallet/wallet_module.h"
#include "wallet/wallet_service.h"
#include "../conversation/e2e_fixture.h"
#include "../conversation/screen_pair.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The kinds the composition root adds for the wallet and commerce areas.
void registerOtherAreasKinds(AppContainer &c)
{
    registerWalletMessageKinds(c);
    registerCommerceMessageKinds(c);
}

class EveryKindE2eTest : public ConversationE2eTest {
protected:
    void prepare(AppContainer &c) override { registerOtherAreasKinds(c); }
};

class EveryKindScreenTest : public ScreenPairTest {
protected:
    void SetUp() override
    {
        ScreenPairTest::SetUp();
        openBoth(registerOtherAreasKinds);
    }
};

} // namespace

TEST_F(EveryKindE2eTest, AliceOnTwoDevicesAndBobShareHistoryThatSurvivesRestarts)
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
    runTask(sendSticker(*a, StickerItem{QString(), QStringLiteral("👍"), std::nullopt}));
    runTask(sendStickerAsset(*a, QStringLiteral("heart_pulse")));
    runTask(walletServiceProvider(*alice.container)->createWallet(QStringLiteral("life")));
    QString walletAddress;
    runTask(startPaymentRequest(*a, [&walletAddress](QString address) -> QCoro::Task<std::optional<PaymentRequest>> {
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
    ASSERT_TRUE(mediaOf(seen[2]));
    EXPECT_EQ(mediaOf(seen[2])->mime, QStringLiteral("image/png"));
    ASSERT_TRUE(stickerOf(seen[3]));
    EXPECT_EQ(stickerOf(seen[3])->glyph, QStringLiteral("👍"));
    ASSERT_TRUE(stickerOf(seen[4]));
    EXPECT_EQ(stickerOf(seen[4])->asset, QStringLiteral("heart_pulse"));
    ASSERT_TRUE(paymentRequestOf(seen[5]));
    EXPECT_EQ(paymentRequestOf(seen[5])->address, walletAddress);

    // Bob reacts; Alice's next load shows it.
    runTask(b->handleReaction(seen[0], QStringLiteral("❤")));
    runTask(a->loadMessages());
    ASSERT_NE(bySeq(*a, first.seq), nullptr);
    EXPECT_EQ(bySeq(*a, first.seq)->reactions, (QList<ReactionSummary>{{QStringLiteral("❤"), 1, false}}));
    // A reload shows Alice's own photo and stickers as what they were.
    EXPECT_TRUE(mediaOf(*bySeq(*a, seen[2].seq)));
    EXPECT_EQ(stickerOf(*bySeq(*a, seen[4].seq))->asset, QStringLiteral("heart_pulse"));

    // Alice's second device has opened all six before any is changed: a message deleted before a device ever
    // held its copy comes back without a sender, and only the sending device knows it as its own.
    ASSERT_TRUE(runUntil([&] { return a2->messages().size() == 6; }, 15000)) << a2->messages().size();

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
    EXPECT_EQ(stickerOf(*bySeq(*a2, seen[4].seq))->asset, QStringLiteral("heart_pulse"));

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
    EXPECT_TRUE(mediaOf(*bySeq(*b, seen[2].seq)));
    EXPECT_TRUE(paymentRequestOf(*bySeq(*b, seen[5].seq)));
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

// Every kind of bubble on Bob's real screen, in Korean, saved as a picture for a
// reviewer's look: text with a mention, a spoiler and a link, a reply with its
// quote, a reaction, a photo, a glyph and an animated sticker, a voice message, a
// view-once photo, a payment request and a deleted message.
TEST_F(EveryKindScreenTest, EveryKindOfBubbleIsDrawnOnTheScreen)
{
    window.resize(520, 1400);
    runTask(a->sendMessage(QStringLiteral("안녕하세요 @민지 님, 내일 회의 자료 공유합니다.")));
    const ChatMessage question = a->messages().last();
    runTask(a->sendMessage(QStringLiteral("결말은 ||주인공이 돌아온다|| 입니다")));
    runTask(a->sendMessage(QStringLiteral("자료는 여기 있어요 https://example.com/meeting")));
    a->setReplyTo(question);
    runTask(a->sendMessage(QStringLiteral("네, 확인했습니다!")));
    runTask(a->attachImageBytes(pngOf({640, 480}, QColor(30, 160, 90)), QStringLiteral("image/png")));
    runTask(sendSticker(*a, StickerItem{QString(), QStringLiteral("👍"), std::nullopt}));
    runTask(sendStickerAsset(*a, QStringLiteral("heart_pulse")));
    QTemporaryDir dir;
    const QString voice = dir.filePath(QStringLiteral("voice.m4a"));
    {
        QFile file(voice);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("m4a bytes of a short voice message"));
    }
    runTask(a->sendVoice(voice, 3200));
    runTask(a->attachImageBytes(pngOf({320, 240}, QColor(200, 60, 60)), QStringLiteral("image/png"), true));
    runTask(walletServiceProvider(*alice.container)->createWallet(QStringLiteral("life")));
    runTask(startPaymentRequest(*a, [](QString address) -> QCoro::Task<std::optional<PaymentRequest>> {
        co_return PaymentRequest{address, QStringLiteral("0.5"), QStringLiteral("ETH"), 8453, std::nullopt};
    }));
    runTask(a->sendMessage(QStringLiteral("곧 지울 메시지")));
    runTask(a->handleDelete(a->messages().last()));
    ASSERT_EQ(a->messages().size(), 11) << a->error().value_or(QString()).toStdString();

    ConversationRowsModel *rows = screen->rowsModel();
    ASSERT_TRUE(runUntil([&] { return rows->rowCount() == 12 && rows->messageAt(11)->isDeleted; }, 20000))
        << rows->rowCount();
    runTask(screen->controller().handleReaction(*rows->messageAt(1), QStringLiteral("❤")));
    ASSERT_TRUE(runUntil([&] { return rows->messageAt(1)->reactions.size() == 1; }, 5000));

    // Every kind is on the list, each drawn as its kind calls for: by the painter its
    // area registered, or as a text or deleted bubble.
    auto *delegate = qobject_cast<ConversationDelegate *>(screen->list()->itemDelegate());
    ASSERT_TRUE(delegate);
    QSet<QString> looks;
    for (int r = 1; r < rows->rowCount(); ++r) {
        QStyleOptionViewItem option;
        option.rect = screen->list()->visualRect(rows->index(r));
        option.widget = screen->list();
        const ConversationDelegate::RowGeometry g = delegate->geometry(option, rows->index(r));
        looks.insert(g.painter ? QString::fromLatin1(g.painter->metaObject()->className())
                               : QString::number(int(g.kind)));
    }
    EXPECT_EQ(looks,
              (QSet<QString>{QString::number(int(BubbleKind::Deleted)), QStringLiteral("velto::PaymentCardPainter"),
                             QStringLiteral("velto::StickerMessagePainter"), QStringLiteral("velto::VoiceRowPainter"),
                             QStringLiteral("velto::ViewOncePainter"), QStringLiteral("velto::MediaBubble"),
                             QString::number(int(BubbleKind::ReceivedText))}));
    // The photo arrives decoded before the picture is taken.
    auto *photos = screen->findChild<MediaBubble *>();
    ASSERT_TRUE(photos);
    const ChatMessage photo = *rows->messageAt(5);
    ASSERT_TRUE(runUntil([&] { return photos->measure(photo, 400) != QSize(180, 180); }, 10000));
    screen->list()->scrollTo(rows->index(1), MessageListView::PositionAtTop);
    QTest::qWait(100);

    const QString out = QDir::current().absoluteFilePath(QStringLiteral("test_output"));
    QDir().mkpath(out);
    const QString path = out + QStringLiteral("/conversation_every_kind.png");
    ASSERT_TRUE(window.grab().save(path));
    std::printf("conversation with every kind of bubble: %s\n", qPrintable(path));
}
