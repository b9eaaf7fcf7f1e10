// The to-do panel offscreen against the fake service: the chooser, its start-up,
// faces, capture, the outline and its left-out section, ticks, the board and its
// narrow fallback, and the reload on a sync frame.
#include "core/anthropic_client.h"
#include "foundation/preference_store.h"
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "todos/todo_outline.h"
#include "todos/todo_prefs.h"
#include "todos/ui/todo_list_models.h"
#include "todos/ui/todo_preset_screen.h"
#include "todos/ui/todo_prefs_sheet.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "ui/widgets/velto_toast.h"
#include "todos/work_ai_providers.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/ui_providers.h"
#include "fake_anthropic.h"
#include "model_check.h"
#include "todos_fixture.h"
#include "widget_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QAbstractButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Builds a bare to-do whose title is its id, so both shownOrder and rowTitles print ids. The
// creation time is fixed to one morning with only the minute varying, which settles ties on
// sortOrder: in the first table case, x at minute 1 sorts before y at minute 5, both at sort order
// 3.
WorkTodo outlineTodo(const QString &id, std::optional<QString> parent, int sortOrder = 0, int minute = 0)
{
    WorkTodo t;
    t.id = id;
    t.title = id;
    t.parentId = std::move(parent);
    t.sortOrder = sortOrder;
    t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC);
    return t;
}

// Prints each node as "id@depth", so a whole flatten result compares as one list; for example,
// child a under root p becomes "a@1".
QStringList shownOrder(const QList<OutlineNode> &nodes)
{
    QStringList out;
    for (const OutlineNode &n : nodes)
        out << n.todo.id + QLatin1Char('@') + QString::number(n.depth);
    return out;
}

// Each test gets a fresh in-memory preference store and a work client on the fake service that
// reads and writes that same store, so what the screen saves can be checked through prefs. The
// navigator starts at the to-do route so that detail and publish routes can be pushed from it.
class TodoPanelTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        prefs = std::make_shared<InMemoryPreferenceStore>();
        member = makeWorkClient(service, true, {.preferences = prefs});
        nav.start(QStringLiteral("/work/todos"));
    }
    void storeView(TodoViewMode mode)
    {
        // Writes a whole record with the chosen view and initialized set, so the screen skips the
        // chooser and goes straight to the list.
        TodoPrefsNotifier(prefs).update(TodoPrefs{}.copyWith({.view = mode, .initialized = true}));
    }
    // Creates and shows the panel at the given width (board tests pass 599 and 600), checks the
    // outline model before any rows arrive, and always waits for start-up to reach "focus". With
    // waitForList it also waits until the face is neither "loading" nor "chooser", meaning the
    // list has either arrived or failed.
    std::unique_ptr<WorkTodosPanelScreen> open(int width = 480, bool waitForList = true)
    {
        auto screen = std::make_unique<WorkTodosPanelScreen>(*member.c, &nav);
        checkModel(screen->outlineModel());
        screen->resize(width, 800);
        screen->show();
        // EXPECT rather than ASSERT here, because gtest's ASSERT macros can only return from a
        // function that returns void, and this one returns the screen.
        EXPECT_TRUE(runUntil([&] { return screen->startupSteps().contains(QStringLiteral("focus")); }));
        if (waitForList)
            EXPECT_TRUE(runUntil([&] {
                const QString f = screen->face();
                return f != QStringLiteral("loading") && f != QStringLiteral("chooser");
            }));
        return screen;
    }
    QStringList rowTitles(const WorkTodosPanelScreen &screen)
    {
        QStringList out;
        for (const TodoOutlineModel::Row &r : screen.outlineModel()->rows())
            out << (r.kind == TodoOutlineModel::Kind::Header ? QStringLiteral("#") : r.todo.title);
        return out;
    }
    // Reads the status the fake server holds rather than what the screen shows; a record with no
    // status yields an empty string.
    QString statusOf(const QString &id) { return qs(fake().record(id).value("status", std::string())); }
    void clickCheck(WorkTodosPanelScreen &screen, const QString &id)
    {
        // The id must be on screen; ASSERT ends only this helper, and the calling test then goes
        // on to fail at its own wait.
        const int row = screen.outlineModel()->rowOf(id);
        ASSERT_GE(row, 0);
        const QModelIndex index = screen.outlineModel()->index(row);
        // Works out the check box from the row's visual rect and its row data, then clicks the
        // box's centre on the viewport, since that is where the list view takes mouse input.
        const OutlineRowGeometry g =
            outlineRowGeometry(screen.outlineView()->visualRect(index), screen.outlineModel()->rows()[row]);
        QTest::mouseClick(screen.outlineView()->viewport(), Qt::LeftButton, {}, g.check.center().toPoint());
    }
    static void savePicture(QWidget &w, const char *name)
    {
        // Saves a snapshot beside the test binary; if the file cannot be written, the test fails.
        EXPECT_TRUE(w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(name))));
    }

    // Shared with the client built in SetUp, so values the screen stores and values a test plants
    // are the same entries.
    std::shared_ptr<InMemoryPreferenceStore> prefs;
    WorkClient member;
    NavigatorModel nav;
};

} // namespace

