/*
 * Defines the publish tool: a fixed argument schema, and an invoke that checks for a work login,
 * reads and checks the platform list and the optional schedule, then asks the publish service to
 * create an intent under a fresh idempotency key. A created intent comes back as ToolDeferred
 * carrying the intent's id, since the job completes later. Bad arguments, a missing login, an
 * empty reply and any std::exception from the service all become a ToolError whose message the
 * model reads. The service is read from the context only after the argument checks pass, so a call
 * with bad arguments never reaches it.
 */
#include "ai/tools/publish_tool.h"

#include "ai/ai_texts.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/api_exception.h"
#include "todos/publish_service.h"

namespace velto {

namespace {

// Only the "required" list (platform) is checked before a call. The enum, media_ref, caption,
// hashtags and additionalProperties only guide the model, and invoke reads none of media_ref,
// caption or hashtags.
Json publishIntentSchema()
{
    // Makes a plain string property. The description is added only when one is given, so text()
    // yields just {"type":"string"}.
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

} // namespace

PublishCreateIntentTool::PublishCreateIntentTool()
    : McpTool(QStringLiteral("publish.create_intent"), ai_text::publishIntentDescription(), publishIntentSchema(),
              ToolRiskTier::irreversible)
{}

QCoro::Task<ToolResult> PublishCreateIntentTool::invoke(ToolCall call, ToolContext context) const
{
    // The work session is read fresh on each call. With no session or an empty access token the
    // tool refuses before looking at any argument.
    const std::optional<AuthSession> work = context.read(spaceSessionServiceProvider)->workSession();
    if (!work || work->accessToken.isEmpty())
        co_return ToolError{ai_text::workSessionNeeded()};

    // Platforms go as the model named them; the service decides what it knows.
    QStringList platforms;
    // A missing or null "platform" leaves the list empty and falls to the missing-platform error
    // below. A non-array, or any non-string element, fails at once, so ["youtube", 3] gives the
    // not-a-list error rather than publishing to youtube alone.
    if (const auto it = call.args.find("platform"); it != call.args.end() && !it->is_null()) {
        if (!it->is_array())
            co_return ToolError{ai_text::publishPlatformNotList()};
        for (const Json &platform : *it) {
            if (!platform.is_string())
                co_return ToolError{ai_text::publishPlatformNotList()};
            platforms << qs(platform.get<std::string>());
        }
    }
    // An empty array [] also lands here, the same as an absent key.
    if (platforms.isEmpty())
        co_return ToolError{ai_text::publishPlatformMissing()};
    std::optional<QString> scheduleAt;
    // schedule_at is optional: absent or null leaves nullopt. Its text is passed on unparsed, so
    // the ISO8601 form is not checked here.
    if (const auto at = call.args.find("schedule_at"); at != call.args.end() && !at->is_null()) {
        if (!at->is_string())
            co_return ToolError{ai_text::publishScheduleNotText()};
        scheduleAt = qs(at->get<std::string>());
    }

    try {
        // A key of its own for every invocation: the call's id will not do, since
        // some vendors name a call by its tool and later intents would fold into the first.
        const std::shared_ptr<PublishService> publish = context.read(publishServiceProvider);
        const PublishIntentDto intent =
            co_await publish->createIntent(newPublishIdempotencyKey(), std::move(platforms), std::move(scheduleAt));
        // A reply without an id leaves no job to follow, so it is reported as a failure rather
        // than deferred.
        if (intent.id.isEmpty())
            co_return ToolError{ai_text::publishFailed()};
        co_return ToolDeferred{intent.id};
    } catch (const ApiException &) {
        // ApiException is matched first so it gets its own message; any other std::exception gives
        // the general failure text.
        co_return ToolError{ai_text::publishServerFailed()};
    } catch (const std::exception &) {
        co_return ToolError{ai_text::publishFailed()};
    }
}

} // namespace velto
