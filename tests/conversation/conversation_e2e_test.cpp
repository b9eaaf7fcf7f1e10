// Alice on two devices and Bob talk through conversation controllers over the fake
// service with the real native library, each device with its own container,
// credential store, data folder and database file.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_kinds.h"
#include "conversation/conversation_providers.h"
#include "conversation/history_sync.h"
#include "conversation/conversation_platform.h"
#include "conversation/ui/conversation_screen.h"
#include "router/navigator_model.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/read_receipt_mode.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "foundation/local_database.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"
#include "fake_conversations.h"
#include "foundation/clock.h"
#include "foundation/codec.h"
#include "messaging/conversation_draft_store.h"
#include "conversation/opening_messages.h"
#include "messaging/read_markers.h"
#include "fake_account.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_container.h"
#include "conversation_devices.h"
#include "e2e_fixture.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class ConversationActionsTest : public ConversationE2eTest {
protected:
    void SetUp() override
    {
        ConversationE2eTest::SetUp();
        registerAccount(alice);
        bob.clock = bobClock;
        registerAccount(bob);
        conv = runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob.accountId))
                   .conversationId;
        a = open(alice, bob.accountId);
        b = open(bob);
    }
    const QString messagesPath() const
    {
        return QStringLiteral("/v1/conversations/") + conv + QStringLiteral("/messages");
    }

    std::shared_ptr<ManualClock> bobClock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::unique_ptr<ConversationController> a;
    std::unique_ptr<ConversationController> b;
};

} // namespace

TEST_F(ConversationActionsTest, AFailedSendPutsTextAndReplyBackAndActionsRollBack)
{
    runTask(a->sendMessage(QStringLiteral("pin me")));
    ASSERT_EQ(a->messages().size(), 1);
    const ChatMessage first = a->messages().first();

    // The post fails: nothing is shown, the text and its reply target come back.
    a->setReplyTo(first);
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/messages"), 500);
    runTask(a->sendMessage(QStringLiteral("lost?")));
    EXPECT_EQ(a->messages().size(), 1);
    EXPECT_TRUE(a->error()->startsWith(QStringLiteral("전송 실패: ")));
    EXPECT_EQ(a->composerText(), QStringLiteral("lost?"));
    EXPECT_EQ(a->replyTo(), first);
    EXPECT_EQ(runTask(conversationDraftStoreProvider(*alice.container)->getDraft(conv)), QStringLiteral("lost?"));
    EXPECT_TRUE(alice.reporter->tags().contains(QStringLiteral("e2e.send")));

    // Pin, a failed unpin and a failed delete of the pinned message.
    runTask(a->handlePin(first));
    EXPECT_EQ(a->pinnedSeq(), first.seq);
    service.failNext("PUT", QStringLiteral("/v1/conversations/:id/pin"), 500);
    runTask(a->unpin());
    EXPECT_EQ(a->pinnedSeq(), first.seq);
    EXPECT_EQ(a->error(), QStringLiteral("고정 해제 실패"));
    service.failNext("DELETE", QStringLiteral("/v1/conversations/:id/messages/:seq"), 500);
    runTask(a->handleDelete(first));
    EXPECT_FALSE(a->messages().first().isDeleted);
    EXPECT_EQ(a->pinnedSeq(), first.seq); // the pin comes back with the message
    EXPECT_EQ(a->error(), QStringLiteral("삭제 실패"));

    // A failed reaction goes back; a report without a known message id sends nothing.
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/messages/:seq/reactions"), 500);
    runTask(a->handleReaction(first, QStringLiteral("👍")));
    EXPECT_TRUE(a->messages().first().reactions.isEmpty());
    EXPECT_EQ(a->error(), QStringLiteral("반응 전송 실패"));
    QStringList snacks;
    QObject::connect(&b->state(), &ConversationState::snackRequested,
                     [&snacks](const QString &text, int) { snacks << text; });
    runTask(b->loadMessages()); // Bob's clock is driven by hand: his hint debounce waits
    ASSERT_EQ(b->messages().size(), 1);
    ChatMessage unknown = b->messages().first();
    unknown.seq = 999;
    runTask(b->handleReport(unknown, QStringLiteral("spam")));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("이 메시지는 신고할 수 없습니다 (메시지 ID를 알 수 없음).")});
    runTask(b->handleReport(b->messages().first(), QStringLiteral("spam")));
    ASSERT_EQ(service.state<FakeConversations>().reports.size(), 1);
    EXPECT_EQ(service.state<FakeConversations>().reports.first().body["evidence"],
              Json(ss(base64UrlNoPad(QByteArray("pin me")))));

    // Closing records the newest seq shown for the chat list's unread mark.
    const qint64 newest = b->messages().last().seq;
    b->close();
    ASSERT_TRUE(
        runUntil([&] { return runTask(readMarkerStoreProvider(*bob.container)->lastReadSeq(conv)) == newest; }, 3000));

    // The timer: set, then off; a reopened conversation shows what was set last.
    runTask(a->setDisappearing(3600));
    EXPECT_EQ(a->disappearingTtl(), 3600);
    a = open(alice, bob.accountId);
    EXPECT_TRUE(runUntil([&] { return a->disappearingTtl() == 3600; }, 3000));
    runTask(a->setDisappearing(0));
    EXPECT_FALSE(a->disappearingTtl());
    a = open(alice, bob.accountId);
    EXPECT_FALSE(a->disappearingTtl());
}

