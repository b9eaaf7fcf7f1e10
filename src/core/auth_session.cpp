/*
 * Converts a space to and from its stored text, and an AuthSession to and from JSON. The text form
 * goes through the JSON object, so both forms use the same five string keys, and fromJsonText
 * fails on text that is not a JSON object or lacks any of those keys.
 */
#include "core/auth_session.h"

namespace velto {

QString veltoSpaceText(VeltoSpace space)
{
    // Any value other than Work yields "life", so this direction never throws.
    return space == VeltoSpace::Work ? QStringLiteral("work") : QStringLiteral("life");
}

VeltoSpace veltoSpaceFromText(const QString &text)
{
    if (text == QLatin1String("life"))
        return VeltoSpace::Life;
    if (text == QLatin1String("work"))
        return VeltoSpace::Work;
    // Matching is exact and case-sensitive: "Life" or " life" also ends here.
    throw FormatError(QStringLiteral("unknown space: %1").arg(text));
}

Json AuthSession::toJson() const
{
    Json j = Json::object();
    j["account_id"] = ss(accountId);
    j["device_id"] = ss(deviceId);
    j["space_id"] = ss(spaceId);
    j["access_token"] = ss(accessToken);
    j["refresh_token"] = ss(refreshToken);
    return j;
}

AuthSession AuthSession::fromJson(const Json &json)
{
    const JsonReader r(json, "AuthSession");
    return AuthSession{
        r.reqString("account_id"),   r.reqString("device_id"),     r.reqString("space_id"),
        r.reqString("access_token"), r.reqString("refresh_token"),
    };
}

QString AuthSession::toJsonText() const { return QString::fromUtf8(dumpJson(toJson())); }

AuthSession AuthSession::fromJsonText(const QString &text)
{
    return fromJson(parseJsonObject(text.toUtf8(), "AuthSession"));
}

} // namespace velto
