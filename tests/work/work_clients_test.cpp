// The work clients against the fake service: the work-login binding, the goal and
// consent round trips between a member and a manager, and the recognition reads.
#include "core/core_providers.h"
#include "foundation/api_exception.h"
#include "work/work_providers.h"
#include "work_fixture.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Runs `run` and returns the message of any std::exception it throws, or an empty string when it
// returns normally, so a test can look for a phrase in a failure without depending on the
// exception's exact type.
QString errorText(const std::function<void()> &run)
{
    try {
        run();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Runs `run` and returns the HTTP status of an ApiException it throws. 0 means either that nothing
// was thrown or that the exception carried no status. Other exception types are not caught here
// and escape to the test, so a FormatError still fails the check instead of reading as a status.
int apiStatus(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ApiException &e) {
        return e.status().value_or(0);
    }
    return 0;
}

} // namespace

// Gives each test a fresh fake service with every fake route installed. The service must start
// before the routes go in, and ASSERT_TRUE ends the test at once if it cannot start.
class WorkClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
    }
    // Tests edit this state directly to play the server's part, for example to set managers,
    // names, admins, cohorts or goal states.
    FakeWork &work() { return service.state<FakeWork>(); }
    FakeService service;
};

TEST_F(WorkClientsTest, ClientsFollowTheWorkLoginNotTheActiveSpace)
{
    auto c = makeTestContainer(service);
    // The keypair comes before registerAccount. Together they give the container a life account
    // and no work login yet.
    runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
    runTask(authServiceProvider(*c)->registerAccount());

    // Read before the work login exists: no request, the bearer rule's failure.
    const auto early = workGoalsApiServiceProvider(*c);
    // The check is a substring match, so the rest of the failure text may change without breaking
    // it.
    EXPECT_TRUE(errorText([&] { runTask(early->listGoals()); }).contains(QStringLiteral("No access token")));
    AsyncProvider<ConsentState> &consent = consentStateProvider(*c);
    // Waiting for the loader to settle shows that it ends in an error instead of hanging. The zero
    // count then proves that no request reached the service.
    runTask(consent.settled());
    EXPECT_TRUE(consent.value().hasError());
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/consent/state")), 0);

    // Once it exists the same provider builds a client over it, and a retry loads.
    runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
    const auto goals = workGoalsApiServiceProvider(*c);
    // Once switchTo(Work) has made the work session, the provider hands out a different client
    // instance, so `early` is stale and must not be reused.
    EXPECT_NE(goals, early);
    EXPECT_TRUE(runTask(goals->listGoals()).isEmpty());
    // The loader keeps its earlier error until it is asked to reload. The fresh future then
    // carries the service's default consent, with the performance module off.
    consent.reload();
    EXPECT_FALSE(runTask(consent.future()).performanceModule);
    // The token is taken from the work session itself, so the bearer check below ties the goals
    // request to that login and to no other token.
    const QString workToken = spaceSessionServiceProvider(*c)->workSession()->accessToken;
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/work/goals")).last().bearer(), workToken);

    // Switching spaces rebuilds nothing; every client still speaks as work.
    const auto me = workMeApiServiceProvider(*c);
    const auto rewards = workRewardsApiServiceProvider(*c);
    const auto consents = workConsentApiServiceProvider(*c);
    // Work is set explicitly as well as Life, so the loop shows that no setting of the active
    // space rebuilds any of the four clients. EXPECT_EQ compares the instances themselves, not
    // equal values.
    for (VeltoSpace space : {VeltoSpace::Work, VeltoSpace::Life}) {
        activeSpaceProvider(*c).set(space);
        EXPECT_EQ(workGoalsApiServiceProvider(*c), goals);
        EXPECT_EQ(workMeApiServiceProvider(*c), me);
        EXPECT_EQ(workRewardsApiServiceProvider(*c), rewards);
        EXPECT_EQ(workConsentApiServiceProvider(*c), consents);
    }
    // Life is still active after the loop, yet the XP read goes out with the work token.
    runTask(me->getXp());
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/work/me/xp")).last().bearer(), workToken);
}

