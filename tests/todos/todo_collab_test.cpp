// The collaboration records and client against the fake service: record readings,
// request bodies and their key order, sealing bound to the to-do, the reviews kept
// for this run, and the work-login binding.
#include "fake_contacts.h"
#include "fake_todo_collab.h"
#include "foundation/api_exception.h"
#include "todos/todo_collab.h"
#include "todos/work_todo.h"
#include "todos/work_todo_collab_service.h"
#include "todos_fixture.h"

using namespace velto;
using namespace velto::test;

namespace {

QStringList collabKeys(const Json &o)
{
    QStringList keys;
    for (auto it = o.begin(); it != o.end(); ++it)
        keys << qs(it.key());
    return keys;
}

const QDateTime kCollabNow(QDate(2026, 5, 1), QTime(12, 0));

class TodoCollabTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        a = makeWorkClient(service);
        b = makeWorkClient(service);
        seedTodo(a, QStringLiteral("todo-1"), QStringLiteral("보고서"));
        seedTodo(a, QStringLiteral("todo-2"), QStringLiteral("회의"));
    }
    FakeTodoCollab &collab() { return service.state<FakeTodoCollab>(); }
    std::shared_ptr<WorkTodoCollabService> api(WorkClient &w) { return workTodoCollabServiceProvider(*w.c); }
    Json lastBody(const QByteArray &method, const QString &path)
    {
        const QList<FakeRequest> sent = service.requestsTo(method, path);
        return sent.isEmpty() ? Json() : parseJson(sent.last().body);
    }
    WorkClient a;
    WorkClient b;
};

} // namespace

TEST(TodoCollabRecords, ReadOptionalKeysAndRejectWrongTypes)
{
    Json review = parseJson(R"({"id":"r1","todo_id":"t1","reviewer_account_id":"acc-c"})");
    const TodoReview r = TodoReview::fromJson(review, std::nullopt, std::nullopt);
    EXPECT_EQ(r.status, QStringLiteral("pending"));
    EXPECT_EQ(r.reviewerAccountId, QStringLiteral("acc-c"));
    review["status"] = nullptr;
    EXPECT_EQ(TodoReview::fromJson(review, std::nullopt, std::nullopt).status, QStringLiteral("pending"));

    const Json deleted = parseJson(R"({"id":"c1","todo_id":"t1","author_account_id":"a","body_ciphertext":"x",
        "created_at":"2026-04-30T10:00:00Z","deleted_at":"2026-04-30T11:00:00Z"})");
    const TodoComment d = TodoComment::fromJson(deleted, QStringLiteral("본문"), kCollabNow);
    EXPECT_TRUE(d.isDeleted());
    EXPECT_EQ(d.createdAt, QDateTime(QDate(2026, 4, 30), QTime(10, 0), Qt::UTC));
    Json alive = deleted;
    alive["deleted_at"] = nullptr;
    alive.erase("created_at");
    const TodoComment l = TodoComment::fromJson(alive, QStringLiteral("본문"), kCollabNow);
    EXPECT_FALSE(l.isDeleted());
    EXPECT_EQ(l.createdAt, kCollabNow);

    const Json handoff = parseJson(R"({"id":"h1","todo_id":"t1","to_account_id":"b","created_at":"soon"})");
    const TodoHandoff h = TodoHandoff::fromJson(handoff, std::nullopt, kCollabNow);
    EXPECT_EQ(h.createdAt, kCollabNow);
    EXPECT_EQ(h.isExternal, std::nullopt);

    // A required key missing, or any key of the wrong type, fails the record.
    const struct {
        const char *json;
        int record; // 0 review, 1 comment, 2 hand-off
    } bad[] = {
        {R"({"id":"r1","todo_id":"t1"})", 0},
        {R"({"id":"r1","todo_id":"t1","reviewer_account_id":7})", 0},
        {R"({"id":"r1","todo_id":"t1","reviewer_account_id":"c","status":1})", 0},
        {R"({"id":"r1","todo_id":"t1","reviewer_account_id":"c","opinion_ciphertext":{}})", 0},
        {R"({"id":"c1","todo_id":"t1","author_account_id":"a"})", 1},
        {R"({"id":"c1","author_account_id":"a","body_ciphertext":"x"})", 1},
        {R"({"id":"c1","todo_id":"t1","author_account_id":"a","body_ciphertext":"x","deleted_at":3})", 1},
        {R"({"id":"h1","todo_id":"t1","to_account_id":"b","is_external":"yes"})", 2},
        {R"(["not an object"])", 2},
    };
    for (const auto &c : bad) {
        const Json json = parseJson(c.json);
        EXPECT_THROW(
            {
                if (c.record == 0)
                    (void)TodoReview::fromJson(json, std::nullopt, std::nullopt);
                else if (c.record == 1)
                    (void)TodoComment::fromJson(json, QString(), kCollabNow);
                else
                    (void)TodoHandoff::fromJson(json, std::nullopt, kCollabNow);
            },
            FormatError)
            << c.json;
    }
}

