// The conversation screen's bar, menus, banners, sheets and dialogs: pure tables for
// what they compute, offscreen widgets for their input, and Bob's screen against
// Alice's engine on the fake service where the server's answer matters.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_kinds.h"
#include "conversation/conversation_platform.h"
#include "conversation/ui/conversation_banners.h"
#include "conversation/ui/conversation_screen.h"
#include "conversation/ui/conversation_sheets.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/key_verify_store.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_database.h"
#include "foundation/preference_store.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/messaging_providers.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/l10n/korean_particles.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"
#include "fake_conversations.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_pictures.h"
#include "test_container.h"
#include "test_accounts.h"
#include "conversation_devices.h"
#include "e2e_fixture.h"
#include "sheet_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Builds a plain text row for the tables and sheets. Every other field keeps its ChatMessage
// default until the caller sets it, as the deleted, voice and photo rows do. The time label
// follows the seq, so rows can be told apart in failure output.
ChatMessage textMessage(qint64 seq, const QString &text, bool mine = false)
{
    ChatMessage m;
    m.seq = seq;
    m.text = text;
    m.isMine = mine;
    // seq % 10 keeps the minute to one digit. For example, seq 12 gives "오후 3:02" and seq 4 gives
    // "오후 3:04".
    m.time = QStringLiteral("오후 3:0%1").arg(seq % 10);
    return m;
}

// Collects only the textual entries, in menu order. It skips separators and the QWidgetAction that
// carries the reaction row, so expected lists name just the labelled actions.
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && !qobject_cast<QWidgetAction *>(a))
            out << a->text();
    return out;
}

// Matches the exact label and returns the first hit, or nullptr when no action carries that text.
// Callers trigger the result directly.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Takes the first QWidgetAction and casts its default widget. The result is nullptr when the menu
// has no widget action, or when that widget is not a ReactionRow.
ReactionRow *reactionRowOf(QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (auto *w = qobject_cast<QWidgetAction *>(a))
            return qobject_cast<ReactionRow *>(w->defaultWidget());
    return nullptr;
}

} // namespace

// ---- tables

TEST(ConversationSheetsParts, TimerWordsPickTheLargestWholeUnit)
{
    // A larger unit is used only when it divides the seconds evenly. So 5400 s is 90 minutes but
    // 1.5 hours, giving "90분". 90 s is not whole minutes, giving "90초". 604800 s stays "7일"
    // because the table has no week case.
    const struct {
        qint64 seconds;
        const char *words;
    } cases[] = {
        {3600, "1시간"}, {86400, "1일"},  {604800, "7일"}, {120, "2분"},
        {90, "90초"},    {7200, "2시간"}, {5400, "90분"},  {1, "1초"},
    };
    // Streaming the seconds names the failing row when a case does not match.
    for (const auto &c : cases)
        EXPECT_EQ(formatTtl(c.seconds), QString::fromUtf8(c.words)) << c.seconds;
}

// The preview looks up the pinned seq among the shown rows. A plain row gives its text; deleted,
// audio and image rows give fixed words. A row with no text, or a seq that is not loaded such as
// 99, falls back to "고정된 메시지".
TEST(ConversationSheetsParts, PinnedPreviewNamesWhatIsPinned)
{
    ChatMessage deleted = textMessage(2, QStringLiteral("gone"));
    deleted.isDeleted = true;
    // The voice row has no text and only an audio mime. The photo row has a caption, yet its
    // expected preview is "사진", so the media kind wins over the caption.
    ChatMessage voice = textMessage(4, QString());
    MediaRef voiceRef;
    voiceRef.mime = QStringLiteral("audio/mp4");
    voice.content = mediaContent(voiceRef);
    ChatMessage photo = textMessage(5, QStringLiteral("caption"));
    MediaRef photoRef;
    photoRef.mime = QStringLiteral("image/jpeg");
    photo.content = mediaContent(photoRef);
    const QList<ChatMessage> shown{textMessage(1, QStringLiteral("hello")), deleted, voice, photo,
                                   textMessage(6, QString())};
    const struct {
        std::optional<qint64> seq;
        const char *preview;
    } cases[] = {
        {1, "hello"}, {2, "삭제된 메시지"}, {4, "음성 메시지"},
        {5, "사진"},  {6, "고정된 메시지"}, {99, "고정된 메시지"}, // outside the loaded rows
    };
    for (const auto &c : cases)
        EXPECT_EQ(pinnedPreview(shown, c.seq), QString::fromUtf8(c.preview)) << *c.seq;
}