TEST_F(WorkClientsTest, AGoalTravelsFromDraftToSelfReportedBetweenMemberAndManager)
{
    WorkClient member = makeWorkClient(service);
    WorkClient manager = makeWorkClient(service);
    WorkClient stranger = makeWorkClient(service);
    // This mapping makes `manager` the only one who sees the member's drafts. `stranger` has no
    // link and acts as the control case.
    work().managerOf[member.id()] = manager.id();
    work().names[manager.id()] = QStringLiteral("박팀장");
    const auto mine = workGoalsApiServiceProvider(*member.c);
    const auto theirs = workGoalsApiServiceProvider(*manager.c);

    const TeamGoal created =
        runTask(mine->createGoal(QStringLiteral("신규 고객 확보"),
                                 {QStringLiteral("계약 3건"), QStringLiteral("데모 10회")}, QStringLiteral("2026 Q3")));
    EXPECT_EQ(created.agreementState, GoalState::Draft);
    EXPECT_EQ(created.quarter, QStringLiteral("2026 Q3"));
    // Key results are sent as an array in the order given, and the quarter is included when one is
    // passed.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/work/goals")).last().body,
              QByteArray(R"({"title":"신규 고객 확보","key_results":["계약 3건","데모 10회"],"quarter":"2026 Q3"})"));
    runTask(mine->createGoal(QStringLiteral("빈 목표"), {}, std::nullopt));
    // With no quarter and no key results, `key_results` is still sent as an empty array while
    // `quarter` is left out entirely.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/work/goals")).last().body,
              QByteArray(R"({"title":"빈 목표","key_results":[]})"));

    // Only the member's manager sees and signs the drafts.
    const QList<TeamGoal> pending = runTask(theirs->listPendingCoSign());
    // Both drafts are pending. The first one created comes first, at index 0.
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].id, created.id);
    // The stranger gets an empty list, not an error, but a direct co-sign by the stranger is
    // refused with 403.
    EXPECT_TRUE(runTask(workGoalsApiServiceProvider(*stranger.c)->listPendingCoSign()).isEmpty());
    EXPECT_EQ(apiStatus([&] { runTask(workGoalsApiServiceProvider(*stranger.c)->coSignGoal(created.id)); }), 403);
    EXPECT_EQ(runTask(theirs->coSignGoal(created.id)).agreementState, GoalState::CoSigned);
    // The goal id travels only in the path. The co-sign POST has an empty body.
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("/v1/work/goals/") + created.id + QStringLiteral("/cosign"))
                    .last()
                    .body.isEmpty());
    // After the co-sign only the empty draft remains pending.
    EXPECT_EQ(runTask(theirs->listPendingCoSign()).size(), 1);

    // lastReportShared follows the latest self-report. The shared progress report at 40 sets it,
    // and the unshared completion that follows clears it again.
    EXPECT_FALSE(runTask(mine->getTransparency(created.id)).lastReportShared);
    runTask(mine->createSelfReport(created.id, kClaimProgress, true, 40.0, std::nullopt, Confidence::OnTrack));
    EXPECT_TRUE(runTask(mine->getTransparency(created.id)).lastReportShared);
    // A progress report moves the co-signed goal to InProgress. The completion at 125 moves it on
    // to SelfReported.
    EXPECT_EQ(runTask(mine->listGoals())[0].agreementState, GoalState::InProgress);
    runTask(
        mine->createSelfReport(created.id, kClaimCompleted, false, std::nullopt, QStringLiteral("완료"), std::nullopt));
    EXPECT_FALSE(runTask(mine->getTransparency(created.id)).lastReportShared);
    EXPECT_EQ(runTask(mine->listGoals())[0].agreementState, GoalState::SelfReported);
    const QList<Json> &reports = work().selfReports;
    ASSERT_EQ(reports.size(), 2);
    // The completion passed no confidence. value() with a Json() default equals Json() whether the
    // key is absent or null, so the check holds in either case.
    EXPECT_EQ(reports[1].value("confidence", Json()), Json());

    // The hook moves a goal to the states no client action reaches.
    work().setState(created.id, QStringLiteral("settled"));
    EXPECT_EQ(runTask(mine->listGoals())[0].agreementState, GoalState::Settled);
}

