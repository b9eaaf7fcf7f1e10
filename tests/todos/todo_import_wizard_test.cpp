// The outline import wizard offscreen against the fake service: the paste step's
// count and gate, the preview with depths, done marks and highlighted arrows, and
// the import's parents, order and failures, with every title sealed.
#include "todos/ui/todo_import_wizard_screen.h"

#include "image_colours.h"
#include "model_check.h"
#include "router/navigator_model.h"
#include "todos/ui/outline_preview_view.h"
#include "todos_fixture.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture for the wizard tests: one member's work client and a navigator whose stack has the
// import route above the to-do list. Cancel and Finish can then pop back, and the tests check that
// through `nav.currentLocation()`.
class TodoImportTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        member = makeWorkClient(service, true);
        nav.start(QStringLiteral("/work/todos"));
        nav.push(QStringLiteral("/work/todos/import"));
    }
    std::unique_ptr<TodoImportWizardScreen> open()
    {
        // The screen is built directly with the member's container and this navigator, not through
        // the screen registry.
        auto screen = std::make_unique<TodoImportWizardScreen>(*member.c, &nav);
        screen->resize(480, 720);
        screen->show();
        // The preview model is handed to the model checker as soon as the screen exists, before
        // any text is pasted.
        checkModel(screen->previewModel());
        return screen;
    }
    // Pasted, previewed and imported; waits for the done step.
    void importText(TodoImportWizardScreen &screen, const QString &text)
    {
        screen.pasteField()->setPlainText(text);
        QTest::mouseClick(screen.nextButton(), Qt::LeftButton);
        // An ASSERT inside a void helper only returns from the helper; the calling test keeps
        // running unless it checks for a fatal failure itself.
        ASSERT_EQ(screen.step(), TodoImportWizardScreen::Step::Preview);
        QTest::mouseClick(screen.importButton(), Qt::LeftButton);
        // Importing makes one POST per item, so the wait for the done step is long: 15 seconds.
        ASSERT_TRUE(runUntil([&] { return screen.step() == TodoImportWizardScreen::Step::Done; }, 15000));
    }
    // The to-dos the service holds, by title, as the client opens them.
    QMap<QString, WorkTodo> stored()
    {
        QMap<QString, WorkTodo> byTitle;
        // Listing through the member's own client returns opened titles, so the map's keys are the
        // plain titles that were pasted.
        for (const WorkTodo &t : runTask(workTodosApiServiceProvider(*member.c)->listTodos()))
            byTitle.insert(t.title, t);
        return byTitle;
    }

    WorkClient member;
    NavigatorModel nav;
};

} // namespace

TEST_F(TodoImportTest, PasteStepCountsLinesAndOnlyGoesOnWithItems)
{
    auto screen = open();
    EXPECT_EQ(screen->appBar()->titleLabel()->text(), QStringLiteral("기존 메모 가져오기  1/3"));
    EXPECT_EQ(screen->pasteField()->placeholderText(),
              QStringLiteral("1. 게임\n  ㄴ 아종에 따른 성장 기획\n  ㄴ 출시비율 줄이기"));
    EXPECT_TRUE(screen->pasteField()->font().family().contains(QStringLiteral("Fira"), Qt::CaseInsensitive));
    // Offscreen runs may have no active window, and then no widget can hold focus, so focus is
    // only required when a window is active.
    EXPECT_TRUE(screen->pasteField()->hasFocus() || !QApplication::activeWindow());

    struct Case {
        QString text;
        bool next;
        QString count;
    };
    // Empty text and whitespace-only text, including the ideographic space U+3000, keep Next
    // disabled and hide the count. Blank lines and CRLF endings are not counted: "하나\n\n  둘\r\n
    // \n" has two lines with content, hence "2줄 감지".
    const Case cases[] = {
        {QString(), false, QString()},
        {QStringLiteral("  \n\t\n\u3000"), false, QString()},
        {QStringLiteral("하나"), true, QStringLiteral("1줄 감지")},
        {QStringLiteral("하나\n\n  둘\r\n \n"), true, QStringLiteral("2줄 감지")},
    };
    for (const Case &c : cases) {
        screen->pasteField()->setPlainText(c.text);
        EXPECT_EQ(screen->nextButton()->isEnabled(), c.next) << c.text.toStdString();
        // A hidden count label is read as an empty string, so one comparison covers both the
        // hidden case and the shown text.
        EXPECT_EQ(screen->lineCountLabel()->isVisible() ? screen->lineCountLabel()->text() : QString(), c.count)
            << c.text.toStdString();
    }

    // Lines that all reduce to nothing: a snack bar, and the text stays for correcting.
    screen->pasteField()->setPlainText(QStringLiteral("- \n1.\n## "));
    // Each of "- ", "1." and "## " is only a marker, so no item survives. Next shows the toast and
    // stays on the paste step instead of opening an empty preview.
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    EXPECT_EQ(screen->step(), TodoImportWizardScreen::Step::Paste);
    ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(screen.get())->text(),
              QStringLiteral("인식된 항목이 없어요. 텍스트를 확인해 주세요."));
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(screen->pasteField()->toPlainText(), QStringLiteral("- \n1.\n## "));

    // Cancel and Escape close the screen.
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    // Cancel pops the import page, leaving the list route below it.
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos"));
}