TEST(TodoCollabRecords, RequestBodiesKeepTheirKeysAndOrder)
{
    EXPECT_EQ(collabKeys(handoffBody("b", QStringLiteral("s"), false)),
              QStringList({"to_account_id", "memo_ciphertext", "is_external"}));
    EXPECT_EQ(collabKeys(handoffBody("b", std::nullopt, true)), QStringList({"to_account_id", "is_external"}));
    EXPECT_EQ(collabKeys(reviewRequestBody("c", QStringLiteral("s"))),
              QStringList({"reviewer_account_id", "memo_ciphertext"}));
    EXPECT_EQ(collabKeys(reviewRequestBody("c", std::nullopt)), QStringList({"reviewer_account_id"}));
    EXPECT_EQ(rejectBody(std::nullopt).dump(), "{}");
    EXPECT_EQ(collabKeys(rejectBody(QStringLiteral("s"))), QStringList({"reason_ciphertext"}));
}

TEST_F(TodoCollabTest, MemosAndCommentsTravelSealedAndComeBackOpened)
{
    const auto client = api(a);
    const TodoHandoff h =
        runTask(client->handoff(QStringLiteral("todo-1"), b.id(), QStringLiteral("1절까지 완료했어요"), false));
    EXPECT_EQ(h.memo, QStringLiteral("1절까지 완료했어요"));
    EXPECT_EQ(h.toAccountId, b.id());
    const TodoReview r = runTask(client->requestReview(QStringLiteral("todo-1"), b.id(), std::nullopt));
    EXPECT_EQ(r.status, QStringLiteral("pending"));
    EXPECT_EQ(r.memo, std::nullopt);
    EXPECT_EQ(collabKeys(lastBody("POST", "/v1/todos/todo-1/review")), QStringList({"reviewer_account_id"}));
    const TodoComment added = runTask(client->addComment(QStringLiteral("todo-1"), QStringLiteral("검토 부탁해요")));
    EXPECT_EQ(added.body, QStringLiteral("검토 부탁해요"));
    EXPECT_EQ(added.authorAccountId, a.id());
    runTask(api(b)->rejectReview(QStringLiteral("todo-1"), r.id, QStringLiteral("표가 빠졌어요")));

    for (const FakeRequest &req : service.requests())
        for (const char *plain : {"1절까지", "검토 부탁", "표가 빠졌"})
            EXPECT_FALSE(req.body.contains(QByteArray(plain))) << req.rawPath.toStdString();
    // Bound to the to-do: the stored memo opens under its to-do's id and no other.
    const QString memo = qs(collab().handoffs[0]["memo_ciphertext"].get<std::string>());
    const auto crypto = todoCryptoServiceProvider(*a.c);
    EXPECT_EQ(runTask(crypto->decrypt(memo, QStringLiteral("memo"), a.work.spaceId, QStringLiteral("todo-1"))),
              QStringLiteral("1절까지 완료했어요"));
    EXPECT_EQ(runTask(crypto->decrypt(memo, QStringLiteral("memo"), a.work.spaceId, QString())), std::nullopt);

    // The scope key never leaves the writer's device: the colleague sees the placeholder.
    fake().todos[0].owner = a.id();
    const QList<TodoComment> seenByB = runTask(api(b)->listComments(QStringLiteral("todo-1")));
    ASSERT_EQ(seenByB.size(), 1);
    EXPECT_EQ(seenByB[0].body, kTodoUnopened);
}

TEST_F(TodoCollabTest, AMovedTextDoesNotOpenWhileAnOlderUnboundOneStillDoes)
{
    const auto client = api(a);
    const TodoComment moved = runTask(client->addComment(QStringLiteral("todo-1"), QStringLiteral("옮겨질 코멘트")));
    collab().moveComment(moved.id, QStringLiteral("todo-2"));
    // A comment written before comments were bound to their to-do: empty item id.
    const QString older = runTask(todoCryptoServiceProvider(*a.c)->encrypt(
        QStringLiteral("예전 코멘트"), QStringLiteral("comment"), a.work.spaceId, QString()));
    collab().seedComment(QStringLiteral("todo-2"), a.id(), older, QStringLiteral("2026-04-01T09:00:00Z"));
    collab().seedComment(QStringLiteral("todo-2"), a.id(), QStringLiteral("not!sealed"),
                         QStringLiteral("2026-03-01T09:00:00Z"));

    const QList<TodoComment> listed = runTask(client->listComments(QStringLiteral("todo-2")));
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].body, kTodoUnopened);
    EXPECT_EQ(listed[1].body, QStringLiteral("예전 코멘트"));
    EXPECT_EQ(listed[2].body, kTodoUnopened);
    // The service's order, even with times out of order.
    EXPECT_GT(listed[0].createdAt, listed[1].createdAt);

    // A review (and its memo) moved to another to-do does not open there either.
    const TodoReview r =
        runTask(client->requestReview(QStringLiteral("todo-1"), b.id(), QStringLiteral("빨리 봐 주세요")));
    EXPECT_EQ(r.memo, QStringLiteral("빨리 봐 주세요"));
    const QString sealedMemo = qs(collab().review(r.id)->at("memo_ciphertext").get<std::string>());
    EXPECT_EQ(runTask(client->open(sealedMemo, QStringLiteral("memo"), QStringLiteral("todo-2"))), kTodoUnopened);
}

