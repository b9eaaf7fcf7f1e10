#pragma once
// How the work clients read the service's answers: strict, with one FormatError for
// any shape that is not the expected one, and no partial lists.
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

// A reader of one record that must be a JSON object.
JsonReader workRecordReader(const Json &json, const char *record);

// A list answer: null or an empty body is the empty list, anything but an array of
// objects fails, and the first bad element fails the whole list.
template <class T>
QList<T> readWorkList(const QByteArray &body, const char *what)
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
        out.append(T::fromJson(element));
    return out;
}

// An object answer: anything but a JSON object fails.
Json readWorkObject(const QByteArray &body, const char *what);

// One GET of a record or of a list, read as above.
template <class T>
QCoro::Task<T> fetchWorkObject(std::shared_ptr<const RestClient> http, HttpHeaders auth, QString path, const char *what)
{
    const RestResponse response = co_await http->get(path, auth);
    co_return T::fromJson(readWorkObject(response.body, what));
}
template <class T>
QCoro::Task<QList<T>> fetchWorkList(std::shared_ptr<const RestClient> http, HttpHeaders auth, QString path,
                                    const char *what)
{
    const RestResponse response = co_await http->get(path, auth);
    co_return readWorkList<T>(response.body, what);
}

} // namespace velto
