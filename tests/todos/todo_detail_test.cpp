// The to-do detail offscreen against the fake service: its faces, the card, the
// busy gate across its actions, completion, hand-off and review through the picker;
// the picker itself; the review card; and the comment thread.
#include "fake_account.h"
#include "fake_contacts.h"
#include "fake_todo_collab.h"
#include "foundation/api_exception.h"
#include "foundation/clock.h"
#include "messaging/contacts_api_service.h"
#include "model_check.h"
#include "router/navigator_model.h"
#include "todos/todo_texts.h"
#include "todos/ui/handoff_picker.h"
#include "todos/ui/review_card.h"
#include "todos/ui/todo_comment_thread.h"
#include "todos/ui/work_todo_detail_screen.h"
#include "todos/work_todo_collab_service.h"
#include "todos_fixture.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velto;
using namespace velto::test;
namespace tx = velto::todo_text;

namespace {

// Returns the text of the toast currently shown over `anchor`, or an empty string when none is up,
// so tests can wait on "not empty" to mean a toast has appeared.
QString toastText(QWidget *anchor)
{
    VeltoToast *t = VeltoToast::current(anchor);
    return t ? t->text() : QString();
}

// Grabs the whole top-level window holding `w` and saves it as a PNG in a "pictures" folder next
// to the test binary; mkpath creates the folder if needed, and the expectation fails if the image
// cannot be written.
void saveDetailPicture(QWidget &w, const char *name)
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pictures"));
    QDir().mkpath(dir);
    EXPECT_TRUE(w.window()->grab().save(QDir(dir).filePath(QString::fromUtf8(name))));
}

// Fixture for the detail tests: a member and a colleague on one fake service, connected as
// contacts, plus a navigator started on the to-do list route that every detail screen receives.
class TodoDetailTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        // The clock is fixed at 2026-05-01 12:00 UTC and moves only when a test calls advance, so
        // relative comment times and the picker's confirm delay are deterministic.
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC));
        // Only the member's client is built with the manual clock; the colleague's client uses the
        // defaults.
        member = makeWorkClient(service, true, {.clock = clock});
        colleague = makeWorkClient(service);
        // This connection makes the colleague the first contact in the member's picker, which
        // pickFirst relies on.
        service.state<FakeContacts>().connect(member.id(), colleague.id());
        nav.start(QStringLiteral("/work/todos"));
    }
    // Fake collaboration state; it records the handoffs, reviews and comments the service
    // receives, so tests can inspect what was actually sent.
    FakeTodoCollab &collab() { return service.state<FakeTodoCollab>(); }
    // Builds a detail screen for `id` on the member's client and shows it. With `wait`, it blocks
    // until the face leaves "loading" and records a failure if that never happens. The caller owns
    // the screen.
    std::unique_ptr<WorkTodoDetailScreen> open(const QString &id, bool wait = true)
    {
        auto screen = std::make_unique<WorkTodoDetailScreen>(*member.c, &nav, id);
        screen->resize(480, 900);
        screen->show();
        if (wait)
            EXPECT_TRUE(runUntil([&] { return screen->face() != QStringLiteral("loading"); }));
        return screen;
    }
    // The picker open over `anchor`, once its contacts are in.
    HandoffPickerSheetConnected *picker(QWidget *anchor)
    {
        // Polls until the bottom sheet over `anchor` holds a connected picker whose contact load
        // has reached the "sheet" face; returns null on timeout, so callers must assert on the
        // result.
        HandoffPickerSheetConnected *found = nullptr;
        EXPECT_TRUE(runUntil([&] {
            VeltoBottomSheet *sheet = VeltoBottomSheet::current(anchor);
            found = sheet ? qobject_cast<HandoffPickerSheetConnected *>(sheet->content()) : nullptr;
            return found && found->face() == QStringLiteral("sheet");
        }));
        return found;
    }
    // Waits for the picker, selects the first contact, writes the memo and confirms. The ASSERT
    // inside this void helper returns from the helper only, not from the calling test.
    void pickFirst(QWidget *anchor, const QString &memo = {})
    {
        HandoffPickerSheetConnected *p = picker(anchor);
        ASSERT_NE(p, nullptr);
        // select takes a contact index, not a list row, so 0 is the first contact and never the
        // header row.
        p->sheet()->select(0);
        p->sheet()->memoField()->setPlainText(memo);
        p->sheet()->confirmButton()->click();
    }

    // The same clock is passed to the member's client and to sheets the tests build, so one
    // advance moves all of them.
    std::shared_ptr<ManualClock> clock;
    WorkClient member;
    WorkClient colleague;
    NavigatorModel nav;
};

} // namespace

