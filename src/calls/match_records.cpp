/*
 * Implements match state updates and duration, phase names, and the JSON readers and writers of
 * the match records. Each reader first requires a JSON object, then reads required keys through a
 * JsonReader that fails with the record's name. The signal event can be written back out with the
 * same key names for sending. The age verdict's signing text is built here from the same fields
 * the verdict request carries.
 */
#include "calls/match_records.h"

#include "foundation/errors.h"

namespace velto {

QString matchPhaseName(MatchPhase phase)
{
    switch (phase) {
    case MatchPhase::idle:
        return QStringLiteral("idle");
    case MatchPhase::entering:
        return QStringLiteral("entering");
    case MatchPhase::searching:
        return QStringLiteral("searching");
    case MatchPhase::waiting:
        return QStringLiteral("waiting");
    case MatchPhase::matched:
        return QStringLiteral("matched");
    case MatchPhase::connected:
        return QStringLiteral("connected");
    case MatchPhase::ended:
        return QStringLiteral("ended");
    }
    return {};
}

MatchState MatchState::copyWith(const Change &c) const
{
    // Each optional in the change only overwrites when set, so a Change with just phase ended
    // keeps the match id, mode and peer fields.
    MatchState s = *this;
    if (c.phase)
        s.phase = *c.phase;
    if (c.matchId)
        s.matchId = c.matchId;
    if (c.mode)
        s.mode = c.mode;
    if (c.peerHandle)
        s.peerHandle = c.peerHandle;
    if (c.peerTrustLabel)
        s.peerTrustLabel = c.peerTrustLabel;
    if (c.connectedAt)
        s.connectedAt = c.connectedAt;
    if (c.endedAt)
        s.endedAt = c.endedAt;
    if (c.presencePaused)
        s.presencePaused = *c.presencePaused;
    return s;
}

qint64 MatchState::durationMs(const QDateTime &now) const
{
    if (!connectedAt)
        return 0;
    // Example: connected 5 s before `now` with no end yields 5000; an end before the connection,
    // or `now` before it, is clamped to 0.
    return std::max<qint64>(0, connectedAt->msecsTo(endedAt.value_or(now)));
}

namespace {

void requireObject(const Json &j, const char *record)
{
    // The message carries the record's name, as in "TurnCredential: not a JSON object".
    if (!j.is_object())
        throw FormatError(QStringLiteral("%1: not a JSON object").arg(QLatin1String(record)));
}

} // namespace

MatchFoundEvent MatchFoundEvent::fromJson(const Json &event)
{
    requireObject(event, "MatchFoundEvent");
    const JsonReader r(event, "MatchFoundEvent");
    (void)r.optDouble("turn_hint_ttl");
    // match_id, mode and role are required; a missing peer_trust_label leaves it unset.
    return {r.reqString("match_id"), r.reqString("mode"), r.reqString("role"), r.optString("peer_trust_label")};
}

MatchSignalEvent MatchSignalEvent::fromJson(const Json &event)
{
    requireObject(event, "MatchSignalEvent");
    const JsonReader r(event, "MatchSignalEvent");
    return {r.reqString("match_id"), r.reqString("signal_type"), r.optString("sdp"), r.optString("ice_candidate"),
            r.optString("call_type")};
}

Json MatchSignalEvent::toJson() const
{
    Json j = Json::object();
    // The outgoing envelope type is always "match_signal"; optional fields are omitted, not
    // written as null.
    j["type"] = "match_signal";
    j["match_id"] = ss(matchId);
    j["signal_type"] = ss(signalType);
    if (sdp)
        j["sdp"] = ss(*sdp);
    if (iceCandidate)
        j["ice_candidate"] = ss(*iceCandidate);
    if (callType)
        j["call_type"] = ss(*callType);
    return j;
}

MatchSkippedEvent MatchSkippedEvent::fromJson(const Json &event)
{
    requireObject(event, "MatchSkippedEvent");
    const JsonReader r(event, "MatchSkippedEvent");
    (void)r.optString("reason");
    return {r.reqString("match_id")};
}

TurnCredential TurnCredential::fromJson(const Json &reply)
{
    requireObject(reply, "TurnCredential");
    const JsonReader r(reply, "TurnCredential");
    TurnCredential t;
    // Every entry of "urls" must be a text; one number in the list fails the whole credential.
    for (const Json &u : r.reqArray("urls")) {
        if (!u.is_string())
            r.fail("urls", "a list of texts");
        t.urls << qs(u.get<std::string>());
    }
    t.username = r.reqString("username");
    t.credential = r.reqString("credential");
    (void)r.optDouble("ttl");
    return t;
}

AgeVerdictResult AgeVerdictResult::fromJson(const Json &reply)
{
    requireObject(reply, "AgeVerdictResult");
    const JsonReader r(reply, "AgeVerdictResult");
    AgeVerdictResult a;
    a.band = r.reqString("band");
    a.escalateT2 = r.boolOr("escalate_t2", false);
    a.verdictId = r.reqString("verdict_id");
    const QString until = r.reqString("valid_until");
    // valid_until is tried first with milliseconds, then as a plain ISO date-time, and only a text
    // neither accepts fails the reply.
    a.validUntil = QDateTime::fromString(until, Qt::ISODateWithMs);
    if (!a.validUntil.isValid())
        a.validUntil = QDateTime::fromString(until, Qt::ISODate);
    if (!a.validUntil.isValid())
        r.fail("valid_until", "a date-time");
    return a;
}

QByteArray ageVerdictSigningText(const QString &nonce, const QString &band, int confidenceBucket,
                                 const QString &modelVersion)
{
    // Example: nonce "n", band "adult", bucket 3 and model "m1" give the UTF-8 bytes of
    // "velto-age-verdict-v1|n|adult|3|m1".
    return (QStringLiteral("velto-age-verdict-v1|") + nonce + QLatin1Char('|') + band + QLatin1Char('|') +
            QString::number(confidenceBucket) + QLatin1Char('|') + modelVersion)
        .toUtf8();
}

} // namespace velto