TEST(TodoOutlineFlatten, PlacesChildrenUnderParentsAndLeavesOutWhatItCannotReach)
{
    // A chain c0 to c10 in which each to-do's parent is the one before it, so depth equals index
    // and the expected order is c0@0 through c10@10.
    QList<WorkTodo> chain;
    for (int i = 0; i <= 10; ++i)
        chain << outlineTodo(QStringLiteral("c%1").arg(i),
                             i == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("c%1").arg(i - 1)));
    QStringList chainOrder;
    for (int i = 0; i <= 10; ++i)
        chainOrder << QStringLiteral("c%1@%2").arg(i).arg(i);
    // Each case gives its input to-dos, the expected shown order as id@depth, and the ids flatten
    // could not place.
    const struct {
        const char *what;
        QList<WorkTodo> todos;
        QStringList shown;
        QStringList leftOut;
    } table[] = {
        {"siblings by sort order, then age",
         {outlineTodo("p", std::nullopt), outlineTodo("b", "p", 2), outlineTodo("a", "p", 1),
          outlineTodo("y", "p", 3, 5), outlineTodo("x", "p", 3, 1)},
         {"p@0", "a@1", "b@1", "x@1", "y@1"},
         {}},
        {"an orphan and what hangs below it",
         {outlineTodo("top", std::nullopt), outlineTodo("orphan", "gone"), outlineTodo("under", "orphan")},
         {"top@0"},
         {"orphan", "under"}},
        {"a two-member cycle",
         {outlineTodo("a", "b"), outlineTodo("b", "a"), outlineTodo("t", std::nullopt)},
         {"t@0"},
         {"a", "b"}},
        {"a self-parent", {outlineTodo("s", "s")}, {}, {"s"}},
        {"a chain ten deep", chain, chainOrder, {}},
        {"two to-dos of one id: the children hang under the first only",
         {outlineTodo("d", std::nullopt, 2), outlineTodo("c", "d"), outlineTodo("p", std::nullopt),
          outlineTodo("d", std::nullopt, 1)},
         {"p@0", "d@0", "c@1", "d@0"},
         {}},
        {"an empty parent is the top level", {outlineTodo("k", "x"), outlineTodo("x", QString())}, {"x@0", "k@1"}, {}},
    };
    for (const auto &row : table) {
        // leftOut is given both the input and flatten's result, and the ids it returns are
        // compared in the order each case lists them.
        const QList<OutlineNode> nodes = TodoOutline::flatten(row.todos);
        EXPECT_EQ(shownOrder(nodes), row.shown) << row.what;
        QStringList left;
        for (const WorkTodo &t : TodoOutline::leftOut(row.todos, nodes))
            left << t.id;
        EXPECT_EQ(left, row.leftOut) << row.what;
    }
}

TEST(TodoPresetChoices, EachChoiceStoresItsWholeRecord)
{
    // A card index of nullopt stands for no card chosen; each row is the full record that index
    // must produce.
    const struct {
        std::optional<int> card;
        TodoViewMode view;
        TodoDensity density;
        bool category, assignee, status;
    } table[] = {
        {0, TodoViewMode::outline, TodoDensity::compact, true, true, false},
        {1, TodoViewMode::flat, TodoDensity::comfortable, false, false, true},
        {2, TodoViewMode::kanban, TodoDensity::comfortable, true, true, true},
        {std::nullopt, TodoViewMode::outline, TodoDensity::comfortable, true, true, true},
    };
    for (const auto &row : table) {
        const TodoPrefs p = TodoPresetScreen::presetPrefs(row.card);
        // The record is built positionally; the 1.0 and the trailing initialized true are the same
        // for every card, so only view, density and the three show flags vary.
        EXPECT_EQ(p, (TodoPrefs{row.view, row.density, 1.0, row.category, row.assignee, row.status, true}))
            << row.card.value_or(-1);
    }
}

TEST_F(TodoPanelTest, AnEmptyStoreShowsTheChooserUntilAChoiceIsStored)
{
    // With an empty store the screen stops at the chooser, so open must not wait for a list face.
    auto screen = open(480, false);
    EXPECT_EQ(screen->face(), QStringLiteral("chooser"));
    TodoPresetScreen *chooser = screen->presetScreen();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->startButton()->isEnabled());
    chooser->startButton()->click();
    // Start is disabled until a card is picked, so clicking it must leave the store untouched.
    EXPECT_TRUE(prefs->keys().isEmpty()) << "stored before a card was chosen";
    QTest::mouseClick(chooser->card(0), Qt::LeftButton);
    EXPECT_TRUE(chooser->startButton()->isEnabled());
    savePicture(*screen, "todo_preset_chooser.png");
    // Card 0 stores compact density with status hidden, matching the first row of the preset
    // table. The face becomes "empty" because nothing is seeded.
    chooser->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("empty"); }));
    EXPECT_EQ(prefs->getString(todo_pref_keys::kDensity), QStringLiteral("compact"));
    EXPECT_EQ(prefs->getBool(todo_pref_keys::kShowStatus), false);
    EXPECT_EQ(prefs->getBool(todo_pref_keys::kInitialized), true);
    // The empty face shows both its prompt and its hint on how to add a to-do.
    EXPECT_TRUE(visibleTexts(screen.get()).contains(QStringLiteral("지금 무엇을 해야 하나요?")));
    EXPECT_TRUE(visibleTexts(screen.get()).contains(QStringLiteral("위에 입력하고 Enter — 바로 추가됩니다.")));

    // "나중에" on another device's first run: the defaults, initialized.
    prefs->remove(todo_pref_keys::kInitialized);
    // Clearing the stored flag and resetting the provider in memory makes the next screen behave
    // as a first run again.
    todoPrefsProvider(*member.c).update(TodoPrefs{});
    auto second = open(480, false);
    ASSERT_EQ(second->face(), QStringLiteral("chooser"));
    second->presetScreen()->laterButton()->click();
    ASSERT_TRUE(runUntil([&] { return second->face() == QStringLiteral("empty"); }));
    // A fresh notifier loading from the store shows that "later" wrote the defaults with
    // initialized set, not just a value held in memory.
    TodoPrefsNotifier reread(prefs);
    reread.load();
    EXPECT_EQ(reread.value(), TodoPrefs{}.copyWith({.initialized = true}));
}

