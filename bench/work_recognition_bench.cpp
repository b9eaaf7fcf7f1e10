// The recognition screens over large answers, offscreen: a points ledger of 10,000
// entries decoded, its screen's first frame and one viewport of scrolling; 2,000
// team cohorts with 5,000 incentive awards decoded and painted; and the work hub
// from its loaders' answers to the painted dashboard. The loaders are given the
// decoded answers, so the figures hold reading, building and painting, not the
// network.
#include "bench_support.h"

#include "foundation/app_container.h"
#include "foundation/json_list.h"
#include "router/navigator_model.h"
#include "work/ui/employer_aggregates_screen.h"
#include "work/ui/points_screen.h"
#include "work/ui/work_me_screen.h"
#include "work/work_json.h"
#include "work/work_providers.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace velto;

namespace {

QByteArray ledgerBody(int entries)
{
    const char *types[] = {"outcome_accrual", "redemption", "expiry", "reversal"};
    QByteArray body = R"({"balance_points":123456,"ledger":[)";
    for (int i = 0; i < entries; ++i) {
        if (i)
            body += ',';
        body += QStringLiteral(R"({"delta_points":%1,"event_type":"%2","occurred_at":"2026-%3-%4T09:30:00Z"})")
                    .arg(i % 3 == 0 ? -(i % 500) : i % 700)
                    .arg(QLatin1String(types[i % 4]))
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    return body + "]}";
}

QByteArray cohortsBody(int cohorts)
{
    QByteArray body = "[";
    for (int i = 0; i < cohorts; ++i) {
        if (i)
            body += ',';
        // One in seven is under the floor.
        body += QStringLiteral(R"({"cohort_key":"팀 %1","cohort_size":%2,"pct_on_track":0.%3,"pct_met":0.%4,)"
                               R"("participation_rate":0.9,"confirmed_outcome_count":%5,"window_start":"2026-04-01",)"
                               R"("window_end":"2026-06-30"})")
                    .arg(i)
                    .arg(i % 7 == 0 ? 3 : 5 + i % 40)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg((i * 7) % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 30)
                    .toUtf8();
    }
    return body + "]";
}

QByteArray awardsBody(int awards)
{
    const char *statuses[] = {"computed", "authorized", "paid", "void"};
    QByteArray body = "[";
    for (int i = 0; i < awards; ++i) {
        if (i)
            body += ',';
        body += QStringLiteral(R"({"award_id":"a%1","org_handle":"@member%1","amount_krw":%2,"currency":"KRW",)"
                               R"("status":"%3"})")
                    .arg(i)
                    .arg(qint64(i) * 12345 % 9000000)
                    .arg(QLatin1String(statuses[i % 4]))
                    .toUtf8();
    }
    return body + "]";
}

template <class T>
void answer(AppContainer &c, const ProviderKey<AsyncProvider<T>> &key, T value)
{
    c.override(key, std::make_shared<AsyncProvider<T>>([v = std::move(value)]() -> QCoro::Task<T> { co_return v; }));
}

struct Fixture {
    AppContainer container;
    NavigatorModel nav;
    QByteArray ledger = ledgerBody(10000);
    QByteArray cohorts = cohortsBody(2000);
    QByteArray awards = awardsBody(5000);
    QByteArray consent = R"({"performance_module":true,"org_link":true,"version":"2026-06-03-v1"})";
    QByteArray arc =
        R"({"quarters":[{"quarter":"Q1 2026","completed_count":2},{"quarter":"Q2 2026","completed_count":5}],
                        "total_xp":840,"completed_count":7,"in_progress_count":3,"prev_quarter_comparison":3})";
    QByteArray milestones = R"([{"id":"m1","kind":"first_goal","earned_at":"2026-02-01"},
                                {"id":"m2","kind":"streak_week","earned_at":"2026-05-01"}])";
    QByteArray outcomes =
        R"([{"goal_id":"g1","goal_title":"응답 시간","outcome_rating":"met","incentive_eligible":true}])";
    QByteArray xp = R"({"balance":840,"entries":[{"delta":120,"reason":"goal","occurred_at":"2026-05-01"}]})";
    QByteArray balance = R"({"balance_points":1250,"ledger":[]})";

    Fixture() { nav.start(QStringLiteral("/work/me")); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

PointsBalance decodeLedger(const QByteArray &body)
{
    return PointsBalance::fromJson(parseJsonObject(body, "PointsBalance"));
}

void BM_LedgerDecode(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        PointsBalance b = decodeLedger(f.ledger);
        benchmark::DoNotOptimize(b);
    }
    state.SetLabel("10000 entries; aim 20 ms");
}

