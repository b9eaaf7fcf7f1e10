// The glass-letter screens against the fake service: composing with its limits,
// waiting for the websocket's news, the inbox, the frosted view and the answer.
#include "calls/ui/report_sheet.h"
#include "messaging/conversation_aliases.h"
#include "messaging/messaging_providers.h"
#include "letters/glass_letters_api_service.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/frosted_glass_layer.h"
#include "letters/ui/glass_letter_compose_screen.h"
#include "letters/ui/glass_letter_inbox_screen.h"
#include "letters/ui/glass_letter_reply_screen.h"
#include "letters/ui/glass_letter_view_screen.h"
#include "letters/ui/glass_letter_waiting_screen.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_busy_button.h"
#include "fake_conversations.h"
#include "fake_letters.h"
#include "utf8.h"
#include "../messaging/screen_harness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture for the glass-letter screens. Each test starts the navigator at /openchat and registers
// a second account, "peer", whose token lets peerLetter post letters as someone other than the
// logged-in user, so they show up in that user's pool.
class GlassLetterScreens : public ScreenHarness {
protected:
    void SetUp() override
    {
        // The harness must be set up first, because nav and service used below come from it.
        ScreenHarness::SetUp();
        nav->start(QStringLiteral("/openchat"));
        peerToken = addAccountWithToken(service, QStringLiteral("peer"));
    }
    void TearDown() override
    {
        // Turns animations back on before the harness goes, so a test that chose reduced motion
        // does not carry it into the next test.
        setAnimationsDisabled(false);
        ScreenHarness::TearDown();
    }
    // A letter of the peer, floating in the pool.
    PoolLetter peerLetter(const QString &body, QStringList tags = {})
    {
        // Builds a separate API service logged in as the peer, so the letter's author is not the
        // screen's user. The returned PoolLetter takes its id from the service and gets a fixed
        // handle and read = false.
        const GlassLetter sent = runTask(GlassLettersApiService(AuthSessionFacade(loginWithToken("peer", peerToken)),
                                                                standardRestOptions(service.apiBase()))
                                             .send(body, std::move(tags), {}, {}));
        return PoolLetter{sent.id, body, {}, QStringLiteral("별빛-07"), false};
    }
    static void type(LetterTextEdit *field, const QString &text)
    {
        // Typed at the caret, as an input method commits it.
        field->setFocus();
        // insertPlainText goes in at the caret like typed input. The length checks below rely on
        // that, not on setPlainText.
        field->insertPlainText(text);
    }
    // The counter's colour is read from the WindowText role of its palette.
    QColor counterColour(QLabel *counter) const { return counter->palette().color(QPalette::WindowText); }

    QString peerToken;
};

} // namespace

