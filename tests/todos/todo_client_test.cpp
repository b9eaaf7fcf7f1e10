// The to-do client against the fake service: sealed titles, bodies, lists, the
// work-login binding and the paths it builds.
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "todos_fixture.h"

using namespace velto;
using namespace velto::test;

namespace {

QString failureText(const std::function<void()> &run)
{
    try {
        run();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

TEST_F(TodosTest, CapturedTitlesLeaveOnlySealedAndComeBackOpened)
{
    WorkClient a = makeWorkClient(service);
    const auto api = workTodosApiServiceProvider(*a.c);
    EXPECT_EQ(api->scope(), a.work.spaceId);
    const WorkTodo created = runTask(api->createTodo(QStringLiteral("주간 보고서 쓰기")));
    EXPECT_EQ(created.title, QStringLiteral("주간 보고서 쓰기"));
    EXPECT_EQ(created.status, TodoStatus::open);
    const WorkTodo child = runTask(api->createTodo(
        QStringLiteral("표 정리"),
        {.origin = QStringLiteral("import"), .parentId = created.id, .sortOrder = 2, .status = TodoStatus::done}));
    EXPECT_NE(child.id, created.id);

    const QList<FakeRequest> posts = service.requestsTo("POST", QStringLiteral("/v1/todos"));
    ASSERT_EQ(posts.size(), 2);
    const Json first = parseJson(posts[0].body);
    QStringList keys;
    for (auto it = first.begin(); it != first.end(); ++it)
        keys << qs(it.key());
    EXPECT_EQ(keys, QStringList({"id", "title_ciphertext", "status", "origin", "sort_order"}));
    EXPECT_EQ(first["status"], "open");
    EXPECT_EQ(first["origin"], "manual");
    EXPECT_EQ(first["sort_order"], 0);
    const Json second = parseJson(posts[1].body);
    EXPECT_EQ(second["parent_id"], ss(created.id));
    EXPECT_EQ(second["status"], "done");
    EXPECT_EQ(second["origin"], "import");
    EXPECT_EQ(second["sort_order"], 2);
    for (const FakeRequest &post : posts)
        for (const char *plain : {"주간", "보고서", "표 정리"})
            EXPECT_FALSE(post.body.contains(QByteArray(plain))) << post.body.constData();

    // Bound to its own id: the stored value opens there and nowhere else.
    const QString stored = qs(fake().record(created.id)["title_ciphertext"].get<std::string>());
    const auto crypto = todoCryptoServiceProvider(*a.c);
    EXPECT_EQ(runTask(crypto->decrypt(stored, QStringLiteral("title"), a.work.spaceId, created.id)),
              QStringLiteral("주간 보고서 쓰기"));
    EXPECT_EQ(runTask(crypto->decrypt(stored, QStringLiteral("title"), a.work.spaceId, child.id)), std::nullopt);

    const QList<WorkTodo> listed = runTask(api->listTodos());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].title, QStringLiteral("주간 보고서 쓰기"));
    EXPECT_EQ(listed[1].title, QStringLiteral("표 정리"));
    EXPECT_EQ(listed[1].parentId, created.id);
}

TEST_F(TodosTest, ATitleMovedToAnotherTodoDoesNotOpen)
{
    WorkClient a = makeWorkClient(service);
    const auto api = workTodosApiServiceProvider(*a.c);
    const WorkTodo one = runTask(api->createTodo(QStringLiteral("하나")));
    const WorkTodo two = runTask(api->createTodo(QStringLiteral("둘")));
    fake().moveTitle(one.id, two.id);
    const QList<WorkTodo> listed = runTask(api->listTodos());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].title, QStringLiteral("하나"));
    EXPECT_EQ(listed[1].title, kTodoUnopened);
    // So does a value that is no sealed text at all, and the change answer too.
    fake().todo(one.id)->record["title_ciphertext"] = "!!";
    EXPECT_EQ(runTask(api->patchTodo(one.id, TodoStatus::done)).title, kTodoUnopened);
}

TEST_F(TodosTest, ForgedTitlesAmongManyLeaveTheOthersOpenInTheirPlaces)
{
    WorkClient a = makeWorkClient(service);
    const auto api = workTodosApiServiceProvider(*a.c);
    const auto crypto = todoCryptoServiceProvider(*a.c);
    const WorkTodo first = runTask(api->createTodo(QStringLiteral("0번")));
    // More than one window of openings, sealed here and stored as the service would.
    constexpr int kCount = 300;
    const FakeTodo model = *fake().todo(first.id);
    for (int i = 1; i < kCount; ++i) {
        FakeTodo t = model;
        const QString id = QStringLiteral("todo-%1").arg(i);
        t.record["id"] = ss(id);
        t.record["title_ciphertext"] =
            ss(runTask(crypto->encrypt(QStringLiteral("%1번").arg(i), QStringLiteral("title"), a.work.spaceId, id)));
        fake().todos.append(t);
    }
    // A forged tag in the first window, a title moved across the windows' border, and
    // a value that is no sealed text at the very end.
    QByteArray forged =
        base64UrlDecode(qs(fake().todo(QStringLiteral("todo-5"))->record["title_ciphertext"].get<std::string>()));
    forged[forged.size() - 1] = char(forged[forged.size() - 1] ^ 1);
    fake().todo(QStringLiteral("todo-5"))->record["title_ciphertext"] = ss(base64UrlNoPad(forged));
    fake().moveTitle(QStringLiteral("todo-3"), QStringLiteral("todo-260"));
    fake().todo(QStringLiteral("todo-299"))->record["title_ciphertext"] = "!!";

    const QList<WorkTodo> listed = runTask(api->listTodos());
    ASSERT_EQ(listed.size(), kCount);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(listed[i].id, i == 0 ? first.id : QStringLiteral("todo-%1").arg(i));
        const bool unopened = i == 5 || i == 260 || i == 299;
        EXPECT_EQ(listed[i].title, unopened ? kTodoUnopened : QStringLiteral("%1번").arg(i)) << i;
    }
}

