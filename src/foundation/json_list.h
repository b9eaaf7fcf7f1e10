#pragma once
// Reading the service's list answers, the same way in every area.
#include "foundation/errors.h"
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velto {

// What JSON null means as a list answer: most lists read it as the empty list; a
// client whose service never sends null refuses it as it refuses any other non-list.
enum class JsonNullList { Empty, Fails };

// A list answer: an empty body is the empty list, and so is JSON null unless `null`
// says otherwise; anything but an array is a FormatError naming `what`. Each element
// is read by `read`, and the first bad one fails the whole list (no partial lists).
template <class T, class Read>
QList<T> readJsonList(const QByteArray &body, const char *what, Read read, JsonNullList null = JsonNullList::Empty,
                      const JsonLimits &limits = JsonLimits::reply())
{
    if (body.trimmed().isEmpty())
        return {};
    const Json json = parseJson(body, limits);
    if (json.is_null() && null == JsonNullList::Empty)
        return {};
    if (!json.is_array())
        throw FormatError(QStringLiteral("%1: expected a JSON list").arg(QLatin1String(what)));
    QList<T> out;
    out.reserve(qsizetype(json.size()));
    for (const Json &element : json)
        out.append(read(element));
    return out;
}

} // namespace velto
