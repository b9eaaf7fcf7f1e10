// The recognition screens offscreen against the fake service (the arc, the
// milestones, the outcomes and the administrator's figures), each block following
// its own loader, and the painted pieces they are drawn with.
#include "model_check.h"
#include "work/ui/employer_aggregates_screen.h"
#include "work/ui/loader_face.h"
#include "work/ui/milestone_collection_screen.h"
#include "work/ui/milestone_seal.h"
#include "work/ui/outcomes_screen.h"
#include "work/ui/personal_arc_chart.h"
#include "work/ui/personal_arc_screen.h"
#include "work/ui/streak_dot_row.h"
#include "work/ui/wp_skeleton_list.h"
#include "work/work_format.h"
#include "work/work_providers.h"
#include "work_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;
using namespace velto::test;

namespace {

// Gathers the text of every non-empty QLabel below the widget, however deeply nested, because
// findChildren searches recursively. Hidden labels are included, so tests use it to check content
// rather than visibility.
QStringList labelTexts(const QWidget *w)
{
    QStringList out;
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Each test gets its own started fake service with every fake route installed and a member client
// made against it. Nothing carries over between tests except through the loaders that an open
// screen shares.
class RecognitionScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT inside SetUp stops the test here, so no test body runs against a service that
        // failed to start.
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service);
    }
    // Stores the parsed JSON in the fake work state under this member's id and the given record
    // name. Tests call it before open(), and before a reload, so that the next load reads it.
    void answer(const char *record, const char *json)
    {
        work().me[member.id()][QString::fromLatin1(record)] = parseJson(json);
    }
    // Builds the screen with the member's client and no parent, sizes it like a phone and shows
    // it. isVisible() checks on child widgets are only meaningful once the top level is shown.
    // Resetting the returned pointer destroys the screen, which lets the next screen load afresh.
    template <class S>
    std::unique_ptr<S> open()
    {
        auto screen = std::make_unique<S>(*member.c, nullptr);
        screen->resize(420, 900);
        screen->show();
        return screen;
    }
    // Waits until the loader's face is no longer "loading", so an "error" face also counts as
    // settled. It returns false if runUntil gives up, which the callers turn into a failed ASSERT.
    static bool settled(const LoaderFace *block)
    {
        return runUntil([&] { return block->face() != QLatin1String("loading"); });
    }
    // Typed access to the fake work state held by the service, where tests seed answers, XP,
    // administrators, cohorts and incentives.
    FakeWork &work() { return service.state<FakeWork>(); }
    // A picture for review, beside the test executable (under build/).
    static void picture(QWidget &screen, const char *name)
    {
        // The file goes next to the test executable. A failed save is only an EXPECT, so the
        // remaining checks still run.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(screen.grab().save(path)) << path.toStdString();
    }

    // The service is declared before the member, so the member is built after it and destroyed
    // before it. That keeps the client from outliving the service it talks to.
    FakeService service;
    WorkClient member;
};

} // namespace

// A positive change reads as "more", a negative one reads as "fewer" with its size, zero reads as
// the same pace, and a missing comparison gives an empty line. For the qint64 minimum the expected
// size is 9223372036854775808, which does not fit in qint64, so the formatter cannot get that size
// by simply negating the value.
TEST(WorkFormat, ComparisonRatesAndStatuses)
{
    const struct {
        std::optional<qint64> n;
        const char *line;
    } comparisons[] = {{3, "지난 분기보다 3개 더 완료했습니다"},
                       {-2, "지난 분기보다 2개 적습니다"},
                       {0, "지난 분기와 같은 페이스입니다"},
                       {std::nullopt, ""},
                       {std::numeric_limits<qint64>::min(), "지난 분기보다 9223372036854775808개 적습니다"}};
    for (const auto &c : comparisons)
        EXPECT_EQ(arcComparisonLine(c.n), QString::fromUtf8(c.line));

    // Fractions are multiplied by 100 and rounded to whole percents. For example, 0.125 gives 12.5
    // and shows 13%, 0.994 shows 99% and 0.995 shows 100%. Values above 1 are not clamped: 1.234
    // shows 123%.
    const struct {
        double fraction;
        const char *text;
    } rates[] = {{0.125, "13%"},  {0.666, "67%"}, {0.0, "0%"},     {1.0, "100%"},
                 {1.234, "123%"}, {0.994, "99%"}, {0.995, "100%"}, {0.004, "0%"}};
    for (const auto &c : rates)
        EXPECT_EQ(ratePercent(c.fraction), QString::fromLatin1(c.text)) << c.fraction;

    // Only the four exact lowercase statuses are translated. Matching is case-sensitive, so "Paid"
    // is passed through unchanged, as is any unknown status.
    EXPECT_EQ(awardStatusLabel(QStringLiteral("computed")), QStringLiteral("산정됨"));
    EXPECT_EQ(awardStatusLabel(QStringLiteral("authorized")), QStringLiteral("승인됨"));
    EXPECT_EQ(awardStatusLabel(QStringLiteral("paid")), QStringLiteral("지급완료"));
    EXPECT_EQ(awardStatusLabel(QStringLiteral("void")), QStringLiteral("취소됨"));
    EXPECT_EQ(awardStatusLabel(QStringLiteral("Paid")), QStringLiteral("Paid"));
}