TEST_F(GlassLetterScreens, ComposeCountsRefusesPastTheLimitAndKeepsTagOrder)
{
    // The last argument is the pending flag; false gives an editable composer.
    auto *screen = host(new GlassLetterComposeScreen(*container, *nav, false));
    // With nothing typed, send starts disabled.
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    type(screen->field(), QStringLiteral("  \n "));
    EXPECT_FALSE(screen->canSend()); // white space alone

    // The counter counts UTF-16 units: an emoji is two. Past 140 nothing more goes in.
    screen->field()->clear();
    // 137 ASCII units plus one emoji of two UTF-16 units makes 139, one below the limit, so the
    // counter keeps its tertiary colour.
    screen->field()->setPlainText(QString(137, QLatin1Char('a')) + QStringLiteral("😀"));
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("139/140"));
    EXPECT_EQ(counterColour(screen->counter()), veltoColors().textTertiary);
    // At 139 only "b" fits. The field stops at 140, and the counter turns to the caution colour.
    type(screen->field(), QStringLiteral("bc"));
    EXPECT_EQ(screen->field()->toPlainText().size(), 140);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("140/140"));
    EXPECT_EQ(counterColour(screen->counter()), veltoColors().caution);
    screen->field()->moveCursor(QTextCursor::End);
    type(screen->field(), QStringLiteral("😀")); // would split at the limit: refused whole
    EXPECT_EQ(screen->field()->toPlainText().size(), 140);
    // 0xD83D is the high surrogate of the emoji, so this proves no half of it was let in.
    EXPECT_FALSE(screen->field()->toPlainText().endsWith(QChar(0xD83D)));

    // Three tags tapped in a row keep the first two; freeing one lets another in.
    const QList<QPushButton *> chips = screen->tagChips();
    // Taps chips 4, 3 and 0 in that order. The selection keeps tap order, giving #감사 then #산책, and
    // it refuses the third tap, so chip 0 stays unchecked.
    for (int i : {4, 3, 0})
        chips[i]->click();
    EXPECT_EQ(screen->selectedTags(), (QStringList{"#감사", "#산책"}));
    EXPECT_FALSE(chips[0]->isChecked());
    EXPECT_EQ(chips[4]->accessibleName(), QStringLiteral("#감사 태그"));
    // Unchecking chip 4 frees a slot. Chip 0 (#일상) then joins after #산책.
    chips[4]->click();
    chips[0]->click();
    EXPECT_EQ(screen->selectedTags(), (QStringList{"#산책", "#일상"}));
}

TEST_F(GlassLetterScreens, ComposeSendsTrimmedWithChosenFiltersAndGivesWayToWaiting)
{
    // Each case pairs combo indexes with the exact JSON expected. Index 0 on either box leaves
    // that filter out. Gender 1 and 2 send 남성 and 여성, and age index 4 sends 40대+.
    const struct {
        int gender, age;
        const char *body;
    } cases[] = {
        {0, 0, R"({"body":"바다 편지"})"},
        {1, 0, R"({"body":"바다 편지","filter_gender":"남성"})"},
        {2, 4, R"({"body":"바다 편지","filter_gender":"여성","filter_age_range":"40대+"})"},
    };
    for (const auto &c : cases) {
        // Each round resets the branch to /openchat and pushes the composer. After a send, the
        // branch stack then holds /openchat and the waiting page, which shows the composer was
        // replaced rather than stacked on.
        nav->go(QStringLiteral("/openchat"));
        nav->push(QStringLiteral("/openchat/letter/compose"));
        auto *screen = host(new GlassLetterComposeScreen(*container, *nav, false));
        // The body is padded with a leading newline and spaces. The expected JSON shows it sent
        // trimmed.
        type(screen->field(), QStringLiteral("\n  바다 편지 \n"));
        screen->genderBox()->setCurrentIndex(c.gender);
        screen->ageBox()->setCurrentIndex(c.age);
        screen->sendButton()->click();
        // Calling send() straight after the click, while the first request is in flight, must add
        // no request. The count of 3 after three rounds checks this.
        screen->send(); // a second tap while sending does nothing
        ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/openchat/letter/waiting"); }));
        EXPECT_EQ(service.requestsTo("POST", "/v1/glass-letters").last().body, QByteArray(c.body));
        EXPECT_EQ(nav->branchStack(1).size(), 2u); // the composer left the history
        EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::GlassLetterWaitingScreen);
        delete screen;
    }
    EXPECT_EQ(service.countTo("POST", "/v1/glass-letters"), 3);

    // A failure keeps everything for another try.
    service.state<FakeLetters>().failAll = 503;
    nav->push(QStringLiteral("/openchat/letter/compose"));
    auto *screen = host(new GlassLetterComposeScreen(*container, *nav, false));
    type(screen->field(), QStringLiteral("다시"));
    // Chip 1 is #고민, as the selection check below shows.
    screen->tagChips()[1]->click();
    screen->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("편지를 보내지 못했어요. 잠시 후 다시 시도해 보세요."));
    EXPECT_EQ(screen->field()->toPlainText(), QStringLiteral("다시"));
    EXPECT_EQ(screen->selectedTags(), QStringList{"#고민"});
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/compose"));

    // An answer for a screen already closed changes nothing.
    service.state<FakeLetters>().failAll = 0;
    // The next POST is delayed by 200 ms, and the screen is deleted while it waits. The count of 5
    // comes from 3 successful sends, the 503 failure and this one.
    service.delayNext("POST", QStringLiteral("/v1/glass-letters"), 200);
    screen->sendButton()->click();
    delete screen;
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", "/v1/glass-letters") == 5; }));
    // Gives the late answer time to arrive. If it arrived, the navigation must not move.
    QTest::qWait(50);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/compose"));
}