// Pure text helpers, checked without any screen: error mapping, date format, status badges and
// relative comment times.
TEST(TodoDetailTexts, FriendlyDatesAndBadges)
{
    // The rows show that matching is not a plain keyword test. A lower-case "timeout" beats a 401
    // in the same string, a bare upper-case "TIMEOUT" gets the generic text, and only the
    // badResponse form with status 401 maps to the login text.
    const struct {
        const char *error;
        QString text;
    } friendly[] = {
        {"SocketException: refused", tx::kFriendlyConnection},
        {"timeout after 401", tx::kFriendlyConnection},
        {"Connection closed", tx::kFriendlyConnection},
        {"ApiException [badResponse] status=401", tx::kFriendlyLogin},
        {"TIMEOUT", tx::kFriendlyOther},
        {"No access token — not authenticated", tx::kFriendlyOther},
    };
    // Each row streams its raw error string, so a failing row can be identified.
    for (const auto &c : friendly)
        EXPECT_EQ(detailFriendly(QString::fromUtf8(c.error)), c.text) << c.error;
    // Our transport's own time-outs and broken connections read as connection problems.
    EXPECT_EQ(detailFriendly(std::make_exception_ptr(
                  ApiException(ApiException::Kind::ReceiveTimeout, std::nullopt, {}, QString()))),
              tx::kFriendlyConnection);
    // A StateError about a missing token gets the generic text, not the login text.
    EXPECT_EQ(detailFriendly(std::make_exception_ptr(StateError(QStringLiteral("No access token")))),
              tx::kFriendlyOther);

    // 23:59 at a +9 hour offset is expected to read 2025.03.07, the date in the value's own
    // offset, written with dots and zero-padded fields.
    EXPECT_EQ(detailDate(QDateTime(QDate(2025, 3, 7), QTime(23, 59), QTimeZone(9 * 3600))),
              QStringLiteral("2025.03.07"));
    EXPECT_EQ(detailBadgeText(TodoStatus::open), QStringLiteral("열림"));
    EXPECT_EQ(detailBadgeText(TodoStatus::inProgress), QStringLiteral("진행 중"));
    EXPECT_EQ(detailBadgeText(TodoStatus::done), QStringLiteral("완료"));
    EXPECT_EQ(detailBadgeText(TodoStatus::archived), QStringLiteral("보관됨"));

    // Boundaries in this table: a future time (-30 s) and 59 s read "방금"; 60 s starts minutes;
    // 3599 s is still 59 minutes; 3660 s reads one hour; 86399 s is 23 hours; 25 hours falls back
    // to an unpadded month/day, "4/30".
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0));
    const struct {
        qint64 secondsAgo;
        QString text;
    } times[] = {
        {-30, QStringLiteral("방금")},         {59, QStringLiteral("방금")},
        {60, QStringLiteral("1분 전")},        {3599, QStringLiteral("59분 전")},
        {61 * 60, QStringLiteral("1시간 전")}, {23 * 3600 + 3599, QStringLiteral("23시간 전")},
        {25 * 3600, QStringLiteral("4/30")},
    };
    // Each comment time is now minus secondsAgo, so a negative entry puts the comment in the
    // future.
    for (const auto &c : times)
        EXPECT_EQ(commentRelativeTime(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
}

TEST_F(TodoDetailTest, FacesFollowTheListLoad)
{
    // The 300 ms delay keeps "loading" observable on the first check; the 401 that follows must
    // map to the login text.
    service.delayNext("GET", QStringLiteral("/v1/todos"), 300);
    service.failNext("GET", QStringLiteral("/v1/todos"), 401, R"({"detail":"unauthorized"})");
    // wait=false so the test can see the loading face itself.
    auto screen = open(QStringLiteral("t1"), false);
    EXPECT_EQ(screen->face(), QStringLiteral("loading"));
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("error"); }));
    EXPECT_EQ(screen->errorLabel()->text(), tx::kFriendlyLogin);
    ASSERT_TRUE(screen->retryButton()->isVisibleTo(screen.get()));

    // Retry: the list comes, but this to-do is not in it.
    screen->retryButton()->click();
    // The retried list succeeds but t1 was never seeded, so the not-found text appears in the same
    // error label.
    ASSERT_TRUE(runUntil([&] { return screen->errorLabel()->text() == tx::kDetailNotFound; }));
    // Not-found reuses the error label but hides retry, unlike the load failure above.
    EXPECT_FALSE(screen->retryButton()->isVisibleTo(screen.get()));
}

