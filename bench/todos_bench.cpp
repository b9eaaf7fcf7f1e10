// The work to-dos against their aims, offscreen (Release):
//   5,000 to-dos, from the service's answer to every title opened, through the
//   real native library and the OS credential store:                      < 150 ms
//   the outline order of 10,000 (chains ten deep, orphans, a cycle):       < 5 ms
//   outline and board of 5,000: first frame < 50 ms; a viewport of
//   scrolling < 8 ms; a reload with one changed status reaching the view
//   without a model reset < 5 ms.
//   the outline reader: 10,000 pasted lines < 10 ms; one 1 MiB line of
//   blanks and markers < 20 ms.
//   the publish list of 1,000 intents: from opening to the first frame
//   with rows < 50 ms.
#include "bench_support.h"
#include "sealed_account_bench.h"

#include "core/space_session_service.h"
#include "crypto/todo_crypto_service.h"
#include "platform/keychain_credential_store.h"
#include "router/navigator_model.h"
#include "todos/outline_parser.h"
#include "todos/todo_outline.h"
#include "todos/ui/publish_list_screen.h"
#include "todos/ui/todo_list_models.h"
#include "todos/work_todos_api_service.h"
// the to-do comments
#include "fake_todo_collab.h"
#include "todos/ui/todo_comment_thread.h"
#include "todos/work_todo_collab_service.h"

#include "fake_publish.h"
#include "fake_service.h"
#include "fake_todos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velto;

// --- to-do records, outline and board ---
namespace {

// 5,000 to-dos of one work account, their titles sealed as the client seals them.
// The service answers from its own thread: writing its megabyte is the service's
// time, not a turn of the client's event loop.
struct SealedTodos : bench::BenchAccount {
    std::shared_ptr<WorkTodosApiService> api;

    explicit SealedTodos(std::shared_ptr<CredentialStore> credentials)
        : BenchAccount(std::move(credentials), bench::ServiceThread::own)
    {
        if (!ready)
            return;
        ready = false;
        bench::awaitVoid(spaceSessionServiceProvider(*container)->switchTo(VeltoSpace::Work));
        const AuthSession work = *spaceSessionServiceProvider(*container)->workSession();
        api = workTodosApiServiceProvider(*container);
        const auto crypto = todoCryptoServiceProvider(*container);
        auto &todos = service.state<test::FakeTodos>();
        for (int i = 0; i < 5000; ++i) {
            const QString id = newTodoId();
            Json r = Json::object();
            r["id"] = ss(id);
            r["title_ciphertext"] = ss(bench::await(crypto->encrypt(
                QStringLiteral("할 일 %1 — 주간 보고서 정리").arg(i), QStringLiteral("title"), work.spaceId, id)));
            r["status"] = i % 3 == 0 ? "done" : "open";
            r["sort_order"] = i % 17;
            r["created_at"] = "2026-03-01T09:00:00Z";
            todos.todos.append({work.accountId, r});
        }
        ready = true;
    }
};

void openFiveThousand(benchmark::State &state, const std::shared_ptr<CredentialStore> &store)
{
    bench::withCleanCredentials(state, store, [&state](std::shared_ptr<CredentialStore> credentials) {
        SealedTodos todos(std::move(credentials));
        if (!todos.ready) {
            state.SkipWithError("the fake service did not start");
            return;
        }
        // The longest gap between two turns of the event loop while the list opens.
        QElapsedTimer sinceTurn;
        qint64 longestStall = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTurn.restart()); });
        for (auto _ : state) {
            sinceTurn.start();
            turn.start();
            const QList<WorkTodo> list = bench::await(todos.api->listTodos());
            turn.stop();
            if (list.size() != 5000 || list.first().title == kTodoUnopened)
                state.SkipWithError("titles did not open");
            benchmark::DoNotOptimize(list);
        }
        state.counters["longest_stall_ms"] = double(longestStall);
    });
}

