// The goals list offscreen against the fake service: the three tabs and their
// empty texts, each state's card, the information button naming the goal, retry,
// and the list reloading after a report from a card's sheet.
#include "router/navigator_model.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/goal_report_sheets.h"
#include "work/ui/work_goals_list_screen.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "model_check.h"
#include "utf8.h"
#include "work_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets a fresh fake service with every route installed, a work client, and a navigator
// whose stack already holds the hub with the goals route pushed above it.
class GoalsListTest : public ::testing::Test {
protected:
    // The service must be running before routes are installed and the client is made against it; a
    // failed start is fatal in SetUp, so the test body never runs.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service, true);
        // Starting at the hub and pushing the goals route gives Escape and pop a page to return
        // to, which is why the last test expects /work/me after leaving the list.
        nav.start(QStringLiteral("/work/me"));
        nav.push(QStringLiteral("/work/me/goals"));
    }
    // Builds a new screen on the member's client and the shared navigator, then waits for it to
    // leave the "loading" face; a timeout only records a failure, so the caller still gets the
    // screen in whatever face it reached.
    std::unique_ptr<WorkGoalsListScreen> open()
    {
        auto screen = std::make_unique<WorkGoalsListScreen>(*member.c, &nav);
        checkModel(screen->model());
        // A fixed 420x900 size keeps each card's visualRect stable, and the information-button
        // click and the height checks depend on it.
        screen->resize(420, 900);
        screen->show();
        EXPECT_TRUE(runUntil([&] { return screen->face() != QStringLiteral("loading"); }));
        return screen;
    }
    // The model holds only the current tab's goals, so this list changes with the tab even though
    // no request is made.
    static QStringList titles(const WorkGoalsListScreen &screen)
    {
        QStringList out;
        for (const TeamGoal &g : screen.model()->goals())
            out << g.title;
        return out;
    }

    FakeService service;
    WorkClient member;
    NavigatorModel nav;
};

} // namespace

// Row by row, this checks goalCardLook and goalTab for six states: badge text, badge colour, rule
// colour, card colour, offered actions and tab index. Tab 0 holds the co-signed, in-progress and
// reported goals, tab 1 the acknowledged and settled ones, and tab 2 the drafts.
TEST(GoalCardLookTable, EachStateHasItsBadgeRuleAndActions)
{
    using A = GoalListAction;
    const struct {
        GoalState state;
        const char *badge;
        QColor badgeColour, rule;
        QList<A> actions;
        int tab;
    } cases[] = {
        {GoalState::Draft, "임시저장", wp::muted(), wp::muted(), {}, 2},
        {GoalState::CoSigned, "함께 지지중", wp::teal(), wp::teal(), {A::Update}, 0},
        {GoalState::InProgress, "진행중", wp::muted(), wp::teal(), {A::Update, A::Complete}, 0},
        {GoalState::SelfReported, "확인 대기", wp::amber(), wp::amber(), {}, 0},
        {GoalState::Acknowledged, "확인됨", wp::gold(), wp::deepGold(), {}, 1},
        {GoalState::Settled, "정산됨", wp::gold(), wp::deepGold(), {}, 1},
    };
    // Each expectation carries the badge text, so a failing row names its state.
    for (const auto &c : cases) {
        const GoalCardLook look = goalCardLook(c.state);
        EXPECT_EQ(look.badge, s(c.badge));
        EXPECT_EQ(look.badgeColour, c.badgeColour) << c.badge;
        EXPECT_EQ(look.rule, c.rule) << c.badge;
        // Of the six states, only a draft's card uses the low surface colour.
        EXPECT_EQ(look.card, c.state == GoalState::Draft ? wp::lowSurface() : wp::surface()) << c.badge;
        EXPECT_EQ(look.actions, c.actions) << c.badge;
        EXPECT_EQ(goalTab(c.state), c.tab) << c.badge;
    }
}

