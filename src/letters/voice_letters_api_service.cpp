/*
 * Implements the voice letters' REST calls and turns their JSON replies into records, or their
 * records into JSON. Each call first takes the bearer headers, sends one request on the service's
 * client and, where there is a reply body, reads it with the matching fromJson. Unknown statuses
 * and absent optional keys fall back to the records' defaults. Replies are sent with a fresh
 * client message id made from the clock.
 */
#include "letters/voice_letters_api_service.h"

#include "letters/letter_reading.h"
#include "messaging/record_reading.h"

#include <chrono>

namespace velto {

PoolVoiceLetter PoolVoiceLetter::fromJson(const Json &json)
{
    const JsonReader r(json, "PoolVoiceLetter");
    PoolVoiceLetter l;
    l.letterId = r.reqString("letter_id");
    // A missing sender_handle keeps the struct's default handle.
    l.senderHandle = r.stringOr("sender_handle", l.senderHandle);
    // A missing duration reads as 0 ms.
    l.durationMs = r.optNumberAsInt("duration_ms").value_or(0);
    l.interestTags = textListOr(r, "interest_tags");
    return l;
}

VoiceLetter VoiceLetter::fromJson(const Json &json)
{
    const JsonReader r(json, "VoiceLetter");
    VoiceLetter l;
    l.letterId = r.reqString("letter_id");
    const QString status = r.stringOr("status", {});
    // A missing or unknown status leaves the default, floating; only these four strings change it.
    if (status == QLatin1String("delivered"))
        l.status = VoiceLetterStatus::delivered;
    else if (status == QLatin1String("replied"))
        l.status = VoiceLetterStatus::replied;
    else if (status == QLatin1String("expired"))
        l.status = VoiceLetterStatus::expired;
    else if (status == QLatin1String("withdrawn"))
        l.status = VoiceLetterStatus::withdrawn;
    l.createdAt = r.stringOr("created_at", {});
    l.replyConvId = r.optString("reply_conv_id");
    // expires_at and listened are read, and their values are dropped; the record keeps neither.
    r.optString("expires_at");
    r.optBool("listened");
    return l;
}

VoiceLetterListenResult VoiceLetterListenResult::fromJson(const Json &json)
{
    const JsonReader r(json, "VoiceLetterListenResult");
    return {r.reqString("playback_url")};
}

VoiceLetterReplyResult VoiceLetterReplyResult::fromJson(const Json &json)
{
    const JsonReader r(json, "VoiceLetterReplyResult");
    return {r.reqString("conversation_id")};
}

Json ThrowVoiceLetter::toJson() const
{
    Json json = Json::object();
    json["media_object_id"] = ss(mediaObjectId);
    // media_object_id and duration_ms are always sent, even when empty or 0.
    json["duration_ms"] = durationMs;
    if (!interestTags.isEmpty()) {
        Json list = Json::array();
        for (const QString &t : interestTags)
            list.push_back(ss(t));
        json["interest_tags"] = std::move(list);
    }
    // A filter set to an empty string is still sent; only an absent one is left out.
    if (genderFilter)
        json["gender_filter"] = ss(*genderFilter);
    if (ageGroupFilter)
        json["age_group_filter"] = ss(*ageGroupFilter);
    if (transcript)
        json["transcript"] = ss(*transcript);
    return json;
}

RestOptions voiceLettersRestOptions(const QString &apiBase)
{
    RestOptions o = standardRestOptions(apiBase);
    // Only the receive timeout changes; every other option comes from the standard set.
    o.receiveTimeoutMs = 30000;
    return o;
}

namespace {

const char *const kVoiceLetters = "voice-letters";

} // namespace

QString VoiceLettersApiService::newClientMessageId()
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // For example, 255 µs would give "cff". Two calls within the same microsecond return the same
    // id.
    return QLatin1Char('c') + QString::number(qulonglong(micros), 16);
}

QCoro::Task<QList<PoolVoiceLetter>> VoiceLettersApiService::getPool() const
{
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await client()->get(QStringLiteral("/voice-letters/pool"), auth);
    const Json json = response.jsonObject("voice letter pool");
    const JsonReader r(json, "VoiceLetterPool");
    QList<PoolVoiceLetter> out;
    // The pool hands out at most one letter, so the list is either empty or holds one record.
    if (const Json *letter = r.optObject("letter"))
        out.append(PoolVoiceLetter::fromJson(*letter));
    co_return out;
}

QCoro::Task<VoiceLetter> VoiceLettersApiService::throwLetter(ThrowVoiceLetter letter) const
{
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await client()->post(QStringLiteral("/voice-letters"), letter.toJson(), auth);
    co_return VoiceLetter::fromJson(response.jsonObject("voice letter"));
}

QCoro::Task<VoiceLetterListenResult> VoiceLettersApiService::listen(QString letterId) const
{
    const HttpHeaders auth = bearer();
    // The listen request has no body; the playback address comes back as playback_url.
    const RestResponse response =
        co_await client()->post(letterPath(kVoiceLetters, letterId, "listen"), std::nullopt, auth);
    co_return VoiceLetterListenResult::fromJson(response.jsonObject("voice letter listen"));
}

QCoro::Task<VoiceLetterReplyResult> VoiceLettersApiService::reply(QString letterId) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    // A new id is made on every call, so a retried reply sends a different id.
    json["client_message_id"] = ss(newClientMessageId());
    const RestResponse response = co_await client()->post(letterPath(kVoiceLetters, letterId, "reply"), json, auth);
    co_return VoiceLetterReplyResult::fromJson(response.jsonObject("voice letter reply"));
}

QCoro::Task<> VoiceLettersApiService::skip(QString letterId) const
{
    const HttpHeaders auth = bearer();
    co_await client()->post(letterPath(kVoiceLetters, letterId, "skip"), std::nullopt, auth);
}

QCoro::Task<> VoiceLettersApiService::report(QString letterId, QString reason) const
{
    const HttpHeaders auth = bearer();
    Json json = Json::object();
    json["reason"] = ss(reason);
    co_await client()->post(letterPath(kVoiceLetters, letterId, "report"), json, auth);
}

QCoro::Task<> VoiceLettersApiService::withdraw(QString letterId) const
{
    const HttpHeaders auth = bearer();
    // The letter's own path with no suffix, removed with DELETE.
    co_await client()->del(letterPath(kVoiceLetters, letterId), std::nullopt, auth);
}

QCoro::Task<QList<VoiceLetter>> VoiceLettersApiService::getMine() const
{
    const HttpHeaders auth = bearer();
    const RestResponse response = co_await client()->get(QStringLiteral("/voice-letters/me"), auth);
    co_return readJsonList<VoiceLetter>(response.body, "own voice letters", &VoiceLetter::fromJson);
}

} // namespace velto
