#pragma once
// How the work clients read the service's answers: strict, with one FormatError for
// any shape that is not the expected one, and no partial lists.
#include "foundation/json.h"
#include "foundation/json_list.h"
#include "foundation/rest_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

// A reader of one record that must be a JSON object.
JsonReader workRecordReader(const Json &json, const char *record);

// One GET of a record (`RestResponse::jsonObject`) or of a list (`readJsonList`).
template <class T>
QCoro::Task<T> fetchWorkObject(std::shared_ptr<const RestClient> http, HttpHeaders auth, QString path, const char *what)
{
    const RestResponse response = co_await http->get(path, auth);
    co_return T::fromJson(response.jsonObject(what));
}
template <class T>
QCoro::Task<QList<T>> fetchWorkList(std::shared_ptr<const RestClient> http, HttpHeaders auth, QString path,
                                    const char *what)
{
    const RestResponse response = co_await http->get(path, auth);
    co_return readJsonList<T>(response.body, what, &T::fromJson);
}

} // namespace velto
