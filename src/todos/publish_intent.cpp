/*
 * Builds publish intent and target values from the service's JSON through JsonReader, parses each
 * nested target with the target's own reader, and tells whether an intent's state lets its targets
 * be handed off.
 */
#include "todos/publish_intent.h"

#include "foundation/errors.h"

namespace velto {

PublishTargetDto PublishTargetDto::fromJson(const Json &json)
{
    const JsonReader r(json, "PublishTargetDto");
    // Keys the client does not keep still have to be what the service promises.
    for (const char *key : {"id", "state", "mechanism", "failure_code"})
        (void)r.optString(key);
    return {.platform = r.stringOr("platform", {}), .lane = r.optString("lane")};
}

PublishIntentDto PublishIntentDto::fromJson(const Json &json)
{
    const JsonReader r(json, "PublishIntentDto");
    // The same type check for the intent's keys the client does not keep.
    for (const char *key : {"schedule_at", "job_id", "created_at", "updated_at"})
        (void)r.optString(key);
    PublishIntentDto intent;
    intent.id = r.stringOr("id", {});
    // An absent state falls back to draft, matching the field's default.
    intent.state = r.stringOr("state", QStringLiteral("draft"));
    if (const Json *targets = r.optArray("targets")) {
        intent.targets.reserve(qsizetype(targets->size()));
        for (const Json &target : *targets)
            intent.targets.append(PublishTargetDto::fromJson(target));
    }
    return intent;
}

bool PublishIntentDto::isReady() const
{
    return state == QLatin1String("approved") || state == QLatin1String("scheduled") ||
           state == QLatin1String("routing");
}

} // namespace velto