// The first screen opens before anything is seeded, so every tab shows the empty face.
TEST_F(GoalsListTest, TabsSplitTheServicesOrderAndSayWhenEmpty)
{
    auto empty = open();
    // Tab 2 has its own empty text, and tabs 0 and 1 share the general one.
    for (int tab : {0, 1, 2}) {
        empty->tabButton(tab)->click();
        EXPECT_EQ(empty->face(), QStringLiteral("empty"));
        EXPECT_EQ(empty->emptyLabel()->text(), tab == 2 ? s("임시저장된 목표가 없습니다.") : s("목표가 없습니다."));
    }
    // The empty screen is destroyed before seeding, so the next open() loads again and sees the
    // seeded goals.
    empty.reset();

    const QString me = member.id();
    // The seeding order mixes the tabs on purpose: each tab keeps the service's order. For
    // example, tab 1 lists "settled" before "acknowledged" because "settled" was seeded first.
    seedWorkGoal(service, me, QStringLiteral("settled"), QStringLiteral("settled"));
    seedWorkGoal(service, me, QStringLiteral("co-signed"), QStringLiteral("co_signed"), QStringLiteral("2026 Q3"));
    // Because this state differs from "co_signed" only in case, it lands in tab 2 ahead of
    // "draft", which was seeded after it.
    seedWorkGoal(service, me, QStringLiteral("odd case"), QStringLiteral("Co_Signed")); // reads as a draft
    seedWorkGoal(service, me, QStringLiteral("reported"), QStringLiteral("self_reported"));
    seedWorkGoal(service, me, QStringLiteral("draft"), QStringLiteral("draft"));
    seedWorkGoal(service, me, QStringLiteral("acknowledged"), QStringLiteral("acknowledged"));
    seedWorkGoal(service, me, QStringLiteral("working"), QStringLiteral("in_progress"));
    auto screen = open();
    // A new screen opens on tab 0.
    EXPECT_EQ(screen->face(), QStringLiteral("list"));
    EXPECT_EQ(screen->tab(), 0);
    // A picture for review, beside the test executable.
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work_goals_list.png"))));
    // Tab 0 keeps the seeded order of the co_signed, self_reported and in_progress goals.
    EXPECT_EQ(titles(*screen), (QStringList{"co-signed", "reported", "working"}));
    // The spoken text is built as "목표 카드: <title>, 상태: <badge>", and the badge comes from the look
    // table above.
    EXPECT_EQ(screen->model()->index(0).data(Qt::AccessibleTextRole).toString(),
              s("목표 카드: co-signed, 상태: 함께 지지중"));
    // Taken after the load and before any tab switch, so the comparison below counts only requests
    // caused by switching.
    const int requests = service.countTo("GET", QStringLiteral("/v1/work/goals"));
    // Tab switching is tested both ways, by clicking the tab button here and by calling setTab
    // below.
    screen->tabButton(1)->click();
    EXPECT_EQ(titles(*screen), (QStringList{"settled", "acknowledged"}));
    screen->setTab(2);
    EXPECT_EQ(titles(*screen), (QStringList{"odd case", "draft"}));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/goals")), requests); // switching does not reload
    // Every draft card must lay out taller than 80 pixels; a delegate that gives rows no size hint
    // would fail here.
    for (int row = 0; row < screen->model()->rowCount(); ++row)
        EXPECT_GT(screen->list()->visualRect(screen->model()->index(row)).height(), 80);
}

TEST_F(GoalsListTest, TheInformationButtonOpensTheSheetForThatGoal)
{
    // The title contains non-ASCII text, '+' and '&', so it must survive being placed in the
    // route's query and read back unchanged.
    seedWorkGoal(service, member.id(), s("매출 +20% & 유지"), QStringLiteral("settled"));
    auto screen = open();
    screen->setTab(1);
    // A settled goal sits in tab 1, so without this switch the list would be empty.
    ASSERT_EQ(screen->model()->rowCount(), 1);
    // The information button sits at the card's bottom right.
    const QRect card = screen->list()->visualRect(screen->model()->index(0));
    // The click point is measured in fixed pixel offsets up and left from the card's bottom-right
    // corner. If the button moves in the delegate's layout, the click misses and the location
    // assert fails.
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                      QPoint(card.right() - 32 - 18, card.bottom() - 12 - 16 - 18));
    const QString location = nav.currentLocation();
    // The only seeded goal in a fresh fake service gets the id goal-1.
    ASSERT_TRUE(location.startsWith(QStringLiteral("/work/goal/goal-1/transparency?title="))) << location.toStdString();
    const RouteMatch match = nav.currentPage()->match;
    // The title is read back from the parsed route match rather than the raw location, so this
    // checks that the encoding round-trips.
    EXPECT_EQ(match.leaf().text(QStringLiteral("goalTitle")), s("매출 +20% & 유지"));
    EXPECT_EQ(match.leaf().text(QStringLiteral("managerName")), s("매니저"));
}