// On a 300×160 area the largest value sits at y = 24 and zero at y = 136, which leaves 24 px above
// and below. Points spread evenly from x = 0 to x = 300. For example, with {2, 4} the value 4 is
// the maximum at y = 24, and 2 is half of it at 136 − 56 = 80. A single value sits at x = 0. An
// all-zero series draws nothing. The label count is the smaller of the two lengths, and the points
// are joined only when there are two or more.
TEST(RecognitionPainting, ChartGeometry)
{
    const QSizeF size(300, 160);
    const struct {
        QList<qint64> values;
        qsizetype labels;
        QList<QPointF> points;
        bool joined;
        qsizetype drawnLabels;
    } cases[] = {
        {{}, 2, {}, false, 0},
        {{0, 0, 0}, 3, {}, false, 0}, // nothing drawn, not even the labels
        {{4}, 1, {{0, 24}}, false, 1},
        {{2, 4}, 2, {{0, 80}, {300, 24}}, true, 2},
        {{0, 4, 2}, 1, {{0, 136}, {150, 24}, {300, 80}}, true, 1}, // extra points go unlabelled
        {{1, 1}, 5, {{0, 24}, {300, 24}}, true, 2},                // extra labels are never drawn
    };
    for (const auto &c : cases) {
        // The geometry comes from a static function of the values, label count and size alone, so
        // it can be checked without painting anything.
        const ArcGeometry g = ArcGeometry::of(c.values, c.labels, size);
        ASSERT_EQ(g.points.size(), c.points.size());
        for (qsizetype i = 0; i < g.points.size(); ++i) {
            EXPECT_NEAR(g.points[i].x(), c.points[i].x(), 1e-9);
            EXPECT_NEAR(g.points[i].y(), c.points[i].y(), 1e-9);
        }
        EXPECT_EQ(g.joiningLine, c.joined);
        EXPECT_EQ(g.labelCount, c.drawnLabels);
    }
    // The chart's height is fixed at 160. Its spoken description pairs each label with its count
    // and joins the pairs with ", ".
    PersonalArcChart chart({3, 5}, {QStringLiteral("Q1"), QStringLiteral("Q2")});
    EXPECT_EQ(chart.height(), 160);
    EXPECT_EQ(chart.accessibleDescription(), QStringLiteral("Q1 3개, Q2 5개"));
}