TEST_F(GlassLetterScreens, PendingComposeTakesNoInput)
{
    // With the pending flag set, a notice appears and the composer ignores real key and mouse
    // events.
    auto *screen = host(new GlassLetterComposeScreen(*container, *nav, true));
    ASSERT_TRUE(screen->pendingNotice());
    EXPECT_EQ(screen->pendingNotice()->text(),
              QStringLiteral("먼저 보낸 편지에 회신이 오면 새 편지를 띄울 수 있어요."));
    QTest::keyClicks(screen->field(), "hello");
    QTest::mouseClick(screen->tagChips()[0], Qt::LeftButton);
    EXPECT_TRUE(screen->field()->toPlainText().isEmpty());
    EXPECT_TRUE(screen->selectedTags().isEmpty());
    EXPECT_FALSE(screen->genderBox()->isEnabled());
    EXPECT_FALSE(screen->sendButton()->isEnabled());
}

// A handle's trailing digits are read as Korean numerals, which decide the particle.
TEST(LetterTexts, TheConversationButtonJoinsTheHandleWithTheRightParticle)
{
    // Pairs of handle and expected button text. A digit's Korean reading decides the particle: 영,
    // 일, 삼, 육, 칠 and 팔 end in a consonant and take 과, while 이, 사, 오 and 구 end in a vowel and take
    // 와. The last digit of 33 reads 삼, so it takes 과. Plain words follow their own final sound, so
    // 구름이 takes 와.
    const std::pair<const char *, const char *> cases[] = {
        {"별빛-00", "별빛-00과의 연결방으로"}, {"별빛-01", "별빛-01과의 연결방으로"},
        {"별빛-02", "별빛-02와의 연결방으로"}, {"별빛-33", "별빛-33과의 연결방으로"},
        {"별빛-4", "별빛-4와의 연결방으로"},   {"별빛-5", "별빛-5와의 연결방으로"},
        {"별빛-6", "별빛-6과의 연결방으로"},   {"별빛-7", "별빛-7과의 연결방으로"},
        {"별빛-8", "별빛-8과의 연결방으로"},   {"별빛-9", "별빛-9와의 연결방으로"},
        {"새벽", "새벽과의 연결방으로"},       {"하늘", "하늘과의 연결방으로"},
        {"구름이", "구름이와의 연결방으로"},
    };
    for (const auto &[handle, expected] : cases)
        EXPECT_EQ(letters_text::toConversationWith(QString::fromUtf8(handle)), QString::fromUtf8(expected)) << handle;
}