TEST_F(ConversationActionsTest, HandedTextsGoOutOnceInOrderAtTheOpeningAndLeaveTheComposerAlone)
{
    a.reset();
    const auto drafts = conversationDraftStoreProvider(*alice.container);
    runTask(drafts->setDraft(conv, QStringLiteral("반쯤 쓴 글")));
    const auto openings = openingMessagesProvider(*alice.container);
    openings->hand(conv, QStringLiteral("첫 답"));
    openings->hand(conv, QStringLiteral("둘째 답"));
    openings->hand(conv, QStringLiteral("  \n"));

    a = open(alice, bob.accountId);
    const auto sentTexts = [this] {
        QStringList texts;
        for (const ChatMessage &m : a->messages())
            if (m.isMine)
                texts << m.text;
        return texts;
    };
    ASSERT_TRUE(runUntil([&] { return sentTexts().size() == 2; }, 10000));
    EXPECT_EQ(sentTexts(), (QStringList{QStringLiteral("첫 답"), QStringLiteral("둘째 답")}));
    EXPECT_EQ(a->composerText(), QStringLiteral("반쯤 쓴 글"));
    EXPECT_EQ(runTask(drafts->getDraft(conv)), QStringLiteral("반쯤 쓴 글"));
    runTask(b->pullAfterCursor());
    ASSERT_EQ(b->messages().size(), 2);
    EXPECT_EQ(b->messages().first().text, QStringLiteral("첫 답"));

    // Opened again, the conversation sends nothing more.
    a.reset();
    a = open(alice, bob.accountId);
    QTest::qWait(500);
    EXPECT_EQ(service.state<FakeConversations>().byId(conv)->messages.size(), 2u);
}

TEST_F(ConversationActionsTest, AnOwnMessageIsReadOnlyOnceThePeerOpenedIt)
{
    // Both share their read state whatever the other does.
    readReceiptModeProvider(*alice.container).choose(ReadReceiptMode::Transparent);
    readReceiptModeProvider(*bob.container).choose(ReadReceiptMode::Transparent);
    runTask(b->sendMessage(QStringLiteral("읽었어?")));
    ASSERT_EQ(b->messages().size(), 1);
    const qint64 seq = b->messages().first().seq;
    const auto readBy = [&](const Device &d) {
        return service.state<FakeConversations>().byId(conv)->readSeq.value(d.accountId, 0);
    };
    // Bob's own opening moves his own read position, which says nothing of Alice.
    runTask(b->loadMessages());
    ASSERT_TRUE(runUntil([&] { return readBy(bob) == seq; }, 3000));
    runTask(b->refreshReadState());
    EXPECT_EQ(b->peerReadSeq(), 0);
    EXPECT_FALSE(b->messages().first().isRead);

    runTask(a->loadMessages());
    ASSERT_TRUE(runUntil([&] { return readBy(alice) == seq; }, 3000));
    runTask(b->refreshReadState());
    EXPECT_EQ(b->peerReadSeq(), seq);
    EXPECT_TRUE(b->messages().first().isRead);
}

TEST_F(ConversationActionsTest, ThePeersEditsDeletesAndReactionsShowWithoutReopening)
{
    runTask(a->sendMessage(QStringLiteral("앨리스")));
    runTask(b->sendMessage(QStringLiteral("처음")));
    runTask(b->sendMessage(QStringLiteral("지울 것")));
    ASSERT_TRUE(runUntil([&] { return a->messages().size() == 3; }, 5000));
    runTask(b->loadMessages()); // Bob's clock is driven by hand: his hint debounce waits
    ASSERT_EQ(b->messages().size(), 3);
    const ChatMessage alices = b->messages()[0];
    const ChatMessage first = b->messages()[1];
    const ChatMessage doomed = b->messages()[2];

    runTask(b->handleEdit(first, QStringLiteral("고친 처음")));
    runTask(b->handleReaction(alices, QStringLiteral("👍")));
    runTask(b->handleDelete(doomed));
    ASSERT_FALSE(b->error()) << b->error()->toStdString();
    const auto shown = [&] {
        const ChatMessage *edited = bySeq(*a, first.seq);
        const ChatMessage *reacted = bySeq(*a, alices.seq);
        const ChatMessage *deleted = bySeq(*a, doomed.seq);
        return edited && edited->text == QStringLiteral("고친 처음") && edited->isEdited && reacted &&
               reacted->reactions == QList<ReactionSummary>{{QStringLiteral("👍"), 1, false}} && deleted &&
               deleted->isDeleted;
    };
    EXPECT_TRUE(runUntil(shown, 5000));
    EXPECT_EQ(a->messages().size(), 3);

    // Taken back, the reaction goes from Alice's screen too.
    runTask(b->handleReaction(b->messages()[0], QStringLiteral("👍")));
    EXPECT_TRUE(runUntil([&] { return bySeq(*a, alices.seq)->reactions.isEmpty(); }, 5000));
}

TEST_F(ConversationActionsTest, GhostReadReceiptsNeitherSendNorFetchReadState)
{
    // Alice keeps asking for read state for her own bubbles: only Bob's requests count.
    auto bobs = [&](const QByteArray &method, const QString &suffix) {
        int n = 0;
        for (const FakeRequest &r : service.requestsTo(method, QStringLiteral("/v1/conversations/") + conv + suffix))
            n += r.bearer() == bob.token ? 1 : 0;
        return n;
    };
    // Bob's screen asked once as it opened, before the choice.
    runUntil([&] { return bobs("GET", QStringLiteral("/read-state")) > 0; }, 2000);
    readReceiptModeProvider(*bob.container).choose(ReadReceiptMode::Ghost);
    service.clearRequests();
    runTask(a->sendMessage(QStringLiteral("seen?")));
    ASSERT_TRUE(runUntil([&] {
        runTask(b->loadMessages());
        return b->messages().size() == 1;
    }));
    runUntil([] { return false; }, 300);
    EXPECT_EQ(bobs("POST", QStringLiteral("/read")), 0);
    EXPECT_EQ(bobs("GET", QStringLiteral("/read-state")), 0);

    // Back to sharing: the next load reads the newest message and asks for the peer's state.
    readReceiptModeProvider(*bob.container).choose(ReadReceiptMode::Transparent);
    runTask(a->sendMessage(QStringLiteral("now?")));
    ASSERT_TRUE(runUntil([&] {
        runTask(b->loadMessages());
        return b->messages().size() == 2;
    }));
    EXPECT_TRUE(runUntil([&] { return bobs("POST", QStringLiteral("/read")) > 0; }));
    EXPECT_TRUE(runUntil([&] { return bobs("GET", QStringLiteral("/read-state")) > 0; }));
}

