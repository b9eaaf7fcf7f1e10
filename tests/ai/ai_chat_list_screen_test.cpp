// The chat list: its empty states, tiles, a new chat through the model sheet,
// deletion, a refresh on return, and the ways on to the agent and MCP screens.
#include "fake_anthropic.h"
#include "fake_service.h"
#include "model_check.h"
#include "run_task.h"
#include "test_container.h"
#include "ai/ai_provider.h"
#include "ai/ai_store_providers.h"
#include "ai/ui/ai_chat_list_screen.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_pull_refresh.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets its own fake service and in-memory credential store. Poking a key into the store
// is how a provider becomes connected without going through its screen.
class AiChatListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        TestContainerParts parts;
        parts.credentials = store;
        c = makeTestContainer(service, parts);
        // The navigator starts on the list's route, so every push below can be checked by popping
        // back to /work/ai.
        nav.start(QStringLiteral("/work/ai"));
    }

    // Writes threads straight into the conversation store, bypassing the screen, so the list has
    // to discover them on load or refresh.
    void storeThreads(const QList<std::pair<QString, QString>> &providerModels)
    {
        for (const auto &[provider, model] : providerModels)
            runTask(aiConversationStoreProvider(*c)->createThread(provider, model));
    }

    // Builds a fresh screen each time and waits for its first load. It uses EXPECT rather than
    // ASSERT because the helper returns a value.
    AiChatListScreen *open()
    {
        screen = std::make_unique<AiChatListScreen>(*c, &nav);
        checkModel(screen->model());
        screen->resize(480, 720);
        screen->show();
        EXPECT_TRUE(runUntil([&] { return !screen->isLoading(); }));
        return screen.get();
    }

    FakeService service;
    std::shared_ptr<InMemoryCredentialStore> store = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<AppContainer> c;
    NavigatorModel nav;
    std::unique_ptr<AiChatListScreen> screen;
};

// A stored thread exists but no provider is connected, so the empty state takes precedence over
// the list.
TEST_F(AiChatListTest, WithoutAConnectedAiTheEmptyStateLeadsToTheProvidersScreen)
{
    storeThreads({{QStringLiteral("anthropic"), QStringLiteral("claude-sonnet-4-5")}});
    open();
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_FALSE(screen->newChatButton()->isVisible());
    EXPECT_FALSE(screen->listView()->isVisible());
    QTest::mouseClick(screen->connectButton(), Qt::LeftButton);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai/providers"));

    // Connecting there and coming back shows the list.
    store->poke(QStringLiteral("claude_api_key::work"), kFakeAnthropicKey);
    // The spy is created before the pop so that it catches the refresh the return causes.
    QSignalSpy refreshed(screen.get(), &AiChatListScreen::refreshed);
    nav.pop();
    ASSERT_TRUE(runUntil([&] { return refreshed.count() > 0; }));
    refreshed.clear();
    EXPECT_TRUE(screen->listView()->isVisible());
    EXPECT_TRUE(screen->newChatButton()->isVisible());
    EXPECT_EQ(screen->model()->rowCount(), 1);
}

// A stored Ollama host counts as a connected provider, so with no threads the screen shows the
// hint label instead of the empty state.
TEST_F(AiChatListTest, ConnectedWithoutThreadsInvitesANewChatAndStillRefreshes)
{
    store->poke(QStringLiteral("ai_host::ollama::work"), QStringLiteral("http://127.0.0.1:11434"));
    open();
    EXPECT_TRUE(screen->noThreadsLabel()->isVisible());
    EXPECT_EQ(screen->noThreadsLabel()->text(), QStringLiteral("오른쪽 아래 + 로 새 대화를 시작하세요"));
    storeThreads({{QStringLiteral("ollama"), QStringLiteral("llama3.2")}});
    QSignalSpy refreshed(screen.get(), &AiChatListScreen::refreshed);
    // The thread was stored after the screen opened, so only the pull-to-refresh can bring it in.
    screen->pullToRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return refreshed.count() > 0; }));
    refreshed.clear();
    EXPECT_FALSE(screen->noThreadsLabel()->isVisible());
    EXPECT_EQ(screen->model()->rowCount(), 1);
}

