#pragma once
// Reading rules shared by the records of the messaging clients: a required key must
// be present with its JSON type, numbers are JSON numbers cut to 64-bit integers,
// and one bad item fails the whole reply with a FormatError.
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/json_list.h"

#include <QByteArray>
#include <QString>

namespace velto {

// A required JSON number, any fraction cut off.
inline qint64 reqNumber(const JsonReader &r, const char *key)
{
    const std::optional<qint64> v = r.optNumberAsInt(key);
    if (!v)
        r.fail(key, "a number");
    return *v;
}

// An optional object reply: none for an empty body or JSON null, else it must be an object.
inline std::optional<Json> optionalJsonObject(const QByteArray &body, const char *what)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    Json json = parseJson(body, JsonLimits::reply());
    if (json.is_null())
        return std::nullopt;
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return json;
}

} // namespace velto