TEST_F(ConversationActionsTest, AmbientHoldsItsReadingBackUntilThePeerShares)
{
    const auto readBy = [&](const Device &d) {
        return service.state<FakeConversations>().byId(conv)->readSeq.value(d.accountId, 0);
    };
    const auto bobsReads = [&] {
        int n = 0;
        for (const FakeRequest &r :
             service.requestsTo("POST", QStringLiteral("/v1/conversations/") + conv + QStringLiteral("/read")))
            n += r.bearer() == bob.token ? 1 : 0;
        return n;
    };
    // Alice writes as a ghost: her message says nothing of her reading. Bob, on the
    // default, reads it and sees no read mark of hers: he sends none of his.
    ASSERT_EQ(readReceiptModeProvider(*bob.container).value(), ReadReceiptMode::Ambient);
    readReceiptModeProvider(*alice.container).choose(ReadReceiptMode::Ghost);
    runTask(a->sendMessage(QStringLiteral("봤어?")));
    ASSERT_TRUE(runUntil([&] {
        runTask(b->loadMessages());
        return b->messages().size() == 1;
    }));
    EXPECT_FALSE(b->messages().first().sharesReading);
    runTask(b->refreshReadState());
    runUntil([] { return false; }, 300);
    EXPECT_EQ(bobsReads(), 0);
    EXPECT_EQ(readBy(bob), 0);

    // Alice shares hers from now on: once Bob sees her mark, the reading he held back
    // goes too, and Alice's message shows as read.
    runTask(b->sendMessage(QStringLiteral("응")));
    readReceiptModeProvider(*alice.container).choose(ReadReceiptMode::Transparent);
    ASSERT_TRUE(runUntil([&] {
        runTask(a->loadMessages());
        return a->messages().size() == 2;
    }));
    ASSERT_TRUE(runUntil([&] { return readBy(alice) > 0; }, 3000));
    runTask(b->refreshReadState());
    EXPECT_GT(b->peerReadSeq(), 0);
    ASSERT_TRUE(runUntil([&] { return readBy(bob) >= a->messages().first().seq; }, 3000));
    runTask(a->refreshReadState());
    EXPECT_TRUE(a->messages().first().isRead);
}

// That the peer shares their reading is read from the conversation's history, so it
// holds when the conversation opens again after a restart, before any read mark of
// theirs is seen.
TEST_F(ConversationActionsTest, ThePeersWordOnSharingOutlivesARestart)
{
    const auto readBy = [&](const Device &d) {
        return service.state<FakeConversations>().byId(conv)->readSeq.value(d.accountId, 0);
    };
    runTask(b->sendMessage(QStringLiteral("기억해?")));
    ASSERT_EQ(b->messages().size(), 1);
    const qint64 seq = b->messages().first().seq;
    // Alice's open conversation shows it and, told by it that Bob shares, sends her reading.
    ASSERT_TRUE(runUntil([&] { return readBy(alice) == seq; }, 5000));
    ASSERT_TRUE(a->messages().first().sharesReading);
    // Edited, it says so still.
    runTask(b->handleEdit(b->messages().first(), QStringLiteral("기억하지?")));
    ASSERT_TRUE(runUntil([&] { return a->messages().first().text == QStringLiteral("기억하지?"); }, 5000));
    EXPECT_TRUE(a->messages().first().sharesReading);

    // Alice restarts; the service has no read position of anyone's any more.
    a.reset();
    launch(alice);
    ASSERT_TRUE(runTask(authServiceProvider(*alice.container)->loadSession()));
    service.state<FakeConversations>().byId(conv)->readSeq.clear();
    a = open(alice, bob.accountId);
    EXPECT_TRUE(runUntil([&] { return readBy(alice) == seq; }, 5000));
    EXPECT_EQ(a->peerReadSeq(), 0);
}