// Searching runs asynchronously, so every query is followed by polling isSearching or the result
// list before anything is read.
TEST(ConversationSheetsParts, SearchSheetFindsTrimmedCaseless)
{
    ChatMessage deleted = textMessage(3, QStringLiteral("Hello deleted"));
    deleted.isDeleted = true;
    const QList<ChatMessage> corpus{textMessage(1, QStringLiteral("hello there"), true),
                                    textMessage(2, QStringLiteral("nothing")), deleted,
                                    textMessage(4, QStringLiteral("Say HELLO"))};
    // The sheet searches only the rows handed to it. The corpus mixes an own row, a non-matching
    // row, a deleted match and an upper-case match.
    MessageSearchSheet sheet(MessageSearchSheet::over(corpus));
    sheet.resize(400, 500);
    sheet.show();
    // The query is padded and mixed-case. It must still match "hello there" (1) and "Say HELLO"
    // (4), and must not match the deleted row 3.
    QTest::keyClicks(sheet.field(), QStringLiteral("  hELlo "));
    ASSERT_TRUE(runUntil([&] { return !sheet.isSearching(); }, 1000));
    // Results are ordered by descending seq, so 4 comes before 1.
    EXPECT_EQ(sheet.resultSeqs(), (QList<qint64>{4, 1})); // newest first, the deleted one left out
    EXPECT_FALSE(sheet.emptyLabel()->isVisible());
    sheet.field()->clear();
    QTest::keyClicks(sheet.field(), QStringLiteral("zzz"));
    ASSERT_TRUE(runUntil([&] { return !sheet.isSearching(); }, 1000));
    EXPECT_TRUE(sheet.resultSeqs().isEmpty());
    // The empty label appears only for a non-blank query with no matches. The blank query below
    // hides it again.
    EXPECT_TRUE(sheet.emptyLabel()->isVisible());
    EXPECT_EQ(sheet.emptyLabel()->text(), QStringLiteral("검색 결과 없음"));
    // setText replaces the whole field in one step, unlike keyClicks, which types character by
    // character.
    sheet.field()->setText(QStringLiteral("   "));
    ASSERT_TRUE(runUntil([&] { return !sheet.isSearching(); }, 1000));
    EXPECT_FALSE(sheet.emptyLabel()->isVisible()); // a blank query shows nothing at all

    // Down moves into the results, Enter chooses.
    sheet.field()->setText(QStringLiteral("hello"));
    // This waits on the result count itself, so it passes only once the "hello" matches are listed
    // again after the blank query.
    ASSERT_TRUE(runUntil([&] { return sheet.resultSeqs().size() == 2; }, 1000));
    std::optional<qint64> chosen;
    QObject::connect(&sheet, &MessageSearchSheet::chosen, [&chosen](qint64 seq) { chosen = seq; });
    // The window is activated and the field focused so that Down moves focus into the result list.
    // Return there then emits chosen with the first result's seq, 4.
    sheet.activateWindow();
    sheet.field()->setFocus();
    QTest::keyClick(sheet.field(), Qt::Key_Down);
    QTest::keyClick(sheet.results(), Qt::Key_Return);
    EXPECT_EQ(chosen, 4);
}

// One in-memory store is shared by two banners. Dismissing in conv-a must write a flag for conv-a
// alone.
TEST(ConversationSheetsParts, NoticeDismissedInOneConversationOnly)
{
    // The inner scope destroys both banners before the store is queried. This shows the dismissal
    // lives in the preference store, not in the widget.
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    {
        DmMetaBlindBanner a(prefs, QStringLiteral("conv-a"));
        DmMetaBlindBanner b(prefs, QStringLiteral("conv-b"));
        // setWanted(true) asks for the banner. A banner whose conversation was already dismissed
        // still stays hidden, as the reopened one shows below.
        a.setWanted(true);
        b.setWanted(true);
        // The banner is never placed in a shown window, so the check is only that nothing hid it
        // explicitly.
        EXPECT_TRUE(a.isVisibleTo(nullptr) || !a.isHidden());
        EXPECT_EQ(a.firstLine()->text(), QStringLiteral("VELTO는 이 대화를 알지 못해요."));
        EXPECT_EQ(a.closeButton()->accessibleName(), QStringLiteral("안내 닫기"));
        a.closeButton()->click();
        EXPECT_TRUE(a.isHidden());
        EXPECT_FALSE(b.isHidden());
    }
    EXPECT_TRUE(hasSeenDmMetaBlindBanner(*prefs, QStringLiteral("conv-a")));
    EXPECT_FALSE(hasSeenDmMetaBlindBanner(*prefs, QStringLiteral("conv-b")));
    // Opened again: the dismissed notice never shows; a conversation of two messages shows none.
    DmMetaBlindBanner again(prefs, QStringLiteral("conv-a"));
    again.setWanted(true);
    EXPECT_TRUE(again.isHidden());
    DmMetaBlindBanner few(prefs, QStringLiteral("conv-b"));
    // With setWanted(false) the banner hides even though conv-b was never dismissed.
    few.setWanted(false);
    EXPECT_TRUE(few.isHidden());
}

