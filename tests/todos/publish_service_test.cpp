// The publish-intent client against the fake service: the records it reads, the
// requests it builds, the moves the service allows, the work-login binding and the
// hand-off to the browser.
#include "fake_publish.h"
#include "foundation/api_exception.h"
#include "platform/url_launcher.h"
#include "platform_doubles.h"
#include "todos/publish_service.h"
#include "todos_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

using namespace velto;
using namespace velto::test;

namespace {

// Returns the message of any std::exception the call throws, or an empty string if the call
// returns normally.
QString publishFailure(const std::function<void()> &run)
{
    try {
        run();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Returns the HTTP status of an ApiException. Any other exception passes through to the test.
std::optional<int> publishStatus(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ApiException &e) {
        return e.status();
    }
    return std::nullopt;
}

class PublishTest : public TodosTest {
protected:
    FakePublish &publish() { return service.state<FakePublish>(); }
};

} // namespace

TEST(PublishRecordsTest, AbsentKeysTakeDefaultsAndWrongTypesFail)
{
    // An empty object gives an empty id, the draft state and no targets.
    const PublishIntentDto bare = PublishIntentDto::fromJson(Json::object());
    EXPECT_EQ(bare.id, QString());
    EXPECT_EQ(bare.state, QStringLiteral("draft"));
    EXPECT_TRUE(bare.targets.isEmpty());

    // A null value takes the same default as an absent key, and unknown keys such as "extra" are
    // ignored.
    const PublishIntentDto nulls = PublishIntentDto::fromJson(Json::parse(
        R"({"id":"pi-1","state":null,"targets":[{"platform":"tiktok"},{"platform":null,"lane":"auto","id":null}],
            "schedule_at":null,"job_id":null,"created_at":"2026-03-01T09:00:00Z","updated_at":null,"extra":5})"));
    EXPECT_EQ(nulls.id, QStringLiteral("pi-1"));
    EXPECT_EQ(nulls.state, QStringLiteral("draft"));
    ASSERT_EQ(nulls.targets.size(), 2);
    EXPECT_EQ(nulls.targets[0], (PublishTargetDto{QStringLiteral("tiktok"), std::nullopt}));
    // A null platform reads as an empty string, and a missing lane stays nullopt.
    EXPECT_EQ(nulls.targets[1], (PublishTargetDto{QString(), QStringLiteral("auto")}));

    // Kept or not, a present key of another type fails the whole intent.
    for (const char *bad :
         {R"({"id":7})", R"({"state":true})", R"({"targets":{}})", R"({"targets":["youtube"]})",
          R"({"targets":[{"platform":1}]})", R"({"targets":[{"lane":false}]})", R"({"targets":[{"failure_code":3}]})",
          R"({"schedule_at":1})", R"({"job_id":[]})", R"([])", R"("pi-1")"})
        EXPECT_THROW(PublishIntentDto::fromJson(Json::parse(bad)), FormatError) << bad;

    // Only approved, scheduled and routing count as ready.
    std::vector<std::pair<QString, bool>> ready;
    for (const char *state :
         {"draft", "needs_approval", "approved", "scheduled", "routing", "posted", "failed", "cancelled", "paused"}) {
        PublishIntentDto intent;
        intent.state = QString::fromLatin1(state);
        ready.emplace_back(intent.state, intent.isReady());
    }
    EXPECT_EQ(ready, (std::vector<std::pair<QString, bool>>{{"draft", false},
                                                            {"needs_approval", false},
                                                            {"approved", true},
                                                            {"scheduled", true},
                                                            {"routing", true},
                                                            {"posted", false},
                                                            {"failed", false},
                                                            {"cancelled", false},
                                                            {"paused", false}}));
}

TEST_F(PublishTest, ListAnswersAreReadWholeOrFail)
{
    WorkClient a = makeWorkClient(service);
    const auto api = publishServiceProvider(*a.c);
    EXPECT_TRUE(runTask(api->listIntents()).isEmpty());
    // With a 200 status, a literal null body reads as an empty list.
    service.failNext("GET", QStringLiteral("/v1/publish-intents"), 200, "null");
    EXPECT_TRUE(runTask(api->listIntents()).isEmpty());
    service.failNext("GET", QStringLiteral("/v1/publish-intents"), 200, R"({"id":"pi-1"})");
    EXPECT_THROW(runTask(api->listIntents()), FormatError);
    // One bad element fails the whole list; no partial result comes back.
    service.failNext("GET", QStringLiteral("/v1/publish-intents"), 200, R"([{"id":"pi-1"},{"state":4}])");
    EXPECT_THROW(runTask(api->listIntents()), FormatError);
    // A change answered without a body is no intent.
    const QString id = publish().seed(a.id(), {QStringLiteral("youtube")});
    // The cancel answer has a 200 status but an empty body, and that is a format error, not an
    // empty intent.
    service.failNext("POST", QStringLiteral("/v1/publish-intents/:id/cancel"), 200, "");
    EXPECT_THROW(runTask(api->cancel(id)), FormatError);

    publish().seed(a.id(), {QStringLiteral("instagram"), QStringLiteral("youtube")}, QStringLiteral("routing"));
    // The other member's intent is not listed, and a's intents keep their seed order.
    WorkClient other = makeWorkClient(service);
    publish().seed(other.id(), {QStringLiteral("tiktok")});
    const QList<PublishIntentDto> listed = runTask(api->listIntents());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, id);
    EXPECT_EQ(listed[1].state, QStringLiteral("routing"));
    EXPECT_EQ(listed[1].targets.size(), 2);
    EXPECT_EQ(listed[1].targets[1].platform, QStringLiteral("youtube"));
}