TEST_F(ConversationActionsTest, HintsAreDebouncedAndTypingExpiresOnTheClock)
{
    runTask(a->sendMessage(QStringLiteral("one")));
    runTask(a->sendMessage(QStringLiteral("two")));
    ASSERT_EQ(a->messages().size(), 2);
    const qint64 newest = a->messages().last().seq;
    // Bob's pulls: Alice's screen pulls too when Bob's reading reaches her.
    const auto bobsPulls = [&] {
        int n = 0;
        for (const FakeRequest &r : service.requestsTo("GET", messagesPath()))
            n += r.bearer() == bob.token ? 1 : 0;
        return n;
    };
    // Let the real hints arrive, then count pulls from here on.
    QCoreApplication::processEvents();
    runUntil([] { return false; }, 200);
    service.clearRequests();
    for (int i = 0; i < 5; ++i) {
        b->onDeliveredHint(MessageDeliveredEvent{conv, newest + 100});
        bobClock->advance(100);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(bobsPulls(), 0);
    bobClock->advance(50);
    ASSERT_TRUE(runUntil([&] { return bobsPulls() == 1; }, 3000));
    runUntil([] { return false; }, 200);
    EXPECT_EQ(bobsPulls(), 1);
    ASSERT_TRUE(runUntil([&] { return b->messages().size() == 2; }, 3000));
    // A hint for a shown seq says it changed: one pull reads it again.
    b->onDeliveredHint(MessageDeliveredEvent{conv, newest});
    bobClock->advance(200);
    ASSERT_TRUE(runUntil([&] { return bobsPulls() == 2; }, 3000));
    runUntil([] { return false; }, 100);
    EXPECT_EQ(bobsPulls(), 2);
    EXPECT_EQ(b->messages().size(), 2);

    // The peer's typing row: kept 6 s after the last notice, renewed by a new one.
    b->onPeerTyping(TypingEvent{conv, true});
    bobClock->advance(4000);
    b->onPeerTyping(TypingEvent{conv, true});
    bobClock->advance(4000);
    EXPECT_TRUE(b->peerTyping());
    bobClock->advance(2001);
    EXPECT_FALSE(b->peerTyping());

    // Own typing: one notice per 2 s while typing; clearing sends at once.
    service.clearWsReceived();
    const auto typingFrames = [&] {
        int n = 0;
        for (const QString &f : service.wsReceived())
            n += f.contains(QStringLiteral("\"type\":\"typing\""));
        return n;
    };
    b->setComposerText(QStringLiteral("a"));
    b->setComposerText(QStringLiteral("ab"));
    b->setComposerText(QStringLiteral("abc"));
    ASSERT_TRUE(runUntil([&] { return typingFrames() >= 1; }, 3000));
    bobClock->advance(2500);
    b->setComposerText(QStringLiteral("abcd"));
    b->setComposerText(QString());
    ASSERT_TRUE(runUntil([&] { return typingFrames() >= 3; }, 3000));
    runUntil([] { return false; }, 100);
    EXPECT_EQ(typingFrames(), 3);
}

TEST_F(ConversationActionsTest, AViewedViewOnceStaysDeletedAndItsRefusedDeleteIsNotRetried)
{
    QFile photo(alice.dir->filePath(QStringLiteral("once.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray("jpeg bytes of a view-once photo"));
    photo.close();
    alice.container->override(
        imageFilePickerProviderKey,
        std::shared_ptr<ImageFilePicker>(std::make_shared<FixedImageFilePicker>(photo.fileName())));
    runTask(a->attachImage(true));
    ASSERT_EQ(a->messages().size(), 1) << a->error().value_or(QString()).toStdString();
    runTask(b->loadMessages());
    ASSERT_EQ(b->messages().size(), 1);
    const ChatMessage once = b->messages().first();
    ASSERT_TRUE(mediaOf(once) && mediaOf(once)->viewOnce);

    const std::optional<QByteArray> bytes = runTask(b->openViewOnce(once));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("jpeg bytes of a view-once photo"));
    service.state<FakeConversations>().refuseDeletingOthers = true;
    runTask(b->viewOnceClosed(once));
    EXPECT_TRUE(b->messages().first().isDeleted);
    {
        const HistoryScope where{QStringLiteral("life"), bob.accountId, conv};
        const QList<KeptMessage> rows = runTask(historyStoreProvider(*bob.container)->bySeqs(where, {once.seq}));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows.first().deleted);
    }
    // The refusal is final: reloads show the tombstone and ask nothing again.
    service.clearRequests();
    runTask(b->loadMessages());
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(b->messages().first().isDeleted);
    EXPECT_EQ(service.countTo("DELETE", messagesPath() + QStringLiteral("/") + QString::number(once.seq)), 0);
    b.reset();
    b = open(bob);
    ASSERT_EQ(b->messages().size(), 1);
    EXPECT_TRUE(b->messages().first().isDeleted);

    // An image above the cap fails before it is read.
    QFile big(alice.dir->filePath(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(ConversationController::kMaxImageBytes + 1));
    big.close();
    alice.container->override(imageFilePickerProviderKey,
                              std::shared_ptr<ImageFilePicker>(std::make_shared<FixedImageFilePicker>(big.fileName())));
    runTask(a->attachImage(false));
    EXPECT_TRUE(a->error()->startsWith(QStringLiteral("첨부 전송 실패: ")));
    EXPECT_EQ(a->messages().size(), 1);
}

TEST_F(ConversationActionsTest, SetUpWithoutAPeerOrWithAFailingPeerSetUp)
{
    // Three members: no peer, no sessions, the emblem stays forming, yet ready.
    service.state<FakeConversationMembers>().byConversation.insert(
        conv, parseJson(QStringLiteral(R"([{"account_id":"%1"},{"account_id":"%2"},{"account_id":"acc-third"}])")
                            .arg(alice.accountId, bob.accountId)
                            .toUtf8()));
    auto group = std::make_unique<ConversationController>(*alice.container, conv);
    runTask(group->start());
    EXPECT_TRUE(group->e2eReady());
    EXPECT_FALSE(group->peerAccountId());
    EXPECT_EQ(group->emblemState(), ConnectionEmblemState::Forming);
    runTask(group->sendMessage(QStringLiteral("to nobody")));
    EXPECT_TRUE(group->messages().isEmpty());

    // The peer's bundles cannot be fetched: the set-up error, not ready, no history load.
    service.failNext("GET", QStringLiteral("/v1/prekeys/:accountId"), 500);
    service.clearRequests();
    auto failing = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
    runTask(failing->start());
    EXPECT_FALSE(failing->e2eReady());
    EXPECT_EQ(failing->error(), QStringLiteral("보안 연결에 실패했어요. 다시 시도해 주세요."));
    EXPECT_TRUE(alice.reporter->tags().contains(QStringLiteral("e2e.init")));
    EXPECT_EQ(service.countTo("GET", messagesPath()), 0);
}

// What an input method does when a syllable is finished: commits it.
static void commitText(QWidget *w, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// Bob's conversation screen against Alice's engine: rows arrive as she posts, the
// composer sends with Enter (an unfinished Hangul syllable included) exactly once.
TEST_F(ConversationE2eTest, ScreenShowsArrivingRowsAndSendsWithEnterIncludingPreedit)
{
    conv = registerPair(service, alice, bob);
    auto a = open(alice, bob.accountId);
    runTask(a->sendMessage(QStringLiteral("안녕 밥")));

    NavigatorModel nav;
    QWidget window;
    auto *screen = showConversationScreen(window, QSize(480, 800), *bob.container, nav, conv);
    ASSERT_TRUE(
        runUntil([&] { return screen->controller().e2eReady() && screen->rowsModel()->rowCount() == 2; }, 30000));
    const QModelIndex header = screen->rowsModel()->index(0);
    EXPECT_EQ(header.data(ConversationRowsModel::DayLabelRole).toString(), QStringLiteral("오늘"));
    EXPECT_EQ(header.data(Qt::DisplayRole).toString(), QStringLiteral("연결됐습니다"));
    const QString spoken = screen->rowsModel()->index(1).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("상대방, 안녕 밥"))) << spoken.toStdString();
    EXPECT_EQ(screen->title(), alice.accountId.left(8));

    runTask(a->sendMessage(QStringLiteral("두 번째")));
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowCount() == 3; }, 15000));
    EXPECT_TRUE(screen->isAtBottom());

    // Typed letters and an unfinished syllable: the send button wakes, Alice sees typing.
    ComposeEdit *composer = screen->composer();
    composer->setFocus();
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    commitText(composer, QStringLiteral("보내"));
    QInputMethodEvent preedit(QStringLiteral("요"), {});
    QApplication::sendEvent(composer, &preedit);
    EXPECT_EQ(composer->fullText(), QStringLiteral("보내요"));
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return a->peerTyping(); }, 5000));

    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(composer->toPlainText(), QString());
    EXPECT_EQ(composer->fullText(), QString());
    ASSERT_TRUE(runUntil([&] { return a->messages().size() == 3; }, 15000));
    EXPECT_EQ(a->messages().last().text, QStringLiteral("보내요"));
    EXPECT_FALSE(a->messages().last().isMine);
    QTest::keyClick(composer, Qt::Key_Return); // an empty composer sends nothing
    spin(300);
    EXPECT_EQ(a->messages().size(), 3);
    EXPECT_EQ(screen->rowsModel()->rowCount(), 4);

    // Shift+Enter breaks the line and sends nothing.
    commitText(composer, QStringLiteral("줄"));
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    commitText(composer, QStringLiteral("바꿈"));
    EXPECT_EQ(composer->toPlainText(), QStringLiteral("줄\n바꿈"));
    EXPECT_EQ(a->messages().size(), 3);
}