// The row draws at most seven dots, so eight weeks still give seven.
TEST(RecognitionPainting, StreakSealAndPlaceholder)
{
    const struct {
        qsizetype weeks;
        qsizetype dots;
    } dotCases[] = {{0, 0}, {1, 1}, {7, 7}, {8, 7}};
    for (const auto &c : dotCases)
        EXPECT_EQ(StreakDotRow::dotRects(c.weeks).size(), c.dots) << c.weeks;
    const QList<QRectF> seven = StreakDotRow::dotRects(7);
    EXPECT_EQ(seven.first(), QRectF(0, 0, 8, 8));
    // Each dot is 8×8 on a 16 px pitch, so the seventh starts at 6 × 16 = 96.
    EXPECT_EQ(seven.last(), QRectF(96, 0, 8, 8)); // 8 apart, nothing after the last

    // The second argument is the streak count shown in the lines, and the third turns off the
    // grace line. Eight weeks passed in are kept as seven.
    StreakDotRow eight(QList<bool>(8, true), 5, false);
    EXPECT_EQ(eight.weeks().size(), 7);
    EXPECT_EQ(eight.streakLine(), QStringLiteral("5주 연속 체크인"));
    EXPECT_EQ(eight.graceLine(), QStringLiteral("유예 1회 남음"));
    EXPECT_EQ(eight.accessibleName(), QStringLiteral("이번 분기 체크인: 5주 연속"));
    StreakDotRow spent({}, 0, true);
    EXPECT_EQ(spent.streakLine(), QStringLiteral("0주 연속 체크인"));
    EXPECT_TRUE(spent.graceLine().isEmpty());
    // With no dots and no grace line the row asks for less height than a full row with a grace
    // line.
    EXPECT_LT(spent.sizeHint().height(), eight.sizeHint().height());

    // The spoken name is the title, then the earned or unearned word, then the description.
    EXPECT_EQ(MilestoneSeal(true, QStringLiteral("첫 확인"), QStringLiteral("설명")).accessibleName(),
              QStringLiteral("첫 확인: 획득. 설명"));
    EXPECT_EQ(MilestoneSeal(false, QStringLiteral("첫 확인"), QStringLiteral("설명")).accessibleName(),
              QStringLiteral("첫 확인: 미획득. 설명"));

    // The height is rows × row height, plus 12 px between each pair of rows, plus 32. For example,
    // three rows of 72 give 216 + 24 + 32 = 272.
    EXPECT_EQ(WpSkeletonList(1, 120).height(), 120 + 32);
    EXPECT_EQ(WpSkeletonList(3, 72).height(), 72 * 3 + 12 * 2 + 32);
    EXPECT_EQ(WpSkeletonList(3, 72).accessibleName(), QStringLiteral("불러오는 중"));
}

// The arc and streak records are seeded before opening, and both blocks must settle before
// checking. The chips come in the order completed, in progress, then total XP. The streak row
// keeps seven of the eight dots sent. With freeze_used true the grace line is empty. The summary
// block is built from the arc answer.
TEST_F(RecognitionScreensTest, ArcChipsComparisonStreakAndSummary)
{
    answer("arc", R"({"quarters":[{"quarter":"Q1 2026","completed_count":2},{"quarter":"Q2 2026","completed_count":4}],
                      "total_xp":480,"completed_count":4,"in_progress_count":1,"prev_quarter_comparison":-2})");
    answer("streak",
           R"({"streak_weeks":3,"freeze_used":true,"week_dots":[true,true,true,false,false,false,false,true]})");
    auto screen = open<PersonalArcScreen>();
    ASSERT_TRUE(settled(screen->arcBlock()));
    ASSERT_TRUE(settled(screen->streakBlock()));
    EXPECT_TRUE(screen->chart()->isVisible());
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
    EXPECT_EQ(screen->chart()->values(), (QList<qint64>{2, 4}));
    EXPECT_EQ(screen->chart()->accessibleDescription(), QStringLiteral("Q1 2026 2개, Q2 2026 4개"));
    EXPECT_EQ(screen->statChips(),
              (QStringList{QStringLiteral("4개 완료"), QStringLiteral("1개 진행중"), QStringLiteral("480 총 XP")}));
    EXPECT_EQ(screen->comparisonLabel()->text(), QStringLiteral("지난 분기보다 2개 적습니다"));
    EXPECT_EQ(screen->streakRow()->weeks().size(), 7);
    EXPECT_TRUE(screen->streakRow()->graceLine().isEmpty());
    EXPECT_EQ(screen->summaryBlock()->face(), QStringLiteral("value"));
    EXPECT_EQ(screen->summaryLines(), (QStringList{QStringLiteral("· 목표 완료 4개"), QStringLiteral("· 총 XP 480")}));
    picture(*screen, "work_arc.png");
    // Sharing sends nothing.
    const int before = int(service.requests().size());
    screen->shareButton()->click();
    EXPECT_EQ(int(service.requests().size()), before);

    // The hub's pull to refresh reloads the shared loader: the figures stay until the new answer.
    answer("arc", R"({"completed_count":5})");
    service.delayNext("GET", QStringLiteral("/v1/work/me/arc"), 150);
    // Reloading by the provider key reaches the open screen because the screen follows the same
    // shared loader.
    reloadWorkLoader(*member.c, arcDataProviderKey);
    ASSERT_TRUE(arcDataProvider(*member.c).value().isLoading());
    EXPECT_EQ(screen->arcBlock()->face(), QStringLiteral("value"));
    EXPECT_EQ(screen->statChips().first(), QStringLiteral("4개 완료"));
    // The chips change only when the delayed answer arrives.
    EXPECT_TRUE(runUntil([&] { return screen->statChips().first() == QStringLiteral("5개 완료"); }));
    EXPECT_TRUE(screen->emptyLabel()->isVisible());
}