TEST_F(TodoPanelTest, StartUpLoadsPrefsSubscribesThenFocusesAndAMistypedPrefStopsIt)
{
    storeView(TodoViewMode::outline);
    auto screen = open();
    // Start-up runs in a fixed order: the prefs load, then the endpoint, then the sync
    // subscription, and focus goes to the capture field only at the end.
    EXPECT_EQ(screen->startupSteps(), QStringList({"prefs", "endpoint", "sync", "focus"}));
    EXPECT_TRUE(screen->captureField()->hasFocus());

    // The log is held by a shared pointer because the handler keeps a copy of the lambda, and the
    // test reads what it collects afterwards.
    auto log = std::make_shared<QStringList>();
    setUncaughtHandler([log](std::exception_ptr, const QString &tag) { *log << tag; });
    // A font scale stored as text instead of a number makes the prefs load throw. The error
    // reaches the uncaught handler tagged "zone.uncaught", and not even the "prefs" step is
    // recorded.
    prefs->setString(todo_pref_keys::kFontScale, QStringLiteral("big"));
    auto failing = std::make_unique<WorkTodosPanelScreen>(*member.c, &nav);
    failing->show();
    ASSERT_TRUE(runUntil([&] { return !log->isEmpty(); }));
    EXPECT_EQ(log->constFirst(), QStringLiteral("zone.uncaught"));
    EXPECT_TRUE(failing->startupSteps().isEmpty());
    // Clears the handler so later tests do not write into this log.
    setUncaughtHandler({});
}

TEST_F(TodoPanelTest, TheListShowsLoadingThenItsErrorAndRetries)
{
    storeView(TodoViewMode::outline);
    seedTodo(member, QStringLiteral("t1"), QStringLiteral("보고서"));
    // The delay keeps the first request pending long enough to see "loading" before its planned
    // 500 turns the face to "error".
    service.delayNext("GET", QStringLiteral("/v1/todos"), 400);
    service.failNext("GET", QStringLiteral("/v1/todos"), 500, R"({"detail":"down"})");
    auto screen = open(480, false);
    EXPECT_EQ(screen->face(), QStringLiteral("loading"));
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("error"); }));
    EXPECT_TRUE(visibleTexts(screen.get()).contains(QStringLiteral("할 일을 불러올 수 없습니다.")));
    // Retry sends a new GET that succeeds, and the seeded to-do appears.
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("outline"); }));
    EXPECT_EQ(rowTitles(*screen), QStringList({"보고서"}));
}