void BM_OpenFiveThousandTodosKeyring(benchmark::State &state)
{
    openFiveThousand(state, std::make_shared<KeychainCredentialStore>(QStringLiteral("velto-bench")));
}
BENCHMARK(BM_OpenFiveThousandTodosKeyring)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenFiveThousandTodosInMemory(benchmark::State &state)
{
    openFiveThousand(state, std::make_shared<InMemoryCredentialStore>());
}
BENCHMARK(BM_OpenFiveThousandTodosInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

WorkTodo benchTodo(int i, std::optional<QString> parent, TodoStatus status = TodoStatus::open)
{
    WorkTodo t;
    t.id = QStringLiteral("t%1").arg(i);
    t.title = QStringLiteral("할 일 %1 — 분기 계획과 주간 보고서를 정리하고 팀에 공유하기").arg(i);
    t.parentId = std::move(parent);
    t.status = status;
    t.sortOrder = i % 7;
    t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(i);
    return t;
}

// Chains ten deep under top-level to-dos, a few orphans and one cycle.
QList<WorkTodo> outlineOf(int count)
{
    QList<WorkTodo> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::optional<QString> parent;
        if (i % 10 != 0)
            parent = QStringLiteral("t%1").arg(i - 1);
        if (i % 997 == 5)
            parent = QStringLiteral("gone-%1").arg(i);
        out << benchTodo(i, parent, i % 3 == 0 ? TodoStatus::done : TodoStatus::open);
    }
    if (count > 2) {
        out[count - 1].parentId = out[count - 2].id;
        out[count - 2].parentId = out[count - 1].id;
    }
    return out;
}

void BM_FlattenTenThousand(benchmark::State &state)
{
    const QList<WorkTodo> todos = outlineOf(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(TodoOutline::flatten(todos));
}
BENCHMARK(BM_FlattenTenThousand)->Unit(benchmark::kMillisecond);

// Lets the views lay out their remaining batches, as the event loop would between a
// first frame and the member's first scroll.
void settleLayout()
{
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < 400)
        QCoreApplication::processEvents();
}

QListView *outlineView(TodoOutlineModel *model)
{
    auto *view = new QListView;
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setResizeMode(QListView::Adjust);
    view->setModel(model);
    view->setItemDelegate(new TodoOutlineDelegate(view));
    layOutTodoRowsInBatches(view);
    view->resize(480, 800);
    view->show();
    return view;
}

void BM_OutlineFirstFrame(benchmark::State &state)
{
    const QList<WorkTodo> todos = outlineOf(5000);
    for (auto _ : state) {
        TodoOutlineModel model;
        std::unique_ptr<QListView> view(outlineView(&model));
        model.setTodos(todos);
        benchmark::DoNotOptimize(view->grab());
    }
}
BENCHMARK(BM_OutlineFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutlineScrollOneViewport(benchmark::State &state)
{
    TodoOutlineModel model;
    std::unique_ptr<QListView> view(outlineView(&model));
    model.setTodos(outlineOf(5000));
    view->grab();
    settleLayout();
    QScrollBar *bar = view->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + view->viewport()->height();
        bar->setValue(next > bar->maximum() ? 0 : next);
        benchmark::DoNotOptimize(view->grab());
    }
}
BENCHMARK(BM_OutlineScrollOneViewport)->Unit(benchmark::kMillisecond)->UseRealTime();

// How a reload's time divides between the model taking the new list and the
// view painting it, reported beside the total.
class ReloadSplit {
public:
    template <class Set, class Paint>
    void run(Set &&set, Paint &&paint)
    {
        QElapsedTimer spent;
        spent.start();
        set();
        const qint64 setDone = spent.nsecsElapsed();
        paint();
        m_set += setDone;
        m_paint += spent.nsecsElapsed() - setDone;
        ++m_runs;
    }
    void report(benchmark::State &state) const
    {
        if (m_runs == 0)
            return;
        state.counters["set_ms"] = double(m_set) / double(m_runs) / 1e6;
        state.counters["paint_ms"] = double(m_paint) / double(m_runs) / 1e6;
    }

private:
    qint64 m_set = 0;
    qint64 m_paint = 0;
    qint64 m_runs = 0;
};

