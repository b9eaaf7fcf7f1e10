#include "fake_anthropic.h"

#include "fake_service.h"

namespace velto::test {

namespace {

int gAnthropicMessageSeq = 0;

Json anthropicMessageJson(Json content, const QString &stopReason)
{
    return Json{{"id", ss(QStringLiteral("msg_fake_%1").arg(++gAnthropicMessageSeq))},
                {"type", "message"},
                {"role", "assistant"},
                {"model", "claude-fake"},
                {"content", std::move(content)},
                {"stop_reason", ss(stopReason)},
                {"stop_sequence", nullptr},
                {"usage", Json{{"input_tokens", 12}, {"output_tokens", 34}}}};
}

FakeResponse anthropicResponse(const FakeAnthropicReply &reply)
{
    FakeResponse out = reply.body ? FakeResponse::json(*reply.body, reply.status)
                                  : FakeResponse::raw(reply.status, {}, "application/json");
    out.headers = reply.headers;
    return out;
}

} // namespace

FakeAnthropicReply FakeAnthropicReply::message(Json content, const QString &stopReason)
{
    return {200, anthropicMessageJson(std::move(content), stopReason), {}};
}

FakeAnthropicReply FakeAnthropicReply::structured(const Json &object, const QString &stopReason)
{
    return message(Json::array({Json{{"type", "text"}, {"text", object.dump()}}}), stopReason);
}

FakeAnthropicReply FakeAnthropicReply::document(const QString &text, const QString &stopReason)
{
    return message(
        Json::array({Json{{"type", "thinking"}, {"thinking", "형식과 항목을 살핀다."}, {"signature", "c2ln"}},
                     Json{{"type", "text"}, {"text", ss(text)}}}),
        stopReason);
}

FakeAnthropicReply FakeAnthropicReply::noBody() { return {200, std::nullopt, {}}; }

FakeAnthropicReply FakeAnthropicReply::error(int status, const QString &type, const QString &message)
{
    return {status, Json{{"type", "error"}, {"error", Json{{"type", ss(type)}, {"message", ss(message)}}}}, {}};
}

FakeAnthropicReply FakeAnthropicReply::redirect(int status, const QString &location)
{
    return {status, std::nullopt, {{"Location", location.toUtf8()}}};
}

Json FakeAnthropicVendor::defaultSuggestion()
{
    return Json{{"category", "보고"}, {"category_is_new", false}, {"priority", "normal"}, {"tags", {"주간", "정리"}}};
}

QString FakeAnthropicVendor::defaultDocument()
{
    return QStringLiteral(
        "# 업무 보고\n\n## 개요\n\n- 이번 주 완료한 항목을 정리했습니다.\n\n## 완료 항목\n\n- [x] 보고서 초안");
}

FakeStream FakeAnthropicVendor::defaultStream()
{
    const auto event = [](const char *type, Json payload) {
        payload["type"] = type;
        return QByteArray("event: ") + type + "\n" + sseData(payload);
    };
    return FakeStream::ofPieces({
        event("message_start",
              Json{{"message", Json{{"id", "msg_fake"}, {"role", "assistant"}, {"usage", Json{{"input_tokens", 5}}}}}}),
        event("content_block_start", Json{{"index", 0}, {"content_block", Json{{"type", "text"}, {"text", ""}}}}),
        event("content_block_delta",
              Json{{"index", 0}, {"delta", Json{{"type", "text_delta"}, {"text", "안녕하세요"}}}}),
        event("content_block_stop", Json{{"index", 0}}),
        event("message_delta",
              Json{{"delta", Json{{"stop_reason", "end_turn"}}}, {"usage", Json{{"output_tokens", 2}}}}),
        event("message_stop", Json::object()),
    });
}

void installAnthropicFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("POST", QStringLiteral("/anthropic/v1/messages"), [svc](const FakeRequest &req) {
        auto &st = svc->state<FakeAnthropicVendor>();
        const QString key = QString::fromUtf8(req.header("x-api-key"));
        const auto known = st.keys.constFind(key);
        if (key.isEmpty() || known == st.keys.constEnd()) {
            ++st.refused;
            return anthropicResponse(FakeAnthropicReply::error(401, QStringLiteral("authentication_error"),
                                                               QStringLiteral("invalid x-api-key")));
        }
        if (req.header("anthropic-version") != kFakeAnthropicVersion) {
            ++st.refused;
            return anthropicResponse(FakeAnthropicReply::error(400, QStringLiteral("invalid_request_error"),
                                                               QStringLiteral("anthropic-version: unknown version")));
        }
        switch (*known) {
        case 200:
            break;
        case 401:
            ++st.refused;
            return anthropicResponse(FakeAnthropicReply::error(401, QStringLiteral("authentication_error"),
                                                               QStringLiteral("invalid x-api-key")));
        case 403:
            ++st.refused;
            return anthropicResponse(FakeAnthropicReply::error(403, QStringLiteral("permission_error"),
                                                               QStringLiteral("this key may not use the model")));
        case 429:
            ++st.refused;
            return anthropicResponse(FakeAnthropicReply::error(429, QStringLiteral("rate_limit_error"),
                                                               QStringLiteral("rate limit reached")));
        default:
            ++st.refused;
            return anthropicResponse(
                FakeAnthropicReply::error(*known, QStringLiteral("api_error"), QStringLiteral("scripted failure")));
        }
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return anthropicResponse(FakeAnthropicReply::error(400, QStringLiteral("invalid_request_error"),
                                                               QStringLiteral("body is not JSON")));
        }
        st.bodies.append(body);
        if (body.is_object() && body.value("stream", false) == true) {
            st.streamed.bodies.append(body);
            if (st.streamed.failNextStatus) {
                const int status = *st.streamed.failNextStatus;
                st.streamed.failNextStatus.reset();
                return anthropicResponse(
                    FakeAnthropicReply::error(status, QStringLiteral("api_error"), QStringLiteral("scripted failure")));
            }
            return FakeResponse::streamed(st.streamed.answer(body, FakeAnthropicVendor::defaultStream()));
        }
        if (!st.script.isEmpty())
            return anthropicResponse(st.script.takeFirst());
        if (body.is_object() && body.contains("output_config"))
            return anthropicResponse(FakeAnthropicReply::structured(FakeAnthropicVendor::defaultSuggestion()));
        if (body.is_object() && body.value("max_tokens", Json()) == Json(1))
            return anthropicResponse(FakeAnthropicReply::message(Json::array({Json{{"type", "text"}, {"text", "Hi"}}}),
                                                                 QStringLiteral("max_tokens")));
        return anthropicResponse(FakeAnthropicReply::document(FakeAnthropicVendor::defaultDocument()));
    });
}

} // namespace velto::test