TEST_F(TodoImportTest, PreviewShowsDepthDoneMarksArrowsAndWhatWasNotUnderstood)
{
    auto screen = open();
    // Traced: "계획" is depth 0; "  게임 -> 출시" is depth 1 and keeps its arrow; "  [x] 완료된 일" is depth
    // 1, done, with the mark stripped; "-  " reduces to nothing and counts as one unrecognised
    // line; "  ㄴ 남은 일" is depth 1 with "ㄴ" stripped. The trailing newline adds nothing.
    const QString text = QStringLiteral("계획\n  게임 -> 출시\n  [x] 완료된 일\n-  \n  ㄴ 남은 일\n");
    screen->pasteField()->setPlainText(text);
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    ASSERT_EQ(screen->step(), TodoImportWizardScreen::Step::Preview);
    EXPECT_EQ(screen->appBar()->titleLabel()->text(), QStringLiteral("기존 메모 가져오기  2/3"));
    // Each node is title, depth and done flag, in pasted order; the unrecognised line leaves no
    // node.
    const QList<ParsedNode> expected = {{QStringLiteral("계획"), 0, false},
                                        {QStringLiteral("게임 -> 출시"), 1, false},
                                        {QStringLiteral("완료된 일"), 1, true},
                                        {QStringLiteral("남은 일"), 1, false}};
    EXPECT_EQ(screen->previewModel()->nodes(), expected);
    EXPECT_EQ(screen->unrecognisedLabel()->text(), QStringLiteral("인식 못한 줄: 1줄"));
    // A picture for review, beside the test executable.
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("todo_import_preview.png"))));

    // The arrow is what makes a row show the accent colour; a done row's mark does too.
    QListView *list = screen->previewList();
    // The viewport is grabbed once, and every pixel count below reads from this one image.
    const QImage shot = list->viewport()->grab().toImage();
    // Counts pixels within 24 of the teal accent inside a row's rectangle, inset 2 px at the top,
    // right and bottom and starting `fromX` px from its left edge.
    auto accentPixels = [&](int row, int fromX) {
        const QRect r = list->visualRect(screen->previewModel()->index(row)).adjusted(fromX, 2, -2, -2);
        int n = 0;
        for (int y = r.top(); y < r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                n += nearColour(QColor(shot.pixel(x, y)), wp::teal(), 24) ? 1 : 0;
        return n;
    };
    // 12 + 16 + 10 + 10 = 48 px from the row's left, which skips the indent and the depth-1 mark
    // so only the title's area is counted.
    const int textFrom = 12 + 16 + 10 + 10; // past the depth-1 mark
    // Row 1 ("게임 -> 출시") has accent in its text from the arrow; row 3 has no arrow and shows none.
    // Row 2 is done, so its mark is accented while its title text is not.
    EXPECT_GT(accentPixels(1, textFrom), 0);
    EXPECT_EQ(accentPixels(3, textFrom), 0);
    EXPECT_GT(accentPixels(2, 0), 0);
    EXPECT_EQ(accentPixels(2, textFrom), 0);
    // Spans are (start, length) in UTF-16 units. In "a->b → c-->d", "->" is at 1 with length 2 and
    // "→" is at 5 with length 1. In "-->" only the last two characters, at 9, form the span; the
    // leading '-' at 8 is not highlighted.
    EXPECT_EQ(OutlinePreviewDelegate::arrowSpans(u"a->b → c-->d"),
              (QList<std::pair<qsizetype, qsizetype>>{{1, 2}, {5, 1}, {9, 2}}));

    // Back keeps the text; Escape from the preview goes back too.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    // Back returns to the paste step and leaves the pasted text exactly as it was.
    EXPECT_EQ(screen->step(), TodoImportWizardScreen::Step::Paste);
    EXPECT_EQ(screen->pasteField()->toPlainText(), text);
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    // Escape is sent to the preview list while it has the preview step, and it acts like Back.
    QTest::keyClick(screen->previewList(), Qt::Key_Escape);
    EXPECT_EQ(screen->step(), TodoImportWizardScreen::Step::Paste);
}