// A thread whose provider is unknown shows its raw id in the subtitle, in the same "name · model"
// form that a known provider shows with its display name.
TEST_F(AiChatListTest, TilesNameTheProviderOrItsRawIdAndDeleteAsksNothing)
{
    store->poke(QStringLiteral("claude_api_key::work"), kFakeAnthropicKey);
    storeThreads({{QStringLiteral("gone-vendor"), QStringLiteral("m1")},
                  {QStringLiteral("anthropic"), QStringLiteral("claude-sonnet-4-5")}});
    open();
    ASSERT_EQ(screen->model()->rowCount(), 2);
    QStringList subtitles;
    for (int r = 0; r < 2; ++r)
        subtitles << screen->model()->index(r).data(AiThreadListModel::SubtitleRole).toString();
    // The order of the two tiles is not fixed by this test, so the subtitles are checked as a set.
    EXPECT_TRUE(subtitles.contains(aiProviderById(*c, QStringLiteral("anthropic"))->displayName() +
                                   QStringLiteral(" · claude-sonnet-4-5")));
    EXPECT_TRUE(subtitles.contains(QStringLiteral("gone-vendor · m1")));
    EXPECT_FALSE(screen->model()->index(0).data(Qt::AccessibleTextRole).toString().isEmpty());

    // The delete button at a tile's end.
    const QRect tile = screen->listView()->visualRect(screen->model()->index(0));
    const QString firstId = screen->model()->threads().at(0).id;
    QSignalSpy refreshed(screen.get(), &AiChatListScreen::refreshed);
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {},
                      AiThreadTileDelegate::deleteRect(tile).center());
    ASSERT_TRUE(runUntil([&] { return refreshed.count() > 0; }));
    refreshed.clear();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_NE(screen->model()->threads().at(0).id, firstId);
    // No sheet and no route change: the delete acts at once, without asking for confirmation.
    EXPECT_EQ(VeltoBottomSheet::current(screen.get()), nullptr);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai")); // the delete opened nothing

    // A click elsewhere on the tile, or Enter on the current one, opens the chat.
    const QString remaining = screen->model()->threads().at(0).id;
    // The first pass clicks the tile, the second presses Return on it. Each opens the chat route,
    // and the pop in between triggers a refresh that is awaited before the next pass.
    for (bool keyboard : {false, true}) {
        if (keyboard) {
            screen->listView()->setFocus();
            screen->listView()->setCurrentIndex(screen->model()->index(0));
            QTest::keyClick(screen->listView(), Qt::Key_Return);
        } else {
            QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {},
                              screen->listView()->visualRect(screen->model()->index(0)).center());
        }
        EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai/thread/") + remaining);
        nav.pop();
        ASSERT_TRUE(runUntil([&] { return refreshed.count() > 0; }));
        refreshed.clear();
    }

    // The Menu key on the current tile offers the delete.
    screen->listView()->setFocus();
    screen->listView()->setCurrentIndex(screen->model()->index(0));
    // The Menu key opens a context menu named aiThreadMenu whose only action is the delete.
    QTest::keyClick(screen->listView(), Qt::Key_Menu);
    auto *menu = screen->findChild<QMenu *>(QStringLiteral("aiThreadMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(runUntil([&] { return refreshed.count() > 0; }));
    refreshed.clear();
    // Deleting the last thread leaves the model empty.
    EXPECT_EQ(screen->model()->rowCount(), 0);
}

TEST_F(AiChatListTest, ANewChatIsCreatedWithThePickedModelAndTheListRefreshesOnReturn)
{
    store->poke(QStringLiteral("claude_api_key::work"), kFakeAnthropicKey);
    // Two providers are connected, so the sheet lists models from both.
    store->poke(QStringLiteral("ai_host::ollama::work"), QStringLiteral("http://127.0.0.1:11434"));
    open();
    ASSERT_TRUE(screen->newChatButton()->isVisible());
    QTest::mouseClick(screen->newChatButton(), Qt::LeftButton);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->accessibleName(), QStringLiteral("어떤 AI로 시작할까요?"));
    const QList<QPushButton *> rows = sheet->findChildren<QPushButton *>(QStringLiteral("aiModelRow"));
    // Every model of the connected providers, Anthropic's first.
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first()->property("providerId").toString(), QStringLiteral("anthropic"));
    EXPECT_EQ(rows.last()->property("providerId").toString(), QStringLiteral("ollama"));
    // The last row is an Ollama model, so the created thread must carry that provider and this
    // row's model property.
    QPushButton *pick = rows.last();
    const QString model = pick->property("model").toString();
    QSignalSpy refreshed(screen.get(), &AiChatListScreen::refreshed);
    QTest::mouseClick(pick, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation().startsWith(QStringLiteral("/work/ai/thread/")); }));
    const QList<AiThreadMeta> threads = runTask(aiConversationStoreProvider(*c)->listThreads());
    ASSERT_EQ(threads.size(), 1);
    EXPECT_EQ(threads.at(0).providerId, QStringLiteral("ollama"));
    EXPECT_EQ(threads.at(0).model, model);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai/thread/") + threads.at(0).id);

    // A title written meanwhile shows once the chat returns.
    runTask(aiConversationStoreProvider(*c)->updateThread(threads.at(0).id, QStringLiteral("첫 질문")));
    nav.pop();
    ASSERT_TRUE(runUntil([&] { return refreshed.count() > 0; }));
    refreshed.clear();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->index(0).data(AiThreadListModel::TitleRole).toString(), QStringLiteral("첫 질문"));

    // Closing the sheet without a pick creates nothing.
    QTest::mouseClick(screen->newChatButton(), Qt::LeftButton);
    ASSERT_NE(VeltoBottomSheet::current(screen.get()), nullptr);
    // Escape closes the sheet; the short spin lets any late handling run before the threads are
    // counted.
    QTest::keyClick(VeltoBottomSheet::current(screen.get()), Qt::Key_Escape);
    spin(30);
    EXPECT_EQ(runTask(aiConversationStoreProvider(*c)->listThreads()).size(), 1);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai"));
}

TEST_F(AiChatListTest, TheAppBarLeadsToProvidersAgentJobsAndMcpServers)
{
    open();
    // Each app-bar button is checked for its accessible name, keyboard reachability and the route
    // it pushes; popping after each one returns to the list.
    const std::tuple<QToolButton *, const char *, const char *> entries[] = {
        {screen->providersAction(), "AI 연결", "/work/ai/providers"},
        {screen->agentAction(), "작업 봇", "/work/ai/agent"},
        {screen->mcpAction(), "MCP 도구 서버", "/work/ai/mcp-settings"},
    };
    for (const auto &[button, name, location] : entries) {
        SCOPED_TRACE(name);
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(name));
        // TabFocus must be among the focus-policy bits, so the button can be reached with the
        // keyboard.
        EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        button->click();
        EXPECT_EQ(nav.currentLocation(), QString::fromUtf8(location));
        nav.pop();
        EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai"));
    }
}

} // namespace
