// The AI key store: entry names shared with the work AI features, credentials per
// provider kind, what counts as connected, the disconnect's order, loopback hosts,
// and a run without an OS credential store.
#include "ai/ai_key_store.h"
#include "ai/ai_store_providers.h"
#include "platform/keychain_credential_store.h"
#include "todos/work_ai_providers.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

namespace {

// An in-memory store that also notes every operation in order.
class LoggingCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        log << "read " + key;
        std::optional<QString> value = memory.peek(key);
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        log << "write " + key;
        memory.poke(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        log << "remove " + key;
        co_await memory.remove(key);
    }
    InMemoryCredentialStore memory;
    QStringList log;
};

// An OS store that is not there at all.
class AbsentOsStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { throw gone(); }
    QCoro::Task<> write(QString, QString) override { throw gone(); }
    QCoro::Task<> remove(QString) override { throw gone(); }

private:
    static CredentialStoreError gone()
    {
        return CredentialStoreError(CredentialStoreError::Code::Unavailable, QStringLiteral("no Secret Service"));
    }
};

struct KeyStoreRig {
    std::shared_ptr<LoggingCredentialStore> keys = std::make_shared<LoggingCredentialStore>();
    std::shared_ptr<const AiProviderList> providers = std::make_shared<AiProviderList>(makeAiProviders(AppSettings{}));
    AiKeyStore store{keys, providers};

    std::shared_ptr<const AiProvider> provider(const char *id) const
    {
        return aiProviderById(*providers, QLatin1String(id));
    }
    QStringList connectedIds()
    {
        QStringList ids;
        for (const auto &p : runTask(store.connectedProviders()))
            ids << p->id();
        return ids;
    }
};

} // namespace

TEST(AiKeyStore, EntryNamesAreSharedWithTheWorkAiFeaturesForAnthropicOnly)
{
    const struct {
        const char *id;
        const char *key;
        const char *host;
        const char *consent;
    } cases[] = {
        {"anthropic", "claude_api_key::work", "ai_host::anthropic::work", "ai_consent::work"},
        {"openai", "ai_key::openai::work", "ai_host::openai::work", "ai_consent::openai::work"},
        {"ollama", "ai_key::ollama::work", "ai_host::ollama::work", "ai_consent::ollama::work"},
        {"Anthropic", "ai_key::Anthropic::work", "ai_host::Anthropic::work", "ai_consent::Anthropic::work"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AiKeyStore::keyName(QLatin1String(c.id)), c.key);
        EXPECT_EQ(AiKeyStore::hostName(QLatin1String(c.id)), c.host);
        EXPECT_EQ(AiKeyStore::consentName(QLatin1String(c.id)), c.consent);
    }
}

TEST(AiKeyStore, CredentialsFollowTheProvidersKindAndOnlyExactTrueIsConsent)
{
    KeyStoreRig rig;
    const auto anthropic = rig.provider("anthropic");
    const auto ollama = rig.provider("ollama");
    ASSERT_TRUE(anthropic && ollama);

    rig.keys->memory.poke("claude_api_key::work", QString());
    EXPECT_FALSE(runTask(rig.store.credsFor(anthropic)));
    runTask(rig.store.saveKey("anthropic", "  sk-ant-1 \n"));
    EXPECT_EQ(rig.keys->memory.peek("claude_api_key::work"), "sk-ant-1");
    // A host entry of a vendor is never read.
    rig.keys->memory.poke("ai_host::anthropic::work", "http://elsewhere.example");
    auto creds = runTask(rig.store.credsFor(anthropic));
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->apiKey, "sk-ant-1");
    EXPECT_EQ(creds->baseUrl, anthropic->defaultBaseUrl());

    creds = runTask(rig.store.credsFor(ollama));
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->baseUrl, "http://127.0.0.1:11434");
    EXPECT_FALSE(creds->apiKey);
    runTask(rig.store.saveHost("ollama", " http://10.0.0.5:11434 "));
    EXPECT_EQ(runTask(rig.store.credsFor(ollama))->baseUrl, "http://10.0.0.5:11434");

    for (const char *value : {"TRUE", "true ", "1", ""}) {
        rig.keys->memory.poke("ai_consent::work", QLatin1String(value));
        EXPECT_FALSE(runTask(rig.store.hasConsent("anthropic"))) << value;
    }
    runTask(rig.store.saveConsent("anthropic"));
    EXPECT_EQ(rig.keys->memory.peek("ai_consent::work"), "true");
    EXPECT_TRUE(runTask(rig.store.hasConsent("anthropic")));
}