TEST_F(TodoImportTest, TheHintOutlineImportsAsAParentWithTwoChildren)
{
    auto screen = open();
    // The placeholder gives "게임" at depth 0 with two depth-1 children. The added line is indented
    // by two tabs and marked done, which makes four items in all.
    importText(*screen, screen->pasteField()->placeholderText() + QStringLiteral("\n\t\t[x] 깊이 점프 -> 그대로"));
    EXPECT_EQ(screen->importedLabel()->text(), QStringLiteral("4개 항목을 가져왔습니다."));
    // When nothing failed, the failed label and the retry button both stay hidden.
    EXPECT_FALSE(screen->failedLabel()->isVisible());
    EXPECT_FALSE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->appBar()->titleLabel()->text(), QStringLiteral("기존 메모 가져오기  3/3"));

    const QList<FakeRequest> posts = service.requestsTo("POST", QStringLiteral("/v1/todos"));
    // One POST per item: four.
    ASSERT_EQ(posts.size(), 4);
    const QMap<QString, WorkTodo> todos = stored();
    const WorkTodo game = todos.value(QStringLiteral("게임"));
    // An empty `parentId` means the item is at the top level.
    EXPECT_FALSE(game.parentId);
    EXPECT_EQ(todos.value(QStringLiteral("아종에 따른 성장 기획")).parentId, game.id);
    EXPECT_EQ(todos.value(QStringLiteral("출시비율 줄이기")).parentId, game.id);
    // A depth-2 line after depth 1 of another branch attaches to nothing deeper
    // than what it follows: here the last depth-1 item.
    const WorkTodo jump = todos.value(QStringLiteral("깊이 점프 -> 그대로"));
    // The depth-2 line attaches to the last depth-1 item before it, "출시비율 줄이기", not to anything
    // deeper.
    EXPECT_EQ(jump.parentId, todos.value(QStringLiteral("출시비율 줄이기")).id);
    EXPECT_EQ(jump.status, TodoStatus::done);
    // Each body carries origin "import" and `sort_order` equal to its position, 0 to 3. Only the
    // fourth item, the "[x]" line, is "done". No body contains the plain title "게임", because
    // titles are sent sealed.
    for (int i = 0; i < posts.size(); ++i) {
        const Json body = posts[i].json();
        EXPECT_EQ(body["origin"], "import");
        EXPECT_EQ(body["sort_order"], i);
        EXPECT_EQ(body["status"], i == 3 ? "done" : "open");
        EXPECT_FALSE(posts[i].body.contains(QByteArray("게임")));
    }

    // Finish pops the wizard back to the list route.
    QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos"));
}

