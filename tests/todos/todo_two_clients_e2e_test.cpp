// End to end, as one member with two clients uses it: A composes a to-do in Hangul
// through the input method, Enter committing and then submitting; the member's other
// client marks it done and A's outline strikes it through from the sync frame alone;
// with A's key and consent the suggestion row and the work document show the
// vendor's answers.
#include "core/anthropic_client.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/clock.h"
#include "foundation/preference_store.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "todos/todo_prefs.h"
#include "todos/todo_texts.h"
#include "todos/ui/doc_generation_sheet.h"
#include "todos/ui/todo_list_models.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "todos/work_ai_providers.h"
#include "ui/theme/motion_settings.h"
#include "ui/ui_providers.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/wp_buttons.h"
#include "fake_anthropic.h"
#include "todos_fixture.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

void twoClientsPreedit(QWidget *field, const QString &text)
{
    QInputMethodEvent e(text, {});
    QApplication::sendEvent(field, &e);
}

void twoClientsCommit(QWidget *field, const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(field, &e);
}

class TodoTwoClientsTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        auto prefs = std::make_shared<InMemoryPreferenceStore>();
        TodoPrefsNotifier(prefs).update(TodoPrefs{}.copyWith({.view = TodoViewMode::outline, .initialized = true}));
        a = makeWorkClient(service, true, {.clock = clock, .credentials = credentials, .preferences = prefs});
        nav.start(QStringLiteral("/work/todos"));
    }
    int postsOfTodos() const { return service.countTo("POST", QStringLiteral("/v1/todos")); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The device's keyring: the member's other client reads the same logins and keys.
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    WorkClient a;
    NavigatorModel nav;
};

} // namespace

TEST_F(TodoTwoClientsTest, ACapturedToDoDoneElsewhereIsStruckThroughAndTheAssistantAnswers)
{
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    credentials->poke(AnthropicClient::kConsentEntry, QStringLiteral("true"));
    motionSettingsProvider(*a.c)->setDisableAnimations(true);
    const std::shared_ptr<WsClient> ws = wsClientProvider(*a.c);
    ws->connect(QStringLiteral("work"), a.work.accessToken);
    ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }));

    WorkTodosPanelScreen panel(*a.c, &nav);
    panel.resize(480, 800);
    panel.show();
    ASSERT_TRUE(runUntil([&] { return panel.face() == QStringLiteral("empty"); }));
    ASSERT_TRUE(runUntil([&] { return panel.startupSteps().contains(QStringLiteral("focus")); }));

    Json suggestion = Json::object();
    suggestion["category"] = "보고";
    suggestion["tags"] = Json::array({"주간", "팀"});
    suggestion["category_is_new"] = false;
    service.state<FakeAnthropicVendor>().script.append(FakeAnthropicReply::structured(suggestion));

    // A composes "주간 보고": what is still being composed is no text of the field yet,
    // and nothing is sent before Enter.
    QLineEdit *field = panel.captureField();
    twoClientsCommit(field, QStringLiteral("주간 "));
    twoClientsPreedit(field, QStringLiteral("ㅂ"));
    twoClientsPreedit(field, QStringLiteral("보"));
    twoClientsPreedit(field, QStringLiteral("보고"));
    EXPECT_EQ(field->text(), QStringLiteral("주간 "));
    // Enter: the input method commits the syllable, then the key reaches the field.
    twoClientsCommit(field, QStringLiteral("보고"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return panel.outlineModel()->rowCount() == 1 && !panel.busy(); }));
    EXPECT_EQ(postsOfTodos(), 1);
    const WorkTodo captured = panel.outlineModel()->rows()[0].todo;
    EXPECT_EQ(captured.title, QStringLiteral("주간 보고"));
    EXPECT_EQ(captured.status, TodoStatus::open);
    EXPECT_TRUE(field->text().isEmpty());
    for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/todos")))
        EXPECT_FALSE(r.body.contains(QByteArray("주간")));

    // The suggestion for that title, after the wait.
    runUntil([] { return false; }, 100); // the key and consent reads
    clock->advance(1500);
    ASSERT_TRUE(runUntil([&] { return panel.suggestionRow()->isVisible(); }));
    EXPECT_EQ(panel.suggestionLabel()->accessibleName(), QStringLiteral("Claude 제안: 보고 · 주간, 팀"));

    // The member's other client, on the same logins, marks it done; A hears of it
    // only through its socket.
    QListView *outline = panel.outlineView();
    const QRect row = outline->visualRect(panel.outlineModel()->index(0));
    const QImage before = outline->viewport()->grab(row).toImage();
    auto other = makeTestContainer(service, {.credentials = credentials});
    runTask(authServiceProvider(*other)->loadSession());
    runTask(spaceSessionServiceProvider(*other)->switchTo(VeltoSpace::Work));
    ASSERT_EQ(spaceSessionServiceProvider(*other)->workSession()->accountId, a.id());
    const std::shared_ptr<WorkTodosApiService> otherApi = workTodosApiServiceProvider(*other);
    const QList<WorkTodo> seen = runTask(otherApi->listTodos());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].title, QStringLiteral("주간 보고"));
    runTask(otherApi->patchTodo(seen[0].id, TodoStatus::done));
    ASSERT_TRUE(runUntil([&] { return panel.outlineModel()->rows()[0].todo.status == TodoStatus::done; }));
    EXPECT_EQ(panel.outlineModel()->index(0).data(Qt::AccessibleDescriptionRole).toString(), todo_text::kDone);
    // The row is painted again, struck through, without the member touching anything.
    ASSERT_TRUE(runUntil([&] { return outline->viewport()->grab(row).toImage() != before; }));
    EXPECT_EQ(service.countTo("PATCH", QStringLiteral("/v1/todos/") + captured.id), 1);

    // The work document over A's list: the done to-do is chosen, the vendor's text shows.
    service.state<FakeAnthropicVendor>().script.append(
        FakeAnthropicReply::document(QStringLiteral("# 주간 업무 보고\n- 주간 보고 완료")));
    panel.openDocument();
    VeltoBottomSheet *open = nullptr;
    ASSERT_TRUE(runUntil([&] { return (open = VeltoBottomSheet::current(&panel)) != nullptr; }));
    auto *sheet = qobject_cast<DocGenerationSheet *>(open->content());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("포함할 항목 (1/1)"));
    sheet->generateButton()->click();
    ASSERT_TRUE(runUntil([&] { return sheet->result().has_value(); }));
    EXPECT_EQ(*sheet->result(), QStringLiteral("# 주간 업무 보고\n- 주간 보고 완료"));
    EXPECT_TRUE(sheet->resultView()->toPlainText().contains(QStringLiteral("주간 보고 완료")));
    const Json sent = service.state<FakeAnthropicVendor>().bodies.constLast();
    EXPECT_NE(dumpJson(sent).indexOf("주간 보고"), -1);
    open->dismiss();
}