std::unique_ptr<PointsScreen> pointsScreen(Fixture &f)
{
    answer(f.container, pointsBalanceProviderKey, decodeLedger(f.ledger));
    auto screen = std::make_unique<PointsScreen>(f.container, &f.nav);
    screen->resize(420, 860);
    screen->show();
    return screen;
}

void BM_PointsFirstFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        auto screen = pointsScreen(f);
        const QPixmap frame = screen->grab();
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel("decode 10000 entries, build, paint; aim 100 ms");
}

void BM_LedgerScrollViewport(benchmark::State &state)
{
    Fixture &f = fixture();
    auto screen = pointsScreen(f);
    screen->grab();
    QCoreApplication::processEvents(); // the view lays its rows out late
    QListView *ledger = screen->ledger();
    QScrollBar *bar = ledger->verticalScrollBar();
    const int page = ledger->viewport()->height();
    if (bar->maximum() <= page)
        state.SkipWithError("the ledger does not scroll");
    for (auto _ : state) {
        bar->setValue(bar->value() + page > bar->maximum() ? 0 : bar->value() + page);
        const QPixmap frame = ledger->viewport()->grab();
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel("one viewport scrolled and painted; aim 8 ms");
}

void BM_EmployerFirstFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        answer(f.container, employerAggregatesProviderKey,
               readJsonList<TeamAggregate>(f.cohorts, "cohorts", &TeamAggregate::fromJson));
        answer(f.container, employerIncentivesProviderKey,
               readJsonList<IncentiveAward>(f.awards, "awards", &IncentiveAward::fromJson));
        EmployerAggregatesScreen screen(f.container, &f.nav);
        screen.resize(420, 860);
        screen.show();
        const QPixmap frame = screen.grab();
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel("decode 2000 cohorts and 5000 awards, build, paint; aim 100 ms");
}

void BM_HubFromAnswers(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        answer(f.container, consentStateProviderKey, ConsentState::fromJson(parseJsonObject(f.consent, "consent")));
        answer(f.container, arcDataProviderKey, ArcData::fromJson(parseJsonObject(f.arc, "arc")));
        answer(f.container, milestonesProviderKey,
               readJsonList<Milestone>(f.milestones, "milestones", &Milestone::fromJson));
        answer(f.container, outcomesProviderKey,
               readJsonList<OutcomeResult>(f.outcomes, "outcomes", &OutcomeResult::fromJson));
        answer(f.container, xpDataProviderKey, XpData::fromJson(parseJsonObject(f.xp, "xp")));
        answer(f.container, pointsBalanceProviderKey, decodeLedger(f.balance));
        WorkMeScreen hub(f.container, &f.nav);
        hub.resize(420, 860);
        hub.show();
        if (hub.face() != QLatin1String("dashboard"))
            state.SkipWithError("the hub did not reach its dashboard");
        const QPixmap frame = hub.grab();
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel("decode the answers, build, paint the dashboard; aim 50 ms");
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] {
        benchmark::RegisterBenchmark("work/ledger_decode_10000", BM_LedgerDecode)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("work/points_first_frame_10000", BM_PointsFirstFrame)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("work/ledger_scroll_viewport", BM_LedgerScrollViewport)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("work/employer_first_frame_2000_5000", BM_EmployerFirstFrame)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("work/hub_from_answers", BM_HubFromAnswers)->Unit(benchmark::kMillisecond);
        return true;
    });
}