// Older rows paged in at the top leave the rows in view where they were; a new row
// while the view is scrolled up does not move it either.
TEST_F(ConversationE2eTest, ScreenPagesOlderRowsInWithoutMovingTheView)
{
    conv = registerPair(service, alice, bob);
    auto a = open(alice, bob.accountId);
    for (int i = 1; i <= 70; ++i)
        runTask(a->sendMessage(QStringLiteral("메시지 %1").arg(i)));

    NavigatorModel nav;
    QWidget window;
    auto *screen = showConversationScreen(window, QSize(480, 700), *bob.container, nav, conv);
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowCount() == 51; }, 30000));
    ASSERT_TRUE(screen->controller().hasOlder());
    spin(50);
    EXPECT_TRUE(screen->isAtBottom());
    EXPECT_FALSE(screen->scrollDownButton()->isVisible());

    // To the top: the older page comes in above what is shown.
    MessageListView *list = screen->list();
    const QModelIndex first = screen->rowsModel()->index(1);
    const qint64 anchorSeq = first.data(ConversationRowsModel::SeqRole).toLongLong();
    list->verticalScrollBar()->setValue(0);
    const int anchorTop = list->visualRect(screen->rowsModel()->index(1)).top();
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowCount() == 71; }, 30000));
    spin(50);
    const int row = screen->rowsModel()->rowOfSeq(anchorSeq);
    ASSERT_EQ(row, 21);
    EXPECT_NEAR(list->visualRect(screen->rowsModel()->index(row)).top(), anchorTop, 1);
    EXPECT_TRUE(screen->scrollDownButton()->isVisible());

    // A new row while scrolled up: the view stays; the button takes it to the bottom.
    runTask(a->sendMessage(QStringLiteral("새 메시지")));
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowCount() == 72; }, 15000));
    spin(50);
    EXPECT_NEAR(list->visualRect(screen->rowsModel()->index(row)).top(), anchorTop, 1);
    screen->scrollDownButton()->click();
    spin(50);
    EXPECT_TRUE(screen->isAtBottom());
}