TEST(AiKeyStore, ConnectedProvidersInListOrderAndTheDisconnectRemovesAllThree)
{
    KeyStoreRig rig;
    EXPECT_TRUE(rig.connectedIds().isEmpty());
    // Consent alone connects nothing; an empty key neither; a host entry of any text does.
    runTask(rig.store.saveConsent("openai"));
    rig.keys->memory.poke("ai_key::google::work", QString());
    rig.keys->memory.poke("ai_host::ollama::work", QString());
    runTask(rig.store.saveKey("openai", "sk-1"));
    runTask(rig.store.saveKey("anthropic", "sk-2"));
    EXPECT_EQ(rig.connectedIds(), QStringList({"anthropic", "openai", "ollama"}));

    runTask(rig.store.saveConsent("ollama"));
    rig.keys->log.clear();
    runTask(rig.store.deleteKey("ollama"));
    EXPECT_EQ(rig.keys->log, QStringList({"remove ai_key::ollama::work", "remove ai_consent::ollama::work",
                                          "remove ai_host::ollama::work"}));
    EXPECT_EQ(rig.connectedIds(), QStringList({"anthropic", "openai"}));
    EXPECT_FALSE(runTask(rig.store.hasConsent("ollama")));
    runTask(rig.store.deleteKey("anthropic"));
    EXPECT_FALSE(rig.keys->memory.peek("claude_api_key::work"));
    EXPECT_EQ(rig.connectedIds(), QStringList({"openai"}));
}

TEST(AiKeyStore, TellsALoopbackHostFromOthers)
{
    const struct {
        const char *url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:11434", true},
        {"http://127.255.3.9", true},
        {"http://[::1]:11434", true},
        {"http://localhost:11434", true},
        {"http://LOCALHOST./", true},
        {"http://128.0.0.1", false},
        {"http://10.0.0.5:11434", false},
        {"https://ollama.example", false},
        {"http://localhost.example", false},
        {"http://127.0.0.1.example", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AiKeyStore::isLoopbackHost(QLatin1String(c.url)), c.loopback) << c.url;

    KeyStoreRig rig;
    EXPECT_TRUE(runTask(rig.store.staysOnThisComputer(rig.provider("ollama"))));
    runTask(rig.store.saveHost("ollama", "http://gpu-box.lan:11434"));
    EXPECT_FALSE(runTask(rig.store.staysOnThisComputer(rig.provider("ollama"))));
    EXPECT_FALSE(runTask(rig.store.staysOnThisComputer(rig.provider("anthropic"))));
}

TEST(AiKeyStore, WithoutAnOsStoreKeysLiveForTheRunOnly)
{
    auto fallback = std::make_shared<FallbackCredentialStore>(std::make_shared<AbsentOsStore>());
    const auto providers = std::make_shared<AiProviderList>(makeAiProviders(AppSettings{}));
    AiKeyStore store(fallback, providers);
    runTask(store.saveKey("openai", "sk-run"));
    EXPECT_TRUE(fallback->usingMemoryFallback());
    EXPECT_EQ(runTask(store.loadKey("openai")), std::optional<QString>("sk-run"));
    EXPECT_EQ(runTask(store.connectedProviders()).size(), 1U);

    // A second run (a new store over the same absent OS store) has nothing.
    auto nextRun = std::make_shared<FallbackCredentialStore>(std::make_shared<AbsentOsStore>());
    EXPECT_FALSE(runTask(AiKeyStore(nextRun, providers).loadKey("openai")));
}

TEST(AiKeyStore, TheAnthropicKeyAndConsentAreTheWorkAiFeaturesOwn)
{
    velto::test::FakeService service;
    ASSERT_TRUE(service.start());
    auto c = velto::test::makeTestContainer(service);
    const auto keys = aiKeyStoreProvider(*c);
    const auto work = workMcpServiceProvider(*c);

    runTask(keys->saveKey("anthropic", "sk-ant-shared"));
    EXPECT_EQ(runTask(work->loadKey()), std::optional<QString>("sk-ant-shared"));
    EXPECT_FALSE(runTask(work->hasConsent()));
    runTask(keys->saveConsent("anthropic"));
    EXPECT_TRUE(runTask(work->hasConsent()));

    // Removed on the work side: gone here too, consent included.
    runTask(work->deleteKey());
    EXPECT_FALSE(runTask(keys->loadKey("anthropic")));
    EXPECT_FALSE(runTask(keys->hasConsent("anthropic")));
    runTask(work->saveKey("sk-from-work"));
    EXPECT_EQ(runTask(keys->credsFor(aiProviderById(*c, "anthropic")))->apiKey, "sk-from-work");
}