// An empty object hides the chart and shows the empty label. A single zero quarter still shows the
// chart, even though its geometry draws nothing. With no prev_quarter_comparison the comparison
// label is hidden, and a missing completed_count shows as 0.
TEST_F(RecognitionScreensTest, ArcWithoutQuartersOrWithZerosAndWithoutComparison)
{
    const struct {
        const char *arc;
        bool chart;
    } cases[] = {{R"({})", false}, {R"({"quarters":[{"quarter":"Q1","completed_count":0}]})", true}};
    for (const auto &c : cases) {
        answer("arc", c.arc);
        // Each iteration opens a fresh screen. The previous one is destroyed at the end of the
        // loop body, so the new screen reads the newly seeded answer.
        auto screen = open<PersonalArcScreen>();
        ASSERT_TRUE(settled(screen->arcBlock()));
        EXPECT_EQ(screen->chart()->isVisible(), c.chart) << c.arc;
        EXPECT_EQ(screen->emptyLabel()->isVisible(), !c.chart) << c.arc;
        EXPECT_FALSE(screen->comparisonLabel()->isVisible());
        EXPECT_EQ(screen->statChips().first(), QStringLiteral("0개 완료"));
    }
}

// Only the arc request fails. The arc block and the summary built from it both show "error", and
// the summary shows no label text at all. The streak loads normally and, with no streak answer
// seeded, shows seven unfilled dots.
TEST_F(RecognitionScreensTest, AFailedArcLeavesTheStreakAndEmptiesTheSummary)
{
    service.failNext("GET", QStringLiteral("/v1/work/me/arc"), 500);
    auto screen = open<PersonalArcScreen>();
    ASSERT_TRUE(settled(screen->arcBlock()));
    ASSERT_TRUE(settled(screen->streakBlock()));
    EXPECT_EQ(screen->arcBlock()->face(), QStringLiteral("error"));
    EXPECT_TRUE(labelTexts(screen->arcBlock()).contains(QStringLiteral("아크 데이터를 불러올 수 없습니다.")));
    EXPECT_EQ(screen->summaryBlock()->face(), QStringLiteral("error"));
    EXPECT_TRUE(labelTexts(screen->summaryBlock()->currentWidget()).isEmpty());
    EXPECT_EQ(screen->streakBlock()->face(), QStringLiteral("value"));
    EXPECT_EQ(screen->streakRow()->weeks(), QList<bool>(7, false));

    // And the other way round, on a fresh load (an open screen shares its loaders).
    screen.reset();
    service.failNext("GET", QStringLiteral("/v1/work/me/streak"), 500);
    auto second = open<PersonalArcScreen>();
    ASSERT_TRUE(settled(second->streakBlock()));
    ASSERT_TRUE(settled(second->arcBlock()));
    EXPECT_EQ(second->streakBlock()->face(), QStringLiteral("error"));
    EXPECT_TRUE(labelTexts(second->streakBlock()).contains(QStringLiteral("Streak 데이터를 불러올 수 없습니다.")));
    EXPECT_EQ(second->arcBlock()->face(), QStringLiteral("value"));
}

