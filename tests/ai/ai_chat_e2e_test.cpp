// End to end in the work space: member A connects Anthropic on the providers screen
// against the fake vendor, starts a chat from the list, and the scripted model lists
// the to-dos and asks to create one; A runs it with "remember". The answer streams,
// is stored, and the to-do panel shows the new to-do. A new container over the same
// credential store shows the conversation again.
#include "../crypto/native_lib_support.h"
#include "../work/work_fixture.h"
#include "fake_anthropic.h"
#include "fake_tool_model.h"
#include "fake_todos.h"
#include "model_check.h"
#include "run_task.h"
#include "ai/ai_module.h"
#include "ai/ai_store_providers.h"
#include "ai/ui/ai_chat_list_screen.h"
#include "ai/ui/ai_chat_screen.h"
#include "ai/ui/ai_chat_view.h"
#include "ai/ui/ai_providers_screen.h"
#include "ai/ui/provider_consent_sheet.h"
#include "ai/ui/tool_call_approval_sheet.h"
#include "foundation/preference_store.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "todos/todo_prefs.h"
#include "todos/todos_module.h"
#include "todos/ui/todo_list_models.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace velto::test {
// Called before any client talks to the service, so that every request the run makes has a route
// that answers it.
void installAllFakeRoutes(FakeService &service);

namespace {

// Polls until the bottom sheet over the widget holds content of type Sheet. The assignment inside
// the condition keeps the match, and the result is nullptr if runUntil gives up first.
template <class Sheet>
Sheet *openSheetOf(QWidget *over)
{
    Sheet *found = nullptr;
    runUntil([&] {
        VeltoBottomSheet *s = VeltoBottomSheet::current(over);
        return s && (found = qobject_cast<Sheet *>(s->content()));
    });
    return found;
}

// Grabs the whole top-level window, so sheets and dialogs drawn over the screen appear in the
// picture.
void saveAiPicture(QWidget *w, const char *name)
{
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(w->window()->grab().save(QDir(dir).filePath(QString::fromUtf8(name))));
}

TEST(AiChatEndToEnd, AConnectsAnthropicChatsCreatesATodoAndSeesTheChatAgain)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    // Both stores are held here as shared pointers: the same credential store backs a second
    // container at the end, and the preference store is written later for the to-do panel.
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    TestContainerParts parts;
    parts.credentials = credentials;
    parts.preferences = prefs;
    WorkClient a = makeWorkClient(service, true, parts);
    ScreenRegistry registry;
    registerAiScreens(registry);
    registerTodosScreens(registry);
    NavigatorModel nav;
    nav.start(QStringLiteral("/work/ai"));
    // A single shown window hosts every screen in turn, so the dialogs, sheets and visibility
    // checks below have a real window to act in.
    QWidget window;
    window.resize(720, 900);
    window.show();
    // Reparents the screen into the window, sizes it to fill the window and raises it above
    // earlier screens, which stay alive beneath it.
    const auto show = [&](QWidget *screen) {
        screen->setParent(&window);
        screen->setGeometry(window.rect());
        screen->show();
        screen->raise();
    };

    // The list has no AI yet; its button leads to the providers screen.
    std::unique_ptr<QWidget> listPage(registry.create(*a.c, nav, nav.currentPage()->match));
    auto *list = qobject_cast<AiChatListScreen *>(listPage.get());
    ASSERT_NE(list, nullptr);
    show(list);
    ASSERT_TRUE(runUntil([&] { return !list->isLoading(); }));
    ASSERT_TRUE(list->emptyState()->isVisible());
    QSignalSpy listRefreshed(list, &AiChatListScreen::refreshed);
    QTest::mouseClick(list->connectButton(), Qt::LeftButton);
    // The click only pushes the route; the providers page is then built from that route's match
    // through the registry.
    ASSERT_EQ(nav.currentLocation(), QStringLiteral("/work/ai/providers"));
    {
        std::unique_ptr<QWidget> page(registry.create(*a.c, nav, nav.currentPage()->match));
        auto *providers = qobject_cast<AiProvidersScreen *>(page.get());
        ASSERT_NE(providers, nullptr);
        show(providers);
        ASSERT_TRUE(runUntil([&] { return !providers->isLoading(); }));
        QTest::mouseClick(providers->actionButton(QStringLiteral("anthropic")), Qt::LeftButton);
        AiConnectDialog *dialog = nullptr;
        // The connect dialog opens as a child of the window, so it is found by type under the
        // window.
        ASSERT_TRUE(runUntil([&] { return (dialog = window.findChild<AiConnectDialog *>()) != nullptr; }));
        dialog->field()->setText(kFakeAnthropicKey);
        QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
        // Testing the key against the fake vendor leads to the consent sheet, and confirming that
        // sheet is what connects the provider.
        auto *consent = openSheetOf<ProviderConsentSheet>(providers);
        ASSERT_NE(consent, nullptr);
        saveAiPicture(providers, "ai_consent_vendor.png");
        QTest::mouseClick(consent->confirmButton(), Qt::LeftButton);
        // Connecting finishes asynchronously, so the test polls the screen's state instead of
        // checking right after the click.
        ASSERT_TRUE(runUntil([&] { return providers->isConnected(QStringLiteral("anthropic")); }));
        saveAiPicture(providers, "ai_providers.png");
        nav.pop();
    }
    listRefreshed.clear();
    // The new-chat button only appears after the list, refreshed on return, sees a connected
    // provider.
    ASSERT_TRUE(runUntil([&] { return list->newChatButton()->isVisible(); }));

