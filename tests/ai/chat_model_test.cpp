// The vendor-neutral model: the provider list and its lookup, and the texts of
// failures before a reply's body.
#include "ai/ai_provider.h"
#include "ai/providers/provider_common.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

// Each origin from the settings becomes its provider's base URL, with "/v1" added for anthropic
// and openai but not for google. The ollama row keeps a fixed local address that no setting here
// changes.
TEST(ChatModelTest, ProviderListFollowsTheSettings)
{
    AppSettings settings;
    settings.anthropicOrigin = QStringLiteral("http://127.0.0.1:9/anthropic");
    settings.openAiOrigin = QStringLiteral("http://127.0.0.1:9/openai");
    settings.googleAiOrigin = QStringLiteral("http://127.0.0.1:9/google");
    const AiProviderList list = makeAiProviders(settings);
    const struct {
        const char *id;
        const char *name;
        QStringList models;
        const char *base;
        bool key;
        bool host;
    } rows[] = {
        {"anthropic",
         "Anthropic Claude",
         {"claude-opus-4-8", "claude-sonnet-4-6", "claude-haiku-4-5"},
         "http://127.0.0.1:9/anthropic/v1",
         true,
         false},
        {"openai", "OpenAI", {"gpt-4o", "gpt-4o-mini"}, "http://127.0.0.1:9/openai/v1", true, false},
        {"google", "Google Gemini", {"gemini-2.5-flash", "gemini-2.5-pro"}, "http://127.0.0.1:9/google", true, false},
        {"ollama", "Ollama (로컬)", {"llama3.2", "qwen2.5", "gemma2"}, "http://127.0.0.1:11434", false, true},
    };
    // The provider order is fixed, and the rows below follow it index by index.
    ASSERT_EQ(list.size(), std::size(rows));
    for (size_t i = 0; i < list.size(); ++i) {
        const AiProvider &p = *list[i];
        EXPECT_EQ(p.id(), QLatin1String(rows[i].id));
        EXPECT_EQ(p.displayName(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(p.models(), rows[i].models);
        EXPECT_EQ(p.defaultBaseUrl(), QLatin1String(rows[i].base));
        EXPECT_EQ(p.requiresKey(), rows[i].key);
        EXPECT_EQ(p.usesHost(), rows[i].host);
    }
    // The first provider connects within 15000 ms. The fourth connects within 10000 ms and may
    // receive for 120000 ms.
    EXPECT_EQ(list[0]->timeouts().connectMs, 15000);
    EXPECT_EQ(list[3]->timeouts().connectMs, 10000);
    EXPECT_EQ(list[3]->timeouts().receiveMs, 120000);

    // The container builds the list once.
    AppContainer c(settings);
    // Two calls return the same list, and looking up by id returns element 2 of that shared list.
    EXPECT_EQ(kAiProviders(c), kAiProviders(c));
    EXPECT_EQ(aiProviderById(c, QStringLiteral("google")), (*kAiProviders(c))[2]);
}

TEST(ChatModelTest, LookupIsExact)
{
    const AiProviderList list = makeAiProviders(AppSettings{});
    EXPECT_EQ(aiProviderById(list, QStringLiteral("anthropic")), list[0]);
    EXPECT_EQ(aiProviderById(list, QStringLiteral("ollama")), list[3]);
    // Lookup is exact: a case change, a trailing space, an empty id or an unknown id each give
    // nullptr.
    for (const char *id : {"Anthropic", "", "mistral", "anthropic "})
        EXPECT_EQ(aiProviderById(list, QString::fromUtf8(id)), nullptr) << id;
}

TEST(ChatModelTest, FailureTextsByStatus)
{
    const struct {
        std::optional<int> status;
        const char *text;
    } cases[] = {
        {401, "키가 올바르지 않아요."},
        {403, "이 키에 권한이 없어요."},
        {429, "잠시 후 다시 시도해 주세요 (요청 한도)."},
        {std::nullopt, "연결할 수 없어요 (네트워크 확인)."},
        {500, "연결할 수 없어요 (네트워크 확인)."},
        {400, "연결할 수 없어요 (네트워크 확인)."},
        {404, "연결할 수 없어요 (네트워크 확인)."},
    };
    // Both overloads of streamErrorFrom must give the same text: one takes the bare optional
    // status, the other an ApiException of kind BadResponse carrying it. Only 401, 403 and 429
    // have texts of their own. A missing status or any other code falls back to the network text.
    for (const auto &c : cases) {
        EXPECT_EQ(streamErrorFrom(c.status).message, QString::fromUtf8(c.text)) << c.status.value_or(0);
        const ApiException failure(ApiException::Kind::BadResponse, c.status, {}, {});
        EXPECT_EQ(streamErrorFrom(failure).message, QString::fromUtf8(c.text));
    }
}

} // namespace