TEST_F(GlassLetterScreens, WaitingFollowsItsOwnLetterOnly)
{
    // Previews keep up to 80 characters. An 81-character text becomes its first 80 characters plus
    // an ellipsis.
    EXPECT_EQ(GlassLetterWaitingScreen::preview(QString(80, QLatin1Char('x'))), QString(80, QLatin1Char('x')));
    EXPECT_EQ(GlassLetterWaitingScreen::preview(QString(81, QLatin1Char('x'))),
              QString(80, QLatin1Char('x')) + QStringLiteral("…"));

    // Sent as the screen's own user through the container's provider.
    const GlassLetter mine = runTask(glassLettersApiServiceProvider(*container)->send("기다림", {}, {}, {}));
    nav->push(QStringLiteral("/openchat/letter/inbox"));
    // The inbox sits under the waiting page, so a withdrawal that pops lands there.
    nav->push(QStringLiteral("/openchat/letter/waiting"), QVariant::fromValue(mine));
    auto *screen = host(new GlassLetterWaitingScreen(*container, *nav, mine));
    LetterEvents &events = *letterEventsProvider(*container);
    // The event's fields are used as letter id, conversation id and handle. An id of another
    // letter must leave the screen untouched: no button and no toast.
    emit events.letterReplyArrivedStream({QStringLiteral("other"), QStringLiteral("c0"), QStringLiteral("별빛-01")});
    EXPECT_FALSE(screen->conversationButton()->isVisibleTo(screen));
    EXPECT_TRUE(toastText().isEmpty());
    emit events.letterReplyArrivedStream({mine.id, QStringLiteral("c7"), QStringLiteral("별빛-00")});
    EXPECT_TRUE(screen->conversationButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->conversationButton()->text(), QStringLiteral("별빛-00과의 연결방으로"));
    EXPECT_EQ(toastText(), QStringLiteral("회신이 왔어요."));
    // The reply toast is a notice that lasts 2000 ms.
    EXPECT_TRUE(VeltoToast::current(window.get())->isNotice());
    EXPECT_EQ(VeltoToast::current(window.get())->duration(), std::chrono::milliseconds(2000));
    // The button opens the conversation named in the event, here c7.
    screen->conversationButton()->click();
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/messages/chat/c7"));
    nav->pop();
    // Branch 1 is the openchat branch, the same index the composer and reply tests read.
    nav->goBranch(1); // back to the letters, as the shell's tab does

    // A failed withdrawal stays and says so; a good one leaves.
    service.state<FakeLetters>().failAll = 500;
    // With every request failing, the withdrawal shows a toast and stays on the waiting page.
    screen->cancelButton()->click();
    ASSERT_TRUE(runUntil(
        [&] { return toastText() == QStringLiteral("편지를 취소하지 못했어요. 잠시 후 다시 시도해 보세요."); }));
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/waiting"));
    service.state<FakeLetters>().failAll = 0;
    screen->cancelButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/openchat/letter/inbox"); }));
    // A successful withdrawal removes the letter from the fake's store.
    EXPECT_TRUE(service.state<FakeLetters>().glass.empty());
    delete screen;

    // Expiry of this letter puts the expired screen in its place.
    nav->push(QStringLiteral("/openchat/letter/waiting"), QVariant::fromValue(mine));
    // A new waiting screen for the same letter, pushed again above the inbox.
    screen = host(new GlassLetterWaitingScreen(*container, *nav, mine));
    emit events.letterExpiredStream({QStringLiteral("other")});
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/waiting"));
    emit events.letterExpiredStream({mine.id});
    // The expired page takes the waiting page's place; popping it returns straight to the inbox.
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/expired"));
    nav->pop();
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/inbox"));
    // Closed: its subscriptions went with it.
    delete screen;
    // Once the screen is deleted, its expiry handler no longer runs, so the navigation stays put.
    emit events.letterExpiredStream({mine.id});
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/inbox"));
}

TEST_F(GlassLetterScreens, EnvelopesStandStillWithReducedMotion)
{
    // Only the id is set; the waiting screen needs no request here.
    GlassLetter mine;
    mine.id = QStringLiteral("g");
    auto *moving = host(new GlassLetterWaitingScreen(*container, *nav, mine));
    EXPECT_TRUE(moving->envelope()->isBobbing());
    // Turning on reduced motion stops an envelope that is already bobbing and sets its offset back
    // to 0. A screen built afterwards never starts bobbing.
    setAnimationsDisabled(true);
    EXPECT_FALSE(moving->envelope()->isBobbing());
    EXPECT_EQ(moving->envelope()->offset(), 0);
    auto *still = host(new GlassLetterEmptyScreen(*nav));
    EXPECT_FALSE(still->findChild<BobbingEnvelope *>()->isBobbing());
}