TEST_F(TodoPanelTest, CaptureTrimsCreatesAndKeepsTextThatWasNotCreated)
{
    storeView(TodoViewMode::outline);
    auto screen = open();
    QLineEdit *field = screen->captureField();

    // Input that is only spaces sends nothing and stays in the field. The short spin only gives a
    // stray request time to show up.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    runUntil([] { return false; }, 100);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/todos")), 0);
    EXPECT_EQ(field->text(), QStringLiteral("   "));

    // Outer spaces are trimmed, but the inner text, including the hash word, is kept in the title
    // as typed.
    field->setText(QStringLiteral("  주간 회의 준비 #태그 내일  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return rowTitles(*screen) == QStringList({"주간 회의 준비 #태그 내일"}); }));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    // The create body has no parent_id and carries origin, status and sort_order defaults.
    const Json body = parseJson(service.requestsTo("POST", QStringLiteral("/v1/todos")).constLast().body);
    EXPECT_FALSE(body.contains("parent_id"));
    EXPECT_EQ(body["origin"], "manual");
    EXPECT_EQ(body["status"], "open");
    EXPECT_EQ(body["sort_order"], 0);
    // The title's words must not appear as plain text anywhere in the serialised request body.
    EXPECT_EQ(dumpJson(body).indexOf("주간"), -1);

    // A failed creation keeps the text and says why.
    service.failNext("POST", QStringLiteral("/v1/todos"), 500, R"({"detail":"down"})");
    field->setText(QStringLiteral("실패할 일"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_TRUE(VeltoToast::current(screen.get())->text().startsWith(QStringLiteral("할 일을 처리하지 못했습니다: ")));
    EXPECT_EQ(field->text(), QStringLiteral("실패할 일"));
    // Waits until the failed change is no longer busy, because a new capture is refused while one
    // is running.
    ASSERT_TRUE(runUntil([&] { return !screen->busy(); }));

    // One change at a time: a capture while another runs is refused, its text kept.
    service.delayNext("POST", QStringLiteral("/v1/todos"), 500);
    field->setText(QStringLiteral("첫째"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return screen->busy(); }));
    field->setText(QStringLiteral("둘째"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !screen->busy(); }));
    // A plain wait for the reload to show two rows, so that the EXPECT below reports a mismatch
    // instead of a timeout.
    runUntil([&] { return rowTitles(*screen).size() == 2; });
    EXPECT_EQ(rowTitles(*screen), QStringList({"주간 회의 준비 #태그 내일", "첫째"}));
    EXPECT_EQ(field->text(), QStringLiteral("둘째"));
}

TEST_F(TodoPanelTest, TheOutlineIndentsChildrenAndListsWhatItCannotPlace)
{
    storeView(TodoViewMode::outline);
    // seedTodo takes id, title, status, parent and sort order. p is top level, with a and b under
    // it at sort orders 1 and 2.
    seedTodo(member, QStringLiteral("p"), QStringLiteral("분기 계획"), QStringLiteral("open"), std::nullopt, 0);
    seedTodo(member, QStringLiteral("b"), QStringLiteral("예산 확인"), QStringLiteral("done"), QStringLiteral("p"), 2);
    seedTodo(member, QStringLiteral("a"), QStringLiteral("일정 잡기"), QStringLiteral("open"), QStringLiteral("p"), 1);
    seedTodo(member, QStringLiteral("o"), QStringLiteral("길 잃은 일"), QStringLiteral("open"), QStringLiteral("gone"));
    seedTodo(member, QStringLiteral("z"), QStringLiteral("맨 끝"), QStringLiteral("archived"));
    auto screen = open();
    ASSERT_EQ(screen->face(), QStringLiteral("outline"));
    // Children come in sort order under p, the archived z still shows at the top level, and the
    // orphan sits under the "#" header at the end.
    EXPECT_EQ(rowTitles(*screen), QStringList({"분기 계획", "일정 잡기", "예산 확인", "맨 끝", "#", "길 잃은 일"}));
    const auto &rows = screen->outlineModel()->rows();
    const QRect rect = screen->outlineView()->visualRect(screen->outlineModel()->index(0));
    // One level of depth moves the check box 20 pixels to the right.
    EXPECT_EQ(outlineRowGeometry(rect, rows[1]).check.left() - outlineRowGeometry(rect, rows[0]).check.left(), 20);
    EXPECT_EQ(screen->outlineModel()->index(1).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("일정 잡기 — 상세 열기"));
    savePicture(*screen, "todo_outline.png");

    // The title opens the detail; the keyboard does the same from the list.
    screen->outlineView()->setFocus();
    // Return on the current row opens that to-do's detail route, the same as clicking its title.
    screen->outlineView()->setCurrentIndex(screen->outlineModel()->index(1));
    QTest::keyClick(screen->outlineView(), Qt::Key_Return);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos/a"));
}

TEST_F(TodoPanelTest, TicksSendDoneOrOpenAndTheListFollows)
{
    storeView(TodoViewMode::outline);
    const struct {
        const char *id;
        const char *from;
        const char *to;
    } table[] = {{"d", "done", "open"}, {"o", "open", "done"}, {"i", "in_progress", "done"}, {"r", "archived", "done"}};
    for (const auto &row : table)
        seedTodo(member, QString::fromUtf8(row.id), QString::fromUtf8(row.id), QString::fromUtf8(row.from));
    auto screen = open();
    for (const auto &row : table) {
        clickCheck(*screen, QString::fromUtf8(row.id));
        // Each tick must reach the server and the screen must leave busy before the next click,
        // since a change started while busy is refused.
        ASSERT_TRUE(runUntil([&] { return statusOf(QString::fromUtf8(row.id)) == QString::fromUtf8(row.to); }))
            << row.id;
        ASSERT_TRUE(runUntil([&] { return !screen->busy(); }));
    }
    // The screen's own row for o must show done before Space is pressed on it, so that the key
    // toggles it back to open.
    ASSERT_TRUE(runUntil([&] {
        const int row = screen->outlineModel()->rowOf(QStringLiteral("o"));
        return screen->outlineModel()->rows()[row].todo.status == TodoStatus::done;
    }));
    // Space on the current row ticks it too.
    screen->outlineView()->setFocus();
    screen->outlineView()->setCurrentIndex(screen->outlineModel()->index(screen->outlineModel()->rowOf("o")));
    QTest::keyClick(screen->outlineView(), Qt::Key_Space);
    EXPECT_TRUE(runUntil([&] { return statusOf(QStringLiteral("o")) == QStringLiteral("open"); }));
}

TEST_F(TodoPanelTest, TheBoardNeedsSixHundredAndCyclesStatuses)
{
    storeView(TodoViewMode::kanban);
    seedTodo(member, QStringLiteral("a"), QStringLiteral("열린 일"), QStringLiteral("open"));
    seedTodo(member, QStringLiteral("b"), QStringLiteral("하는 중"), QStringLiteral("in_progress"));
    seedTodo(member, QStringLiteral("c"), QStringLiteral("끝낸 일"), QStringLiteral("done"));
    seedTodo(member, QStringLiteral("x"), QStringLiteral("보관한 일"), QStringLiteral("archived"));
    seedTodo(member, QStringLiteral("o"), QStringLiteral("고아"), QStringLiteral("open"), QStringLiteral("gone"));

    // Below 600 pixels a kanban preference falls back to the outline, keeps the capture row, and
    // shows the strip explaining the minimum width.
    auto narrow = open(599);
    EXPECT_EQ(narrow->face(), QStringLiteral("outline"));
    EXPECT_TRUE(narrow->captureRow()->isVisible());
    EXPECT_TRUE(narrow->narrowStrip()->isVisible());
    EXPECT_TRUE(visibleTexts(narrow.get()).contains(QStringLiteral("칸반은 600dp 이상에서 표시됩니다")));
    narrow.reset();

    auto screen = open(600);
    ASSERT_EQ(screen->face(), QStringLiteral("board"));
    EXPECT_FALSE(screen->captureRow()->isVisible());
    EXPECT_FALSE(screen->narrowStrip()->isVisible());
    const QStringList headers = {shown(screen->boardHeader(0)), shown(screen->boardHeader(1)),
                                 shown(screen->boardHeader(2))};
    // The open column counts 2 because the orphan o is listed there too; the archived x is in no
    // column.
    EXPECT_EQ(headers, QStringList({"열림 (2)", "진행중 (1)", "완료 (1)"}));
    EXPECT_EQ(screen->boardModel(0)->todos().constLast().title, QStringLiteral("고아")); // no hierarchy on the board
    screen->resize(900, 600);
    savePicture(*screen, "todo_board.png");

    // Enter on a card moves it on; the arrows cross to the next column.
    QListView *open = screen->boardColumn(0);
    open->setFocus();
    open->setCurrentIndex(screen->boardModel(0)->index(0));
    QTest::keyClick(open, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return statusOf(QStringLiteral("a")) == QStringLiteral("in_progress"); }));
    ASSERT_TRUE(runUntil([&] { return !screen->busy() && screen->boardModel(1)->rowCount() == 2; }));
    // The right arrow moves focus to the next column's view.
    QTest::keyClick(open, Qt::Key_Right);
    EXPECT_TRUE(screen->boardColumn(1)->hasFocus());
    for (const char *id : {"b", "c"}) {
        // A click on a card moves it one status on, as Enter does: b goes from in progress to
        // done, and c from done back to open.
        const int column = QString::fromUtf8(id) == QStringLiteral("b") ? 1 : 2;
        const auto &todos = screen->boardModel(column)->todos();
        // The card's row is found by id, because a column's order is the model's, not the seeding
        // order.
        const int row = int(std::find_if(todos.begin(), todos.end(), [&](const WorkTodo &t) { return t.id == id; }) -
                            todos.begin());
        QListView *view = screen->boardColumn(column);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(screen->boardModel(column)->index(row)).center());
        ASSERT_TRUE(runUntil([&] { return !screen->busy(); }));
    }
    EXPECT_EQ(statusOf(QStringLiteral("b")), QStringLiteral("done"));
    EXPECT_EQ(statusOf(QStringLiteral("c")), QStringLiteral("open"));
}