TEST_F(PublishTest, AnIntentMovesFromDraftThroughReviewAndApprovalToItsLanes)
{
    WorkClient a = makeWorkClient(service);
    const auto api = publishServiceProvider(*a.c);
    // YouTube is set to the auto lane; the other platforms get manual, as the route result below
    // shows.
    publish().lanes.insert(QStringLiteral("youtube"), QStringLiteral("auto"));

    const PublishIntentDto created =
        runTask(api->createIntent(QStringLiteral("k1"), {QStringLiteral("tiktok"), QStringLiteral("youtube")}));
    EXPECT_EQ(created.state, QStringLiteral("draft"));
    ASSERT_EQ(created.targets.size(), 2);
    EXPECT_EQ(created.targets[0].platform, QStringLiteral("tiktok"));
    EXPECT_EQ(created.targets[0].lane, std::nullopt);
    // The same key makes no second intent.
    EXPECT_EQ(runTask(api->createIntent(QStringLiteral("k1"), {QStringLiteral("instagram")})).id, created.id);
    EXPECT_EQ(publish().intents.size(), 1);
    const PublishIntentDto scheduled = runTask(
        api->createIntent(QStringLiteral("k2"), {QStringLiteral("instagram")}, QStringLiteral("2026-04-01T10:00:00Z")));

    const QList<FakeRequest> posts = service.requestsTo("POST", QStringLiteral("/v1/publish-intents"));
    ASSERT_EQ(posts.size(), 3);
    // The body is compared as exact bytes: the key, then the targets. schedule_at appears only
    // when a schedule is given.
    EXPECT_EQ(posts[0].body, R"({"idempotency_key":"k1","targets":[{"platform":"tiktok"},{"platform":"youtube"}]})");
    EXPECT_EQ(posts[2].body,
              R"({"idempotency_key":"k2","targets":[{"platform":"instagram"}],"schedule_at":"2026-04-01T10:00:00Z"})");

    // Each move only from the state that allows it.
    EXPECT_EQ(publishStatus([&] { runTask(api->approve(created.id)); }), 409);
    EXPECT_EQ(publishStatus([&] { runTask(api->route(created.id)); }), 409);
    EXPECT_EQ(runTask(api->submitForApproval(created.id)).state, QStringLiteral("needs_approval"));
    EXPECT_EQ(publishStatus([&] { runTask(api->submitForApproval(created.id)); }), 409);
    EXPECT_EQ(runTask(api->approve(created.id)).state, QStringLiteral("approved"));
    publish().refuseNextRoute();
    // The refused route answers 503 and leaves the intent approved, so a plain route call succeeds
    // afterwards.
    EXPECT_EQ(publishStatus([&] { runTask(api->route(created.id)); }), 503);
    EXPECT_EQ(publish().state(created.id), QStringLiteral("approved"));
    const PublishIntentDto routed = runTask(api->route(created.id));
    EXPECT_EQ(routed.state, QStringLiteral("routing"));
    EXPECT_EQ(routed.targets[0].lane, QStringLiteral("manual"));
    EXPECT_EQ(routed.targets[1].lane, QStringLiteral("auto"));
    // The review request is a PATCH carrying only the new state; approve and route send empty
    // bodies.
    EXPECT_EQ(parseJson(service.requestsTo("PATCH", "/v1/publish-intents/:id")[0].body),
              Json::parse(R"({"state":"needs_approval"})"));
    for (const char *move : {"/approve", "/route"})
        for (const FakeRequest &req : service.requestsTo("POST", QStringLiteral("/v1/publish-intents/:id") + move))
            EXPECT_TRUE(req.body.isEmpty());

    EXPECT_EQ(runTask(api->cancel(scheduled.id)).state, QStringLiteral("cancelled"));
    EXPECT_EQ(publishStatus([&] { runTask(api->cancel(scheduled.id)); }), 409);
    // Cancel is refused both on an intent already cancelled and on one that is posted.
    publish().setState(created.id, QStringLiteral("posted"));
    EXPECT_EQ(publishStatus([&] { runTask(api->cancel(created.id)); }), 409);
}

