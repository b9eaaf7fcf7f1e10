/*
 * Builds one record per AI vendor for shared streaming tests. Each record holds a provider client
 * aimed at that vendor's route on a locally started fake service, its credentials, the fake that
 * records its requests, the method and path the fake should see, and how that vendor's wire
 * encodes one text chunk and the end of an answer. Three vendors frame their wire with sseData and
 * the last with one JSON object per line, so iterating allVendors() runs one scenario against each
 * format. The builders read service.origin() and the service's state, so they are called after
 * SetUp has started the service. streamAll sends a one-message request to a provider's first model
 * and collects what it streams back.
 */
#pragma once
// The fake service with its AI vendor modules, and one back end of each vendor
// pointed at it.
#include "ai/providers/anthropic_provider.h"
#include "ai/providers/google_provider.h"
#include "ai/providers/ollama_provider.h"
#include "ai/providers/openai_provider.h"
#include "ai_streams.h"
#include "fake_ai_vendors.h"
#include "fake_anthropic.h"
#include "fake_service.h"
#include "run_task.h"

#include <gtest/gtest.h>
#include <functional>

namespace velto::test {

// What the common tests need of one vendor.
struct VendorUnderTest {
    const char *name;
    std::shared_ptr<AiProvider> provider;
    ProviderCreds creds;
    // Points into the fake service's state, so it is valid only while this fixture's service
    // lives.
    FakeAiVendor *fake;
    QByteArray method;
    QString path;                                // as the fake records it
    std::function<QByteArray(QString)> textLine; // one line of the wire giving TextDelta(text)
    QByteArray endLine;                          // the vendor's own end of an answer
    QStringList endDeltas;                       // what that end gives
};

class VendorTest : public ::testing::Test {
protected:
    // Short enough for a test to wait out a head that never comes.
    static constexpr AiTimeouts kTimeouts{3000, 400};

    // A failed start aborts the test before any vendor record is built from the service's origin.
    void SetUp() override { ASSERT_TRUE(service.start()); }

    FakeAiVendors &vendors() { return service.state<FakeAiVendors>(); }

    VendorUnderTest anthropic()
    {
        // Puts the type both on an event: line and into the payload's type field, then frames the
        // payload with sseData.
        const auto event = [](const char *type, Json payload) {
            payload["type"] = type;
            return QByteArray("event: ") + type + "\n" + sseData(payload);
        };
        // This vendor's fake is FakeAnthropicVendor::streamed rather than a member of
        // FakeAiVendors; its end is a message_delta with stop_reason end_turn followed by
        // message_stop, which together give one stop(endTurn) delta.
        return {"anthropic",
                std::make_shared<AnthropicProvider>(service.origin() + "/anthropic/v1", kTimeouts),
                {kFakeAnthropicKey, service.origin() + "/anthropic/v1"},
                &service.state<FakeAnthropicVendor>().streamed,
                "POST",
                "/anthropic/v1/messages",
                [event](const QString &text) {
                    return event("content_block_delta",
                                 Json{{"index", 0}, {"delta", Json{{"type", "text_delta"}, {"text", ss(text)}}}});
                },
                event("message_delta", Json{{"delta", Json{{"stop_reason", "end_turn"}}}}) +
                    event("message_stop", Json::object()),
                {"stop(endTurn)"}};
    }
    VendorUnderTest openAi()
    {
        // Its end is the literal data: [DONE] frame, which gives no delta, so endDeltas is empty.
        return {"openai",
                std::make_shared<OpenAiProvider>(service.origin() + "/openai/v1", kTimeouts),
                {QString::fromLatin1(FakeAiVendors::kOpenAiKey), service.origin() + "/openai/v1"},
                &vendors().openAi,
                "POST",
                "/openai/v1/chat/completions",
                [](const QString &text) {
                    return sseData(
                        Json{{"choices", Json::array({Json{{"index", 0}, {"delta", Json{{"content", ss(text)}}}}})}});
                },
                "data: [DONE]\n\n",
                {}};
    }
    VendorUnderTest google()
    {
        // Its end is a frame whose only candidate carries finishReason STOP and no content.
        return {"google",
                std::make_shared<GoogleProvider>(service.origin() + "/google", kTimeouts),
                {QString::fromLatin1(FakeAiVendors::kGoogleKey), service.origin() + "/google"},
                &vendors().google,
                "POST",
                "/google/v1beta/models/gemini-2.5-flash:streamGenerateContent",
                [](const QString &text) {
                    return sseData(Json{
                        {"candidates",
                         Json::array({Json{{"content", Json{{"parts", Json::array({Json{{"text", ss(text)}}})}}}}})}});
                },
                sseData(Json{{"candidates", Json::array({Json{{"finishReason", "STOP"}}})}}),
                {"stop(endTurn)"}};
    }
    VendorUnderTest ollama()
    {
        // This vendor takes no key, so creds has std::nullopt; the done:true line gives a usage
        // delta shown as usage(-,-) before the stop.
        return {"ollama",
                std::make_shared<OllamaProvider>(service.origin() + "/ollama", kTimeouts),
                {std::nullopt, service.origin() + "/ollama"},
                &vendors().ollama,
                "POST",
                "/ollama/api/chat",
                [](const QString &text) {
                    return ndjsonLine(
                        Json{{"message", Json{{"role", "assistant"}, {"content", ss(text)}}}, {"done", false}});
                },
                ndjsonLine(Json{{"done", true}}),
                {"usage(-,-)", "stop(endTurn)"}};
    }
    // Builds new providers on every call, so separate calls never share a provider.
    std::vector<VendorUnderTest> allVendors() { return {anthropic(), openAi(), google(), ollama()}; }

    // The single user message is Hangul, so every vendor's request carries non-ASCII text.
    static ChatRequest simpleRequest(const QString &model)
    {
        ChatRequest r;
        r.model = model;
        r.messages.push_back(ai::ChatMessage{ChatRole::user, QStringLiteral("안녕"), {}});
        return r;
    }
    // models() must not be empty: front() is called without a check.
    static QString modelOf(const VendorUnderTest &v) { return v.provider->models().front(); }

    std::vector<ChatDelta> streamAll(const VendorUnderTest &v, size_t max = SIZE_MAX, int timeoutMs = 10000)
    {
        // At most max deltas are collected; with the defaults it reads to the end of the stream
        // within ten seconds.
        return runTask(collectItems(v.provider->stream(simpleRequest(modelOf(v)), v.creds), max), timeoutMs);
    }

    FakeService service;
};

} // namespace velto::test