TEST_F(TodoPanelTest, ASyncFrameReloadsWhileTheOldListStays)
{
    storeView(TodoViewMode::outline);
    seedTodo(member, QStringLiteral("a"), QStringLiteral("하나"));
    seedTodo(member, QStringLiteral("b"), QStringLiteral("둘"));
    const std::shared_ptr<WsClient> ws = wsClientProvider(*member.c);
    // The socket must be connected before the screen opens so that the pushed frame reaches it.
    ws->connect(QStringLiteral("work"), member.work.accessToken);
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));
    auto screen = open();
    QSignalSpy resets(screen->outlineModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(screen->outlineModel(), &QAbstractItemModel::dataChanged);

    // Another device marks one done behind this client's back.
    fake().todo(QStringLiteral("b"))->record["status"] = "done";
    // Delaying the reload leaves a window in which the old list must still be shown.
    service.delayNext("GET", QStringLiteral("/v1/todos"), 300);
    pushTodoUpdate(service, member.id(), QStringLiteral("b"));
    // Two GETs in total: the load at opening and the reload the frame triggered.
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/todos")) == 2; }));
    EXPECT_EQ(screen->face(), QStringLiteral("outline"));
    EXPECT_EQ(rowTitles(*screen), QStringList({"하나", "둘"}));
    ASSERT_TRUE(runUntil([&] { return screen->outlineModel()->rows()[1].todo.status == TodoStatus::done; }));
    // The reload updates the changed row in place: no reset, and one dataChanged for b.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);
}