// The row always has six buttons, even if quickReactions holds fewer. The button for the emoji
// passed in starts checked, here index 2.
TEST(ConversationSheetsParts, ReactionRowOffersSixAndWalksByKeys)
{
    ReactionRow row(QStringLiteral("😂"));
    ASSERT_EQ(row.buttons().size(), 6);
    EXPECT_LE(quickReactions().size(), 6);
    EXPECT_TRUE(row.buttons()[2]->isChecked());
    QString chosen;
    QObject::connect(&row, &ReactionRow::chosen, [&chosen](const QString &e) { chosen = e; });
    row.show();
    row.activateWindow();
    row.buttons()[0]->setFocus();
    // Focus movement wraps at both ends. Left from 0 goes to 5; Right from 5 goes to 0, then to 1,
    // and Return chooses quickReactions()[1].
    QTest::keyClick(row.buttons()[0], Qt::Key_Left); // wraps to the last
    EXPECT_EQ(row.focusWidget(), row.buttons()[5]);
    QTest::keyClick(row.buttons()[5], Qt::Key_Right);
    QTest::keyClick(row.buttons()[0], Qt::Key_Right);
    QTest::keyClick(row.buttons()[1], Qt::Key_Return);
    EXPECT_EQ(chosen, quickReactions()[1]);

    // A mouse click and the screen reader's action each choose once.
    QStringList all;
    // This second connection records every emission from here on. The first lambda still runs but
    // only overwrites chosen, so `all` checks the count.
    QObject::connect(&row, &ReactionRow::chosen, [&all](const QString &e) { all.append(e); });
    QTest::mouseClick(row.buttons()[3], Qt::LeftButton);
    EXPECT_EQ(all, QStringList{quickReactions()[3]});
    // The screen reader path presses button 4 through its first accessible action. The list must
    // then hold exactly two entries, showing that neither a mouse click nor the accessible action
    // emits twice.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(row.buttons()[4]);
    ASSERT_TRUE(button && button->actionInterface());
    const QStringList actions = button->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    button->actionInterface()->doAction(actions.first());
    QTest::qWait(200); // a pressed button's click may come a moment later
    EXPECT_EQ(all, (QStringList{quickReactions()[3], quickReactions()[4]}));
}

// ---- Bob's screen against Alice's engine

namespace {

// Groups one account's state: its own credential store, a temporary directory for its database and
// data, and a container built in registerAccount. accountId stays empty until registration.
struct Client {
    QString accountId{};
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<AppContainer> container{};
};

// Starts the fake service and registers Alice and Bob, each with a separate container. Alice then
// creates a direct conversation with Bob and starts her controller, so each test begins with Alice
// able to send before Bob's screen opens.
class ConversationSheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
        for (Client *c : {&alice, &bob})
            registerAccount(*c);
        // The conversation id comes from Alice's side. Bob's screen later opens the same id.
        conv = runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob.accountId))
                   .conversationId;
        a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
        // Start is given 30 s. e2eReady is asserted so that sends in the tests do not race Alice's
        // session setup.
        runTask(a->start(), 30000);
        ASSERT_TRUE(a->e2eReady());
    }

    void registerAccount(Client &c)
    {
        // The database is stored under the client's own temporary directory and bound to its
        // credential store, so Alice and Bob never share local state.
        auto database = std::make_shared<LocalDatabase>(clientDatabaseOptions(c.dir->path()), c.credentials);
        c.container = makeTestContainer(service, {.credentials = c.credentials,
                                                  .localDatabase = database,
                                                  .sodiumKeypairs = false,
                                                  .dataDir = c.dir->path()});
        installCryptoProviders(*c.container);
        // Registration is followed by publishing the account's bundle. Clearing these entries in
        // FakePreKeys, in the last test, is what makes the peer's devices missing.
        const AuthSession session = registerNewAccount(*c.container);
        c.accountId = session.accountId;
        publishLifeBundle(*c.container, session);
    }

    // Bob's screen, shown, with `count` rows from Alice arrived.
    ConversationScreen *openBob(int rows)
    {
        // A fresh top-level window is created for each screen, with the screen at 480×800.
        window = std::make_unique<QWidget>();
        screen = showConversationScreen(*window, QSize(480, 800), *bob.container, nav, conv);
        // The model is expected to hold one row more than the arrived messages, so openBob(3)
        // waits for 4 rows. EXPECT rather than ASSERT lets a timeout report and continue.
        EXPECT_TRUE(runUntil(
            [&] { return screen->controller().e2eReady() && screen->rowsModel()->rowCount() == rows + 1; }, 30000));
        return screen;
    }

    // Model rows are not message indices, so tests always map a seq to its row before asking for a
    // menu.
    int rowOf(qint64 seq) const { return screen->rowsModel()->rowOfSeq(seq); }
    // An absent error reads as an empty string, so tests can compare or check isEmpty directly.
    QString errorText() const { return screen->controller().error().value_or(QString()); }

    FakeService service;
    QString conv;
    Client alice;
    Client bob;
    std::unique_ptr<ConversationController> a;
    NavigatorModel nav;
    std::unique_ptr<QWidget> window;
    ConversationScreen *screen = nullptr;
};

} // namespace