TEST_F(TodoCollabTest, CommentListsReadNullAndFailOnAMalformedElement)
{
    const auto client = api(a);
    service.failNext("GET", QStringLiteral("/v1/todos/:id/comments"), 200, "null");
    EXPECT_TRUE(runTask(client->listComments(QStringLiteral("todo-1"))).isEmpty());
    collab().seedComment(QStringLiteral("todo-1"), a.id(), QStringLiteral("x"), nowIso());
    collab().comments.last()["author_account_id"] = 5;
    EXPECT_THROW(runTask(client->listComments(QStringLiteral("todo-1"))), FormatError);
}

TEST_F(TodoCollabTest, OnlyTheReviewerDecidesAndADecisionDropsTheKeptReview)
{
    const auto client = api(a);
    const TodoReview r1 = runTask(client->requestReview(QStringLiteral("todo-1"), b.id(), std::nullopt));
    const TodoReview r2 = runTask(client->requestReview(QStringLiteral("todo-1"), b.id(), std::nullopt));
    runTask(client->requestReview(QStringLiteral("todo-2"), b.id(), std::nullopt));
    EXPECT_EQ(client->requestedReviews(QStringLiteral("todo-1")), QList<TodoReview>({r1, r2}));

    try {
        runTask(client->approveReview(QStringLiteral("todo-1"), r1.id));
        ADD_FAILURE() << "the requester decided";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 403);
    }
    // A refused decision keeps the review.
    EXPECT_EQ(client->requestedReviews(QStringLiteral("todo-1")).size(), 2);

    runTask(api(b)->approveReview(QStringLiteral("todo-1"), r1.id));
    EXPECT_EQ(collab().review(r1.id)->at("status"), "approved");
    // The reviewer's own client forgets nothing of the requester's; the requester's
    // drops the review once it decides one itself (here a rejection with no reason).
    collab().review(r2.id)->at("reviewer_account_id") = ss(a.id());
    runTask(client->rejectReview(QStringLiteral("todo-1"), r2.id, std::nullopt));
    EXPECT_EQ(lastBody("POST", "/v1/todos/todo-1/review/" + r2.id + "/reject").dump(), "{}");
    EXPECT_EQ(client->requestedReviews(QStringLiteral("todo-1")), QList<TodoReview>({r1}));
    EXPECT_EQ(client->requestedReviews(QStringLiteral("todo-2")).size(), 1);
}

TEST_F(TodoCollabTest, IdsTravelAsOnePathSegment)
{
    const auto client = api(a);
    EXPECT_THROW(runTask(client->listComments(QStringLiteral("../../accounts/me"))), ApiException);
    EXPECT_THROW(runTask(client->deleteComment(QStringLiteral("todo-1"), QStringLiteral("c/1?x=y"))), ApiException);
    const QList<FakeRequest> &sent = service.requests();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[sent.size() - 2].rawPath, QStringLiteral("/v1/todos/..%2F..%2Faccounts%2Fme/comments"));
    EXPECT_EQ(sent.last().rawPath, QStringLiteral("/v1/todos/todo-1/comments/c%2F1%3Fx%3Dy"));
}

TEST_F(TodoCollabTest, NothingIsSentWithoutAWorkLoginOrWhenSealingFails)
{
    auto c = makeTestContainer(service);
    const auto early = workTodoCollabServiceProvider(*c);
    EXPECT_EQ(early->scope(), QStringLiteral("work"));
    service.clearRequests();
    const QString todo = QStringLiteral("todo-1");
    for (const std::function<void()> &call : std::initializer_list<std::function<void()>>{
             [&] { runTask(early->handoff(todo, b.id(), QStringLiteral("메모"), false)); },
             [&] { runTask(early->requestReview(todo, b.id(), std::nullopt)); },
             [&] { runTask(early->approveReview(todo, QStringLiteral("r"))); },
             [&] { runTask(early->rejectReview(todo, QStringLiteral("r"), QStringLiteral("사유"))); },
             [&] { runTask(early->listComments(todo)); },
             [&] { runTask(early->addComment(todo, QStringLiteral("코멘트"))); },
             [&] { runTask(early->deleteComment(todo, QStringLiteral("c"))); },
         }) {
        try {
            call();
            ADD_FAILURE() << "a call without a login succeeded";
        } catch (const StateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("No access token")));
        }
    }
    EXPECT_TRUE(service.requests().isEmpty());

    // A scope key that cannot be read fails the sealing, before any request.
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    WorkClient broken = makeWorkClient(service, false, {.credentials = credentials});
    runTask(credentials->write(TodoCryptoService::scopeKeyName(broken.work.spaceId), QStringLiteral("!!")));
    service.clearRequests();
    EXPECT_THROW(runTask(api(broken)->addComment(todo, QStringLiteral("코멘트"))), ScopeKeyError);
    EXPECT_THROW(runTask(api(broken)->handoff(todo, b.id(), QStringLiteral("메모"), false)), ScopeKeyError);
    EXPECT_TRUE(service.requests().isEmpty());
}
