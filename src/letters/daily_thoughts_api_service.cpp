#include "letters/daily_thoughts_api_service.h"

#include "letters/letter_reading.h"
#include "messaging/record_reading.h"

namespace velto {

PoolThought PoolThought::fromJson(const Json &json)
{
    const JsonReader r(json, "PoolThought");
    PoolThought t;
    t.id = r.reqString("id");
    t.body = r.stringOr("body", {});
    t.tag = r.stringOr("tag", {});
    t.senderHandle = r.stringOr("sender_handle", t.senderHandle);
    t.didResonate = r.boolOr("did_resonate", false);
    r.optString("expires_at");
    return t;
}

DailyThought DailyThought::fromJson(const Json &json)
{
    const JsonReader r(json, "DailyThought");
    DailyThought t;
    t.id = r.reqString("id");
    t.body = r.stringOr("body", {});
    t.tag = r.stringOr("tag", {});
    t.createdAt = r.stringOr("created_at", {});
    t.expiresAt = r.stringOr("expires_at", {});
    t.resonanceCount = r.optNumberAsInt("resonance_count").value_or(0);
    t.didResonate = r.boolOr("did_resonate", false);
    return t;
}

ThoughtReplyResult ThoughtReplyResult::fromJson(const Json &json)
{
    const JsonReader r(json, "ThoughtReplyResult");
    return {r.reqString("conversation_id")};
}

namespace {

const char *const kDailyThoughts = "daily-thoughts";

} // namespace

QCoro::Task<QList<PoolThought>> DailyThoughtsApiService::fetchPool() const
{
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await client()->get(QStringLiteral("/daily-thoughts/pool"), auth);
    co_return readJsonList<PoolThought>(response.body, "daily thought pool", &PoolThought::fromJson);
}

QCoro::Task<DailyThought> DailyThoughtsApiService::send(QString body, QString tag) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["body"] = ss(body);
    json["tag"] = ss(tag);
    const RestResponse response = co_await client()->post(QStringLiteral("/daily-thoughts"), json, auth);
    co_return DailyThought::fromJson(response.jsonObject("daily thought"));
}

QCoro::Task<ThoughtReplyResult> DailyThoughtsApiService::reply(QString body, QString thoughtId) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["body"] = ss(body);
    const RestResponse response = co_await client()->post(letterPath(kDailyThoughts, thoughtId, "reply"), json, auth);
    co_return ThoughtReplyResult::fromJson(response.jsonObject("daily thought reply"));
}

QCoro::Task<> DailyThoughtsApiService::resonate(QString thoughtId) const
{
    const HttpHeaders auth = bearer();
    co_await client()->post(letterPath(kDailyThoughts, thoughtId, "resonate"), std::nullopt, auth);
}

QCoro::Task<> DailyThoughtsApiService::report(QString reason, QString thoughtId) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["reason"] = ss(reason);
    co_await client()->post(letterPath(kDailyThoughts, thoughtId, "report"), json, auth);
}

} // namespace velto