// There are always six cards in a fixed order. An empty list leaves all six unearned. In the
// second case both streak_week entries earn card 2 and only the first entry's date is shown,
// reduced to 2026-05-02. The unknown "moonshot" kind earns card 0, and its date string "20260101"
// is shown as sent.
TEST_F(RecognitionScreensTest, MilestonesShowSixCardsWhateverTheServiceSends)
{
    const struct {
        const char *list;
        const char *spoken[6];
        const char *firstDate;
    } cases[] = {
        {"[]",
         {"첫 발걸음: 미획득", "클린스윕: 미획득", "꾸준한 발걸음: 미획득", "분기 아크: 미획득", "공유 정신: 미획득",
          "첫 확인: 미획득"},
         nullptr},
        // Two of one kind: dated by the first; an unknown kind is the first goal.
        {R"([{"id":"a","kind":"streak_week","earned_at":"2026-05-02T08:00:00Z"},
             {"id":"b","kind":"streak_week","earned_at":"2026-06-01"},
             {"id":"c","kind":"moonshot","earned_at":"20260101"}])",
         {"첫 발걸음: 획득", "클린스윕: 미획득", "꾸준한 발걸음: 획득", "분기 아크: 미획득", "공유 정신: 미획득",
          "첫 확인: 미획득"},
         "20260101"},
    };
    for (const auto &c : cases) {
        answer("milestones", c.list);
        auto screen = open<MilestoneCollectionScreen>();
        ASSERT_TRUE(settled(screen->block()));
        const QList<QWidget *> cards = screen->cards();
        ASSERT_EQ(cards.size(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(cards[i]->accessibleName(), QString::fromUtf8(c.spoken[i])) << i;
        // firstDate is null only for the empty list. In that case card 0 shows the locked text and
        // its seal is unearned.
        if (c.firstDate) {
            EXPECT_TRUE(labelTexts(cards[0]).contains(QString::fromLatin1(c.firstDate)));
            EXPECT_TRUE(labelTexts(cards[2]).contains(QStringLiteral("2026-05-02")));
            EXPECT_EQ(cards[2]->findChild<MilestoneSeal *>()->earned(), true);
            picture(*screen, "work_milestones.png");
        } else {
            EXPECT_TRUE(labelTexts(cards[0]).contains(QStringLiteral("잠금됨")));
            EXPECT_FALSE(cards[0]->findChild<MilestoneSeal *>()->earned());
        }
    }
    // A failed milestone load replaces the cards with the block's error face and message.
    service.failNext("GET", QStringLiteral("/v1/work/me/milestones"), 500);
    auto failed = open<MilestoneCollectionScreen>();
    ASSERT_TRUE(settled(failed->block()));
    EXPECT_EQ(failed->block()->face(), QStringLiteral("error"));
    EXPECT_TRUE(labelTexts(failed->block()).contains(QStringLiteral("마일스톤을 불러올 수 없습니다.")));
}

// Rating matching is case-sensitive: "exceeded" maps to Exceeded, while "EXCEEDED" falls to Met.
// Only incentive_eligible true shows as eligible, and a missing flag shows as not applicable. An
// empty goal title still gets a card. Every card repeats the notice that amounts live in the
// payroll system.
TEST_F(RecognitionScreensTest, OutcomesAndXpFailApart)
{
    answer("outcomes",
           R"([{"goal_id":"g1","goal_title":"온보딩 개선","outcome_rating":"exceeded","incentive_eligible":true},
                           {"goal_id":"g2","goal_title":"","outcome_rating":"EXCEEDED"},
                           {"goal_id":"g3","goal_title":"문서화","outcome_rating":"not_met"}])");
    work().xp[member.id()] = 360;
    auto screen = open<OutcomesScreen>();
    ASSERT_TRUE(settled(screen->outcomesBlock()));
    ASSERT_TRUE(settled(screen->xpBlock()));
    const QList<QWidget *> cards = screen->cards();
    ASSERT_EQ(cards.size(), 3);
    const struct {
        const char *rating;
        const char *incentive;
    } expected[] = {{"결과: 목표 초과 달성 (Exceeded)", "incentive: 자격 있음"},
                    {"결과: 목표 달성 (Met)", "incentive: 해당 없음"},
                    {"결과: 미달 (Not Met)", "incentive: 해당 없음"}};
    for (int i = 0; i < 3; ++i) {
        const QStringList texts = labelTexts(cards[i]);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected[i].rating))) << i;
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected[i].incentive))) << i;
        EXPECT_TRUE(texts.contains(
            QStringLiteral("₩ 금액은 회사 급여 시스템에서 확인하세요. VELTO에는 금액이 저장되지 않습니다.")));
    }
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
    EXPECT_EQ(screen->xpLabel()->text(), QStringLiteral("총 XP: 360"));
    picture(*screen, "work_outcomes.png");

    // In the second round XP fails while outcomes answers null. The outcomes block still shows
    // "value" and treats null as no results, showing the empty label with its text.
    screen.reset();
    service.failNext("GET", QStringLiteral("/v1/work/me/xp"), 500);
    answer("outcomes", "null");
    auto second = open<OutcomesScreen>();
    ASSERT_TRUE(settled(second->xpBlock()));
    ASSERT_TRUE(settled(second->outcomesBlock()));
    EXPECT_EQ(second->xpBlock()->face(), QStringLiteral("error"));
    EXPECT_TRUE(labelTexts(second->xpBlock()).contains(QStringLiteral("XP를 불러올 수 없습니다.")));
    EXPECT_EQ(second->outcomesBlock()->face(), QStringLiteral("value"));
    EXPECT_TRUE(second->emptyLabel()->isVisible());
    EXPECT_EQ(second->emptyLabel()->text(), QStringLiteral("확정된 성과 결과가 없습니다."));

    // In the third round the failure is reversed: outcomes fail and XP still loads, so each block
    // fails on its own.
    second.reset();
    service.failNext("GET", QStringLiteral("/v1/work/me/outcomes"), 500);
    auto third = open<OutcomesScreen>();
    ASSERT_TRUE(settled(third->outcomesBlock()));
    ASSERT_TRUE(settled(third->xpBlock()));
    EXPECT_EQ(third->outcomesBlock()->face(), QStringLiteral("error"));
    EXPECT_EQ(third->xpBlock()->face(), QStringLiteral("value"));
}