TEST_F(ConversationSheetsTest, MenusOfReceivedOwnPinnedAndDeletedMessagesAndTheirRollbacks)
{
    runTask(a->sendMessage(QStringLiteral("안녕 밥")));
    openBob(1);
    ConversationController &b = screen->controller();
    runTask(b.sendMessage(QStringLiteral("안녕 앨리스")));
    ASSERT_EQ(b.messages().size(), 2);
    // messages() keeps arrival order: index 0 is Alice's message and index 1 is Bob's own reply.
    const qint64 received = b.messages()[0].seq;
    const qint64 own = b.messages()[1].seq;

    // Received: reactions on top, then reply, forward, pin, delete, report, block.
    QMenu *menu = screen->messageMenu(rowOf(received), QPoint(10, 10));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(reactionRowOf(menu));
    EXPECT_EQ(reactionRowOf(menu)->buttons().size(), 6);
    EXPECT_EQ(menuTexts(menu), (QStringList{"답장", "전달", "고정", "삭제", "신고", "차단"}));
    // A reaction from the menu reaches Alice.
    reactionRowOf(menu)->buttons()[0]->click();
    ASSERT_TRUE(runUntil([&] { return !b.messages()[0].reactions.isEmpty(); }, 3000));
    EXPECT_TRUE(b.messages()[0].reactions.first().mine);
    ASSERT_TRUE(runUntil(
        [&] {
            runTask(a->loadMessages());
            return !a->messages().isEmpty() && !a->messages()[0].reactions.isEmpty();
        },
        10000));
    EXPECT_EQ(a->messages()[0].reactions.first().emoji, quickReactions()[0]);

    // A failed take-back puts the chip back and says so.
    service.failNext("DELETE", QStringLiteral("/v1/conversations/:id/messages/:seq/reactions"), 500);
    menu = screen->messageMenu(rowOf(received), QPoint(10, 10));
    EXPECT_TRUE(reactionRowOf(menu)->buttons()[0]->isChecked());
    reactionRowOf(menu)->buttons()[0]->click();
    ASSERT_TRUE(runUntil([&] { return errorText() == QStringLiteral("반응 전송 실패"); }, 3000));
    EXPECT_EQ(b.messages()[0].reactions.size(), 1);

    // Own text: edit instead of report and block; a failed edit goes back.
    menu = screen->messageMenu(rowOf(own), QPoint(10, 10));
    EXPECT_EQ(menuTexts(menu), (QStringList{"답장", "전달", "편집", "고정", "삭제"}));
    // The failure is queued before the edit dialog opens. The dialog is prefilled with the current
    // text, and after the 500 the row shows the old text again.
    service.failNext("PATCH", QStringLiteral("/v1/conversations/:id/messages/:seq"), 500);
    menuAction(menu, QStringLiteral("편집"))->trigger();
    VeltoAlertDialog *dialog = VeltoAlertDialog::current(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->lineEdit()->text(), QStringLiteral("안녕 앨리스"));
    dialog->lineEdit()->setText(QStringLiteral("고친 글"));
    dialog->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return errorText() == QStringLiteral("편집 실패"); }, 10000));
    EXPECT_EQ(b.messages()[1].text, QStringLiteral("안녕 앨리스"));

    // Pin: the banner shows the text; a failed unpin toggle restores it.
    menuAction(screen->messageMenu(rowOf(own), QPoint(10, 10)), QStringLiteral("고정"))->trigger();
    ASSERT_TRUE(runUntil([&] { return b.pinnedSeq() == own; }, 3000));
    // A predicate that never holds just spins the event loop for 300 ms, so the banner's update
    // lands before it is read.
    runUntil([] { return false; }, 300);
    ASSERT_FALSE(screen->pinnedBanner()->isHidden());
    EXPECT_EQ(screen->pinnedBanner()->preview(), QStringLiteral("안녕 앨리스"));
    menu = screen->messageMenu(rowOf(own), QPoint(10, 10));
    EXPECT_EQ(menuTexts(menu), (QStringList{"답장", "전달", "편집", "고정 해제", "삭제"}));
    // Unpinning is a PUT on the pin route. On failure both the pinned seq and the visible banner
    // are restored.
    service.failNext("PUT", QStringLiteral("/v1/conversations/:id/pin"), 500);
    menuAction(menu, QStringLiteral("고정 해제"))->trigger();
    ASSERT_TRUE(runUntil([&] { return errorText() == QStringLiteral("고정 변경 실패"); }, 3000));
    EXPECT_EQ(b.pinnedSeq(), own);
    EXPECT_FALSE(screen->pinnedBanner()->isHidden());

    // A failed delete of the pinned message: the message comes back, and its pin with it.
    service.failNext("DELETE", QStringLiteral("/v1/conversations/:id/messages/:seq"), 500);
    menuAction(screen->messageMenu(rowOf(own), QPoint(10, 10)), QStringLiteral("삭제"))->trigger();
    dialog = VeltoAlertDialog::current(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("이 메시지를 모두에게서 삭제할까요? 되돌릴 수 없습니다."));
    dialog->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return errorText() == QStringLiteral("삭제 실패"); }, 3000));
    EXPECT_FALSE(b.messages()[1].isDeleted);
    EXPECT_EQ(b.pinnedSeq(), own);
    EXPECT_FALSE(screen->pinnedBanner()->isHidden());

    // Deleted for real: no menu at all.
    menuAction(screen->messageMenu(rowOf(own), QPoint(10, 10)), QStringLiteral("삭제"))->trigger();
    VeltoAlertDialog::current(screen)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return b.messages()[1].isDeleted; }, 3000));
    EXPECT_EQ(screen->messageMenu(rowOf(own), QPoint(10, 10)), nullptr);

    // Forward with no other conversation: the error strip, no sheet.
    menuAction(screen->messageMenu(rowOf(received), QPoint(10, 10)), QStringLiteral("전달"))->trigger();
    ASSERT_TRUE(runUntil([&] { return errorText() == QStringLiteral("전달할 대화가 없습니다"); }, 3000));
    EXPECT_FALSE(VeltoBottomSheet::current(screen));
}