TEST_F(GlassLetterScreens, InboxShowsEmptyFailedAndMaskedLetters)
{
    auto *empty = host(new GlassLetterInboxScreen(*container, *nav));
    // The inbox is Loading right after construction, before the pool request answers. An empty
    // pool then yields Empty.
    EXPECT_EQ(empty->view(), GlassLetterInboxScreen::View::Loading);
    ASSERT_TRUE(runUntil([&] { return empty->view() != GlassLetterInboxScreen::View::Loading; }));
    EXPECT_EQ(empty->view(), GlassLetterInboxScreen::View::Empty);
    delete empty;

    service.state<FakeLetters>().failAll = 500;
    auto *failed = host(new GlassLetterInboxScreen(*container, *nav));
    ASSERT_TRUE(runUntil([&] { return failed->view() == GlassLetterInboxScreen::View::Failed; }));
    delete failed;
    service.state<FakeLetters>().failAll = 0;

    const PoolLetter unread = peerLetter(QStringLiteral("비밀 이야기"), {"#위로"});
    const PoolLetter read = peerLetter(QStringLiteral("읽은 이야기"));
    // Marks one letter as read by the user directly in the fake's state.
    service.state<FakeLetters>().glassById(read.id)->readBy.insert(me.accountId);
    auto *inbox = host(new GlassLetterInboxScreen(*container, *nav));
    ASSERT_TRUE(runUntil([&] { return inbox->view() == GlassLetterInboxScreen::View::List; }));
    const QAbstractItemModel *model = inbox->list()->model();
    // Row 0 holds the read letter and row 1 the unread one. Both rows share the handle taken from
    // row 0. The accessible text is the handle plus 의 텍스트 편지 and a status suffix.
    ASSERT_EQ(model->rowCount(), 2);
    const QString handle = model->index(0, 0).data(PoolLetterModel::LetterRole).value<PoolLetter>().senderHandle;
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(),
              handle + QStringLiteral("의 텍스트 편지. 미열람, 열람 기한 있음"));
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              handle + QStringLiteral("의 텍스트 편지. 열람됨"));
    // Opening a row pushes the view screen with that row's PoolLetter as the page's extra.
    inbox->open(model->index(1, 0));
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::GlassLetterViewScreen);
    EXPECT_EQ(nav->currentPage()->match.extra.value<PoolLetter>().id, unread.id);
}

TEST_F(GlassLetterScreens, FrostClearsBeforeActionsAndResonanceStaysLocal)
{
    // Runs once with animations on and once with reduced motion.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        setAnimationsDisabled(reduced);
        const PoolLetter letter{
            QStringLiteral("l1"), QStringLiteral("흐린 글씨"), {}, QStringLiteral("별빛-07"), false};
        auto *view = host(new GlassLetterViewScreen(*container, *nav, letter));
        EXPECT_FALSE(view->isRevealed());
        EXPECT_FALSE(view->replyButton()->isEnabled());
        EXPECT_EQ(view->prompt()->text(), QStringLiteral("편지가 또렷해지고 있어요…"));
        EXPECT_EQ(view->frost()->accessibleName(), QStringLiteral("아직 열지 않은 편지"));
        // Only animated mode runs the clearing. Without tags, no tag row is built.
        EXPECT_EQ(view->frost()->isClearing(), !reduced);
        EXPECT_EQ(view->tagRow(), nullptr);
        QElapsedTimer clock;
        clock.start();
        // Waits up to 3000 ms. Reduced motion reveals within 400 ms, while the animated clearing
        // takes at least 700 ms.
        ASSERT_TRUE(runUntil([&] { return view->isRevealed(); }, 3000));
        if (reduced)
            EXPECT_LT(clock.elapsed(), 400);
        else
            EXPECT_GE(clock.elapsed(), 700);
        EXPECT_EQ(view->prompt()->text(), QStringLiteral("이 편지에 어떻게 할까요?"));
        EXPECT_TRUE(view->resonateButton()->isEnabled() && view->replyButton()->isEnabled() &&
                    view->passButton()->isEnabled());
        // Resonating disables its own button and shows a 1500 ms toast.
        view->resonateButton()->click();
        EXPECT_FALSE(view->resonateButton()->isEnabled());
        EXPECT_EQ(toastText(), QStringLiteral("공명을 표시했어요."));
        EXPECT_EQ(VeltoToast::current(window.get())->duration(), std::chrono::milliseconds(1500));
        delete view;
    }
    // A read letter is open at once.
    const PoolLetter read{QStringLiteral("l2"), QStringLiteral("또렷"), {"#일상"}, QStringLiteral("별빛-07"), true};
    auto *view = host(new GlassLetterViewScreen(*container, *nav, read));
    EXPECT_TRUE(view->isRevealed());
    ASSERT_NE(view->tagRow(), nullptr);
    view->replyButton()->click();
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::GlassLetterReplyScreen);
}