namespace {

// Every test in this fixture starts with the member as an administrator, and a test clears the set
// to see a refusal. Both models are checked before the screen is shown.
class EmployerFiguresTest : public RecognitionScreensTest {
protected:
    void SetUp() override
    {
        RecognitionScreensTest::SetUp();
        work().admins.insert(member.id());
    }
    std::unique_ptr<EmployerAggregatesScreen> openEmployer()
    {
        auto screen = std::make_unique<EmployerAggregatesScreen>(*member.c, nullptr);
        checkModel(screen->cohortModel());
        checkModel(screen->awardModel());
        screen->resize(420, 900);
        screen->show();
        // The wait ends once the page leaves "loading". The incentive section's loading state is
        // waited on only when the page shows cohorts, so refused and empty pages do not wait for
        // it.
        EXPECT_TRUE(runUntil([&] {
            return screen->face() != QLatin1String("loading") &&
                   (screen->face() != QLatin1String("cohorts") || screen->incentivesFace() != QLatin1String("loading"));
        }));
        return screen;
    }
};

} // namespace

TEST_F(EmployerFiguresTest, CohortsUnderTheFloorShowOnlyTheirKeyAndRatesRound)
{
    // A service that breaks its own floor: the small cohorts still arrive.
    work().sendSmallCohorts = true;
    work().cohorts = {
        parseJson(R"({"cohort_key":"플랫폼팀","cohort_size":5,"pct_on_track":0.8,"pct_met":0.666,
                      "participation_rate":0.125,"confirmed_outcome_count":3})"),
        parseJson(R"({"cohort_key":"디자인팀","cohort_size":4,"pct_on_track":0.9,"pct_met":1,"participation_rate":1,
                      "confirmed_outcome_count":2})"),
        parseJson(R"({"cohort_key":"신규팀"})"),
        parseJson(R"({"cohort_key":"영업팀","cohort_size":12,"pct_on_track":1.25})"),
    };
    // The amount is grouped by thousands, so 2500000 shows as 2,500,000. A null currency still
    // shows KRW, an empty handle shows the placeholder name, and an unknown status such as on_hold
    // passes through raw.
    work().incentives = {
        parseJson(R"({"award_id":"w1","org_handle":"@maple","amount_krw":2500000,"currency":"KRW","status":"paid"})"),
        parseJson(R"({"org_handle":"","amount_krw":999,"currency":null,"status":"on_hold"})"),
    };
    auto screen = openEmployer();
    ASSERT_EQ(screen->face(), QStringLiteral("cohorts"));
    CohortModel *cohorts = screen->cohortModel();
    ASSERT_EQ(cohorts->rowCount(), 4);
    const char *spoken[] = {"플랫폼팀, n=5, 온트랙 80%, 달성률 67%, 참여율 13%, 확정 결과 3건",
                            "디자인팀, 집계 불가 — 팀 인원 5명 미만", "신규팀, 집계 불가 — 팀 인원 5명 미만",
                            "영업팀, n=12, 온트랙 125%, 달성률 0%, 참여율 0%, 확정 결과 0건"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(cohorts->index(row).data(Qt::AccessibleTextRole).toString(), QString::fromUtf8(spoken[row]));
    // Nothing of a small cohort reaches the model's other roles either.
    for (int role : {int(CohortModel::SizeRole), int(CohortModel::MetricsRole)})
        EXPECT_FALSE(cohorts->index(1).data(role).isValid());
    EXPECT_TRUE(cohorts->index(1).data(CohortModel::SuppressedRole).toBool());

    ASSERT_EQ(screen->incentivesFace(), QStringLiteral("awards"));
    AwardModel *awards = screen->awardModel();
    ASSERT_EQ(awards->rowCount(), 2);
    EXPECT_EQ(awards->index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("@maple, 2,500,000 KRW, 지급완료"));
    EXPECT_EQ(awards->index(1).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("가명 구성원, 999 KRW, on_hold"));
    picture(*screen, "work_employer_figures.png");
    // The lists are laid out whole inside the page's scrolling, which follows the keyboard.
    EXPECT_GE(screen->cohortView()->height(), 4 * 84);
    screen->resize(420, 400);
    screen->cohortView()->setFocus();
    QTest::keyClick(screen->cohortView(), Qt::Key_End);
    EXPECT_EQ(screen->cohortView()->currentIndex().row(), 3);
    EXPECT_GT(screen->scrollArea()->verticalScrollBar()->value(), 0);
}

