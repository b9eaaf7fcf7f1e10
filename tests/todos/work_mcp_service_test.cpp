// The work AI service against the fake vendor: what it sends, every reason a reply
// or a failure gives, the consent it enforces, and the key it keeps to one origin.
#include "core/anthropic_client.h"
#include "fake_anthropic.h"
#include "fake_service.h"
#include "foundation/foundation_providers.h"
#include "run_task.h"
#include "test_container.h"
#include "todos/work_ai_providers.h"
#include "todos/work_todo.h"
#include "utf8.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class WorkMcpServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service, {.credentials = credentials});
        ai = workMcpServiceProvider(*container);
    }

    FakeAnthropicVendor &vendor() { return service.state<FakeAnthropicVendor>(); }
    int messagesSent() const { return service.countTo("POST", QStringLiteral("/anthropic/v1/messages")); }
    void giveKeyAndConsent(const QString &key = kFakeAnthropicKey)
    {
        credentials->poke(AnthropicClient::kKeyEntry, key);
        credentials->poke(AnthropicClient::kConsentEntry, QStringLiteral("true"));
    }
    AiResult<AiTagSuggestion> suggest(const QString &title = s("주간 보고서 작성"))
    {
        return runTask(ai->suggestTags({s("보고"), s("회의")}, {s("주간")}, title));
    }

    FakeService service;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<WorkMcpService> ai;
};

TEST_F(WorkMcpServiceTest, KeyAndConsentLiveInTheSharedEntriesAndDeleteTakesBoth)
{
    EXPECT_EQ(runTask(ai->loadKey()), std::nullopt);
    runTask(ai->saveKey(s(" sk-ant-키 ")));
    EXPECT_EQ(credentials->peek(QStringLiteral("claude_api_key::work")), s(" sk-ant-키 ")); // unchanged
    EXPECT_EQ(runTask(ai->loadKey()), s(" sk-ant-키 "));

    // Only the exact text "true" is a consent; this service never writes one.
    EXPECT_FALSE(runTask(ai->hasConsent()));
    EXPECT_EQ(credentials->peek(QStringLiteral("ai_consent::work")), std::nullopt);
    for (const auto &[stored, consents] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("true"), true}, {QStringLiteral("TRUE"), false}, {QStringLiteral("1"), false}}) {
        credentials->poke(QStringLiteral("ai_consent::work"), stored);
        EXPECT_EQ(runTask(ai->hasConsent()), consents) << stored.toStdString();
    }

    credentials->poke(QStringLiteral("ai_consent::work"), QStringLiteral("true"));
    runTask(ai->deleteKey());
    EXPECT_EQ(credentials->peek(QStringLiteral("claude_api_key::work")), std::nullopt);
    EXPECT_EQ(credentials->peek(QStringLiteral("ai_consent::work")), std::nullopt);
    EXPECT_FALSE(runTask(ai->hasConsent()));
}