TEST_F(TodoDetailTest, TheCardShowsStatusTitleAndDates)
{
    seedTodo(member, QStringLiteral("t-done"), QStringLiteral("끝난 일"), QStringLiteral("done"));
    // The last argument is the created timestamp that createdLabel shows below.
    seedTodo(member, QStringLiteral("t-arch"), QStringLiteral("보관한 일"), QStringLiteral("archived"), std::nullopt, 0,
             QStringLiteral("2025-03-07T01:00:00Z"));
    // The due date is written straight into the last seeded record, so only t-archived has one.
    fake().todos.last().record["due_at"] = "2025-04-01T09:00:00Z";

    auto done = open(QStringLiteral("t-done"));
    ASSERT_EQ(done->face(), QStringLiteral("content"));
    EXPECT_EQ(done->badge()->text(), QStringLiteral("완료"));
    EXPECT_EQ(done->badge()->accessibleName(), QStringLiteral("상태: 완료"));
    // A done to-do is struck through, its complete button reads "마침" and is disabled, and with no
    // due date the due label is hidden.
    EXPECT_TRUE(done->titleLabel()->font().strikeOut());
    EXPECT_EQ(done->completeButton()->text(), QStringLiteral("마침"));
    EXPECT_FALSE(done->completeButton()->isEnabled());
    EXPECT_FALSE(done->dueLabel()->isVisibleTo(done.get()));

    auto archived = open(QStringLiteral("t-arch"));
    EXPECT_EQ(archived->badge()->text(), QStringLiteral("보관됨"));
    // Archived is neither struck through nor blocked from completion.
    EXPECT_FALSE(archived->titleLabel()->font().strikeOut());
    EXPECT_EQ(archived->completeButton()->text(), QStringLiteral("완료"));
    EXPECT_TRUE(archived->completeButton()->isEnabled());
    EXPECT_TRUE(archived->dueLabel()->isVisibleTo(archived.get()));
    // Expected strings convert UTC to local time, so the test passes in any machine time zone.
    EXPECT_EQ(archived->dueLabel()->text(),
              detailDate(QDateTime(QDate(2025, 4, 1), QTime(9, 0), Qt::UTC).toLocalTime()));
    EXPECT_EQ(archived->createdLabel()->text(),
              detailDate(QDateTime(QDate(2025, 3, 7), QTime(1, 0), Qt::UTC).toLocalTime()));
}