void BM_OutlineOneStatusReload(benchmark::State &state)
{
    TodoOutlineModel model;
    std::unique_ptr<QListView> view(outlineView(&model));
    QList<WorkTodo> todos = outlineOf(5000);
    model.setTodos(todos);
    view->grab();
    settleLayout();
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ReloadSplit split;
    for (auto _ : state) {
        todos[0].status = todos[0].status == TodoStatus::done ? TodoStatus::open : TodoStatus::done;
        split.run([&] { model.setTodos(todos); }, [&] { benchmark::DoNotOptimize(view->grab()); });
    }
    split.report(state);
    if (resets != 0)
        state.SkipWithError("the reload reset the model");
}
BENCHMARK(BM_OutlineOneStatusReload)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BenchBoard {
    QWidget host;
    QList<TodoColumnModel *> models;
    QList<QListView *> views;
    BenchBoard()
    {
        auto *row = new QHBoxLayout(&host);
        for (int i = 0; i < 3; ++i) {
            auto *model = new TodoColumnModel(&host);
            auto *view = new QListView(&host);
            view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view->setResizeMode(QListView::Adjust);
            view->setModel(model);
            view->setItemDelegate(new TodoCardDelegate(view));
            layOutTodoRowsInBatches(view);
            row->addWidget(view);
            models << model;
            views << view;
        }
        host.resize(900, 800);
        host.show();
    }
    void set(const QList<WorkTodo> &todos)
    {
        const QList<KanbanColumn> columns = TodoOutline::board(todos);
        for (int i = 0; i < 3; ++i)
            models[i]->setTodos(columns[i].todos);
    }
    void settle()
    {
        host.grab();
        settleLayout();
    }
};