TEST_F(ConversationSheetsTest, ReportAndBlockSheetsEndInShortSnackBars)
{
    runTask(a->sendMessage(QStringLiteral("spam spam")));
    openBob(1);
    const qint64 received = screen->controller().messages()[0].seq;

    menuAction(screen->messageMenu(rowOf(received), QPoint(10, 10)), QStringLiteral("신고"))->trigger();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen) != nullptr; }, 2000));
    QStringList reasons;
    // Gathers every push button in the sheet in child order. The expected list has exactly seven
    // entries, so the sheet may contain no other push buttons.
    for (QPushButton *b : VeltoBottomSheet::current(screen)->findChildren<QPushButton *>())
        reasons << b->text();
    EXPECT_EQ(reasons, (QStringList{"스팸", "괴롭힘", "사기·피싱", "성적 콘텐츠", "불법촬영물(CSAM)", "폭력", "기타"}));
    // Escape dismisses without a report.
    QTest::keyClick(VeltoBottomSheet::current(screen), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen); }, 2000));
    EXPECT_TRUE(service.state<FakeConversations>().reports.isEmpty());

    menuAction(screen->messageMenu(rowOf(received), QPoint(10, 10)), QStringLiteral("신고"))->trigger();
    ASSERT_TRUE(runUntil([&] { return sheetButton(screen, QStringLiteral("사기·피싱")) != nullptr; }, 2000));
    // The label "사기·피싱" is sent as the reason "scam" in the request body, checked below.
    sheetButton(screen, QStringLiteral("사기·피싱"))->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen) != nullptr; }, 5000));
    EXPECT_EQ(VeltoToast::current(screen)->text(), QStringLiteral("신고가 접수되었습니다."));
    EXPECT_EQ(VeltoToast::current(screen)->duration(), std::chrono::milliseconds(2000));
    ASSERT_EQ(service.state<FakeConversations>().reports.size(), 1);
    EXPECT_EQ(service.state<FakeConversations>().reports.first().body["reason"], Json("scam"));

    // The report toast is dismissed first, so the next wait, which also checks the text, sees the
    // block's own toast.
    VeltoToast::current(screen)->dismiss();
    menuAction(screen->messageMenu(rowOf(received), QPoint(10, 10)), QStringLiteral("차단"))->trigger();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(screen) != nullptr; }, 2000));
    VeltoAlertDialog *dialog = VeltoAlertDialog::current(screen);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("이 사용자를 차단하면 더 이상 메시지를 받지 않습니다."));
    dialog->actionButton()->click();
    ASSERT_TRUE(runUntil(
        [&] {
            return VeltoToast::current(screen) &&
                   VeltoToast::current(screen)->text() == QStringLiteral("차단되었습니다.");
        },
        5000));
    EXPECT_EQ(VeltoToast::current(screen)->duration(), std::chrono::milliseconds(2000));

    // Rename: the title follows; a blank name falls back to the peer's id.
    menuAction(screen->overflowMenu(), QStringLiteral("이름 지정"))->trigger();
    dialog = VeltoAlertDialog::current(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->lineEdit()->placeholderText(), QStringLiteral("이 대화의 이름 (이 기기에만 저장)"));
    dialog->lineEdit()->setText(QStringLiteral("앨리스"));
    // Return in the field accepts the dialog just as the action button does.
    QTest::keyClick(dialog->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return screen->titleArea()->title() == QStringLiteral("앨리스"); }, 3000));
    menuAction(screen->overflowMenu(), QStringLiteral("이름 지정"))->trigger();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(screen) != nullptr; }, 2000));
    EXPECT_EQ(VeltoAlertDialog::current(screen)->lineEdit()->text(), QStringLiteral("앨리스"));
    // A whitespace-only name clears the custom name, and the title falls back to the first 8
    // characters of Alice's id.
    VeltoAlertDialog::current(screen)->lineEdit()->setText(QStringLiteral("  "));
    VeltoAlertDialog::current(screen)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->titleArea()->title() == alice.accountId.left(8); }, 3000));

    // The attach sheet offers what the conversation's own kinds offer (other areas add theirs).
    screen->attachButton()->click();
    ASSERT_TRUE(runUntil([&] { return sheetButton(screen, QStringLiteral("사진·GIF")) != nullptr; }, 2000));
    EXPECT_TRUE(sheetButton(screen, QStringLiteral("1회보기 사진")));
    EXPECT_FALSE(sheetButton(screen, QStringLiteral("결제 요청")));
    QTest::keyClick(VeltoBottomSheet::current(screen), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen); }, 2000));
}