// A jump to a message older than the shown rows (a search result, a quote) pages
// them in first and lands on the message itself.
TEST_F(ConversationE2eTest, ScreenJumpsToAMessageBeforeTheShownRows)
{
    conv = registerPair(service, alice, bob);
    auto a = open(alice, bob.accountId);
    for (int i = 1; i <= 70; ++i)
        runTask(a->sendMessage(QStringLiteral("메시지 %1").arg(i)));
    const qint64 target = a->messages().at(2).seq;

    NavigatorModel nav;
    QWidget window;
    auto *screen = showConversationScreen(window, QSize(480, 700), *bob.container, nav, conv);
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowCount() == 51; }, 30000));
    ASSERT_EQ(screen->rowsModel()->rowOfSeq(target), -1);

    screen->controller().scrollToSeq(target);
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowOfSeq(target) > 0; }, 30000));
    ASSERT_TRUE(runUntil([&] { return !screen->list()->isAnimating(); }, 5000));
    const QModelIndex index = screen->rowsModel()->index(screen->rowsModel()->rowOfSeq(target));
    EXPECT_EQ(screen->list()->currentIndex(), index);
    const QRect rect = screen->list()->visualRect(index);
    EXPECT_GE(rect.top(), 0);
    EXPECT_LE(rect.bottom(), screen->list()->viewport()->height());
    EXPECT_TRUE(screen->scrollDownButton()->isVisible());
    EXPECT_FALSE(screen->isAtBottom());

    // A seq that never existed pages in what there is and moves nothing.
    const int value = screen->list()->verticalScrollBar()->value();
    screen->controller().scrollToSeq(target + 100000);
    spin(100);
    EXPECT_EQ(screen->list()->verticalScrollBar()->value(), value);
}

TEST_F(ConversationActionsTest, AVoiceFileIsSentAsVoiceAndKeptUntilItLeftAndFailuresSayVoice)
{
    const QString path = alice.dir->filePath(QStringLiteral("voice.m4a"));
    const auto record = [&path] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("m4a bytes of a short voice letter"));
    };

    // The post fails: the voice error, nothing shown, the recording stays for a retry.
    record();
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/messages"), 500);
    runTask(a->sendVoice(path, 3200));
    EXPECT_TRUE(a->messages().isEmpty());
    ASSERT_TRUE(a->error());
    EXPECT_TRUE(a->error()->startsWith(QStringLiteral("음성 전송 실패: "))) << a->error()->toStdString();
    EXPECT_TRUE(QFile::exists(path));

    // Sent: a voice bubble with its length here and at Bob's; the file is gone.
    runTask(a->sendVoice(path, 3200));
    ASSERT_EQ(a->messages().size(), 1) << a->error().value_or(QString()).toStdString();
    const ChatMessage sent = a->messages().first();
    ASSERT_TRUE(mediaOf(sent));
    EXPECT_TRUE(mediaOf(sent)->isVoice());
    EXPECT_EQ(mediaOf(sent)->durationMs, 3200);
    EXPECT_FALSE(QFile::exists(path));
    runTask(b->loadMessages());
    ASSERT_EQ(b->messages().size(), 1);
    ASSERT_TRUE(mediaOf(b->messages().first()));
    EXPECT_EQ(*mediaOf(b->messages().first()), *mediaOf(sent));
    EXPECT_EQ(runTask(mediaCryptoServiceProvider(*bob.container)->downloadAndDecrypt(*mediaOf(sent))),
              QByteArray("m4a bytes of a short voice letter"));

    // Reopened from the kept history, it is still a voice letter on both sides.
    a.reset();
    a = open(alice, bob.accountId);
    ASSERT_EQ(a->messages().size(), 1);
    EXPECT_EQ(a->messages().first().content, sent.content);

    // A recording that cannot be read sends nothing.
    runTask(a->sendVoice(alice.dir->filePath(QStringLiteral("missing.m4a")), 1000));
    EXPECT_EQ(a->messages().size(), 1);
    EXPECT_TRUE(a->error()->startsWith(QStringLiteral("음성 전송 실패: ")));
}

TEST_F(ConversationActionsTest, OlderServerPagesAreDecryptedOnceAndKeptForTheNextRun)
{
    for (int i = 0; i < 60; ++i)
        runTask(a->sendMessage(QStringLiteral("m%1").arg(i)));
    ASSERT_EQ(a->messages().size(), 60);
    runTask(b->loadMessages());
    ASSERT_EQ(b->messages().size(), ConversationsApiService::kPageLimit);
    EXPECT_TRUE(b->hasOlder());

    service.clearRequests();
    runTask(b->loadOlder());
    EXPECT_EQ(service.countTo("GET", messagesPath()), 1);
    EXPECT_FALSE(b->hasOlder());
    const auto texts = [](const ConversationController &c) {
        QStringList out;
        for (const ChatMessage &m : c.messages())
            out << m.text;
        return out;
    };
    QStringList expected;
    for (int i = 0; i < 60; ++i)
        expected << QStringLiteral("m%1").arg(i);
    EXPECT_EQ(texts(*b), expected);

    // Bob restarts over the same stores: the older page comes from the kept history
    // (the server's newest page does not hold it), nothing is decrypted again.
    b.reset();
    launch(bob);
    ASSERT_TRUE(runTask(authServiceProvider(*bob.container)->loadSession()));
    b = open(bob);
    EXPECT_EQ(texts(*b), expected);
    EXPECT_FALSE(b->error()) << b->error()->toStdString();
}

// The server's page never removes what this device kept: a page whose range spans
// kept rows it leaves out (seq 1 and seq 10^12) erases nothing, now or after a restart.
TEST_F(ConversationActionsTest, AForgedPageRangeErasesNoKeptHistory)
{
    for (int i = 0; i < 5; ++i)
        runTask(a->sendMessage(QStringLiteral("m%1").arg(i)));
    runTask(b->loadMessages());
    const auto texts = [](const ConversationController &c) {
        QStringList out;
        for (const ChatMessage &m : c.messages())
            out << m.text;
        return out;
    };
    const QStringList all{QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"),
                          QStringLiteral("m4")};
    ASSERT_EQ(texts(*b), all);

    // The server now lists seq 1 and the last message relabelled as seq 10^12.
    FakeConversation *c = service.state<FakeConversations>().byId(conv);
    ASSERT_EQ(c->messages.size(), 5u);
    c->messages.erase(c->messages.begin() + 1, c->messages.begin() + 4);
    c->messages.back().seq = 1'000'000'000'000;
    for (int run = 0; run < 2; ++run) {
        b.reset();
        launch(bob);
        ASSERT_TRUE(runTask(authServiceProvider(*bob.container)->loadSession()));
        b = open(bob);
        EXPECT_EQ(texts(*b), all) << "run " << run;
    }
}