TEST_F(WorkClientsTest, GoalIdsStayOneSegmentOfThePath)
{
    WorkClient member = makeWorkClient(service);
    const auto goals = workGoalsApiServiceProvider(*member.c);
    // These ids contain a parent step, a slash, `?`, `#`, non-ASCII letters and a space. Each id
    // must stay one escaped path segment. The fake answers 404 because no such goal exists, the
    // decoded path shows the id verbatim between the two fixed segments, and the empty query shows
    // that `?` did not start a query string.
    for (const QString &id : {QStringLiteral("../consent"), QStringLiteral("a/b?c#d"), QStringLiteral("목표 1")}) {
        EXPECT_EQ(apiStatus([&] { runTask(goals->getTransparency(id)); }), 404) << id.toStdString();
        const FakeRequest &sent = service.requests().last();
        EXPECT_EQ(sent.path, QStringLiteral("/v1/work/goals/") + id + QStringLiteral("/transparency"));
        EXPECT_TRUE(sent.query.isEmpty());
    }
    // The last id appears percent-encoded in the raw path, with its space as %20, while `path`
    // holds it decoded.
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/work/goals/%EB%AA%A9%ED%91%9C%201/transparency"));
}

TEST_F(WorkClientsTest, ConsentsCarryTheirVersionAndDriveTheState)
{
    WorkClient member = makeWorkClient(service);
    const auto consent = workConsentApiServiceProvider(*member.c);
    // The org-link grant is recorded first, so the later checks concern the performance module
    // alone. getConsentState reports the latest action on that module.
    runTask(consent->recordConsent(kConsentOrgLink, kConsentGranted));
    runTask(consent->recordConsent(kConsentPerformanceModule, kConsentGranted));
    EXPECT_TRUE(runTask(consent->getConsentState()).performanceModule);
    runTask(consent->recordConsent(kConsentPerformanceModule, kConsentRevoked));
    EXPECT_FALSE(runTask(consent->getConsentState()).performanceModule);
    const QList<FakeRequest> sent = service.requestsTo("POST", QStringLiteral("/v1/work/consent"));
    // There is one POST per recordConsent call. The third body carries a `version` that the caller
    // never passed, so the client adds it.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2].body,
              QByteArray(R"({"consent_type":"performance_module","action":"revoked","version":"2026-06-03-v1"})"));
}