namespace {

// Injects a manual clock and an in-memory credential store, so tests control the suggestion wait
// and whether an AI key and consent are present. Prefs are marked initialized so the panel opens
// without the chooser.
class TodoSuggestTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        auto prefs = std::make_shared<InMemoryPreferenceStore>();
        TodoPrefsNotifier(prefs).update(TodoPrefs{}.copyWith({.initialized = true}));
        member = makeWorkClient(service, true, {.clock = clock, .credentials = credentials, .preferences = prefs});
        nav.start(QStringLiteral("/work/todos"));
        screen = std::make_unique<WorkTodosPanelScreen>(*member.c, &nav);
        screen->resize(480, 700);
        screen->show();
        ASSERT_TRUE(runUntil([&] { return screen->startupSteps().contains(QStringLiteral("focus")); }));
    }
    // Counts requests the fake vendor received, which is how each test tells whether a suggestion
    // was asked for.
    int asked() const { return service.countTo("POST", QStringLiteral("/anthropic/v1/messages")); }
    void captureText(const QString &text)
    {
        // Waits for exactly one more create and for busy to clear, so each capture is finished
        // before the clock is moved.
        const int before = service.countTo("POST", QStringLiteral("/v1/todos"));
        screen->captureField()->setText(text);
        QTest::keyClick(screen->captureField(), Qt::Key_Return);
        ASSERT_TRUE(runUntil(
            [&] { return service.countTo("POST", QStringLiteral("/v1/todos")) == before + 1 && !screen->busy(); }));
        runUntil([] { return false; }, 100); // the key and consent reads
    }
    void suggestNext(const char *category, const QStringList &tags)
    {
        // Queues the fake vendor's next structured reply with a category, tags and category_is_new
        // set to false.
        Json body = Json::object();
        body["category"] = category;
        body["tags"] = Json::array();
        for (const QString &t : tags)
            body["tags"].push_back(ss(t));
        body["category_is_new"] = false;
        service.state<FakeAnthropicVendor>().script.append(FakeAnthropicReply::structured(body));
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    WorkClient member;
    NavigatorModel nav;
    std::unique_ptr<WorkTodosPanelScreen> screen;
};

} // namespace

TEST_F(TodoSuggestTest, NoKeyOrNoConsentAsksNothing)
{
    // Neither a missing key nor a key without consent leads to a request, even after the clock
    // runs well past the wait.
    captureText(QStringLiteral("키 없이"));
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    captureText(QStringLiteral("동의 없이"));
    clock->advance(5000);
    runUntil([] { return false; }, 200);
    EXPECT_EQ(asked(), 0);
    EXPECT_FALSE(screen->suggestionRow()->isVisible());
}

TEST_F(TodoSuggestTest, ASuggestionComesAfterTheWaitOncePerTextAndTheLastOneShows)
{
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    credentials->poke(AnthropicClient::kConsentEntry, QStringLiteral("true"));
    MotionSettings *motion = motionSettingsProvider(*member.c).get();
    // Animations are turned off for this test.
    motion->setDisableAnimations(true);

    suggestNext("보고", {QStringLiteral("주간"), QStringLiteral("팀"), QStringLiteral("셋째")});
    captureText(QStringLiteral("주간 보고서"));
    // At 1499 ms no request has been sent; one more millisecond reaches 1500 and the request goes
    // out.
    clock->advance(1499);
    runUntil([] { return false; }, 150);
    EXPECT_EQ(asked(), 0) << "asked before 1500 ms";
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return screen->suggestionRow()->isVisible(); }));
    // Only the first two of the three scripted tags appear after the category.
    EXPECT_EQ(screen->suggestionLabel()->accessibleName(), QStringLiteral("Claude 제안: 보고 · 주간, 팀"));
    const Json sent = service.state<FakeAnthropicVendor>().bodies.constLast();
    // The request body carries the captured text.
    EXPECT_NE(dumpJson(sent).indexOf("주간 보고서"), -1);

    // The same text again asks nothing; a new one replaces the row.
    captureText(QStringLiteral("주간 보고서"));
    clock->advance(2000);
    runUntil([] { return false; }, 150);
    EXPECT_EQ(asked(), 1);
    // With no tags scripted, the label shows only the category.
    suggestNext("회의", {});
    captureText(QStringLiteral("회의록"));
    clock->advance(1500);
    ASSERT_TRUE(
        runUntil([&] { return screen->suggestionLabel()->accessibleName() == QStringLiteral("Claude 제안: 회의"); }));
    EXPECT_EQ(asked(), 2);
}

TEST_F(TodoPanelTest, EveryViewSettingIsStoredTheMomentItChanges)
{
    // Planting raw keys tests that the sheet reads back what the store holds, including a scale
    // that matches no slider stop.
    prefs->setString(todo_pref_keys::kView, QStringLiteral("outline"));
    prefs->setDouble(todo_pref_keys::kFontScale, 1.2);
    prefs->setBool(todo_pref_keys::kInitialized, true);
    auto screen = open(480);
    const QList<QAction *> items = screen->menu()->actions();
    QStringList labels;
    for (QAction *a : items)
        labels << a->text();
    EXPECT_EQ(labels, QStringList({"보기 설정", "기존 메모 가져오기", "AI 도우미 설정", "업무 문서 생성", "발행"}));
    // The fifth item pushes the publish list route; popping it returns to the panel for the next
    // step.
    items[4]->trigger();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/publish"));
    EXPECT_EQ(nav.currentPage()->match.screen(), ScreenId::PublishListScreen);
    nav.pop();
    items[0]->trigger();
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen.get());
    ASSERT_NE(sheet, nullptr);
    auto *settings = qobject_cast<TodoPrefsSheet *>(sheet->content());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->fontSlider()->value(), 1) << "1.2 is no stop: the middle one";
    EXPECT_EQ(settings->viewSegment(0)->accessibleName(), QStringLiteral("아웃라인 보기 방식"));
    EXPECT_EQ(settings->showSwitch(1)->accessibleName(), QStringLiteral("담당자 표시"));
    EXPECT_EQ(settings->showSwitch(1)->accessibleDescription(), QStringLiteral("켜짐"));

    // Density, font and switches keep the first-run flag as it was.
    prefs->setBool(todo_pref_keys::kInitialized, false);
    todoPrefsProvider(*member.c).load();
    sheet = VeltoBottomSheet::current(screen.get());
    settings = qobject_cast<TodoPrefsSheet *>(sheet ? sheet->content() : nullptr);
    if (!settings) {
        showTodoPrefsSheet(screen.get(), *member.c);
        settings = qobject_cast<TodoPrefsSheet *>(VeltoBottomSheet::current(screen.get())->content());
    }
    settings->densityOption(1)->click();
    EXPECT_EQ(prefs->getString(todo_pref_keys::kDensity), QStringLiteral("compact"));
    // Slider stop 2 stores 1.15, and each control writes its key at once.
    settings->fontSlider()->setValue(2);
    EXPECT_EQ(prefs->getDouble(todo_pref_keys::kFontScale), 1.15);
    settings->showSwitch(1)->click();
    EXPECT_EQ(prefs->getBool(todo_pref_keys::kShowAssignee), false);
    EXPECT_EQ(settings->showSwitch(1)->accessibleDescription(), QStringLiteral("꺼짐"));
    // Density, font and switch changes leave the first-run flag false.
    EXPECT_EQ(prefs->getBool(todo_pref_keys::kInitialized), false);
    // A view mode ends the first run as well; the board on a narrow window warns.
    settings->viewSegment(2)->click();
    EXPECT_EQ(prefs->getString(todo_pref_keys::kView), QStringLiteral("kanban"));
    EXPECT_EQ(prefs->getBool(todo_pref_keys::kInitialized), true);
    ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), QStringLiteral("칸반은 넓은 창에서 권장합니다."));
    settings->viewSegment(1)->click();
    EXPECT_EQ(prefs->getString(todo_pref_keys::kView), QStringLiteral("flat"));
    // After another view is chosen, the board option stays dimmed because the window is narrow.
    EXPECT_TRUE(settings->viewSegment(2)->property("dimmed").toBool());
    savePicture(*screen, "todo_view_settings.png");
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) == nullptr; }));
}

