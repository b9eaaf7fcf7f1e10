#include "letters/glass_letters_api_service.h"

#include "letters/letter_reading.h"
#include "messaging/record_reading.h"

namespace velto {

PoolLetter PoolLetter::fromJson(const Json &json)
{
    const JsonReader r(json, "PoolLetter");
    PoolLetter l;
    l.id = r.reqString("id");
    l.body = r.stringOr("body", {});
    l.tags = textListOr(r, "tags");
    l.senderHandle = r.stringOr("sender_handle", l.senderHandle);
    l.isRead = r.boolOr("is_read", false);
    r.optString("expires_at");
    return l;
}

GlassLetterStatus glassLetterStatusFrom(const JsonReader &r)
{
    const QString s = r.stringOr("status", {});
    if (s == QLatin1String("replied"))
        return GlassLetterStatus::replied;
    if (s == QLatin1String("expired"))
        return GlassLetterStatus::expired;
    if (s == QLatin1String("blocked"))
        return GlassLetterStatus::blocked;
    return GlassLetterStatus::sent;
}

GlassLetter GlassLetter::fromJson(const Json &json)
{
    const JsonReader r(json, "GlassLetter");
    GlassLetter l;
    l.id = r.reqString("id");
    l.body = r.stringOr("body", {});
    l.status = glassLetterStatusFrom(r);
    l.createdAt = r.stringOr("created_at", {});
    l.conversationId = r.optString("conversation_id");
    textListOr(r, "tags");
    for (const char *key : {"expires_at", "filter_gender", "filter_age_range"})
        r.optString(key);
    return l;
}

GlassLetterReplyResult GlassLetterReplyResult::fromJson(const Json &json)
{
    const JsonReader r(json, "GlassLetterReplyResult");
    return {r.reqString("conversation_id")};
}

namespace {

const char *const kGlassLetters = "glass-letters";

} // namespace

QCoro::Task<QList<PoolLetter>> GlassLettersApiService::fetchPool() const
{
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await client()->get(QStringLiteral("/glass-letters/pool"), auth);
    co_return readJsonList<PoolLetter>(response.body, "glass letter pool", &PoolLetter::fromJson);
}

QCoro::Task<GlassLetter> GlassLettersApiService::send(QString body, QStringList tags,
                                                      std::optional<QString> genderFilter,
                                                      std::optional<QString> ageFilter) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["body"] = ss(body);
    if (!tags.isEmpty()) {
        Json list = Json::array();
        for (const QString &t : tags)
            list.push_back(ss(t));
        json["tags"] = std::move(list);
    }
    if (genderFilter)
        json["filter_gender"] = ss(*genderFilter);
    if (ageFilter)
        json["filter_age_range"] = ss(*ageFilter);
    const RestResponse response = co_await client()->post(QStringLiteral("/glass-letters"), json, auth);
    co_return GlassLetter::fromJson(response.jsonObject("glass letter"));
}

QCoro::Task<> GlassLettersApiService::cancel(QString letterId) const
{
    const HttpHeaders auth = bearer();
    co_await client()->del(letterPath(kGlassLetters, letterId), std::nullopt, auth);
}

QCoro::Task<GlassLetterReplyResult> GlassLettersApiService::reply(QString letterId, QString body) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["body"] = ss(body);
    const RestResponse response = co_await client()->post(letterPath(kGlassLetters, letterId, "reply"), json, auth);
    co_return GlassLetterReplyResult::fromJson(response.jsonObject("glass letter reply"));
}

QCoro::Task<> GlassLettersApiService::report(QString letterId, QString reason) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["reason"] = ss(reason);
    co_await client()->post(letterPath(kGlassLetters, letterId, "report"), json, auth);
}

QCoro::Task<QList<GlassLetter>> GlassLettersApiService::fetchMine() const
{
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await client()->get(QStringLiteral("/glass-letters/me"), auth);
    co_return readJsonList<GlassLetter>(response.body, "own glass letters", &GlassLetter::fromJson);
}

} // namespace velto