TEST_F(PublishTest, IdsTravelAsOneSegmentAndOnlyTheOwnerMovesAnIntent)
{
    WorkClient a = makeWorkClient(service);
    WorkClient b = makeWorkClient(service);
    const QString theirs = publish().seed(b.id(), {QStringLiteral("youtube")});
    const auto api = publishServiceProvider(*a.c);
    // Another member's intent answers 404 and keeps its state.
    EXPECT_EQ(publishStatus([&] { runTask(api->cancel(theirs)); }), 404);
    EXPECT_EQ(publish().state(theirs), QStringLiteral("draft"));

    service.clearRequests();
    EXPECT_EQ(publishStatus([&] { runTask(api->approve(QStringLiteral("../x/cancel?y=1#z"))); }), 404);
    EXPECT_EQ(publishStatus([&] { runTask(api->submitForApproval(QStringLiteral("a/b"))); }), 404);
    ASSERT_EQ(service.requests().size(), 2);
    // The slash, question mark, equals sign and hash in the id are percent-encoded, so the id
    // cannot reach another path such as cancel.
    EXPECT_EQ(service.requests()[0].rawPath, QStringLiteral("/v1/publish-intents/..%2Fx%2Fcancel%3Fy%3D1%23z/approve"));
    EXPECT_EQ(service.requests()[1].rawPath, QStringLiteral("/v1/publish-intents/a%2Fb"));
}

// This container has a keypair and an account but no work session.
TEST_F(PublishTest, WithoutAWorkLoginNothingIsSent)
{
    auto c = makeTestContainer(service);
    runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
    runTask(authServiceProvider(*c)->registerAccount());
    const auto api = publishServiceProvider(*c);
    service.clearRequests();
    const QList<std::function<void()>> calls = {
        [&] { runTask(api->listIntents()); },
        [&] { runTask(api->createIntent(QStringLiteral("k"), {QStringLiteral("youtube")})); },
        [&] { runTask(api->submitForApproval(QStringLiteral("pi-1"))); },
        [&] { runTask(api->approve(QStringLiteral("pi-1"))); },
        [&] { runTask(api->route(QStringLiteral("pi-1"))); },
        [&] { runTask(api->cancel(QStringLiteral("pi-1"))); },
    };
    // Every call fails with the same message before anything is sent.
    for (const auto &call : calls)
        EXPECT_EQ(publishFailure(call), QStringLiteral("Work 세션이 필요해요."));
    EXPECT_TRUE(service.requests().isEmpty());

    // The same service follows the work login once it exists.
    runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
    EXPECT_TRUE(runTask(api->listIntents()).isEmpty());
}

TEST_F(PublishTest, HandoffCopiesTheCaptionThenOpensThePlatformsPage)
{
    WorkClient a = makeWorkClient(service);
    const auto launcher = std::make_shared<RecordingUrlLauncher>();
    a.c->override(urlLauncherProviderKey, std::shared_ptr<UrlLauncher>(launcher));
    const auto api = publishServiceProvider(*a.c);
    QClipboard *clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("전에 있던 것"));
    // An empty caption still opens the page and returns true, but it does not touch the clipboard.
    EXPECT_TRUE(api->handoff(QString(), QStringLiteral("youtube")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("전에 있던 것"));
    EXPECT_TRUE(api->handoff(QStringLiteral(" 봄 신상 #숏폼 "), QStringLiteral("tiktok")));
    EXPECT_EQ(clipboard->text(), QStringLiteral(" 봄 신상 #숏폼 "));
    EXPECT_TRUE(api->handoff(QStringLiteral("캡션"), QStringLiteral("instagram")));
    // For vimeo the caption is still copied, but no page opens and the call answers false.
    EXPECT_FALSE(api->handoff(QStringLiteral("다른 캡션"), QStringLiteral("vimeo")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("다른 캡션"));
    EXPECT_EQ(launcher->opened,
              (QList<QUrl>{QUrl("https://www.youtube.com/upload"), QUrl("https://www.tiktok.com/upload"),
                           QUrl("https://www.instagram.com/")}));
    for (const QUrl &page : launcher->opened)
        EXPECT_EQ(page.scheme(), QStringLiteral("https"));

    // A browser that refuses the page answers false.
    class RefusingLauncher final : public UrlLauncher {
    public:
        bool openUrl(const QUrl &) override { return false; }
    };
    // This container never logs into work, yet the hand-off still reaches the launcher; it needs
    // no session.
    auto refusing = makeTestContainer(service);
    refusing->override(urlLauncherProviderKey, std::shared_ptr<UrlLauncher>(std::make_shared<RefusingLauncher>()));
    EXPECT_FALSE(publishServiceProvider(*refusing)->handoff(QString(), QStringLiteral("youtube")));
}

TEST(PublishKeyTest, EveryKeyIsThirtyTwoLowercaseHexDigitsAndNew)
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    // All 64 keys match the pattern, and the set confirms none repeats.
    for (int i = 0; i < 64; ++i) {
        const QString key = newPublishIdempotencyKey();
        EXPECT_TRUE(hex.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 64);
}
