// The daily-thought screens against the fake service: today's one thought with its
// tag, the pool with its resonance, answer and report, and the answer itself.
#include "calls/ui/report_sheet.h"
#include "letters/daily_thoughts_api_service.h"
#include "letters/ui/daily_thought_screens.h"
#include "letters/ui/letter_widgets.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "fake_conversations.h"
#include "fake_letters.h"
#include "model_check.h"
#include "../messaging/screen_harness.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Hosts the three daily-thought screens against the fake service, with navigation started at
// /openchat and a second account, peer, whose token is kept for sending as that user.
class DailyThoughtScreens : public ScreenHarness {
protected:
    void SetUp() override
    {
        ScreenHarness::SetUp();
        nav->start(QStringLiteral("/openchat"));
        // The peer's token lets a test post thoughts as another account, so the pool has something
        // that isn't the signed-in user's own.
        peerToken = addAccountWithToken(service, QStringLiteral("peer"));
    }
    // Sends a thought as the peer through the real API client against the fake service, and
    // returns it as a pool entry with the sent id, the fixed tag, a fixed handle and false as its
    // last field.
    PoolThought peerThought(const QString &body)
    {
        const DailyThought sent = runTask(DailyThoughtsApiService(AuthSessionFacade(loginWithToken("peer", peerToken)),
                                                                  standardRestOptions(service.apiBase()))
                                              .send(body, QStringLiteral("#위로")));
        return PoolThought{sent.id, body, QStringLiteral("#위로"), QStringLiteral("달빛-07"), false};
    }
    // Focuses the field and inserts at the cursor, so a second call appends: "   " followed by the
    // test's text gives three leading spaces and two trailing ones, which the sent body drops.
    static void type(LetterTextEdit *field, const QString &text)
    {
        field->setFocus();
        field->insertPlainText(text);
    }
    // The fake service's letters state, which records thoughts, replies and reports and can be
    // told to fail every request.
    FakeLetters &letters() { return service.state<FakeLetters>(); }

    QString peerToken;
};

} // namespace

TEST_F(DailyThoughtScreens, ComposeNeedsTextAndOneTagAndTellsTheDailyLimitByItsStatus)
{
    {
        // A compose screen built with true starts used up: the notice shows, the field is off,
        // tags can't be chosen and send stays off. It is deleted before the real compose screen is
        // hosted.
        auto *used = host(new DailyThoughtComposeScreen(*container, *nav, true));
        EXPECT_TRUE(used->quotaNotice() && used->quotaNotice()->isVisibleTo(used));
        EXPECT_FALSE(used->field()->isEnabled());
        used->toggleTag(QStringLiteral("#일상"));
        EXPECT_EQ(used->selectedTag(), std::nullopt);
        EXPECT_FALSE(used->sendButton()->isEnabled());
        delete used;
    }
    nav->push(QStringLiteral("/openchat/thought/compose"));
    auto *screen = host(new DailyThoughtComposeScreen(*container, *nav, false));
    EXPECT_EQ(screen->quotaNotice(), nullptr);
    type(screen->field(), QStringLiteral("   "));
    // Chip 1 is picked while the field holds only blanks, so send stays off until real text
    // arrives.
    screen->tagChips()[1]->click();
    EXPECT_FALSE(screen->sendButton()->isEnabled()); // blanks only
    type(screen->field(), QStringLiteral("비 온 뒤 냄새  "));
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    // Clicking the chosen chip again clears the choice, and send needs both text and a tag.
    screen->tagChips()[1]->click(); // the same tag again clears it
    EXPECT_EQ(screen->selectedTag(), std::nullopt);
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    screen->tagChips()[2]->click();
    screen->tagChips()[4]->click(); // one tag at most: the last one picked
    EXPECT_EQ(screen->selectedTag(), QStringLiteral("#감사"));
    EXPECT_FALSE(screen->tagChips()[2]->isChecked());

    // A failure whose text merely holds "429" is not the daily limit.
    service.failNext("POST", QStringLiteral("/v1/daily-thoughts"), 500, R"({"error":"429"})");
    // The 500 failure's body holds "429", but the toast is the general failure one, and send is
    // enabled again for a retry.
    screen->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("보내지 못했어요. 잠시 후 다시 시도해 보세요."));
    EXPECT_TRUE(screen->sendButton()->isEnabled());

    // The retry sends the same text and tag. On success the screen goes back to /openchat, where
    // SetUp started navigation.
    screen->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/openchat"); }));
    EXPECT_EQ(toastText(), QStringLiteral("한마디를 띄웠어요."));
    ASSERT_EQ(letters().thoughts.size(), 1u);
    // The stored body has lost the three leading and two trailing spaces typed above.
    EXPECT_EQ(letters().thoughts.front().body, QStringLiteral("비 온 뒤 냄새"));
    EXPECT_EQ(letters().thoughts.front().tag, QStringLiteral("#감사"));
    delete screen;

    // A second thought the same day: the limit, and the screen stays with its text.
    nav->push(QStringLiteral("/openchat/thought/compose"));
    auto *again = host(new DailyThoughtComposeScreen(*container, *nav, false));
    type(again->field(), QStringLiteral("하나 더"));
    again->tagChips()[0]->click();
    // This send reaches the fake service's daily limit, since a thought was already sent today.
    again->sendButton()->click();
    ASSERT_TRUE(runUntil(
        [&] { return toastText() == QStringLiteral("오늘 보낼 수 있는 편지를 다 보냈어요. 내일 또 써볼게요."); }));
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/thought/compose"));
    EXPECT_EQ(again->field()->toPlainText(), QStringLiteral("하나 더"));
    // The tag survives the refusal as well as the text: chip 0's tag is still chosen.
    EXPECT_EQ(again->selectedTag(), QStringLiteral("#일상"));
}