TEST_F(TodoDetailTest, CompletionGatesTheActionsAndReloadsInPlace)
{
    seedTodo(member, QStringLiteral("t1"), QStringLiteral("보고서 쓰기"));
    seedTodo(member, QStringLiteral("t2"), QStringLiteral("회의"));
    auto screen = open(QStringLiteral("t1"));
    // The delay keeps the PATCH pending, so the busy state can be checked right after the click.
    service.delayNext("PATCH", QStringLiteral("/v1/todos/:id"), 300);
    screen->completeButton()->click();
    EXPECT_TRUE(screen->busy());
    // While completing, all three actions are disabled; the message names the button that stayed
    // enabled.
    for (QPushButton *b : {screen->completeButton(), screen->handoffButton(), screen->reviewButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // The badge changes on the same screen object, so completion reloads in place without
    // navigating.
    ASSERT_TRUE(runUntil([&] { return screen->badge()->text() == QStringLiteral("완료"); }));
    EXPECT_EQ(toastText(screen.get()), tx::kDetailCompleted);
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(screen->completeButton()->text(), QStringLiteral("마침"));
    EXPECT_TRUE(screen->handoffButton()->isEnabled());

    // A failed completion shows its mapped text and keeps the content.
    auto other = open(QStringLiteral("t2"));
    // A 500 maps to the generic text, and the face stays "content" rather than turning to the
    // error face.
    service.failNext("PATCH", QStringLiteral("/v1/todos/:id"), 500);
    other->completeButton()->click();
    ASSERT_TRUE(runUntil([&] { return !other->busy(); }));
    EXPECT_EQ(toastText(other.get()), tx::kFriendlyOther);
    EXPECT_EQ(other->face(), QStringLiteral("content"));
}

TEST_F(TodoDetailTest, HandoffAndReviewGoThroughThePickerAndTheReviewStaysForThisRun)
{
    seedTodo(member, QStringLiteral("t1"), QStringLiteral("보고서 쓰기"));
    seedTodo(member, QStringLiteral("t2"), QStringLiteral("회의"));
    auto screen = open(QStringLiteral("t1"));

    // A dismissed picker sends nothing and leaves the screen idle.
    screen->handoffButton()->click();
    ASSERT_NE(picker(screen.get()), nullptr);
    // Escape closes the sheet without a result. spin gives any follow-up work time to run before
    // the checks.
    QTest::keyClick(VeltoBottomSheet::current(screen.get()), Qt::Key_Escape);
    spin(50);
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(collab().handoffs.isEmpty());

    screen->handoffButton()->click();
    // The memo has leading and trailing spaces; it is sent only as memo_ciphertext, so its text is
    // not checked here.
    pickFirst(screen.get(), QStringLiteral("  1절까지 완료했어요 "));
    ASSERT_TRUE(runUntil([&] { return toastText(screen.get()) == tx::kDetailHandedOff; }));
    ASSERT_EQ(collab().handoffs.size(), 1);
    EXPECT_EQ(collab().handoffs[0]["to_account_id"], colleague.id().toStdString());
    // The colleague is an internal contact, so is_external must be false.
    EXPECT_EQ(collab().handoffs[0]["is_external"], false);
    EXPECT_TRUE(collab().handoffs[0]["memo_ciphertext"].is_string());

    screen->reviewButton()->click();
    pickFirst(screen.get());
    ASSERT_TRUE(runUntil([&] { return screen->reviewCard() != nullptr; }));
    // Once the review card exists, the request button is hidden, so a second request cannot be
    // made from this screen.
    EXPECT_FALSE(screen->reviewButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->reviewCard()->statusLabel()->accessibleName(), tx::kReviewPending);
    // The requester sees the state alone.
    EXPECT_EQ(screen->reviewCard()->approveButton(), nullptr);
    // With an empty memo, the review request carries no string memo_ciphertext.
    EXPECT_FALSE(collab().reviews[0].contains("memo_ciphertext") && collab().reviews[0]["memo_ciphertext"].is_string());
    saveDetailPicture(*screen, "todo_detail_review.png");

    // Reopened in this run: the pending review shows, not a second request.
    screen.reset();
    auto again = open(QStringLiteral("t1"));
    ASSERT_NE(again->reviewCard(), nullptr);
    EXPECT_EQ(again->heldReview()->id, qs(collab().reviews[0]["id"].get<std::string>()));

    // A failed request shows its mapped text.
    auto other = open(QStringLiteral("t2"));
    // Dropping the next three review posts must still end in the connection text and no card.
    service.dropNext("POST", QStringLiteral("/v1/todos/:id/review"), 3);
    other->reviewButton()->click();
    pickFirst(other.get());
    // Both conditions are awaited, because the toast and the end of busy may not land in the same
    // event.
    ASSERT_TRUE(runUntil([&] { return !toastText(other.get()).isEmpty() && !other->busy(); }));
    EXPECT_EQ(toastText(other.get()), tx::kFriendlyConnection);
    EXPECT_EQ(other->reviewCard(), nullptr);
}

TEST_F(TodoDetailTest, ThePickerListsUnblockedContactsAndHandlesItsFaces)
{
    WorkClient named = makeWorkClient(service);
    WorkClient blocked = makeWorkClient(service);
    // One contact gets a username and another is flagged blocked; only unblocked contacts may
    // appear.
    service.state<FakeAccounts>().byId(named.id())->username = QStringLiteral("jiwoo");
    service.state<FakeContacts>().connect(member.id(), named.id());
    service.state<FakeContacts>().connect(member.id(), blocked.id());
    service.state<FakeContacts>().contact(member.id(), blocked.id())->blocked = true;

    QWidget host;
    host.resize(480, 800);
    host.show();
    // The first contacts load fails, so the connected picker starts on its error face.
    service.failNext("GET", QStringLiteral("/v1/contacts"), 500);
    HandoffPickerSheetConnected connected(*member.c, QStringLiteral("보고서"), {}, &host);
    connected.show();
    ASSERT_TRUE(runUntil([&] { return connected.face() == QStringLiteral("error"); }));
    connected.retryButton()->click();
    // Retry switches to "loading" synchronously, before any reply arrives.
    EXPECT_EQ(connected.face(), QStringLiteral("loading"));
    ASSERT_TRUE(runUntil([&] { return connected.face() == QStringLiteral("sheet"); }));
    HandoffContactModel *model = connected.sheet()->model();
    checkModel(model);
    // Two contacts remain: the colleague and "jiwoo"; the blocked one is left out.
    ASSERT_EQ(model->contacts().size(), 2);
    // The colleague has no username, so its display name is its id and its label is empty.
    EXPECT_EQ(model->contacts()[0].displayName, colleague.id());
    EXPECT_EQ(model->contacts()[0].label, QString());
    // Worked tile rules. With no username, a long id is cut to its first 6 and last 6 characters
    // around "…" ("acc-0123456789abcdef" becomes "acc-01…abcdef"), while the 12-character
    // "acc-01234567" stays whole. With a username, the name shows and the label is the id's first
    // 8 characters, or the whole id if shorter ("acc-1").
    const struct {
        ContactEntry entry;
        QString name;
        QString label;
    } tiles[] = {
        {{QStringLiteral("acc-0123456789abcdef"), std::nullopt, false}, QStringLiteral("acc-01…abcdef"), QString()},
        {{QStringLiteral("acc-01234567"), std::nullopt, false}, QStringLiteral("acc-01234567"), QString()},
        {{QStringLiteral("acc-0123456789abcdef"), QStringLiteral("minji"), false},
         QStringLiteral("minji"),
         QStringLiteral("acc-0123")},
        {{QStringLiteral("acc-1"), QStringLiteral("joon"), false}, QStringLiteral("joon"), QStringLiteral("acc-1")},
    };
    for (const auto &t : tiles) {
        const HandoffContact tile = HandoffContact::fromEntry(t.entry);
        EXPECT_EQ(tile.displayName, t.name);
        EXPECT_EQ(tile.label, t.label);
        EXPECT_FALSE(tile.isExternal);
    }
    EXPECT_EQ(model->contacts()[1].displayName, QStringLiteral("jiwoo"));
    EXPECT_EQ(model->contacts()[1].label, named.id().left(8));
    // Row 0 is the team header, so contact rows are shifted by one: contacts()[1] is row 2.
    EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString(), tx::kPickerTeam);
    // The accessible text joins the name and the label with ", ".
    EXPECT_EQ(model->data(model->index(2), Qt::AccessibleTextRole).toString(),
              QStringLiteral("jiwoo, ") + named.id().left(8));
    // Confirm stays disabled until a contact is selected.
    EXPECT_FALSE(connected.sheet()->confirmButton()->isEnabled());

    // "닫기" of the failure view and "취소" both close without a result.
    QSignalSpy cancelled(&connected, &HandoffPickerSheetConnected::cancelled);
    // Cancel emits cancelled exactly once.
    connected.sheet()->cancelButton()->click();
    EXPECT_EQ(cancelled.size(), 1);

    // Arrows and Enter pick a contact; the header is never picked.
    QListView *list = connected.sheet()->contactList();
    // Starting on row 1 (the colleague), Down moves to row 2 (jiwoo) and Return selects it. The
    // header row never becomes the selection.
    list->setFocus();
    list->setCurrentIndex(model->index(1));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(connected.sheet()->selected().has_value());
    EXPECT_EQ(connected.sheet()->selected()->accountId, named.id());
    EXPECT_TRUE(connected.sheet()->confirmButton()->isEnabled());
}

TEST_F(TodoDetailTest, AnExternalRecipientWarnsAndConfirmsAfterAMoment)
{
    HandoffContact inside = HandoffContact::fromEntry(ContactEntry{QStringLiteral("acc-inside"), std::nullopt, false});
    HandoffContact outside =
        HandoffContact::external(parseJson(R"({"account_id":"ext-1","display_name":"Partner Kim","label":"협력사"})"));
    // A record carrying only account_id is rejected with FormatError.
    EXPECT_THROW(HandoffContact::external(parseJson(R"({"account_id":"ext-2"})")), FormatError);

    QWidget host;
    host.resize(480, 800);
    host.show();
    // A bare sheet built with a fixed contact list and the manual clock, with no service involved.
    HandoffPickerSheet sheet(QStringLiteral("보고서"), {inside, outside}, clock, &host);
    sheet.resize(480, 700);
    sheet.show();
    checkModel(sheet.model());
    QSignalSpy picked(&sheet, &HandoffPickerSheet::picked);

    // Selecting the external contact shows the warning naming its display name.
    sheet.select(1);
    ASSERT_TRUE(sheet.warning()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.warningName()->text(), QStringLiteral("Partner Kim에게 공유:"));
    // A whitespace-only memo is expected to come back as no memo at all (nullopt) in the result.
    sheet.memoField()->setPlainText(QStringLiteral("   "));
    saveDetailPicture(sheet, "handoff_picker_external.png");
    // For an external recipient, confirm first enters a confirming state with a busy button;
    // picked fires only once the manual clock reaches 400 ms, not at 399.
    sheet.confirmButton()->click();
    EXPECT_TRUE(sheet.confirming());
    EXPECT_TRUE(sheet.confirmButton()->isBusy());
    clock->advance(399);
    QCoreApplication::processEvents();
    EXPECT_TRUE(picked.isEmpty());
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return !picked.isEmpty(); }));
    const auto result = picked[0][0].value<HandoffPickerResult>();
    EXPECT_EQ(result, (HandoffPickerResult{QStringLiteral("ext-1"), true, std::nullopt}));

    // An internal contact closes at once, with its trimmed memo.
    sheet.select(0);
    EXPECT_FALSE(sheet.warning()->isVisibleTo(&sheet));
    sheet.memoField()->setPlainText(QStringLiteral(" 메모 "));
    sheet.confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return picked.size() == 2; }));
    EXPECT_EQ(picked[1][0].value<HandoffPickerResult>(),
              (HandoffPickerResult{QStringLiteral("acc-inside"), false, QStringLiteral("메모")}));

    // A sheet closed during the wait yields nothing.
    auto *closing = new HandoffPickerSheet(QStringLiteral("x"), {outside}, clock, &host);
    QSignalSpy late(closing, &HandoffPickerSheet::picked);
    closing->select(0);
    closing->confirm();
    delete closing;
    clock->advance(500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.isEmpty());

    // No contact at all: the empty text, and nothing to confirm.
    HandoffPickerSheet empty(QStringLiteral("x"), {}, clock, &host);
    EXPECT_TRUE(empty.emptyLabel()->isVisibleTo(&empty));
    EXPECT_FALSE(empty.confirmButton()->isEnabled());
}