// The first block refuses because no one is an administrator, and the award list stays hidden. The
// second makes incentives fail while cohorts still load. The third has no awards, which gives the
// "empty" face. The last has no cohorts, which hides awards even when there are some.
TEST_F(EmployerFiguresTest, RefusalEmptyListAndAFailedIncentiveSection)
{
    work().cohorts = {parseJson(R"({"cohort_key":"플랫폼팀","cohort_size":6})")};
    work().incentives = {parseJson(R"({"org_handle":"@maple","amount_krw":1000})")};

    // Not an administrator: the service refuses, the screen says so, no section.
    work().admins.clear();
    {
        auto screen = openEmployer();
        EXPECT_EQ(screen->face(), QStringLiteral("refused"));
        EXPECT_TRUE(
            labelTexts(screen.get())
                .contains(QStringLiteral("접근 권한이 없거나 데이터를 불러올 수 없습니다.\n(조직 관리자 전용)")));
        EXPECT_FALSE(screen->awardView()->isVisible());
    }
    work().admins.insert(member.id());
    // The refused screen still asked for incentives once, because both requests go out together
    // rather than one after the other.
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/employer/incentives")), 1); // both asked at once

    service.failNext("GET", QStringLiteral("/v1/work/employer/incentives"), 500);
    {
        auto screen = openEmployer();
        ASSERT_EQ(screen->face(), QStringLiteral("cohorts"));
        EXPECT_EQ(screen->cohortModel()->rowCount(), 1);
        EXPECT_EQ(screen->incentivesFace(), QStringLiteral("error"));
        EXPECT_TRUE(labelTexts(screen.get()).contains(QStringLiteral("성과급 데이터를 불러올 수 없습니다.")));
    }
    work().incentives.clear();
    {
        auto screen = openEmployer();
        EXPECT_EQ(screen->incentivesFace(), QStringLiteral("empty"));
    }
    // An empty cohort list hides the section even with awards.
    work().cohorts.clear();
    work().incentives = {parseJson(R"({"org_handle":"@maple","amount_krw":1000})")};
    {
        auto screen = openEmployer();
        EXPECT_EQ(screen->face(), QStringLiteral("empty"));
        EXPECT_TRUE(labelTexts(screen.get()).contains(QStringLiteral("집계 가능한 팀이 없습니다.")));
        EXPECT_FALSE(screen->awardView()->isVisible());
    }
}