// A view-once photo is decoded off the UI thread, no larger than the window shows it.
TEST_F(ConversationSheetsTest, AViewOncePhotoOpensScaledToTheWindow)
{
    // The image is far wider than the window. For example, a 480×800 window at pixel ratio 1 gives
    // an expected image size of 480×120.
    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(QColor(200, 30, 60));
    QFile photo(alice.dir->filePath(QStringLiteral("wide.png")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(encodedImage(wide, "PNG"));
    photo.close();
    // Overriding the picker makes attachImage read this file without asking anyone.
    alice.container->override(
        imageFilePickerProviderKey,
        std::shared_ptr<ImageFilePicker>(std::make_shared<FixedImageFilePicker>(photo.fileName())));
    // attachImage(true) sends the photo as view-once, which the assertion below confirms on Bob's
    // side.
    runTask(a->attachImage(true));
    openBob(1);
    const ChatMessage once = screen->controller().messages()[0];
    ASSERT_TRUE(mediaOf(once) && mediaOf(once)->viewOnce);
    screen->openViewOnce(once);
    ASSERT_TRUE(runUntil([&] { return ViewOnceViewer::current(screen) != nullptr; }, 10000));
    ViewOnceViewer *viewer = ViewOnceViewer::current(screen);
    ASSERT_TRUE(viewer->hasImage());
    // The room is measured in device pixels, so the decoded size is compared at the window's pixel
    // ratio.
    const QSize room = screen->window()->size() * screen->window()->devicePixelRatioF();
    EXPECT_EQ(viewer->imageSize(), QSize(4000, 1000).scaled(room, Qt::KeepAspectRatio));
    QTest::keyClick(viewer, Qt::Key_Escape);
}

TEST_F(ConversationSheetsTest, BarTimerSearchViewOnceAndTrustPanel)
{
    QFile photo(alice.dir->filePath(QStringLiteral("once.png")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        photo.write(buffer.data());
    }
    photo.close();
    alice.container->override(
        imageFilePickerProviderKey,
        std::shared_ptr<ImageFilePicker>(std::make_shared<FixedImageFilePicker>(photo.fileName())));
    // Three messages go out in order — text, view-once photo, text — so Bob sees them at indexes
    // 0, 1 and 2.
    runTask(a->sendMessage(QStringLiteral("Find me later")));
    runTask(a->attachImage(true));
    runTask(a->sendMessage(QStringLiteral("third")));
    openBob(3);
    ConversationController &b = screen->controller();

    // The title area: the peer's first 8 characters, connected, no timer; three messages show the notice.
    EXPECT_EQ(screen->titleArea()->title(), alice.accountId.left(8));
    EXPECT_EQ(screen->titleArea()->accessibleName(),
              withKoreanParticle(alice.accountId.left(8), KoreanParticle::With) + QStringLiteral("의 연결 정보 보기"));
    EXPECT_EQ(screen->titleArea()->statusText(), QStringLiteral("연결됨"));
    EXPECT_TRUE(screen->titleArea()->timerText().isEmpty());
    // With three messages the metadata notice shows, unlike the two-message case in the banner
    // test.
    EXPECT_FALSE(screen->metaBlindBanner()->isHidden());
    EXPECT_FALSE(screen->composerButton(QStringLiteral("sticker"))); // stickers are another area's

    // The overflow menu and the timer sheet.
    QMenu *menu = screen->overflowMenu();
    EXPECT_EQ(menuTexts(menu), (QStringList{"메시지 검색", "사진첩", "이름 지정", "사라지는 메시지"}));
    menuAction(menu, QStringLiteral("사라지는 메시지"))->trigger();
    ASSERT_TRUE(runUntil([&] { return sheetButton(screen, QStringLiteral("1시간")) != nullptr; }, 2000));
    // The current choice is announced by appending ", 선택됨" to its accessible name, and the timer
    // starts off.
    EXPECT_EQ(sheetButton(screen, QStringLiteral("끄기"))->accessibleName(), QStringLiteral("끄기, 선택됨"));
    sheetButton(screen, QStringLiteral("1시간"))->click();
    ASSERT_TRUE(runUntil([&] { return screen->titleArea()->timerText() == QStringLiteral("1시간"); }, 5000));
    menu = screen->overflowMenu();
    // Once the timer is set, the last overflow entry carries its words after " · ".
    EXPECT_EQ(menuTexts(menu).last(), QStringLiteral("사라지는 메시지 · 1시간"));
    menu->close();

    // The view-once photo opens once, however often it is tapped.
    const ChatMessage once = b.messages()[1];
    ASSERT_TRUE(mediaOf(once) && mediaOf(once)->viewOnce);
    // Opening twice must still produce a single viewer. The 200 ms spin gives any second viewer
    // time to appear before the count.
    screen->openViewOnce(once);
    screen->openViewOnce(once);
    ASSERT_TRUE(runUntil([&] { return ViewOnceViewer::current(screen) != nullptr; }, 10000));
    runUntil([] { return false; }, 200);
    EXPECT_EQ(window->findChildren<ViewOnceViewer *>().size(), 1);
    EXPECT_TRUE(ViewOnceViewer::current(screen)->hasImage());
    QTest::keyClick(ViewOnceViewer::current(screen), Qt::Key_Escape);
    // Closing the viewer marks the message deleted on Bob's side. Opening it again then shows no
    // viewer.
    ASSERT_TRUE(runUntil([&] { return b.messages()[1].isDeleted; }, 5000));
    screen->openViewOnce(b.messages()[1]);
    runUntil([] { return false; }, 200);
    EXPECT_FALSE(ViewOnceViewer::current(screen));

    // Search through the menu: the chosen row asks the list for its seq.
    const qint64 findSeq = b.messages()[0].seq;
    menuAction(screen->overflowMenu(), QStringLiteral("메시지 검색"))->trigger();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen) != nullptr; }, 2000));
    auto *search = VeltoBottomSheet::current(screen)->findChild<MessageSearchSheet *>();
    ASSERT_TRUE(search);
    QTest::keyClicks(search->field(), QStringLiteral("FIND"));
    ASSERT_TRUE(runUntil([&] { return search->resultSeqs() == QList<qint64>{findSeq}; }, 5000));
    // The current index is cleared first, so the final check proves the search choice is what set
    // it.
    screen->list()->setCurrentIndex(QModelIndex());
    // The itemClicked signal is emitted directly, which skips mouse handling and exercises only
    // the sheet's reaction to a chosen item.
    search->results()->itemClicked(search->results()->item(0));
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen); }, 2000));
    EXPECT_EQ(screen->list()->currentIndex().row(), rowOf(findSeq));

    // The trust panel is whatever page the registry holds for its screen: it is built
    // with the six arguments as the route's extra value; the emblem is read again when
    // it closes.
    ASSERT_TRUE(b.peerIdentityKey());
    std::optional<TrustPanelArgs> opened;
    QString openedPath;
    // Replacing the factory for this screen id records the route's location and extra value, and
    // returns a bare widget as the page.
    screenRegistryProvider(*bob.container)
        ->add(ScreenId::TrustPanelScreen, [&](AppContainer &, NavigatorModel &, const RouteMatch &m) {
            openedPath = m.location;
            if (m.extra.canConvert<TrustPanelArgs>())
                opened = m.extra.value<TrustPanelArgs>();
            return new QWidget;
        });
    screen->titleArea()->setFocus();
    QTest::keyClick(screen->titleArea(), Qt::Key_Return);
    // Return on the title area pushes a page. makePushedPage runs the factory above, which fills
    // openedPath and opened.
    ASSERT_TRUE(nav.currentPage() && nav.currentPage()->pushedPage);
    const quint64 key = nav.currentPage()->key;
    std::unique_ptr<QWidget> page(nav.makePushedPage(key));
    ASSERT_TRUE(page);
    EXPECT_EQ(openedPath, QStringLiteral("/profile/trust-panel"));
    // The arguments are the short title, the space "life", Bob's id, Alice's id, her identity key,
    // and false.
    EXPECT_EQ(opened, (TrustPanelArgs{alice.accountId.left(8), QStringLiteral("life"), b.myAccountId(), alice.accountId,
                                      b.peerIdentityKey(), false}));
    KeyVerifyStore store(secretStoreProvider(*bob.container));
    // Named: a temporary handed to a coroutine by value is not safe with this compiler.
    const VerifiedRecord record{QStringLiteral("fp"), *b.peerIdentityKey(), QStringLiteral("2026-12-15T00:00:00Z")};
    // The verified record is written while the panel is open. The emblem must not change until the
    // page closes and it is read again.
    runTask(store.write(VeltoSpace::Life, alice.accountId, record));
    EXPECT_NE(b.emblemState(), ConnectionEmblemState::Verified);
    nav.closePage(key);
    ASSERT_TRUE(runUntil([&] { return b.emblemState() == ConnectionEmblemState::Verified; }, 3000));
    EXPECT_EQ(screen->titleArea()->emblem()->state(), ConnectionEmblemState::Verified);
}

