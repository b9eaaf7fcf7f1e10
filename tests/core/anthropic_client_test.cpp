// The one client of the AI vendor that the assistant and the work AI features share,
// against the fake vendor: its headers, its key probe and every outcome of the
// probe, and the key kept to an https origin and off redirects.
#include "core/anthropic_client.h"
#include "fake_anthropic.h"
#include "fake_service.h"
#include "foundation/api_exception.h"
#include "run_task.h"
#include "utf8.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class AnthropicClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    FakeAnthropicVendor &vendor() { return service.state<FakeAnthropicVendor>(); }
    int messagesSent() const { return service.countTo("POST", QStringLiteral("/anthropic/v1/messages")); }
    AnthropicClient client(const QString &key, const QString &origin = {}, bool httpsOnly = false) const
    {
        return AnthropicClient(
            {.baseUrl = (origin.isEmpty() ? service.origin() : origin) + QStringLiteral("/anthropic/v1/"),
             .httpsOnly = httpsOnly},
            key);
    }

    FakeService service;
};

TEST_F(AnthropicClientTest, SendsTheKeyAndVersionHeadersAndProbesWithOneToken)
{
    const VendorKeyProbe probe = runTask(client(kFakeAnthropicKey).probeKey());
    EXPECT_EQ(probe.outcome, VendorKeyProbe::Outcome::Accepted);
    EXPECT_EQ(probe.failureText(), std::nullopt);
    ASSERT_EQ(vendor().bodies.size(), 1);
    EXPECT_EQ(vendor().bodies.first().dump(),
              R"({"model":"claude-haiku-4-5","max_tokens":1,"messages":[{"role":"user","content":"hi"}]})");
    const FakeRequest sent = service.requestsTo("POST", QStringLiteral("/anthropic/v1/messages")).first();
    EXPECT_EQ(sent.header("x-api-key"), kFakeAnthropicKey.toUtf8());
    EXPECT_EQ(sent.header("anthropic-version"), QByteArray(kFakeAnthropicVersion));
    EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));

    // A message goes the same way and comes back as the vendor answered it.
    vendor().script = {FakeAnthropicReply::structured(Json{{"category", "보고"}})};
    const RestResponse reply = runTask(client(kFakeAnthropicKey).post(Json{{"model", "m"}, {"max_tokens", 8}}));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.jsonObject("message").at("stop_reason"), "end_turn");
    EXPECT_EQ(vendor().bodies.last(), (Json{{"model", "m"}, {"max_tokens", 8}}));
}

TEST_F(AnthropicClientTest, EveryProbeOutcomeHasItsFixedText)
{
    using Outcome = VendorKeyProbe::Outcome;
    struct Case {
        QString key;
        std::optional<FakeAnthropicReply> reply;
        Outcome outcome;
        std::optional<int> status;
        QString text;
    };
    const std::vector<Case> cases{
        {QString(), {}, Outcome::EmptyKey, {}, s("키가 비어 있어요.")},
        {kFakeAnthropicKey401, {}, Outcome::Refused, 401, s("키가 올바르지 않아요.")},
        {QStringLiteral("sk-ant-unknown"), {}, Outcome::Refused, 401, s("키가 올바르지 않아요.")},
        {kFakeAnthropicKey403, {}, Outcome::Refused, 403, s("이 키에 권한이 없어요.")},
        {kFakeAnthropicKey429, {}, Outcome::Refused, 429, s("잠시 후 다시 시도해 주세요 (요청 한도).")},
        {kFakeAnthropicKey, FakeAnthropicReply::error(500, QStringLiteral("api_error"), QStringLiteral("down")),
         Outcome::Refused, 500, s("연결할 수 없어요 (네트워크 확인).")},
        {kFakeAnthropicKey, FakeAnthropicReply{202, Json::object(), {}}, Outcome::OtherStatus, 202,
         s("연결할 수 없어요 (202).")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        vendor().script.clear();
        if (c.reply)
            vendor().script << *c.reply;
        const VendorKeyProbe probe = runTask(client(c.key).probeKey());
        EXPECT_EQ(probe.outcome, c.outcome);
        EXPECT_EQ(probe.status, c.status);
        EXPECT_EQ(probe.failureText(), c.text);
    }
    EXPECT_EQ(messagesSent(), int(cases.size()) - 1) << "an empty key is never sent";
}

TEST_F(AnthropicClientTest, TheKeyGoesOnlyToAnHttpsOriginAndFollowsNoRedirect)
{
    const VendorKeyProbe plain = runTask(client(kFakeAnthropicKey, {}, true).probeKey());
    EXPECT_EQ(plain.outcome, VendorKeyProbe::Outcome::NotHttps);
    EXPECT_EQ(plain.failureText(), s("보안 연결(https)이 아닌 주소에는 키를 보내지 않아요."));
    EXPECT_THROW(runTask(client(kFakeAnthropicKey, {}, true).post(AnthropicClient::probeBody())), ApiException);
    EXPECT_EQ(messagesSent(), 0) << "the key went nowhere";
    EXPECT_EQ(runTask(client(kFakeAnthropicKey, service.tlsOrigin(), true).probeKey()).outcome,
              VendorKeyProbe::Outcome::Accepted);
    EXPECT_EQ(messagesSent(), 1);

    FakeService elsewhere;
    ASSERT_TRUE(elsewhere.start());
    vendor().script = {FakeAnthropicReply::redirect(307, elsewhere.origin() + QStringLiteral("/v1/messages"))};
    EXPECT_EQ(runTask(client(kFakeAnthropicKey).probeKey()).outcome, VendorKeyProbe::Outcome::Refused);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