TEST(TodoColumnRows, AMovedCardIsRemovedOrInsertedNotReset)
{
    TodoColumnModel model;
    checkModel(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QList<WorkTodo> todos;
    for (const char *id : {"a", "b", "c"})
        todos << outlineTodo(QString::fromUtf8(id), std::nullopt);
    // The first fill is an insertion; taking out b is one removal; putting it back is one more
    // insertion, giving 0 resets, 1 removal and 2 insertions.
    model.setTodos(todos);
    model.setTodos({todos[0], todos[2]});
    model.setTodos(todos);
    EXPECT_EQ(resets.count(), 0); // even the first fill is an insertion
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.todos().size(), 3);
}

TEST(TodoColumnRows, AReloadMovesOneRunAndRepaintsOnlyTheChangedRowsAroundIt)
{
    const auto todo = [](const char *id, const char *title = nullptr, TodoStatus status = TodoStatus::open) {
        WorkTodo t = outlineTodo(QString::fromUtf8(id), std::nullopt);
        if (title)
            t.title = QString::fromUtf8(title);
        t.status = status;
        return t;
    };
    struct Case {
        const char *what;
        QList<WorkTodo> before, after;
        // Rows arrive as the first and last arguments of rowsInserted or rowsRemoved, after the
        // parent index.
        QList<int> inserted, removed; // first and last row of the one run
        QList<int> repainted;         // rows of the new list
    };
    const QList<Case> cases = {
        {"a card comes between rows that changed",
         {todo("a"), todo("b"), todo("c"), todo("d")},
         {todo("a"), todo("b", "b2"), todo("x"), todo("c"), todo("d", nullptr, TodoStatus::done)},
         {2, 2},
         {},
         {1, 4}},
        {"a card goes, the first one changed",
         {todo("a"), todo("b"), todo("c")},
         {todo("a", "a2"), todo("c")},
         {},
         {1, 1},
         {0}},
        {"a run at the end comes", {todo("a")}, {todo("a"), todo("b"), todo("c")}, {1, 2}, {}, {}},
        {"the same rows, one changed", {todo("a"), todo("b")}, {todo("a"), todo("b", "b2")}, {}, {}, {1}},
        {"nothing changed", {todo("a"), todo("b")}, {todo("a"), todo("b")}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TodoColumnModel model;
        checkModel(&model);
        model.setTodos(c.before);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QList<int> repainted;
        // Each repaint covers exactly one row, and reading that row inside the signal must already
        // give the new title.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
            EXPECT_EQ(from, to);
            // What the row shows is already the new to-do when it is announced.
            EXPECT_EQ(from.data(Qt::DisplayRole).toString(), c.after.value(from.row()).title);
            repainted << from.row();
        });
        model.setTodos(c.after);
        EXPECT_EQ(resets.count(), 0);
        const auto run = [](const QSignalSpy &spy) {
            return spy.isEmpty() ? QList<int>() : QList<int>{spy[0][1].toInt(), spy[0][2].toInt()};
        };
        // A reload may announce at most one inserted run and one removed run.
        EXPECT_LE(inserted.count(), 1);
        EXPECT_LE(removed.count(), 1);
        EXPECT_EQ(run(inserted), c.inserted);
        EXPECT_EQ(run(removed), c.removed);
        EXPECT_EQ(repainted, c.repainted);
        EXPECT_EQ(model.todos(), c.after);
    }
}