TEST_F(TodosTest, ListAnswersAreReadWhole)
{
    WorkClient a = makeWorkClient(service);
    const auto api = workTodosApiServiceProvider(*a.c);
    runTask(api->createTodo(QStringLiteral("a")));
    service.failNext("GET", QStringLiteral("/v1/todos"), 200, "null");
    EXPECT_TRUE(runTask(api->listTodos()).isEmpty());
    service.failNext("GET", QStringLiteral("/v1/todos"), 200, R"([{"id":"x","title_ciphertext":"AA"},{"id":"y"}])");
    EXPECT_THROW(runTask(api->listTodos()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/todos"), 200, R"({"todos":[]})");
    EXPECT_THROW(runTask(api->listTodos()), FormatError);
    service.failNext("PATCH", QStringLiteral("/v1/todos/:id"), 200, "");
    EXPECT_THROW(runTask(api->patchTodo(QStringLiteral("x"), TodoStatus::done)), FormatError);
    service.failNext("GET", QStringLiteral("/v1/todos"), 503, R"({"detail":"busy"})");
    try {
        runTask(api->listTodos());
        ADD_FAILURE() << "a 503 passed";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_EQ(e.detail(), QStringLiteral("busy"));
    }
}

TEST_F(TodosTest, PatchesSendOnlyTheStatusUnderOnePathSegment)
{
    WorkClient a = makeWorkClient(service);
    const auto api = workTodosApiServiceProvider(*a.c);
    const WorkTodo t = runTask(api->createTodo(QStringLiteral("a")));
    EXPECT_EQ(runTask(api->patchTodo(t.id, TodoStatus::inProgress)).status, TodoStatus::inProgress);
    const FakeRequest patch = service.requestsTo("PATCH", QStringLiteral("/v1/todos/:id")).constLast();
    EXPECT_EQ(patch.body, QByteArray(R"({"status":"in_progress"})"));
    // An id from elsewhere stays inside its segment.
    EXPECT_THROW(runTask(api->patchTodo(QStringLiteral("../x?y"), TodoStatus::done)), ApiException);
    EXPECT_EQ(service.requests().constLast().rawPath, QStringLiteral("/v1/todos/..%2Fx%3Fy"));
}

TEST_F(TodosTest, CategoriesOpenUnderTheWorkScopeWithoutAnItemId)
{
    WorkClient a = makeWorkClient(service);
    const auto crypto = todoCryptoServiceProvider(*a.c);
    const auto seal = [&](const QString &name, const QString &scope) {
        return runTask(crypto->encrypt(name, QStringLiteral("title"), scope, QString()));
    };
    fake().seedCategory(a.id(), seal(QStringLiteral("기획"), a.work.spaceId));
    fake().seedCategory(a.id(), seal(QStringLiteral("남의 것"), QStringLiteral("other-space")));
    const QList<WorkTodoCategory> categories = runTask(workTodosApiServiceProvider(*a.c)->listCategories());
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].name, QStringLiteral("기획"));
    EXPECT_EQ(categories[1].name, kTodoUnopened);
}

TEST_F(TodosTest, TheClientFollowsTheWorkLoginOnceItExists)
{
    auto c = makeTestContainer(service);
    runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
    runTask(authServiceProvider(*c)->registerAccount());
    const auto early = workTodosApiServiceProvider(*c);
    EXPECT_EQ(early->scope(), QStringLiteral("work"));
    const QString noToken = QStringLiteral("No access token — not authenticated");
    EXPECT_EQ(failureText([&] { runTask(early->listTodos()); }), noToken);
    EXPECT_EQ(failureText([&] { runTask(early->createTodo(QStringLiteral("a"))); }), noToken);
    EXPECT_EQ(failureText([&] { runTask(early->patchTodo(QStringLiteral("a"), TodoStatus::done)); }), noToken);
    EXPECT_EQ(failureText([&] { runTask(early->listCategories()); }), noToken);
    for (const FakeRequest &r : service.requests())
        EXPECT_FALSE(r.path.startsWith(QStringLiteral("/v1/todos"))) << r.path.toStdString();

    runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
    const auto later = workTodosApiServiceProvider(*c);
    EXPECT_NE(later, early);
    EXPECT_EQ(later->scope(), spaceSessionServiceProvider(*c)->workSession()->spaceId);
    runTask(later->createTodo(QStringLiteral("a")));
    AsyncProvider<QList<WorkTodo>> &loader = workTodosProvider(*c);
    runTask(loader.settled());
    ASSERT_TRUE(loader.value().hasValue());
    EXPECT_EQ(loader.value().value->size(), 1);
}