TEST_F(TodoDetailTest, TheReviewerDecidesAndTheButtonsWaitForTheAnswer)
{
    seedTodo(member, QStringLiteral("t1"), QStringLiteral("보고서"));
    // The member asks the colleague; the colleague's own client shows the card.
    const TodoReview asked =
        runTask(workTodoCollabServiceProvider(*member.c)->requestReview(QStringLiteral("t1"), colleague.id(), {}));
    QWidget host;
    host.resize(480, 600);
    host.show();
    int changed = 0;
    // The colleague's card counts how often the callback runs; the requester's view of the same
    // review gets neither button.
    auto card = std::make_unique<ReviewCard>(
        *colleague.c, QStringLiteral("t1"), asked, colleague.id(), [&] { ++changed; }, &host);
    card->show();
    ASSERT_NE(card->approveButton(), nullptr);
    ReviewCard requesterView(*member.c, QStringLiteral("t1"), asked, member.id(), {}, &host);
    EXPECT_EQ(requesterView.approveButton(), nullptr);
    EXPECT_EQ(requesterView.rejectButton(), nullptr);

    // A cancelled dialog sends nothing.
    card->rejectButton()->click();
    ASSERT_NE(card->reasonDialog(), nullptr);
    // Escape on the reason dialog cancels it, and no reject request reaches the service.
    QTest::keyClick(card->reasonDialog(), Qt::Key_Escape);
    spin(30);
    EXPECT_EQ(service.countTo("POST", "/v1/todos/t1/review/" + asked.id + "/reject"), 0);

    // A failed rejection keeps the card and says so.
    service.failNext("POST", QStringLiteral("/v1/todos/:id/review/:rid/reject"), 500);
    card->rejectButton()->click();
    // A blank reason is dropped, so the body sent is the empty object "{}".
    card->reasonDialog()->field()->setPlainText(QStringLiteral("   "));
    card->reasonDialog()->confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return !card->running() && !toastText(&host).isEmpty(); }));
    EXPECT_EQ(toastText(&host), tx::kReviewRejectFailed);
    EXPECT_EQ(service.requestsTo("POST", "/v1/todos/t1/review/" + asked.id + "/reject").last().body, "{}");
    // A failed rejection leaves the callback unrun and the card in place.
    EXPECT_EQ(changed, 0);

    // Approval: both buttons wait for the answer, then the callback runs.
    service.delayNext("POST", QStringLiteral("/v1/todos/:id/review/:rid/approve"), 300);
    card->approveButton()->click();
    EXPECT_FALSE(card->approveButton()->isEnabled());
    EXPECT_FALSE(card->rejectButton()->isEnabled());
    card->approveButton()->click(); // ignored while running
    ASSERT_TRUE(runUntil([&] { return changed == 1; }));
    EXPECT_EQ(service.countTo("POST", "/v1/todos/t1/review/" + asked.id + "/approve"), 1);

    // A decided review shows no buttons; its reason shows when it has one.
    TodoReview rejected = asked;
    // A decided review shows no buttons, and a rejected one reads as rejected.
    rejected.status = QStringLiteral("rejected");
    rejected.opinion = QStringLiteral("표가 빠졌어요");
    ReviewCard done(*colleague.c, QStringLiteral("t1"), rejected, colleague.id(), {}, &host);
    EXPECT_EQ(done.approveButton(), nullptr);
    EXPECT_EQ(done.statusLabel()->accessibleName(), tx::kReviewRejected);
    TodoReview odd = asked;
    // An unknown status reads as pending but still offers no buttons.
    odd.status = QStringLiteral("escalated");
    ReviewCard unknown(*colleague.c, QStringLiteral("t1"), odd, colleague.id(), {}, &host);
    EXPECT_EQ(unknown.statusLabel()->accessibleName(), tx::kReviewPending);
    EXPECT_EQ(unknown.approveButton(), nullptr);
}