TEST_F(DailyThoughtScreens, PoolShowsEmptyResonatesReportsAndAnswers)
{
    {
        // With no thoughts in the fake service, the pool settles on its Empty view and shows both
        // empty-state lines.
        auto *empty = host(new DailyThoughtPoolScreen(*container, *nav));
        ASSERT_TRUE(runUntil([&] { return empty->view() == DailyThoughtPoolScreen::View::Empty; }));
        QStringList texts;
        for (QLabel *label : empty->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("아직 떠오른 한마디가 없어요.")));
        EXPECT_TRUE(texts.contains(QStringLiteral("한마디는 천천히 닿기도 해요.")));
        delete empty;
    }
    // The peer's thought is the only entry, so the pool screen's model should load exactly one
    // row.
    const PoolThought thought = peerThought(QStringLiteral("오늘은 조용히"));
    auto *pool = host(new DailyThoughtPoolScreen(*container, *nav));
    checkModel(pool->model());
    ASSERT_TRUE(runUntil([&] { return pool->view() == DailyThoughtPoolScreen::View::List; }));
    ASSERT_EQ(pool->model()->rowCount(), 1);
    const auto row = [&] { return pool->model()->index(0, 0); };
    const auto resonated = [&] { return pool->model()->letters().first().didResonate; };
    // A click on a card's painted action runs it.
    const auto click = [&](ThoughtAction action) {
        // The click lands at the center of the rect actionRect gives for that action inside row
        // 0's visual rect on the list.
        const QRect at = PoolThoughtDelegate::actionRect(pool->list()->visualRect(row()), action);
        QTest::mouseClick(pool->list()->viewport(), Qt::LeftButton, {}, at.center());
    };
    // A picture for review, beside the test executable.
    EXPECT_TRUE(window->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("letters_thought_pool.png"))));

    // The first resonance fails on the fake service, which shows the failure toast and leaves the
    // row not resonated.
    service.failNext("POST", QStringLiteral("/v1/daily-thoughts/:id/resonate"), 500);
    click(ThoughtAction::resonate);
    ASSERT_TRUE(runUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("공명을 전하지 못했어요. 잠시 후 다시 시도해 주세요."));
    EXPECT_FALSE(resonated());

    click(ThoughtAction::resonate);
    // The second click resonates: the row's accessible text then ends with the resonated marker.
    ASSERT_TRUE(runUntil([&] { return pool->model()->rowCount() == 1 && resonated(); }));
    EXPECT_TRUE(row().data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("공명함")));
    click(ThoughtAction::resonate); // once resonated, nothing more is sent
    QTest::qWait(50);
    // The count of 2 covers the failed and the successful resonance, so the third click sent
    // nothing.
    EXPECT_EQ(service.countTo("POST", "/v1/daily-thoughts/" + thought.id + "/resonate"), 2);
    EXPECT_EQ(toastText(), QStringLiteral("공명을 전했어요."));
    EXPECT_EQ(pool->view(), DailyThoughtPoolScreen::View::List);

    // A report sends the reason alone; no block is offered; a failure says so.
    const auto report = [&] {
        click(ThoughtAction::report);
        // The report sheet's content must exist and offer no block button. Reason 1 and the report
        // button are then clicked.
        auto *sheetContent = sheet() ? qobject_cast<ReportSheet *>(sheet()->content()) : nullptr;
        ASSERT_NE(sheetContent, nullptr);
        EXPECT_EQ(sheetContent->blockButton(), nullptr);
        sheetContent->reasonButton(1)->click();
        sheetContent->reportButton()->click();
    };
    report();
    ASSERT_TRUE(runUntil([&] { return letters().reports.size() == 1; }));
    EXPECT_EQ(letters().reports.first().kind, QStringLiteral("thought"));
    EXPECT_EQ(letters().reports.first().reason, ReportSheet::reasons().at(1));
    // After a successful report the sheet closes, and the wait for that is up to 2000 ms.
    ASSERT_TRUE(runUntil([&] { return !sheet(); }, 2000));
    // The second report fails, and its toast is awaited.
    service.failNext("POST", QStringLiteral("/v1/daily-thoughts/:id/report"), 500);
    report();
    ASSERT_TRUE(
        runUntil([&] { return toastText() == QStringLiteral("신고하지 못했어요. 잠시 후 다시 시도해 주세요."); }));

    // The keyboard reaches every action: Left and Right choose, Return runs.
    pool->list()->setFocus();
    pool->list()->setCurrentIndex(row());
    // Three Left presses from report come to rest on resonate, the first action. Right then
    // chooses the next action, and Return runs it, which opens the reply route for this thought.
    for (int i = 0; i < 3; ++i) // the last click chose "신고"; Left stops at the first action
        QTest::keyClick(pool->list(), Qt::Key_Left);
    EXPECT_EQ(pool->delegate()->chosen(), ThoughtAction::resonate);
    QTest::keyClick(pool->list(), Qt::Key_Right);
    QTest::keyClick(pool->list(), Qt::Key_Return);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/thought/reply/") + thought.id);
    // The route carries the chosen thought as its argument, and the id it holds must match.
    EXPECT_EQ(nav->currentPage()->match.leaf().args.value(QStringLiteral("thought")).value<PoolThought>().id,
              thought.id);
}