void BM_BoardFirstFrame(benchmark::State &state)
{
    const QList<WorkTodo> todos = outlineOf(5000);
    for (auto _ : state) {
        BenchBoard board;
        board.set(todos);
        benchmark::DoNotOptimize(board.host.grab());
    }
}
BENCHMARK(BM_BoardFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoardScrollOneViewport(benchmark::State &state)
{
    BenchBoard board;
    board.set(outlineOf(5000));
    board.settle();
    for (auto _ : state) {
        for (QListView *view : board.views) {
            QScrollBar *bar = view->verticalScrollBar();
            const int next = bar->value() + view->viewport()->height();
            bar->setValue(next > bar->maximum() ? 0 : next);
        }
        benchmark::DoNotOptimize(board.host.grab());
    }
}
BENCHMARK(BM_BoardScrollOneViewport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoardOneStatusReload(benchmark::State &state)
{
    BenchBoard board;
    QList<WorkTodo> todos = outlineOf(5000);
    board.set(todos);
    board.settle();
    int resets = 0;
    for (TodoColumnModel *model : board.models)
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ReloadSplit split;
    for (auto _ : state) {
        // One card moves between the open and in-progress columns.
        todos[1].status = todos[1].status == TodoStatus::open ? TodoStatus::inProgress : TodoStatus::open;
        split.run([&] { board.set(todos); }, [&] { benchmark::DoNotOptimize(board.host.grab()); });
    }
    split.report(state);
    if (resets != 0)
        state.SkipWithError("the reload reset a column");
}
BENCHMARK(BM_BoardOneStatusReload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
// --- end of to-do records, outline and board ---

// --- the outline reader over pasted text
namespace {

// A pasted outline of `lines` lines in the habits the reader accepts: numbers,
// tree markers, bullets, check boxes, tabs, headings and blank lines, in Korean.
QString pastedOutline(int lines)
{
    const QString shapes[] = {
        QStringLiteral("%1. 분기 계획 정리 -> 팀 공유"),
        QStringLiteral("  ㄴ 아종에 따른 성장 기획 %1"),
        QStringLiteral("    [x] - 출시비율 줄이기 %1"),
        QStringLiteral("\t\t* 회의록 → 요약 %1"),
        QStringLiteral("## 섹션 %1"),
        QStringLiteral("  (%1) 검토 요청 보내기"),
        QStringLiteral("      ☐ 남은 일 %1"),
        QString(),
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out << (shapes[i % 8].isEmpty() ? QString() : shapes[i % 8].arg(i));
    return out.join(QLatin1Char('\n'));
}

void BM_ParseOutlineTenThousandLines(benchmark::State &state)
{
    const QString text = pastedOutline(10'000);
    for (auto _ : state) {
        QList<ParsedNode> nodes = parseOutlineText(text);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetLabel("aim: under 10 ms");
}

// One line of 1 MiB (512 Ki UTF-16 units) of blanks and markers, in the shapes
// that make each step of the reader scan far: markers over and over, leading
// blanks, a run of "#" and a run of digits after "(".
void BM_ParseOutlineOneMebibyteLine(benchmark::State &state)
{
    constexpr qsizetype kUnits = 512 * 1024;
    QString line;
    switch (state.range(0)) {
    case 0:
        while (line.size() < kUnits)
            line += QStringLiteral(" - ㄴ (1) 2. ① ## [x] ☑ → ");
        line.truncate(kUnits);
        break;
    case 1:
        line = QString(kUnits - 1, QLatin1Char(' ')) + QLatin1Char('x');
        break;
    case 2:
        line = QString(kUnits - 2, QLatin1Char('#')) + QStringLiteral(" x");
        break;
    default:
        line = QLatin1Char('(') + QString(kUnits - 1, QLatin1Char('7'));
        break;
    }
    for (auto _ : state) {
        QList<ParsedNode> nodes = parseOutlineText(line);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetLabel("aim: under 20 ms");
}

BENCHMARK(BM_ParseOutlineTenThousandLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOutlineOneMebibyteLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
// --- end of the outline reader

// --- publish list
namespace {

// 1,000 intents of one work account, as the service keeps them.
struct PublishIntents {
    test::FakeService service;
    std::unique_ptr<AppContainer> container;
    bool ready = false;

    PublishIntents()
    {
        if (!service.start())
            return;
        test::installAllFakeRoutes(service);
        container = test::makeTestContainer(service);
        bench::await(ffiKeypairServiceProvider(*container)->generateKeypair());
        bench::await(authServiceProvider(*container)->registerAccount());
        bench::awaitVoid(spaceSessionServiceProvider(*container)->switchTo(VeltoSpace::Work));
        const QString account = spaceSessionServiceProvider(*container)->workSession()->accountId;
        const QStringList states = {"draft", "needs_approval", "approved", "routing", "posted", "cancelled"};
        const QList<QStringList> platforms = {{"youtube"}, {"tiktok", "youtube"}, {"youtube", "tiktok", "instagram"}};
        for (int i = 0; i < 1000; ++i)
            service.state<test::FakePublish>().seed(account, platforms[i % 3], states[i % 6]);
        ready = true;
    }
};

// From opening the screen to the first frame that shows the rows: the list's
// request, reading the answer, and painting.
void BM_PublishListFirstFrame(benchmark::State &state)
{
    PublishIntents fixture;
    if (!fixture.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    NavigatorModel nav;
    nav.start(QStringLiteral("/work/publish"));
    for (auto _ : state) {
        PublishListScreen screen(*fixture.container, &nav);
        screen.resize(480, 800);
        screen.show();
        QElapsedTimer waited;
        waited.start();
        while (screen.model()->rowCount() == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        benchmark::DoNotOptimize(screen.grab());
    }
    state.SetLabel("aim: under 50 ms");
}
BENCHMARK(BM_PublishListFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
// --- end of the publish list

// --- to-do comments: 2,000 sealed comments of one to-do
//   from the service's answer to every body opened:                       < 100 ms
//   the thread's first frame < 50 ms; a viewport of scrolling < 8 ms.
namespace {

struct SealedComments {
    test::FakeService service;
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<WorkTodoCollabService> api;
    QList<TodoComment> opened;
    bool ready = false;

    SealedComments()
    {
        if (!service.start())
            return;
        test::installAllFakeRoutes(service);
        container = test::makeTestContainer(service);
        bench::await(ffiKeypairServiceProvider(*container)->generateKeypair());
        bench::await(authServiceProvider(*container)->registerAccount());
        bench::awaitVoid(spaceSessionServiceProvider(*container)->switchTo(VeltoSpace::Work));
        const AuthSession work = *spaceSessionServiceProvider(*container)->workSession();
        api = workTodoCollabServiceProvider(*container);
        Json todo = Json::object();
        todo["id"] = "bench-todo";
        todo["title_ciphertext"] = "x";
        todo["status"] = "open";
        service.state<test::FakeTodos>().todos.append({work.accountId, todo});
        auto &collab = service.state<test::FakeTodoCollab>();
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 2000; ++i) {
            const QString sealed = bench::await(
                api->seal(QStringLiteral("코멘트 %1 — 표 정리는 내일까지 마칠게요. 검토 부탁드립니다.").arg(i),
                          QStringLiteral("comment"), QStringLiteral("bench-todo")));
            collab.seedComment(QStringLiteral("bench-todo"), i % 3 ? work.accountId : QStringLiteral("acc-colleague"),
                               sealed, start.addSecs(i * 60).toString(Qt::ISODateWithMs));
        }
        opened = bench::await(api->listComments(QStringLiteral("bench-todo")));
        ready = opened.size() == 2000 && opened.first().body != kTodoUnopened;
    }
};

SealedComments &sealedComments()
{
    static SealedComments comments;
    return comments;
}

void BM_OpenTwoThousandComments(benchmark::State &state)
{
    SealedComments &comments = sealedComments();
    if (!comments.ready) {
        state.SkipWithError("the comments did not open");
        return;
    }
    for (auto _ : state) {
        const QList<TodoComment> list = bench::await(comments.api->listComments(QStringLiteral("bench-todo")));
        if (list.size() != 2000 || list.last().body == kTodoUnopened)
            state.SkipWithError("bodies did not open");
        benchmark::DoNotOptimize(list);
    }
    state.SetLabel("aim: under 100 ms");
}
BENCHMARK(BM_OpenTwoThousandComments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

QListView *collabThreadView(TodoCommentModel *model)
{
    auto *view = new QListView;
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(model);
    view->setItemDelegate(new TodoCommentDelegate(view));
    view->resize(480, 800);
    view->show();
    return view;
}

QDateTime collabBenchNow() { return QDateTime(QDate(2026, 3, 3), QTime(12, 0)); }

void BM_CommentThreadFirstFrame(benchmark::State &state)
{
    SealedComments &comments = sealedComments();
    if (!comments.ready) {
        state.SkipWithError("the comments did not open");
        return;
    }
    for (auto _ : state) {
        TodoCommentModel model(QStringLiteral("acc-colleague"), collabBenchNow);
        std::unique_ptr<QListView> view(collabThreadView(&model));
        model.setComments(comments.opened);
        // The rows are measured before the frame is painted, as when the thread first shows.
        view->doItemsLayout();
        benchmark::DoNotOptimize(view->viewport()->grab());
    }
    state.SetLabel("aim: under 50 ms");
}
BENCHMARK(BM_CommentThreadFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommentThreadScrollOneViewport(benchmark::State &state)
{
    SealedComments &comments = sealedComments();
    if (!comments.ready) {
        state.SkipWithError("the comments did not open");
        return;
    }
    TodoCommentModel model(QStringLiteral("acc-colleague"), collabBenchNow);
    std::unique_ptr<QListView> view(collabThreadView(&model));
    model.setComments(comments.opened);
    view->viewport()->grab();
    QScrollBar *bar = view->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + view->viewport()->height();
        bar->setValue(next > bar->maximum() ? 0 : next);
        benchmark::DoNotOptimize(view->viewport()->grab());
    }
    state.SetLabel("aim: under 8 ms");
}
BENCHMARK(BM_CommentThreadScrollOneViewport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
// --- end of the to-do comments

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::loadBuiltNativeLibrary())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