TEST_F(TodoDetailTest, TheCommentThreadListsSendsAndDeletes)
{
    seedTodo(member, QStringLiteral("t1"), QStringLiteral("보고서"));
    const auto crypto = todoCryptoServiceProvider(*member.c);
    // The member's own comment is encrypted with the member's space and the to-do id, so this
    // client can open it.
    const QString mine = runTask(crypto->encrypt(QStringLiteral("내 코멘트"), QStringLiteral("comment"),
                                                 member.work.spaceId, QStringLiteral("t1")));
    collab().seedComment(QStringLiteral("t1"), member.id(), mine, QStringLiteral("2026-05-01T11:30:00Z"));
    // The colleague's body is not a ciphertext this client can open, so it shows the unopened
    // placeholder.
    collab().seedComment(QStringLiteral("t1"), colleague.id(), QStringLiteral("sealed-elsewhere"),
                         QStringLiteral("2026-04-29T08:00:00Z"));
    // The third comment is marked deleted by stamping deleted_at; it stays in the list.
    const QString gone = collab().seedComment(QStringLiteral("t1"), member.id(), mine, nowIso());
    (*collab().comment(gone))["deleted_at"] = ss(nowIso());

    QWidget host;
    host.resize(480, 800);
    host.show();
    // The delay keeps the comment load pending, so the "loading" face is observable.
    service.delayNext("GET", QStringLiteral("/v1/todos/:id/comments"), 200);
    auto thread = std::make_unique<TodoCommentThread>(*member.c, QStringLiteral("t1"), member.id(), &host);
    // checkModel runs before any comments arrive, so the empty model must already be valid.
    checkModel(thread->model());
    thread->resize(460, 600);
    thread->show();
    EXPECT_EQ(thread->face(), QStringLiteral("loading"));
    ASSERT_TRUE(runUntil([&] { return thread->face() == QStringLiteral("list"); }));
    TodoCommentModel *model = thread->model();
    // Deleted comments still count as rows, and rows follow the seeding order (11:30, then April
    // 29, then the deleted one), not time order.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString(), QStringLiteral("내 코멘트"));
    // Clock 12:00 UTC minus 11:30 UTC gives "30분 전".
    EXPECT_EQ(model->data(model->index(0), TodoCommentModel::TimeRole).toString(), QStringLiteral("30분 전"));
    EXPECT_TRUE(model->data(model->index(0), TodoCommentModel::MineRole).toBool());
    EXPECT_EQ(model->data(model->index(1), Qt::DisplayRole).toString(), kTodoUnopened);
    EXPECT_FALSE(model->data(model->index(1), TodoCommentModel::MineRole).toBool());
    EXPECT_EQ(model->data(model->index(2), Qt::DisplayRole).toString(), tx::kCommentDeleted);
    // A deleted comment is not marked mine, even when the member wrote it, so it offers no
    // deletion.
    EXPECT_FALSE(model->data(model->index(2), TodoCommentModel::MineRole).toBool());
    // The driven clock moves the times on.
    clock->advance(60 * 60 * 1000);
    EXPECT_EQ(model->data(model->index(0), TodoCommentModel::TimeRole).toString(), QStringLiteral("1시간 전"));

    // Blanks send nothing and clear nothing.
    thread->field()->setText(QStringLiteral("   "));
    // Whitespace-only text is neither sent nor cleared, and no send starts.
    thread->send();
    EXPECT_EQ(thread->field()->text(), QStringLiteral("   "));
    EXPECT_FALSE(thread->sending());

    // A failed send keeps the text.
    service.failNext("POST", QStringLiteral("/v1/todos/:id/comments"), 500);
    thread->field()->setText(QStringLiteral("다시 보낼 글"));
    // A failed send shows its toast and keeps the typed text for another try.
    thread->send();
    ASSERT_TRUE(runUntil([&] { return !thread->sending(); }));
    EXPECT_EQ(toastText(&host), tx::kCommentSendFailed);
    EXPECT_EQ(thread->field()->text(), QStringLiteral("다시 보낼 글"));

    // Enter commits the unfinished syllable, then sends the whole text.
    thread->field()->clear();
    thread->field()->setFocus();
    // "좋아" is committed and "요" is left as unfinished preedit. Return must commit the preedit
    // before sending, so the posted body is "좋아요" and the field clears once the send succeeds.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("좋아"));
    QCoreApplication::sendEvent(thread->field(), &commit);
    QInputMethodEvent preedit(QStringLiteral("요"), {});
    QCoreApplication::sendEvent(thread->field(), &preedit);
    QTest::keyClick(thread->field(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return model->rowCount() == 4; }));
    EXPECT_EQ(model->comments().last().body, QStringLiteral("좋아요"));
    EXPECT_TRUE(thread->field()->text().isEmpty());

    // Only one's own comments delete.
    thread->deleteAt(1);
    spin(50);
    EXPECT_EQ(service.countTo("DELETE", QStringLiteral("/v1/todos/t1/comments/comment-2")), 0);
    // Deleting one's own comment marks it deleted in place instead of removing the row.
    thread->deleteAt(0);
    ASSERT_TRUE(runUntil([&] { return model->comments()[0].isDeleted(); }));

    // A comment list that fails to load says so.
    service.failNext("GET", QStringLiteral("/v1/todos/:id/comments"), 500);
    // A thread for another to-do whose comment load fails ends on the error face.
    TodoCommentThread failed(*member.c, QStringLiteral("t-other"), member.id(), &host);
    ASSERT_TRUE(runUntil([&] { return failed.face() == QStringLiteral("error"); }));

    // Without a work login nothing offers deletion.
    TodoCommentModel anonymous(QString(), [] { return QDateTime::currentDateTime(); });
    anonymous.setComments(model->comments());
    EXPECT_FALSE(anonymous.data(anonymous.index(0), TodoCommentModel::MineRole).toBool());
}