TEST_F(DailyThoughtScreens, AnswerOpensTheConversationInItsPlace)
{
    const PoolThought thought = peerThought(QStringLiteral("누구라도"));
    nav->push(QStringLiteral("/openchat/thought/pool"));
    // The pool is pushed below the reply, so the pool is the entry left once the reply gives way.
    nav->push(QStringLiteral("/openchat/thought/reply/x"), QVariant::fromValue(thought));
    auto *screen = host(new DailyThoughtReplyScreen(*container, *nav, thought));
    type(screen->field(), QStringLiteral(" 저도요 "));
    // Every fake letters request fails with 500. The typed text, spaces and all, stays in the
    // field for a retry.
    letters().failAll = 500;
    screen->sendButton()->click();
    ASSERT_TRUE(
        runUntil([&] { return toastText() == QStringLiteral("보내지 못했어요. 잠시 후 다시 시도해 보세요."); }));
    EXPECT_EQ(screen->field()->toPlainText(), QStringLiteral(" 저도요 "));
    letters().failAll = 0;
    screen->sendButton()->click();
    // A successful answer opens a chat under /messages/chat/.
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
    ASSERT_EQ(letters().thoughts.front().replies.size(), 1);
    // Branch 1 now ends at the pool entry, so the chat took the reply screen's place rather than
    // stacking above it.
    EXPECT_EQ(nav->branchStack(1).back().location, QStringLiteral("/openchat/thought/pool"));
}