namespace {

// The most any colour of `image` differs from `from`, channel by channel.
int contrastWith(const QImage &image, QColor from)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            most = std::max({most, std::abs(c.red() - from.red()), std::abs(c.green() - from.green()),
                             std::abs(c.blue() - from.blue())});
        }
    return most;
}

} // namespace

TEST_F(ConversationSheetsTest, KeyboardAndScreenReaderWalkTheConversation)
{
    runTask(a->sendMessage(QStringLiteral("안녕 밥")));
    openBob(1);
    ComposeEdit *composer = screen->composer();
    EXPECT_EQ(composer->accessibleName(), QStringLiteral("메시지 입력"));
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("composeBar"))->accessibleName(),
              QStringLiteral("메시지 작성"));

    // Nothing to send yet: the button is still drawn as a button, not a blank square.
    ASSERT_FALSE(screen->sendButton()->isEnabled());
    const QImage idle = screen->sendButton()->grab().toImage();
    const QColor barColour =
        screen->findChild<QWidget *>(QStringLiteral("composeBar"))->grab().toImage().pixelColor(2, 2);
    // The idle button must differ by more than 60 from the bar behind it. The next check compares
    // against the top-middle pixel, taken as the circle, to show the arrow drawn on it.
    EXPECT_GT(contrastWith(idle, barColour), 60);
    EXPECT_GT(contrastWith(idle, idle.pixelColor(idle.width() / 2, 4)), 60); // the arrow shows on its circle

    // Tab goes round everything, and again after it wraps: the back button and the
    // message list are met on the second round too.
    QWidget *top = screen->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    composer->setFocus();
    QWidget *back = nullptr;
    for (auto *b : screen->findChildren<QAbstractButton *>())
        if (b->accessibleName() == QStringLiteral("뒤로"))
            back = b;
    ASSERT_TRUE(back);
    QList<QWidget *> met;
    // Sixty Tab presses run well past one round. Elements 30 to 59 must still include the back
    // button, the list and the composer, so the focus chain survives wrapping. The per-step assert
    // stops on a lost focus.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(top->focusWidget()) << i;
        QTest::keyClick(top->focusWidget(), Qt::Key_Tab);
        met.append(top->focusWidget());
    }
    const QList<QWidget *> secondHalf = met.mid(30);
    EXPECT_TRUE(secondHalf.contains(back));
    EXPECT_TRUE(secondHalf.contains(screen->list()));
    EXPECT_TRUE(secondHalf.contains(composer));

    // A failed send is announced with what failed.
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/messages"), 500);
    composer->setFocus();
    composer->insertPlainText(QStringLiteral("실패할 글"));
    QTest::keyClick(composer, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !errorText().isEmpty(); }, 10000));
    EXPECT_FALSE(screen->errorStrip()->isHidden());
    EXPECT_TRUE(screen->errorStrip()->accessibleName().contains(errorText()))
        << screen->errorStrip()->accessibleName().toStdString();

    // Escape takes a reply back first, then leaves for the conversation list.
    screen->controller().setReplyTo(screen->controller().messages().first());
    composer->setFocus();
    QTest::keyClick(composer, Qt::Key_Escape);
    EXPECT_FALSE(screen->controller().replyTo());
    const QString before = nav.currentLocation();
    QTest::keyClick(screen->list(), Qt::Key_Escape);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages")) << before.toStdString();
}

