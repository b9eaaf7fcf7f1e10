#include "fake_ai_vendors.h"

namespace velto::test {

FakeStream FakeAiVendor::takeScript(const FakeStream &fallback)
{
    if (scripts.isEmpty())
        return fallback;
    return scripts.takeFirst();
}

FakeStream FakeAiVendor::answer(const Json &body, const FakeStream &fallback)
{
    if (scripts.isEmpty() && model) {
        if (std::optional<FakeStream> reply = model(body))
            return *reply;
    }
    return takeScript(fallback);
}

QByteArray sseData(const Json &payload) { return "data: " + dumpJson(payload) + "\n\n"; }

QByteArray ndjsonLine(const Json &object) { return dumpJson(object) + "\n"; }

QList<QByteArray> splitEvery(const QByteArray &bytes, int size)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i < bytes.size(); i += size)
        out << bytes.mid(i, size);
    return out;
}

namespace {

void seedAiVendorKeys(FakeAiVendor &vendor, const QString &okKey)
{
    vendor.keys.insert(okKey, 200);
    vendor.keys.insert(okKey + QStringLiteral("-forbidden"), 403);
    vendor.keys.insert(okKey + QStringLiteral("-limited"), 429);
    vendor.keys.insert(okKey + QStringLiteral("-broken"), 500);
    vendor.keys.insert(okKey + QStringLiteral("-created"), 201);
}

// The status a request gets for its key (and the next forced failure), 200 when it may go on.
int aiVendorStatus(FakeAiVendor &vendor, const QString &key)
{
    if (vendor.failNextStatus) {
        const int status = *vendor.failNextStatus;
        vendor.failNextStatus.reset();
        return status;
    }
    return vendor.keys.value(key, 401);
}

FakeResponse aiVendorError(int status)
{
    const char *message = status == 401   ? "invalid api key"
                          : status == 403 ? "permission denied"
                          : status == 429 ? "rate limit reached"
                                          : "internal error";
    return FakeResponse::json(Json{{"error", Json{{"message", message}, {"code", status}}}}, status);
}

Json recordedBody(FakeAiVendor &vendor, const FakeRequest &req)
{
    Json body = req.json();
    vendor.bodies.append(body);
    return body;
}

FakeStream openAiDefault()
{
    const auto chunk = [](const Json &delta, const Json &finish) {
        return sseData(
            Json{{"id", "chatcmpl-fake"},
                 {"object", "chat.completion.chunk"},
                 {"choices", Json::array({Json{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}});
    };
    return FakeStream::ofPieces(
        {chunk(Json{{"role", "assistant"}, {"content", "안녕하세요"}}, nullptr), chunk(Json::object(), "stop"),
         sseData(Json{{"choices", Json::array()}, {"usage", Json{{"prompt_tokens", 5}, {"completion_tokens", 2}}}}),
         "data: [DONE]\n\n"});
}

FakeStream googleDefault()
{
    return FakeStream::ofPieces({sseData(Json{
        {"candidates",
         Json::array({Json{{"content", Json{{"role", "model"}, {"parts", Json::array({Json{{"text", "안녕하세요"}}})}}},
                           {"finishReason", "STOP"}}})},
        {"usageMetadata", Json{{"promptTokenCount", 5}, {"candidatesTokenCount", 2}}}})});
}

FakeStream ollamaDefault()
{
    return FakeStream::ofPieces({ndjsonLine(Json{{"model", "llama3.2"},
                                                 {"message", Json{{"role", "assistant"}, {"content", "안녕하세요"}}},
                                                 {"done", false}}),
                                 ndjsonLine(Json{{"model", "llama3.2"},
                                                 {"message", Json{{"role", "assistant"}, {"content", ""}}},
                                                 {"done", true},
                                                 {"done_reason", "stop"},
                                                 {"prompt_eval_count", 5},
                                                 {"eval_count", 2}})});
}

} // namespace

void installAiVendorsFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    auto &st = service.state<FakeAiVendors>();
    seedAiVendorKeys(st.openAi, QString::fromLatin1(FakeAiVendors::kOpenAiKey));
    seedAiVendorKeys(st.google, QString::fromLatin1(FakeAiVendors::kGoogleKey));

    service.route("POST", QStringLiteral("/openai/v1/chat/completions"), [svc](const FakeRequest &req) {
        FakeAiVendor &vendor = svc->state<FakeAiVendors>().openAi;
        const Json body = recordedBody(vendor, req);
        const QByteArray auth = req.header("authorization");
        const QString key = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
        const int status = aiVendorStatus(vendor, key);
        if (status < 200 || status > 299)
            return aiVendorError(status);
        if (body.value("stream", false))
            return FakeResponse::streamed(vendor.answer(body, openAiDefault()), "text/event-stream", status);
        return FakeResponse::json(
            Json{{"id", "chatcmpl-fake"},
                 {"object", "chat.completion"},
                 {"choices", Json::array({Json{{"index", 0},
                                               {"message", Json{{"role", "assistant"}, {"content", "hi"}}},
                                               {"finish_reason", "length"}}})}},
            status);
    });

    service.route("POST", QStringLiteral("/google/v1beta/models/:call"), [svc](const FakeRequest &req) {
        FakeAiVendor &vendor = svc->state<FakeAiVendors>().google;
        const Json body = recordedBody(vendor, req);
        const QString call = req.params.value(QStringLiteral("call"));
        const int status = aiVendorStatus(vendor, QString::fromUtf8(req.header("x-goog-api-key")));
        if (status < 200 || status > 299)
            return aiVendorError(status);
        if (call.endsWith(QLatin1String(":streamGenerateContent")) &&
            req.query.queryItemValue(QStringLiteral("alt")) == QLatin1String("sse"))
            return FakeResponse::streamed(vendor.answer(body, googleDefault()), "text/event-stream", status);
        if (call.endsWith(QLatin1String(":generateContent")))
            return FakeResponse::json(
                Json{{"candidates", Json::array({Json{{"content", Json{{"role", "model"},
                                                                       {"parts", Json::array({Json{{"text", "hi"}}})}}},
                                                      {"finishReason", "MAX_TOKENS"}}})}},
                status);
        return FakeResponse::error(404, QStringLiteral("not_found"));
    });

    service.route("POST", QStringLiteral("/ollama/api/chat"), [svc](const FakeRequest &req) {
        FakeAiVendor &vendor = svc->state<FakeAiVendors>().ollama;
        const Json body = recordedBody(vendor, req);
        // A host takes no key.
        const int status = vendor.failNextStatus.value_or(200);
        vendor.failNextStatus.reset();
        if (status < 200 || status > 299)
            return FakeResponse::json(Json{{"error", "model not found"}}, status);
        return FakeResponse::streamed(vendor.answer(body, ollamaDefault()), "application/x-ndjson", status);
    });

    service.route("GET", QStringLiteral("/ollama/api/tags"), [svc](const FakeRequest &) {
        FakeAiVendor &vendor = svc->state<FakeAiVendors>().ollama;
        const int status = vendor.failNextStatus.value_or(200);
        vendor.failNextStatus.reset();
        if (status < 200 || status > 299)
            return FakeResponse::json(Json{{"error", "unavailable"}}, status);
        return FakeResponse::json(Json{{"models", Json::array({Json{{"name", "llama3.2:latest"}}})}}, status);
    });
}

} // namespace velto::test
