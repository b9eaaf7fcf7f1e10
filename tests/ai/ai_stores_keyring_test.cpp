// The AI chats and MCP entries on the OS credential store itself. These run only
// where a Secret Service is available for the test run (VELTO_TEST_KEYRING=1: a
// private D-Bus session with an unlocked keyring); elsewhere they are skipped.
#include "ai/ai_conversation_store.h"
#include "ai/ai_key_store.h"
#include "ai/mcp_server_store.h"
#include "ai/stored_list.h"
#include "platform/keychain_credential_store.h"
#include "run_task.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

namespace {

class AiStoresKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("VELTO_TEST_KEYRING") != QLatin1String("1"))
            GTEST_SKIP() << "no Secret Service for this run (set VELTO_TEST_KEYRING=1 inside a keyring session)";
        // A service name of this run's own: the stores' keys are fixed.
        m_os = std::make_shared<KeychainCredentialStore>(
            QStringLiteral("velto-tests-ai-%1").arg(QRandomGenerator::global()->generate64(), 0, 16));
    }
    void TearDown() override
    {
        if (!m_os)
            return;
        for (const QString &k : m_used)
            runTask(m_os->remove(k));
    }
    std::shared_ptr<KeychainCredentialStore> m_os;
    QStringList m_used;
};

} // namespace

TEST_F(AiStoresKeyringTest, ChatsAndServerEntriesRoundTripThroughTheKeyring)
{
    qint64 now = 1'765'650'000'000'001;
    AiConversationStore chats(m_os, {}, [&now] { return now++; });
    const AiThreadMeta thread = runTask(chats.createThread("google", "gemini"));
    m_used << AiConversationStore::indexKey() << AiConversationStore::threadKey(thread.id);
    for (int i = 1; i <= 101; ++i)
        runTask(chats.appendMessage(thread.id, {.role = AiRole::user,
                                                .body = QStringLiteral("메시지 %1").arg(i),
                                                .createdAtIso = aiLocalStamp(now),
                                                .providerId = std::nullopt}));
    const QList<AiChatMessage> kept = runTask(chats.loadMessages(thread.id));
    ASSERT_EQ(kept.size(), 100);
    EXPECT_EQ(kept.first().body, "메시지 2");
    EXPECT_EQ(runTask(chats.listThreads()).first().providerId, "google");

    // A damaged index on the real store: kept aside, then replaced.
    const QString aside = storedListSideKey(AiConversationStore::indexKey());
    m_used << aside;
    runTask(m_os->write(AiConversationStore::indexKey(), QStringLiteral("{broken")));
    EXPECT_TRUE(runTask(chats.listThreads()).isEmpty());
    runTask(chats.createThread("openai", "m"));
    EXPECT_EQ(runTask(m_os->read(aside)), std::optional<QString>(QStringLiteral("{broken")));
    EXPECT_EQ(runTask(chats.listThreads()).size(), 1);

    McpServerStore servers(m_os);
    m_used << McpServerStore::storageKey();
    runTask(servers.add(
        {.id = "mcp_1", .label = "도구", .kind = McpServerKind::loopback, .url = std::nullopt, .port = 8765}));
    runTask(servers.add({.id = "mcp_2",
                         .label = "원격",
                         .kind = McpServerKind::remote,
                         .url = "https://t.example",
                         .port = std::nullopt}));
    runTask(servers.remove("mcp_1"));
    const QList<McpServerConfig> listed = runTask(servers.list());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].url, "https://t.example");
}

TEST_F(AiStoresKeyringTest, KeysAndConsentsRoundTripThroughTheKeyring)
{
    const auto providers = std::make_shared<AiProviderList>(makeAiProviders(AppSettings{}));
    AiKeyStore keys(m_os, providers);
    m_used << AiKeyStore::keyName("anthropic") << AiKeyStore::consentName("anthropic")
           << AiKeyStore::hostName("ollama");
    runTask(keys.saveKey("anthropic", " sk-ant "));
    runTask(keys.saveConsent("anthropic"));
    runTask(keys.saveHost("ollama", "http://[::1]:11434"));
    EXPECT_EQ(runTask(m_os->read("claude_api_key::work")), std::optional<QString>("sk-ant"));
    EXPECT_TRUE(runTask(keys.hasConsent("anthropic")));
    EXPECT_EQ(runTask(keys.connectedProviders()).size(), 2U);
    EXPECT_TRUE(runTask(keys.staysOnThisComputer(aiProviderById(*providers, "ollama"))));
    runTask(keys.deleteKey("anthropic"));
    EXPECT_FALSE(runTask(m_os->read("ai_consent::work")));
    EXPECT_FALSE(runTask(keys.credsFor(aiProviderById(*providers, "anthropic"))));
}
