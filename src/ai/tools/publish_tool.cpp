#include "ai/tools/publish_tool.h"

#include "ai/ai_texts.h"
#include "core/core_providers.h"
#include "core/rest_service.h"
#include "core/space_session_service.h"
#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "foundation/rest_client.h"

#include <sodium.h>

namespace velto {

namespace {

Json publishIntentSchema()
{
    const auto text = [](const char *description = nullptr) {
        Json property = Json::object();
        property["type"] = "string";
        if (description)
            property["description"] = description;
        return property;
    };
    Json platformItems = Json::object();
    platformItems["type"] = "string";
    platformItems["enum"] = Json::array({"youtube", "tiktok", "instagram"});
    Json platform = Json::object();
    platform["type"] = "array";
    platform["items"] = std::move(platformItems);
    platform["description"] = "발행할 플랫폼";
    Json hashtags = Json::object();
    hashtags["type"] = "array";
    hashtags["items"] = text();

    Json properties = Json::object();
    properties["platform"] = std::move(platform);
    properties["media_ref"] = text("기기의 미디어 참조");
    properties["caption"] = text();
    properties["hashtags"] = std::move(hashtags);
    properties["schedule_at"] = text("ISO8601, 선택");
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = Json::array({"platform"});
    schema["additionalProperties"] = false;
    return schema;
}

QString apiBaseOf(AppContainer &c) { return c.settings().apiBase(); }

} // namespace

PublishCreateIntentTool::PublishCreateIntentTool()
    : McpTool(QStringLiteral("publish.create_intent"), ai_text::publishIntentDescription(), publishIntentSchema(),
              ToolRiskTier::irreversible)
{}

QCoro::Task<ToolResult> PublishCreateIntentTool::invoke(ToolCall call, ToolContext context) const
{
    const std::optional<AuthSession> work = context.read(spaceSessionServiceProvider)->workSession();
    if (!work || work->accessToken.isEmpty())
        co_return ToolError{ai_text::workSessionNeeded()};

    Json targets = Json::array();
    if (const auto it = call.args.find("platform"); it != call.args.end() && !it->is_null()) {
        if (!it->is_array())
            co_return ToolError{ai_text::publishPlatformNotList()};
        for (const Json &platform : *it)
            targets.push_back(Json{{"platform", platform}});
    }
    if (targets.empty())
        co_return ToolError{ai_text::publishPlatformMissing()};

    Json body = Json::object();
    body["idempotency_key"] = ss(newPublishIdempotencyKey());
    body["targets"] = std::move(targets);
    if (const auto at = call.args.find("schedule_at"); at != call.args.end() && !at->is_null())
        body["schedule_at"] = *at;

    try {
        RestOptions options = standardRestOptions(context.read(apiBaseOf));
        options.defaultHeaders.append({"Authorization", "Bearer " + work->accessToken.toUtf8()});
        const RestClient client(std::move(options));
        const RestResponse response = co_await client.post(QStringLiteral("/publish-intents"), body);
        std::optional<Json> answer;
        if (!response.body.isEmpty())
            answer = parseJson(response.body);
        if (answer && answer->is_object()) {
            if (const auto id = answer->find("id"); id != answer->end() && id->is_string())
                co_return ToolDeferred{qs(id->get<std::string>())};
        }
        co_return ToolError{ai_text::publishFailed()};
    } catch (const ApiException &) {
        co_return ToolError{ai_text::publishServerFailed()};
    } catch (const std::exception &) {
        co_return ToolError{ai_text::publishFailed()};
    }
}

QString newPublishIdempotencyKey()
{
    if (sodium_init() < 0)
        throw StateError(QStringLiteral("the secure random source is unavailable"));
    QByteArray bytes(16, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return hexEncode(bytes);
}

} // namespace velto