TEST_F(GlassLetterScreens, ReportSendsTheReasonAloneOffersNoBlockAndSaysWhenItFails)
{
    const PoolLetter letter = peerLetter(QStringLiteral("이상한 편지"));
    auto *view = host(new GlassLetterViewScreen(*container, *nav, letter));
    // Reporting needs no reveal and is enabled while the letter is still frosted.
    EXPECT_TRUE(view->reportButton()->isEnabled()); // even behind the frost
    // Opens the report sheet, checks it offers no block button, picks a reason, types into the
    // other-reason field if text is given, and submits. It returns early when no sheet is found,
    // so nothing null is dereferenced.
    const auto report = [&](int reason, const QString &typed) {
        view->reportButton()->click();
        auto *reportSheet = sheet() ? qobject_cast<ReportSheet *>(sheet()->content()) : nullptr;
        EXPECT_NE(reportSheet, nullptr);
        if (!reportSheet)
            return;
        EXPECT_EQ(reportSheet->blockButton(), nullptr);
        reportSheet->reasonButton(reason)->click();
        if (!typed.isEmpty())
            reportSheet->otherField()->setText(typed);
        reportSheet->reportButton()->click();
    };
    FakeLetters &letters = service.state<FakeLetters>();
    // Reason 4 with typed words. The fake records the id and ReportSheet::otherReason() as the
    // reason, and the typed text does not appear in the record.
    report(4, QStringLiteral("따로 적은 말"));
    ASSERT_TRUE(runUntil([&] { return letters.reports.size() == 1; }));
    EXPECT_EQ(letters.reports.first().reason, ReportSheet::otherReason());
    EXPECT_EQ(letters.reports.first().id, letter.id);
    QTest::qWait(50);
    EXPECT_EQ(toastText(), QString()); // a sent report shows nothing and keeps the screen
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat"));

    // Waits up to 2 s for the first sheet to close, so sheet() finds the new one.
    ASSERT_TRUE(runUntil([&] { return !sheet(); }, 2000));
    // Only the next report request fails. The toast appears, and the fake still holds one report.
    service.failNext("POST", QStringLiteral("/v1/glass-letters/:id/report"), 500);
    report(0, {});
    ASSERT_TRUE(runUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("신고하지 못했어요. 잠시 후 다시 시도해 주세요."));
    EXPECT_EQ(letters.reports.size(), 1);
}

TEST_F(GlassLetterScreens, FrostFramesClearTowardsTheSharpText)
{
    QImage source(120, 40, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::white);
    QPainter(&source).fillRect(QRect(40, 10, 40, 20), Qt::black);
    // A radius of 0 must return the image unchanged, and a radius of 8 keeps the size.
    const QImage sharp = FrostedGlassLayer::blurred(source, 0);
    const QImage soft = FrostedGlassLayer::blurred(source, 8);
    EXPECT_EQ(sharp, source);
    EXPECT_EQ(soft.size(), source.size());
    // Blurred, the black bar bleeds grey past its edge; sharp, it does not.
    EXPECT_EQ(qGray(sharp.pixel(36, 20)), 255);
    EXPECT_LT(qGray(soft.pixel(36, 20)), 250);
    EXPECT_GT(qGray(soft.pixel(60, 20)), qGray(sharp.pixel(60, 20)));
}

