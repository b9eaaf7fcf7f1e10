#pragma once
// Reading rules shared by the records of the messaging clients: a required key must
// be present with its JSON type, numbers are JSON numbers cut to 64-bit integers,
// and one bad item fails the whole reply with a FormatError.
#include "foundation/errors.h"
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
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

// A list reply: an empty body or JSON null is the empty list; anything but an array
// fails; each element is read by `read`, and the first bad one fails the whole list.
template <class T, class Read>
QList<T> readJsonList(const QByteArray &body, const char *what, Read read)
{
    if (body.trimmed().isEmpty())
        return {};
    const Json json = parseJson(body, JsonLimits::reply());
    if (json.is_null())
        return {};
    if (!json.is_array())
        throw FormatError(QStringLiteral("%1: expected a JSON list").arg(QLatin1String(what)));
    QList<T> out;
    out.reserve(qsizetype(json.size()));
    for (const Json &element : json)
        out.append(read(element));
    return out;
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