TEST_F(ConversationSheetsTest, AGroupSaysItIsNotSupportedHereAndItsTitleOpensItsSettings)
{
    // Listing three members makes the conversation a group. The third id is just an extra account
    // for the fake service to return.
    service.state<FakeConversationMembers>().byConversation.insert(
        conv, parseJson(QStringLiteral(R"([{"account_id":"%1"},{"account_id":"%2"},{"account_id":"acc-third"}])")
                            .arg(alice.accountId, bob.accountId)
                            .toUtf8()));
    // The screen is opened without openBob because a group's rows are not awaited; only readiness
    // and the notice are.
    window = std::make_unique<QWidget>();
    screen = showConversationScreen(*window, QSize(480, 800), *bob.container, nav, conv);
    ASSERT_TRUE(runUntil([&] { return screen->controller().e2eReady(); }, 30000));
    ASSERT_TRUE(runUntil([&] { return !screen->groupNotice()->isHidden(); }, 5000));
    EXPECT_EQ(screen->groupNotice()->text(), QStringLiteral("그룹 대화는 아직 이 기기에서 지원되지 않습니다"));
    EXPECT_FALSE(screen->composer()->isEnabled());
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    EXPECT_FALSE(screen->attachButton()->isEnabled());
    EXPECT_TRUE(screen->titleArea()->accessibleName().endsWith(QStringLiteral("그룹 설정 보기")));
    QTest::keyClick(screen->titleArea(), Qt::Key_Return);
    // For a group, the title's Return navigates to that conversation's settings path instead of
    // the trust panel.
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages/group/") + conv + QStringLiteral("/settings"));
}

TEST_F(ConversationSheetsTest, TheHeaderSaysThePeersDevicesAreMissingWhenTheyAre)
{
    // Alice's devices are gone: Bob's header must not say connected while his strip
    // says her devices cannot be found.
    service.state<FakePreKeys>().byAccount[alice.accountId].clear();
    window = std::make_unique<QWidget>();
    screen = showConversationScreen(*window, QSize(480, 800), *bob.container, nav, conv);
    // Waiting for either readiness or an error makes a failure print the error instead of timing
    // out silently.
    ASSERT_TRUE(runUntil([&] { return screen->controller().e2eReady() || !errorText().isEmpty(); }, 30000));
    ASSERT_TRUE(screen->controller().e2eReady()) << errorText().toStdString();
    EXPECT_EQ(screen->titleArea()->statusText(), QStringLiteral("상대방 기기를 찾을 수 없음"));
    screen->composer()->setFocus();
    screen->composer()->insertPlainText(QStringLiteral("거기 있어?"));
    QTest::keyClick(screen->composer(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !errorText().isEmpty(); }, 10000));
    // The send fails with the missing-devices message while the header keeps its matching status.
    EXPECT_EQ(errorText(), QStringLiteral("상대방 기기를 찾을 수 없습니다."));
    EXPECT_EQ(screen->titleArea()->statusText(), QStringLiteral("상대방 기기를 찾을 수 없음"));
}
