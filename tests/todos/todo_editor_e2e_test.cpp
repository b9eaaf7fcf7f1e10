// End to end, as people use it: member A imports a three-level outline through the
// wizard the panel's menu opens; the application starts its loopback endpoint after
// its first frame; the test, as the editor extension, finds it through the
// discovery file, lists A's to-dos with their titles and parents, and adds one,
// which reaches the service sealed and A's open panel from the sync frame alone.
#include "core/core_providers.h"
#include "foundation/preference_store.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "todos/todo_ipc_server.h"
#include "todos/todo_prefs.h"
#include "todos/ui/todo_list_models.h"
#include "todos/todos_module.h"
#include "todos/ui/todo_import_wizard_screen.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "todos_fixture.h"
#include "work/ui/wp_buttons.h"

#include <QFile>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The editor's side of one exchange: a request with the bearer, the answer's body.
QByteArray editorAsks(quint16 port, const QByteArray &bearer, const QByteArray &method, const QByteArray &body = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    QByteArray request = method + " /ipc/todos HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + bearer + "\r\n";
    if (method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(request + "\r\n" + body);
    QByteArray raw;
    runUntil([&] {
        raw += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    raw += socket.readAll();
    if (!raw.startsWith("HTTP/1.1 200 "))
        return {};
    return raw.sliced(raw.indexOf("\r\n\r\n") + 4);
}

} // namespace

TEST_F(TodosTest, AnImportedOutlineReachesTheEditorWhichAddsOne)
{
    QTemporaryDir dir;
    TestContainerParts parts;
    parts.dataDir = dir.path();
    parts.preferences = std::make_shared<InMemoryPreferenceStore>();
    TodoPrefsNotifier(parts.preferences)
        .update(TodoPrefs{}.copyWith({.view = TodoViewMode::outline, .initialized = true}));
    WorkClient a = makeWorkClient(service, true, parts);
    const std::shared_ptr<WsClient> ws = wsClientProvider(*a.c);
    ws->connect(QStringLiteral("work"), a.work.accessToken);
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));

    // A opens the import from the panel's menu and pastes three levels.
    ScreenRegistry registry;
    registerTodosScreens(registry);
    NavigatorModel nav;
    nav.start(QStringLiteral("/work/todos"));
    nav.push(QStringLiteral("/work/todos/import"));
    std::unique_ptr<QWidget> shown(registry.create(*a.c, nav, nav.currentPage()->match));
    auto *wizard = qobject_cast<TodoImportWizardScreen *>(shown.get());
    ASSERT_NE(wizard, nullptr);
    wizard->resize(480, 720);
    wizard->show();
    wizard->pasteField()->setPlainText(
        QStringLiteral("1. 출시 준비\n  ㄴ 문서\n    [x] 초안 -> 검토\n  ㄴ 테스트\n2. 회고"));
    wizard->nextButton()->click();
    wizard->importButton()->click();
    ASSERT_TRUE(runUntil([&] { return wizard->step() == TodoImportWizardScreen::Step::Done; }, 15000));
    EXPECT_EQ(wizard->importedLabel()->text(), QStringLiteral("5개 항목을 가져왔습니다."));

    // Opening the to-do panel starts the endpoint.
    NavigatorModel panelNav;
    panelNav.start(QStringLiteral("/work/todos"));
    std::unique_ptr<QWidget> shownPanel(registry.create(*a.c, panelNav, panelNav.currentPage()->match));
    auto *panel = qobject_cast<WorkTodosPanelScreen *>(shownPanel.get());
    ASSERT_NE(panel, nullptr);
    panel->resize(480, 800);
    panel->show();
    // The titles A's open outline shows, headers left out.
    const auto panelTitles = [&] {
        QStringList out;
        for (const TodoOutlineModel::Row &r : panel->outlineModel()->rows())
            if (r.kind != TodoOutlineModel::Kind::Header)
                out << r.todo.title;
        return out;
    };
    ASSERT_TRUE(runUntil([&] { return panelTitles().size() == 5; }));
    const QString discovery = dir.path() + QStringLiteral("/vscode_ipc.json");
    ASSERT_TRUE(runUntil([&] { return QFile::exists(discovery); }));

    // The editor reads where to go and what to show.
    QFile file(discovery);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json found = parseJson(file.readAll());
    const auto port = quint16(found["port"].get<int>());
    const QByteArray bearer = "Bearer " + QByteArray::fromStdString(found["token"].get<std::string>());
    const Json listed = parseJson(editorAsks(port, bearer, "GET"));
    ASSERT_EQ(listed.size(), 5u);
    QHash<QString, Json> byTitle;
    for (const Json &t : listed)
        byTitle.insert(qs(t["title"].get<std::string>()), t);
    const auto idOf = [&](const char *title) { return byTitle.value(QString::fromUtf8(title))["id"]; };
    EXPECT_TRUE(byTitle.value(QStringLiteral("출시 준비"))["parent_id"].is_null());
    EXPECT_EQ(byTitle.value(QStringLiteral("문서"))["parent_id"], idOf("출시 준비"));
    EXPECT_EQ(byTitle.value(QStringLiteral("초안 -> 검토"))["parent_id"], idOf("문서"));
    EXPECT_EQ(byTitle.value(QStringLiteral("초안 -> 검토"))["status"], "done");
    EXPECT_EQ(byTitle.value(QStringLiteral("테스트"))["parent_id"], idOf("출시 준비"));
    EXPECT_TRUE(byTitle.value(QStringLiteral("회고"))["parent_id"].is_null());

    // The editor adds one; the service holds it sealed, and A's client opens it.
    const Json added = parseJson(editorAsks(port, bearer, "POST", R"({"title":"에디터에서 추가"})"));
    EXPECT_EQ(added["title"], "에디터에서 추가");
    for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/todos")))
        EXPECT_FALSE(r.body.contains(QByteArray("에디터")));
    // The endpoint's addition does not touch the panel; the service's frame reloads it
    // in place, and the new to-do stands at the top level.
    ASSERT_TRUE(runUntil([&] { return panelTitles().contains(QStringLiteral("에디터에서 추가")); }));
    EXPECT_EQ(panelTitles().size(), 6);
    for (const TodoOutlineModel::Row &r : panel->outlineModel()->rows())
        if (r.kind != TodoOutlineModel::Kind::Header && r.todo.title == QStringLiteral("에디터에서 추가"))
            EXPECT_EQ(r.depth, 0);
    QStringList titles;
    for (const WorkTodo &t : runTask(workTodosApiServiceProvider(*a.c)->listTodos()))
        titles << t.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("에디터에서 추가")));
    EXPECT_EQ(parseJson(editorAsks(port, bearer, "GET")).size(), 6u);
}