TEST(TodoCardHeights, TheLastFewWidthsAreKeptSideBySide)
{
    TodoTitleHeights heights;
    QFont font = VeltoTextStyles::bodyMd().font();
    int measured = 0;
    // The measuring function counts its calls and returns the width as the height, so a cache hit
    // can be told from a miss by the count.
    const auto at = [&](int width) {
        return heights.height(width, font, QStringLiteral("보고"), [&] {
            ++measured;
            return width;
        });
    };
    // A view asks with no width (its scroll step) and at its own width in turn.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(200), 200);
        EXPECT_EQ(at(287), 287);
    }
    EXPECT_EQ(measured, 2);
    // A fifth width takes the place of the one asked least lately.
    at(300);
    at(310);
    at(287);
    at(320);
    EXPECT_EQ(measured, 5);
    at(287);
    at(300);
    EXPECT_EQ(measured, 5);
    at(200);
    EXPECT_EQ(measured, 6);
    // Another font measures anew.
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 2 : 20);
    at(200);
    EXPECT_EQ(measured, 7);
}

TEST(TodoWrappedTitles, KeptLinesPaintExactlyAsThePainterWrapsTheTitle)
{
    const QString long1 =
        QStringLiteral("할 일 42 — 분기 계획과 주간 보고서를 정리하고 팀에 공유하기, 그리고 다음 주 회의 준비까지");
    struct Case {
        const char *what;
        QString title;
        QRectF box;
        bool struck;
    };
    const QList<Case> cases = {
        {"one line", QStringLiteral("보고"), QRectF(20, 12, 247, 40), false},
        {"several lines", long1, QRectF(20, 12, 247, 200), false},
        {"several lines, struck out (done)", long1, QRectF(20, 12, 247, 200), true},
        {"the same title in a narrower box", long1, QRectF(20, 12, 160, 200), true},
        {"a box too short for every line", long1, QRectF(20, 12, 247, 30), false},
        {"a box narrower than one word", QStringLiteral("Quarterly-planning-document 보고"), QRectF(20, 12, 40, 200),
         false},
        {"returns, tabs and newlines", QStringLiteral("첫 줄\n둘째\t줄\r끝"), QRectF(20, 12, 247, 200), false},
        {"a box off the pixel grid", long1, QRectF(20.5, 12.25, 200.5, 200), false},
    };
    TodoWrappedTitles titles; // one keeper for every case: a changed box or font lays the title out again
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto paint = [&](const std::function<void(QPainter &)> &draw) {
            QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            QFont font = VeltoTextStyles::bodyMd().font();
            font.setStrikeOut(c.struck);
            p.setFont(font);
            p.setPen(QColor(0x22, 0x33, 0x44));
            draw(p);
            return image;
        };
        // The reference is QPainter's own wrapped drawText with the same flags; both the first
        // draw and the draw from the kept layout must match it pixel for pixel.
        const QImage expected = paint([&](QPainter &p) { p.drawText(c.box, TodoWrappedTitles::kFlags, c.title); });
        const QImage first = paint([&](QPainter &p) { titles.draw(p, c.box, c.title); });
        const QImage kept = paint([&](QPainter &p) { titles.draw(p, c.box, c.title); });
        // Guards against a blank image, which would make both equalities pass without drawing
        // anything.
        EXPECT_NE(expected, paint([](QPainter &) {})) << "the case draws something";
        EXPECT_EQ(first, expected);
        EXPECT_EQ(kept, expected);
    }
}

TEST(TodoCardHeights, ACardIsMeasuredAgainForAnotherWidthOrTitle)
{
    TodoColumnModel model;
    WorkTodo t = outlineTodo(QStringLiteral("a"), std::nullopt);
    t.title = QStringLiteral("분기 계획과 주간 보고서를 정리하고 팀에 공유하기, 그리고 다음 주 회의 준비까지");
    model.setTodos({t});
    TodoCardDelegate delegate;
    QStyleOptionViewItem option;
    const auto heightAt = [&](int width) {
        // Only the width of the option rect matters here; a height of 0 asks the delegate for its
        // height.
        option.rect = QRect(0, 0, width, 0);
        return delegate.sizeHint(option, model.index(0)).height();
    };
    const int wide = heightAt(900);
    const int narrow = heightAt(160);
    EXPECT_GT(narrow, wide);
    // Asking again at 900 gives the earlier height back.
    EXPECT_EQ(heightAt(900), wide);
    t.title = QStringLiteral("짧게");
    model.setTodos({t});
    // The same width with a shorter title is measured again instead of returning the stale, taller
    // height.
    EXPECT_LT(heightAt(160), narrow);
}

TEST_F(TodoPanelTest, TheDocumentItemOpensOnlyOverADeliveredList)
{
    storeView(TodoViewMode::outline);
    // The failed load leaves the error face, over which the document entry must do nothing.
    service.failNext("GET", QStringLiteral("/v1/todos"), 500, R"({"detail":"down"})");
    auto screen = open();
    ASSERT_EQ(screen->face(), QStringLiteral("error"));
    screen->openDocument();
    // Spins briefly so that any toast or sheet would have had time to appear.
    runUntil([] { return false; }, 100);
    EXPECT_EQ(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoBottomSheet::current(screen.get()), nullptr);

    // With a list, the entry runs: without a key it says where to give one.
    seedTodo(member, QStringLiteral("a"), QStringLiteral("보고"));
    screen->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("outline"); }));
    screen->openDocument();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_EQ(VeltoBottomSheet::current(screen.get()), nullptr);
}