// Pages the service sends over the reply limit are asked for in smaller pieces: a
// peer's huge messages never keep the newest ones from showing, and one that alone
// is over the limit shows as a mark in its place.
TEST_F(ConversationActionsTest, HugeMessagesNeverKeepTheRestFromLoading)
{
    for (int i = 0; i < 10; ++i)
        runTask(a->sendMessage(QStringLiteral("m%1").arg(i)));
    FakeConversation *c = service.state<FakeConversations>().byId(conv);
    ASSERT_EQ(c->messages.size(), 10u);
    const auto pad = [&](int index, qsizetype bytes) {
        for (FakeEnvelope &e : c->messages[index].envelopes)
            e.ciphertext = QString(bytes, QLatin1Char('A'));
    };
    pad(3, 17 * 1024 * 1024); // alone over the limit
    pad(6, 6 * 1024 * 1024);  // over it only together
    pad(7, 6 * 1024 * 1024);
    const qint64 hugeSeq = c->messages[3].seq;

    runTask(b->loadMessages(), 60000); // pages of many MiB are slow to decrypt under the sanitizers
    QStringList texts;
    for (const ChatMessage &m : b->messages())
        texts << m.text;
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2"), HistorySync::kTooLargeText,
                           QStringLiteral("m4"), QStringLiteral("m5"), QStringLiteral("m8"), QStringLiteral("m9")}));
    EXPECT_EQ(b->messages()[3].seq, hugeSeq);
    EXPECT_FALSE(b->error());

    // Live pulls page around them the same way.
    runTask(a->sendMessage(QStringLiteral("m10")));
    pad(int(c->messages.size()) - 1, 17 * 1024 * 1024);
    runTask(a->sendMessage(QStringLiteral("m11")));
    runTask(b->pullAfterCursor(), 60000); // pages of many MiB are slow to decrypt under the sanitizers
    ASSERT_GE(b->messages().size(), 2);
    EXPECT_EQ(b->messages().last().text, QStringLiteral("m11"));
    EXPECT_EQ(b->messages()[b->messages().size() - 2].text, HistorySync::kTooLargeText);
}

TEST_F(ConversationActionsTest, KeptRowsPageInBeforeTheServersOlderPages)
{
    // 250 kept messages older than anything the server lists now.
    b.reset();
    service.state<FakeConversations>().byId(conv)->nextSeq = 1001;
    const HistoryScope where{QStringLiteral("life"), bob.accountId, conv};
    QList<KeptMessage> kept;
    for (qint64 seq = 1; seq <= 250; ++seq) {
        KeptMessage m;
        m.seq = seq;
        m.messageId = QStringLiteral("kept-%1").arg(seq);
        m.serverTime = QStringLiteral("2026-03-01T10:00:00.000Z");
        m.plaintext = QStringLiteral(R"({"t":"text","body":"k%1"})").arg(seq).toUtf8();
        kept.append(m);
    }
    runTask(historyStoreProvider(*bob.container)->keep(where, kept));
    runTask(a->sendMessage(QStringLiteral("new")));

    b = open(bob);
    ASSERT_EQ(b->messages().size(), ConversationController::kKeptPage + 1);
    EXPECT_EQ(b->messages().first().text, QStringLiteral("k51"));
    EXPECT_EQ(b->messages().last().text, QStringLiteral("new"));
    EXPECT_TRUE(b->hasOlder());

    // The next rows come from the kept history without asking the server.
    service.clearRequests();
    runTask(b->loadOlder());
    EXPECT_EQ(service.countTo("GET", messagesPath()), 0);
    ASSERT_EQ(b->messages().size(), 251);
    EXPECT_EQ(b->messages().first().text, QStringLiteral("k1"));
    EXPECT_TRUE(b->hasOlder());
    // Beyond them, the server: it has nothing older, so paging ends.
    runTask(b->loadOlder());
    EXPECT_EQ(service.countTo("GET", messagesPath()), 1);
    EXPECT_EQ(b->messages().size(), 251);
    EXPECT_FALSE(b->hasOlder());
}

TEST_F(ConversationActionsTest, AReconnectedSocketPullsWhatWasSentWhileItWasAway)
{
    const std::shared_ptr<WsClient> ws = wsClientProvider(*bob.container);
    ASSERT_TRUE(runUntil([&] { return ws->state() == WsConnectionState::connected; }, 5000));
    int readies = 0;
    QObject::connect(ws.get(), &WsClient::ready, [&readies] { ++readies; });

    // Every socket drops; Alice's message is sent while Bob's is away, so its hint is lost.
    service.wsCloseAll(1011, QStringLiteral("restart"));
    ASSERT_TRUE(runUntil([&] { return ws->state() != WsConnectionState::connected; }, 3000));
    runTask(a->sendMessage(QStringLiteral("while you were away")));
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(b->messages().isEmpty());

    // Bob's socket comes back after its back-off (on his clock) and one pull catches up.
    service.clearRequests();
    for (int i = 0; i < 40 && readies == 0; ++i) {
        bobClock->advance(1000);
        runUntil([&] { return readies > 0; }, 300);
    }
    ASSERT_EQ(readies, 1);
    ASSERT_TRUE(runUntil([&] { return b->messages().size() == 1; }, 5000));
    EXPECT_EQ(b->messages().first().text, QStringLiteral("while you were away"));
    runUntil([] { return false; }, 200);
    // Bob's pulls only: Alice's socket dropped too, and hers may be back by now.
    int bobsPulls = 0;
    for (const FakeRequest &r : service.requestsTo("GET", messagesPath()))
        bobsPulls += r.bearer() == bob.token ? 1 : 0;
    EXPECT_EQ(bobsPulls, 1);
}