TEST_F(WorkClientsTest, AnswersOfTheWrongShapeFailWhole)
{
    WorkClient member = makeWorkClient(service);
    const auto goals = workGoalsApiServiceProvider(*member.c);
    const auto me = workMeApiServiceProvider(*member.c);
    const auto consent = workConsentApiServiceProvider(*member.c);

    // A JSON null where a list is expected reads as an empty list and not as an error. This
    // lenient case is checked before the strict ones below.
    service.failNext("GET", QStringLiteral("/v1/work/goals"), 200, "null");
    EXPECT_TRUE(runTask(goals->listGoals()).isEmpty());
    service.failNext("GET", QStringLiteral("/v1/work/me/milestones"), 200, "null");
    EXPECT_TRUE(runTask(me->getMilestones()).isEmpty());

    // Each case answers one request with status 200 but with a body the reader must reject whole,
    // throwing FormatError rather than returning part of it. The bodies are: an object for a list,
    // a list with a non-object element, a number among key results, a string for a bool, null for
    // an object, a list for an object, a milestone without earned_at, an empty body, and week_dots
    // holding a number.
    const struct {
        const char *path;
        QByteArray body;
        std::function<void()> call;
    } cases[] = {
        {"/v1/work/goals", "{}", [&] { runTask(goals->listGoals()); }},
        {"/v1/work/goals", R"([{"id":"g","title":"t"},3])", [&] { runTask(goals->listGoals()); }},
        {"/v1/work/goals", R"([{"id":"g","title":"t","key_results":["a",1]}])", [&] { runTask(goals->listGoals()); }},
        {"/v1/work/consent/state", R"({"performance_module":"true"})", [&] { runTask(consent->getConsentState()); }},
        {"/v1/work/consent/state", "null", [&] { runTask(consent->getConsentState()); }},
        {"/v1/work/me/xp", "[]", [&] { runTask(me->getXp()); }},
        {"/v1/work/me/outcomes", "{}", [&] { runTask(me->getOutcomes()); }},
        {"/v1/work/me/milestones", R"([{"id":"a","earned_at":"2026-01-01"},{"id":"b"}])",
         [&] { runTask(me->getMilestones()); }},
        {"/v1/work/me/arc", "", [&] { runTask(me->getArc()); }},
        {"/v1/work/me/streak", R"({"week_dots":[1]})", [&] { runTask(me->getStreak()); }},
    };
    for (const auto &c : cases) {
        // The failure is armed just before each call, so each case affects only its own request.
        // The streamed path and body name the case that did not throw.
        service.failNext("GET", QString::fromLatin1(c.path), 200, c.body);
        EXPECT_THROW(c.call(), FormatError) << c.path << " " << c.body.constData();
    }
    // Failures of the service pass through with their status.
    service.failNext("GET", QStringLiteral("/v1/work/me/arc"), 503, R"({"detail":"down"})");
    // A non-2xx answer surfaces as an ApiException carrying its status, not as a FormatError, even
    // though its body is a valid object.
    EXPECT_EQ(apiStatus([&] { runTask(me->getArc()); }), 503);
}

TEST_F(WorkClientsTest, RecordsAndRewardsComeFromTheService)
{
    WorkClient member = makeWorkClient(service);
    WorkClient manager = makeWorkClient(service);
    work().managerOf[member.id()] = manager.id();
    const auto goals = workGoalsApiServiceProvider(*member.c);
    // Create, co-sign by the manager, then a shared completion report: this sequence makes the
    // fake credit a completion.
    const TeamGoal g = runTask(goals->createGoal(QStringLiteral("목표"), {}, std::nullopt));
    runTask(workGoalsApiServiceProvider(*manager.c)->coSignGoal(g.id));
    runTask(goals->createSelfReport(g.id, kClaimCompleted, true, std::nullopt, std::nullopt, std::nullopt));

    const auto me = workMeApiServiceProvider(*member.c);
    // The figures are compared with the fake's per-completion settings rather than literals, so
    // exactly one completion must account for both balances.
    EXPECT_EQ(runTask(me->getXp()).balance, work().xpPerCompletion);
    EXPECT_EQ(runTask(me->getArc()).completedCount, 1);
    // The streak always carries seven week dots, whatever the history.
    EXPECT_EQ(runTask(me->getStreak()).weekDots.size(), 7);
    const PointsBalance points = runTask(workRewardsApiServiceProvider(*member.c)->getBalance());
    EXPECT_EQ(points.balancePoints, work().pointsPerCompletion);
    ASSERT_EQ(points.ledger.size(), 1);
    EXPECT_EQ(points.ledger[0].eventType, QStringLiteral("outcome_accrual"));

    // Hooks answer in the service's place.
    work().me[member.id()][QStringLiteral("milestones")] =
        parseJson(R"([{"id":"m1","kind":"clean_sweep","earned_at":"2026-05-02T09:00:00Z"}])");
    const QList<Milestone> milestones = runTask(me->getMilestones());
    ASSERT_EQ(milestones.size(), 1);
    EXPECT_EQ(milestones[0].kind, MilestoneKind::CleanSweep);
}