TEST_F(GlassLetterScreens, ReplyOpensTheConversationInItsPlace)
{
    const PoolLetter letter = peerLetter(QStringLiteral("답장 주세요"));
    // The view and reply pages are both pushed, so the test can check which one the successful
    // reply removes.
    nav->push(QStringLiteral("/openchat/letter/view/x"), QVariant::fromValue(letter));
    nav->push(QStringLiteral("/openchat/letter/reply/x"), QVariant::fromValue(letter));

    // On failure, the field keeps its padded text exactly as typed, and sending is enabled again.
    service.state<FakeLetters>().failAll = 500;
    auto *screen = host(new GlassLetterReplyScreen(*container, *nav, letter));
    type(screen->field(), QStringLiteral("  반가워요  "));
    screen->sendButton()->click();
    ASSERT_TRUE(
        runUntil([&] { return toastText() == QStringLiteral("회신을 보내지 못했어요. 잠시 후 다시 시도해 보세요."); }));
    EXPECT_EQ(screen->field()->toPlainText(), QStringLiteral("  반가워요  "));
    EXPECT_TRUE(screen->sendButton()->isEnabled());

    service.state<FakeLetters>().failAll = 0;
    screen->sendButton()->click();
    // After success, the location is /messages/chat/ followed by the new conversation's id. The
    // body sent is the trimmed text.
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
    EXPECT_EQ(service.requestsTo("POST", "/v1/glass-letters/:id/reply").last().body,
              QByteArray(R"({"body":"반가워요"})"));
    EXPECT_EQ(toastText(), QStringLiteral("회신을 보냈어요. 연결방이 열렸습니다."));
    // Takes the conversation id from what follows the prefix.
    const QString conv = nav->currentLocation().mid(QStringLiteral("/messages/chat/").size());
    const FakeConversation *c = service.state<FakeConversations>().byId(conv);
    ASSERT_TRUE(c);
    // The fake conversation must contain both the replier and the letter's author.
    EXPECT_TRUE(c->members.contains(me.accountId) && c->members.contains("peer"));
    // The conversation calls the anonymous writer by the letter's handle.
    EXPECT_EQ(aliasProvider(*container).value().value(conv), letter.senderHandle);
    // The reply page left the history; the view stays under the openchat branch.
    EXPECT_EQ(nav->branchStack(1).back().location, QStringLiteral("/openchat/letter/view/x"));
}

TEST_F(GlassLetterScreens, ComposeAndInboxSayTheLettersAreServerEncrypted)
{
    // Right under the header, before anything of the letter.
    const auto bannerUnderHeader = [](QWidget *screen) {
        auto *banner = screen->findChild<QWidget *>(QStringLiteral("ServerEncryptedBanner"));
        EXPECT_TRUE(banner) << screen->metaObject()->className();
        if (!banner)
            return;
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->accessibleName(), QStringLiteral("서버 암호화 채널, E2E 아님"));
        auto *outer = qobject_cast<QBoxLayout *>(screen->layout());
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->indexOf(banner), 1);
    };
    bannerUnderHeader(host(new GlassLetterComposeScreen(*container, *nav, false)));
    // Both the editable and the pending composer must show the banner.
    bannerUnderHeader(host(new GlassLetterComposeScreen(*container, *nav, true)));
    auto *inbox = host(new GlassLetterInboxScreen(*container, *nav));
    // The inbox is checked only after loading settles.
    ASSERT_TRUE(runUntil([&] { return inbox->view() != GlassLetterInboxScreen::View::Loading; }));
    bannerUnderHeader(inbox);
}