TEST_F(GoalsListTest, AFailedLoadOffersRetry)
{
    // failNext fails only the next GET, so the load made by retry reaches the seeded goal.
    seedWorkGoal(service, member.id(), QStringLiteral("g"), QStringLiteral("co_signed"));
    service.failNext("GET", QStringLiteral("/v1/work/goals"), 503);
    auto screen = open();
    ASSERT_EQ(screen->face(), QStringLiteral("error"));
    // The retry button is checked for visibility in the error face, not just for existence.
    EXPECT_TRUE(screen->retryButton()->isVisible());
    screen->retryButton()->click();
    // Retry answers asynchronously, so this waits for the list face instead of checking it right
    // after the click.
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("list"); }));
    EXPECT_EQ(titles(*screen), QStringList{"g"});
}

TEST_F(GoalsListTest, CardsOpenTheirSheetsAndAReportReloadsTheList)
{
    const QString id = seedWorkGoal(service, member.id(), QStringLiteral("g"), QStringLiteral("co_signed"));
    auto screen = open();
    // The keyboard path: Enter on the card opens its actions.
    screen->list()->setFocus();
    // The list needs focus and a current index before Return, or the key event would not act on
    // card 0.
    screen->list()->setCurrentIndex(screen->model()->index(0));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    // The menu is found as a child of the screen, so it has to be parented to it.
    auto *menu = screen->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    QStringList offered;
    for (QAction *a : menu->actions())
        offered << a->text();
    // A co-signed goal offers only the progress update and the transparency panel, which matches
    // the single Update action in the look table.
    EXPECT_EQ(offered, (QStringList{s("진척 업데이트"), s("투명성 패널")}));
    menu->close();
    // act checks the card's allowed actions itself, so a direct call with a forbidden action opens
    // no sheet.
    screen->act(0, GoalListAction::Complete); // not offered for a co-signed goal
    EXPECT_FALSE(VeltoBottomSheet::current(screen.get()));

    // Update opens the self-report sheet inside the bottom sheet, which is why the cast to
    // SelfReportSheet must succeed.
    screen->act(0, GoalListAction::Update);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen.get());
    ASSERT_TRUE(sheet);
    auto *report = qobject_cast<SelfReportSheet *>(sheet->content());
    ASSERT_TRUE(report);
    // Saving the untouched report moves the fake goal from co_signed to in_progress.
    report->saveButton()->click();
    // The service state is checked only after the sheet closes, so the report request has finished
    // by then.
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen.get()); }));
    EXPECT_EQ(service.state<FakeWork>().goal(id)->state, QStringLiteral("in_progress"));
    // The list reloads asynchronously after the report, so this waits for the model rather than
    // reading it once.
    ASSERT_TRUE(runUntil([&] {
        return screen->model()->rowCount() == 1 && screen->model()->goals()[0].agreementState == GoalState::InProgress;
    }));

    // The service acknowledges while the completion celebrates: the reload that
    // follows lists the goal under "완료".
    screen->act(0, GoalListAction::Complete);
    // Complete is allowed now because the goal is in progress; this time it opens the completion
    // sheet.
    sheet = VeltoBottomSheet::current(screen.get());
    ASSERT_TRUE(sheet);
    auto *completion = qobject_cast<CompletionSheet *>(sheet->content());
    ASSERT_TRUE(completion);
    // Using the completion sheet as the context object ties the connection to the sheet's
    // lifetime. The fake's state flips between the flash and the reload, so the reload sees
    // "acknowledged".
    QObject::connect(completion, &CompletionSheet::flashStarted, completion,
                     [&] { service.state<FakeWork>().setState(id, QStringLiteral("acknowledged")); });
    completion->saveButton()->click();
    // The longer 8000 ms limit leaves room for the celebration to run before the sheet closes.
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen.get()); }, 8000));
    // An acknowledged goal leaves tab 0, so the reload leaves that tab empty.
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("empty"); }));
    screen->setTab(1);
    EXPECT_EQ(titles(*screen), QStringList{"g"});
}

TEST_F(GoalsListTest, TheAddButtonAndEscapeNavigate)
{
    auto screen = open();
    // The add button is found by its accessible name among all tool buttons; if several match, the
    // last one found wins.
    QList<QToolButton *> buttons = screen->findChildren<QToolButton *>();
    QToolButton *newGoal = nullptr;
    for (QToolButton *b : buttons)
        if (b->accessibleName() == s("새 목표"))
            newGoal = b;
    ASSERT_TRUE(newGoal);
    newGoal->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/goal/create"));
    // Popping the create page first leaves the goals page on top, so Escape has to pop it to reach
    // /work/me.
    nav.pop();
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me"));
}