namespace {

// Alice's phone (registered) and her desktop, linked: the desktop takes over the
// login the link handed it, which names no device.
class LinkedDesktopTest : public ConversationE2eTest {
protected:
    void SetUp() override
    {
        ConversationE2eTest::SetUp();
        registerAccount(alice);
        registerAccount(bob);
        conv = runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob.accountId))
                   .conversationId;
        const FakeAccounts::Device added = service.state<FakeAccounts>().addDevice(alice.accountId);
        desktopDeviceId = added.deviceId;
        launch(desktop);
        const Json handoff{{"space_id", ss(service.state<FakeAccounts>().byId(alice.accountId)->spaceId)},
                           {"access_token", ss(added.accessToken)},
                           {"refresh_token", "r"}};
        runTask(desktop.credentials->write(kDesktopHandoffKey, QString::fromUtf8(dumpJson(handoff))));
        const std::optional<AuthSession> session = runTask(authServiceProvider(*desktop.container)->loadSession());
        ASSERT_TRUE(session);
        desktop.accountId = session->accountId;
        desktop.deviceId = session->deviceId;
        desktop.token = added.accessToken;
        publish(desktop);
    }

    static const ChatMessage *withText(const ConversationController &c, const QString &text)
    {
        for (const ChatMessage &m : c.messages())
            if (m.text == text)
                return &m;
        return nullptr;
    }

    Device &desktop = alice2;
    QString desktopDeviceId;
};

} // namespace

TEST_F(LinkedDesktopTest, TheDesktopKeepsItsOwnDeviceIdAndLearnsItIfAnEarlierTakeOverDidNot)
{
    EXPECT_EQ(desktop.deviceId, desktopDeviceId);
    const AuthSession stored = AuthSession::fromJsonText(*runTask(desktop.credentials->read(kLifeSessionKey)));
    EXPECT_EQ(stored.deviceId, desktopDeviceId);

    // A login kept without the id (taken over by an older version) learns it at start.
    AuthSession older = stored;
    older.deviceId.clear();
    runTask(desktop.credentials->write(kLifeSessionKey, older.toJsonText()));
    launch(desktop);
    EXPECT_EQ(runTask(authServiceProvider(*desktop.container)->loadSession())->deviceId, desktopDeviceId);
    EXPECT_EQ(AuthSession::fromJsonText(*runTask(desktop.credentials->read(kLifeSessionKey))).deviceId,
              desktopDeviceId);
}

TEST_F(LinkedDesktopTest, ThePhoneSeesWhatTheDesktopWroteAndTheOtherWayRound)
{
    Device carol{QStringLiteral("carol")};
    registerAccount(carol);
    const QString toCarol =
        runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(carol.accountId))
            .conversationId;
    auto d = open(desktop, bob.accountId);
    auto p = open(alice, bob.accountId);
    auto b = open(bob);

    // A message each way between the two devices of one account.
    runTask(d->sendMessage(QStringLiteral("데스크톱에서")));
    runTask(p->loadMessages());
    const ChatMessage *fromDesktop = withText(*p, QStringLiteral("데스크톱에서"));
    ASSERT_TRUE(fromDesktop);
    EXPECT_TRUE(fromDesktop->isMine);
    runTask(p->sendMessage(QStringLiteral("폰에서")));
    runTask(d->loadMessages());
    const ChatMessage *fromPhone = withText(*d, QStringLiteral("폰에서"));
    ASSERT_TRUE(fromPhone);
    EXPECT_TRUE(fromPhone->isMine);
    const qint64 phoneSeq = fromPhone->seq;

    // An edit, a reaction to Bob's message and a delete made on the desktop.
    runTask(b->sendMessage(QStringLiteral("밥이에요")));
    runTask(d->loadMessages());
    ASSERT_TRUE(withText(*d, QStringLiteral("밥이에요")));
    const ChatMessage bobs = *withText(*d, QStringLiteral("밥이에요"));
    runTask(d->handleEdit(*withText(*d, QStringLiteral("데스크톱에서")), QStringLiteral("데스크톱에서 고침")));
    runTask(d->handleReaction(bobs, QStringLiteral("👍")));
    runTask(d->handleDelete(*bySeq(*d, phoneSeq)));
    EXPECT_FALSE(d->error()) << d->error()->toStdString();
    runTask(p->loadMessages());
    const ChatMessage *edited = withText(*p, QStringLiteral("데스크톱에서 고침"));
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->isEdited);
    EXPECT_EQ(bySeq(*p, bobs.seq)->reactions, (QList<ReactionSummary>{{QStringLiteral("👍"), 1, true}}));
    EXPECT_TRUE(bySeq(*p, phoneSeq)->isDeleted);

    // A message forwarded on the desktop reaches the phone in the other conversation.
    runTask(d->handleForward(bobs, toCarol));
    ASSERT_FALSE(d->error()) << d->error()->toStdString();
    ConversationController phoneToCarol(*alice.container, toCarol, carol.accountId);
    runTask(phoneToCarol.start(), 30000);
    ASSERT_EQ(phoneToCarol.messages().size(), 1);
    const ChatMessage *forwarded = &phoneToCarol.messages().first();
    EXPECT_TRUE(forwarded->text.endsWith(QStringLiteral("밥이에요"))) << forwarded->text.toStdString();
    EXPECT_TRUE(forwarded->isMine);
    EXPECT_TRUE(desktop.reporter->tags().isEmpty()) << desktop.reporter->tags().join(u' ').toStdString();
}