TEST_F(WorkClientsTest, EmployerFiguresAreForAdministratorsAndSmallCohortsNeverArrive)
{
    WorkClient member = makeWorkClient(service);
    WorkClient admin = makeWorkClient(service);
    work().admins << admin.id();
    // There are two cohorts, of size 8 and size 3. By default the fake leaves out the small one.
    work().cohorts = {parseJson(R"({"cohort_key":"영업","cohort_size":8,"pct_on_track":0.5,"pct_met":0.25,
                                    "participation_rate":1,"confirmed_outcome_count":6})"),
                      parseJson(R"({"cohort_key":"법무","cohort_size":3,"pct_on_track":1,"pct_met":1})")};
    work().incentives = {parseJson(R"({"award_id":"a1","org_handle":"h-7","amount_krw":1200000,"status":"paid"})")};

    const auto theirs = workRewardsApiServiceProvider(*member.c);
    // A member who is not among the admins gets 403 on both employer reads.
    EXPECT_EQ(apiStatus([&] { runTask(theirs->getEmployerAggregates()); }), 403);
    EXPECT_EQ(apiStatus([&] { runTask(theirs->getEmployerIncentives()); }), 403);

    const auto rewards = workRewardsApiServiceProvider(*admin.c);
    QList<TeamAggregate> cohorts = runTask(rewards->getEmployerAggregates());
    // Only the size-8 cohort arrives. Its integer participation_rate of 1 reads as 1.0.
    ASSERT_EQ(cohorts.size(), 1);
    EXPECT_EQ(cohorts[0].cohortKey, QStringLiteral("영업"));
    EXPECT_FALSE(cohorts[0].suppressed);
    EXPECT_EQ(cohorts[0].participationRate, 1.0);
    const QList<IncentiveAward> awards = runTask(rewards->getEmployerIncentives());
    ASSERT_EQ(awards.size(), 1);
    EXPECT_EQ(awards[0].amountKrw, 1200000);

    // A service that breaks its floor: the reader keeps only the key.
    work().sendSmallCohorts = true;
    cohorts = runTask(rewards->getEmployerAggregates());
    ASSERT_EQ(cohorts.size(), 2);
    EXPECT_TRUE(cohorts[1].suppressed);
    EXPECT_EQ(cohorts[1].cohortKey, QStringLiteral("법무"));
    // A suppressed cohort has its size and both percentages zeroed, so their sum is 0 while its
    // key survives.
    EXPECT_EQ(cohorts[1].cohortSize + cohorts[1].pctMet + cohorts[1].pctOnTrack, 0);
}

TEST_F(WorkClientsTest, LoadersShareAndKeepTheirOutcomeWhileReloading)
{
    WorkClient member = makeWorkClient(service);
    AppContainer &c = *member.c;
    AsyncProvider<QList<TeamGoal>> &goals = myGoalsProvider(c);
    // The first future() starts the load, and the new member has no goals.
    EXPECT_TRUE(runTask(goals.future()).isEmpty());
    runTask(workGoalsApiServiceProvider(c)->createGoal(QStringLiteral("목표"), {}, std::nullopt));
    // This invalidates the goal loaders already created. The checks that follow show that the
    // previous value stays readable until the reload settles.
    invalidateGoalLoaders(c);
    // Still the old list on show while the new one loads.
    ASSERT_TRUE(goals.value().hasValue());
    EXPECT_TRUE(goals.value().value->isEmpty());
    runTask(goals.settled());
    EXPECT_EQ(goals.value().value->size(), 1);
    // A loader nobody watches is not started by an invalidation.
    EXPECT_EQ(c.peek(pendingCoSignProviderKey), nullptr);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/goals/pending-cosign")), 0);
}