    // A new chat with Anthropic's first model.
    QTest::mouseClick(list->newChatButton(), Qt::LeftButton);
    VeltoBottomSheet *pickSheet = VeltoBottomSheet::current(list);
    ASSERT_NE(pickSheet, nullptr);
    // value(0) gives nullptr when no model row exists, which the next assertion catches.
    QPushButton *firstModel = pickSheet->findChildren<QPushButton *>(QStringLiteral("aiModelRow")).value(0);
    ASSERT_NE(firstModel, nullptr);
    QTest::mouseClick(firstModel, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation().startsWith(QStringLiteral("/work/ai/thread/")); }));
    // The thread id is read from the route, so the store can be checked and the chat reopened by
    // id later.
    const QString threadId = nav.currentPage()->match.pathParams.value(QStringLiteral("threadId"));

    // The scripted model: list the to-dos, create one, then answer.
    const QString title = QStringLiteral("주간 보고서 보내기");
    // One script answers each vendor request in turn: a list call with some text before it, a
    // create call whose JSON arguments carry the title, then the final answer in two pieces, as
    // the two tool notes and the joined body below require.
    FakeAiVendor &model = fakeModelVendor(service, FakeModelVendor::anthropic);
    model.scripts = {
        fakeModelToolCalls(FakeModelVendor::anthropic, {{"call_list", "todo.list"}}, QStringLiteral("목록을 볼게요. ")),
        fakeModelToolCalls(FakeModelVendor::anthropic,
                           {{"call_make", "todo.create", QString::fromUtf8(dumpJson(Json{{"title", ss(title)}}))}}),
        fakeModelAnswer(FakeModelVendor::anthropic, {"추가했", "어요."})};
    {
        std::unique_ptr<QWidget> page(registry.create(*a.c, nav, nav.currentPage()->match));
        auto *chat = qobject_cast<AiChatScreen *>(page.get());
        ASSERT_NE(chat, nullptr);
        show(chat);
        ASSERT_TRUE(runUntil([&] { return !chat->isLoading(); }));
        QSignalSpy finished(chat, &AiChatScreen::turnFinished);
        chat->composer()->editor()->setPlainText(QStringLiteral("할 일에 주간 보고서 보내기 추가해 줘"));
        QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
        // The first approval sheet already shows the title in its arguments, so it belongs to the
        // create call; the list call opened no sheet.
        auto *approval = openSheetOf<ToolCallApprovalSheet>(chat);
        ASSERT_NE(approval, nullptr);
        EXPECT_TRUE(approval->argumentsBox()->toPlainText().contains(title));
        saveAiPicture(chat, "ai_approval_reversible.png");
        approval->rememberBox()->setChecked(true);
        QTest::mouseClick(approval->runButton(), Qt::LeftButton);
        // The turn makes three round trips to the vendor plus two tool runs, so it gets a wider
        // 15-second bound.
        ASSERT_TRUE(runUntil([&] { return finished.count() == 1; }, 15000));
        EXPECT_FALSE(chat->errorText().has_value()) << chat->errorText().value_or(QString()).toStdString();
        EXPECT_EQ(chat->toolNotes(),
                  (QStringList{QStringLiteral("🔧 todo.list 실행됨"), QStringLiteral("🔧 todo.create 실행됨")}));
        // Two messages only, the question and one answer: the tool-call rounds add notes, not
        // stored messages.
        ASSERT_EQ(chat->messages().size(), 2);
        // The body joins the text sent before the tool calls with the final answer: "목록을 볼게요. "
        // followed by "추가했" and "어요.".
        EXPECT_EQ(chat->messages().at(1).body, QStringLiteral("목록을 볼게요. 추가했어요."));
        saveAiPicture(chat, "ai_chat_after_turn.png");
        nav.pop();
    }
    // Reading straight from the conversation store shows the turn was persisted, not only held by
    // the screen.
    const QList<AiChatMessage> stored = runTask(aiConversationStoreProvider(*a.c)->loadMessages(threadId));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1).providerId, QStringLiteral("anthropic"));
    ASSERT_TRUE(runUntil([&] { return list->model()->rowCount() == 1; }));
    saveAiPicture(list, "ai_chat_list.png");

    // The to-do panel shows what the assistant created.
    TodoPrefsNotifier(prefs).update(TodoPrefs{}.copyWith({.view = TodoViewMode::flat, .initialized = true}));
    NavigatorModel panelNav;
    panelNav.start(QStringLiteral("/work/todos"));
    {
        std::unique_ptr<QWidget> page(registry.create(*a.c, panelNav, panelNav.currentPage()->match));
        auto *panel = qobject_cast<WorkTodosPanelScreen *>(page.get());
        ASSERT_NE(panel, nullptr);
        show(panel);
        ASSERT_TRUE(runUntil(
            [&] {
                // Header rows are skipped; any other row whose title matches counts as found.
                for (const TodoOutlineModel::Row &r : panel->outlineModel()->rows())
                    if (r.kind != TodoOutlineModel::Kind::Header && r.todo.title == title)
                        return true;
                return false;
            },
            10000));
    }

    // Another container over the same credential store reads the chat back.
    TestContainerParts again;
    // Only the credential store is carried over; everything else in the second container is new.
    again.credentials = credentials;
    auto second = makeTestContainer(service, again);
    // Built directly with a null navigator and the thread id, with no route involved.
    AiChatScreen reopened(*second, nullptr, threadId);
    reopened.resize(600, 800);
    reopened.show();
    ASSERT_TRUE(runUntil([&] { return !reopened.isLoading(); }));
    ASSERT_EQ(reopened.messages().size(), 2);
    EXPECT_EQ(reopened.messages().at(1).body, QStringLiteral("목록을 볼게요. 추가했어요."));
    // The model shows only the two messages; the tool notes from the earlier turn are not among
    // the reopened rows.
    EXPECT_EQ(reopened.model()->rowCount(), 2);
}

} // namespace
} // namespace velto::test