TEST_F(WorkMcpServiceTest, KeyTestSendsTheSmallestRequestAndNamesEachRefusal)
{
    EXPECT_EQ(runTask(ai->validateKey(QString())), s("키가 비어 있어요."));
    EXPECT_EQ(messagesSent(), 0);

    EXPECT_EQ(runTask(ai->validateKey(kFakeAnthropicKey)), std::nullopt);
    ASSERT_EQ(vendor().bodies.size(), 1);
    EXPECT_EQ(vendor().bodies.first().dump(),
              R"({"model":"claude-haiku-4-5","max_tokens":1,"messages":[{"role":"user","content":"hi"}]})");
    const FakeRequest sent = service.requestsTo("POST", QStringLiteral("/anthropic/v1/messages")).first();
    EXPECT_EQ(sent.header("x-api-key"), kFakeAnthropicKey.toUtf8());
    EXPECT_EQ(sent.header("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(sent.bearer(), QString()); // nothing of the service's login goes to the vendor

    struct Case {
        QString key;
        std::optional<FakeAnthropicReply> reply;
        std::optional<QString> text;
    };
    const std::vector<Case> cases{
        {kFakeAnthropicKey401, {}, s("키가 올바르지 않아요.")},
        {QStringLiteral("sk-ant-unknown"), {}, s("키가 올바르지 않아요.")},
        {kFakeAnthropicKey403, {}, s("이 키에 권한이 없어요.")},
        {kFakeAnthropicKey429, {}, s("연결할 수 없어요 (네트워크 확인).")},
        {kFakeAnthropicKey, FakeAnthropicReply::error(500, QStringLiteral("api_error"), QStringLiteral("down")),
         s("연결할 수 없어요 (네트워크 확인).")},
        {kFakeAnthropicKey, FakeAnthropicReply{202, Json::object(), {}}, s("연결할 수 없어요 (202)")},
        {kFakeAnthropicKey, FakeAnthropicReply::noBody(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        vendor().script.clear();
        if (c.reply)
            vendor().script << *c.reply;
        EXPECT_EQ(runTask(ai->validateKey(c.key)), c.text);
    }
}

TEST_F(WorkMcpServiceTest, SuggestionSendsNothingWithoutKeyOrConsent)
{
    EXPECT_EQ(suggest().reason(), s("키 없음"));
    credentials->poke(AnthropicClient::kConsentEntry, QStringLiteral("true"));
    EXPECT_EQ(suggest().reason(), s("키 없음")); // consent alone is not enough
    runTask(credentials->remove(AnthropicClient::kConsentEntry));
    credentials->poke(AnthropicClient::kKeyEntry, kFakeAnthropicKey);
    EXPECT_EQ(suggest().reason(), s("동의 없음"));
    EXPECT_EQ(messagesSent(), 0);
}

TEST_F(WorkMcpServiceTest, SuggestionRequestCarriesTheListsTitleAndSchemaInOrder)
{
    giveKeyAndConsent();
    const AiResult<AiTagSuggestion> result = suggest(s("분기 \"보고\" 정리"));
    ASSERT_TRUE(result.isSuccess()) << result.reason().toStdString();
    EXPECT_EQ(*result.value(), (AiTagSuggestion{s("보고"), {s("주간"), s("정리")}}));

    ASSERT_EQ(vendor().bodies.size(), 1);
    const Json &body = vendor().bodies.first();
    QStringList keys;
    for (const auto &item : body.items())
        keys << qs(item.key());
    EXPECT_EQ(keys, (QStringList{"model", "max_tokens", "system", "messages", "output_config"}));
    EXPECT_EQ(body["model"], "claude-haiku-4-5");
    EXPECT_EQ(body["max_tokens"], 256);
    EXPECT_TRUE(qs(body["system"].get<std::string>()).startsWith(QStringLiteral("You are a tagging assistant")));
    EXPECT_EQ(body["messages"].dump(),
              ss(s(R"([{"role":"user","content":"기존 카테고리: [\"보고\",\"회의\"]\n기존 태그: [\"주간\"]\n)"
                   R"(할 일 제목: \"분기 \"보고\" 정리\""}])")));
    EXPECT_EQ(body["output_config"].dump(),
              R"({"format":{"type":"json_schema","json_schema":{"type":"object","additionalProperties":false,)"
              R"("properties":{"category":{"type":"string"},"category_is_new":{"type":"boolean"},)"
              R"("priority":{"type":"string","enum":["high","normal","low"]},)"
              R"("tags":{"type":"array","items":{"type":"string"}}},)"
              R"("required":["category","category_is_new","priority","tags"]}}})");
}

TEST_F(WorkMcpServiceTest, SuggestionReadsEveryReplyAndFailureAsItsReason)
{
    giveKeyAndConsent();
    const auto text = [](const char *t) {
        return FakeAnthropicReply::message(Json::array({Json{{"type", "text"}, {"text", t}}}));
    };
    struct Case {
        const char *name;
        FakeAnthropicReply reply;
        QString reason; // empty: a suggestion
        AiTagSuggestion suggestion = {};
    };
    const std::vector<Case> cases{
        {"no body", FakeAnthropicReply::noBody(), s("빈 응답")},
        {"refusal", FakeAnthropicReply::structured(FakeAnthropicVendor::defaultSuggestion(), QStringLiteral("refusal")),
         QStringLiteral("refusal")},
        {"max_tokens",
         FakeAnthropicReply::structured(FakeAnthropicVendor::defaultSuggestion(), QStringLiteral("max_tokens")),
         QStringLiteral("max_tokens")},
        {"no text block", FakeAnthropicReply::message(Json::array({Json{{"type", "tool_use"}, {"id", "t"}}})),
         QStringLiteral("no text block")},
        {"no content", FakeAnthropicReply{200, Json{{"stop_reason", "end_turn"}}, {}}, QStringLiteral("no text block")},
        {"empty object", text("{}"), QString(), AiTagSuggestion{}},
        {"blocks before the text", FakeAnthropicReply::document(QStringLiteral(R"({"category":"a","tags":null})")),
         QString(), AiTagSuggestion{QStringLiteral("a"), {}}},
        {"a tag that is a number", text(R"({"category":"a","tags":["b",3]})"), s("파싱 오류")},
        {"priority not text", text(R"({"priority":1})"), s("파싱 오류")},
        {"category_is_new not a boolean", text(R"({"category_is_new":"no"})"), s("파싱 오류")},
        {"text not JSON", text("보고"), s("파싱 오류")},
        {"text a list", text("[]"), s("파싱 오류")},
        {"reply a list", FakeAnthropicReply{200, Json::array(), {}}, s("파싱 오류")},
        {"401", FakeAnthropicReply::error(401, QStringLiteral("authentication_error"), QStringLiteral("x")),
         s("키 인증 실패")},
        {"403", FakeAnthropicReply::error(403, QStringLiteral("permission_error"), QStringLiteral("x")),
         s("권한 없음")},
        {"429", FakeAnthropicReply::error(429, QStringLiteral("rate_limit_error"), QStringLiteral("x")),
         s("레이트 리밋")},
        {"529", FakeAnthropicReply::error(529, QStringLiteral("overloaded_error"), QStringLiteral("x")),
         s("네트워크 오류")},
        {"400", FakeAnthropicReply::error(400, QStringLiteral("invalid_request_error"), QStringLiteral("x")),
         s("네트워크 오류")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vendor().script = {c.reply};
        const AiResult<AiTagSuggestion> result = suggest();
        EXPECT_EQ(result.reason(), c.reason);
        if (c.reason.isEmpty() && result.value()) {
            EXPECT_EQ(*result.value(), c.suggestion);
        }
    }
    // The other stop reasons leave a reply usable.
    for (const QString &stop : kFakeAnthropicStopReasons) {
        if (stop == QLatin1String("refusal") || stop == QLatin1String("max_tokens"))
            continue;
        vendor().script = {FakeAnthropicReply::structured(FakeAnthropicVendor::defaultSuggestion(), stop)};
        EXPECT_TRUE(suggest().isSuccess()) << stop.toStdString();
    }
    // The keys the vendor refuses, as the vendor answers them.
    for (const auto &[key, reason] :
         std::vector<std::pair<QString, QString>>{{kFakeAnthropicKey401, s("키 인증 실패")},
                                                  {kFakeAnthropicKey403, s("권한 없음")},
                                                  {kFakeAnthropicKey429, s("레이트 리밋")}}) {
        giveKeyAndConsent(key);
        EXPECT_EQ(suggest().reason(), reason) << key.toStdString();
    }
}

TEST_F(WorkMcpServiceTest, OutsideADevelopmentBuildTheKeyGoesOnlyToAnHttpsOrigin)
{
    giveKeyAndConsent();
    WorkMcpService strict(credentials, service.origin() + QStringLiteral("/anthropic/v1"), nullptr, true);
    EXPECT_EQ(runTask(strict.validateKey(kFakeAnthropicKey)), s("연결할 수 없어요 (네트워크 확인)."));
    EXPECT_EQ(runTask(strict.suggestTags({}, {}, s("보고서"))).reason(), s("네트워크 오류"));
    EXPECT_EQ(runTask(strict.generateWorkDocument(QStringLiteral("report"), {}, s("제목"))).reason(),
              s("네트워크 오류"));
    EXPECT_EQ(messagesSent(), 0) << "the key went nowhere";
    // Over https it goes.
    WorkMcpService overTls(credentials, service.tlsOrigin() + QStringLiteral("/anthropic/v1"), nullptr, true);
    EXPECT_EQ(runTask(overTls.validateKey(kFakeAnthropicKey)), std::nullopt);
    EXPECT_EQ(messagesSent(), 1);
    // The container's service follows the settings.
    AppSettings settings = container->settings();
    EXPECT_TRUE(settings.plainHttpVendors) << "the tests' fake vendors speak plain http";
}

TEST_F(WorkMcpServiceTest, NoRedirectCarriesTheKeyElsewhere)
{
    FakeService elsewhere;
    ASSERT_TRUE(elsewhere.start());
    giveKeyAndConsent();
    vendor().script = {FakeAnthropicReply::redirect(307, elsewhere.origin() + QStringLiteral("/v1/messages"))};
    EXPECT_EQ(suggest().reason(), s("네트워크 오류"));
    vendor().script = {FakeAnthropicReply::redirect(308, elsewhere.origin() + QStringLiteral("/v1/messages"))};
    EXPECT_EQ(runTask(ai->validateKey(kFakeAnthropicKey)), s("연결할 수 없어요 (네트워크 확인)."));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