TEST_F(TodoImportTest, ParentsComeFromTheNearestCreatedAncestorThroughFailures)
{
    auto screen = open();
    // The fourth creation fails.
    int posts = 0;
    service.observeRequests([&](const FakeRequest &r) {
        if (r.method == "POST" && r.path == QStringLiteral("/v1/todos") && ++posts == 4)
            service.failNext("POST", QStringLiteral("/v1/todos"), 500);
    });
    // Depths traced: A 0, B 1, C 2, D 1, E 2, F 0, G 2 (four spaces). That is seven items; with D
    // failing, six are imported and one is not.
    importText(*screen, QStringLiteral("A\n  B\n    C\n  D\n    E\nF\n    G"));
    EXPECT_EQ(screen->importedLabel()->text(), QStringLiteral("6개 항목을 가져왔습니다."));
    EXPECT_EQ(screen->failedLabel()->text(), QStringLiteral("1개 항목은 가져오지 못했어요."));
    // Retry is offered only when nothing was created; here six items were.
    EXPECT_FALSE(screen->retryButton()->isVisible());

    const QMap<QString, WorkTodo> todos = stored();
    EXPECT_FALSE(todos.contains(QStringLiteral("D")));
    struct Case {
        const char *title;
        const char *parent; // null: top level
        int order;
    };
    // Sort orders run 0 to 5 over the items that were created. D's slot is not kept, so E takes 3.
    const Case cases[] = {
        {"A", nullptr, 0}, {"B", "A", 1},
        {"C", "B", 2},     {"E", "A", 3},     // D failed: its child goes to D's parent, not into B's branch
        {"F", nullptr, 4}, {"G", nullptr, 5}, // two levels under F with nothing between: top level
    };
    for (const Case &c : cases) {
        const WorkTodo t = todos.value(QString::fromUtf8(c.title));
        EXPECT_EQ(t.parentId, c.parent ? std::optional(todos.value(QString::fromUtf8(c.parent)).id) : std::nullopt)
            << c.title;
        EXPECT_EQ(t.sortOrder, c.order) << c.title;
    }
}

TEST_F(TodoImportTest, AnImportThatCreatedNothingOffersToTryAgain)
{
    auto screen = open();
    // The next three POSTs answer 503, one for each of the three items, so nothing is created.
    service.failNext("POST", QStringLiteral("/v1/todos"), 503, {}, 3);
    importText(*screen, QStringLiteral("하나\n  둘\n셋"));
    EXPECT_EQ(screen->importedLabel()->text(), QStringLiteral("할 일을 가져오지 못했어요."));
    EXPECT_EQ(screen->failedLabel()->text(), QStringLiteral("3개 항목은 가져오지 못했어요."));
    ASSERT_TRUE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->retryButton()->text(), QStringLiteral("다시 시도"));

    // Retry runs the whole import again. The failures are used up, so all three items are created,
    // and "둘" again goes under "하나".
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(
        runUntil([&] { return screen->importedLabel()->text() == QStringLiteral("3개 항목을 가져왔습니다."); }, 15000));
    EXPECT_FALSE(screen->retryButton()->isVisible());
    const QMap<QString, WorkTodo> todos = stored();
    EXPECT_EQ(todos.size(), 3);
    EXPECT_EQ(todos.value(QStringLiteral("둘")).parentId, todos.value(QStringLiteral("하나")).id);
}

TEST_F(TodoImportTest, ImportRunsOnceWhilePressedAgain)
{
    auto screen = open();
    // Delaying the first POST by 300 ms keeps the import running while the busy state and the
    // repeated starts are checked.
    service.delayNext("POST", QStringLiteral("/v1/todos"), 300);
    screen->pasteField()->setPlainText(QStringLiteral("하나\n둘"));
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    QTest::mouseClick(screen->importButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->isImporting());
    EXPECT_TRUE(screen->importButton()->isBusy());
    EXPECT_FALSE(screen->importButton()->isEnabled());
    // A direct `startImport()` and another click while importing must both be ignored; with two
    // items, the POST count stays at 2.
    screen->startImport();
    QTest::mouseClick(screen->importButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->step() == TodoImportWizardScreen::Step::Done; }, 15000));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/todos")), 2);
}

TEST_F(TodoImportTest, AClosedScreenStillFinishesItsImport)
{
    auto screen = open();
    service.delayNext("POST", QStringLiteral("/v1/todos"), 200);
    screen->pasteField()->setPlainText(QStringLiteral("하나\n  둘"));
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    QTest::mouseClick(screen->importButton(), Qt::LeftButton);
    // The screen is destroyed while the first POST is still delayed, and the import must still
    // create both items.
    screen.reset();
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", QStringLiteral("/v1/todos")) == 2; }, 15000));
    // A short spin lets the last creation's answer arrive before the service is listed.
    spin(100);
    EXPECT_EQ(stored().size(), 2);
}
