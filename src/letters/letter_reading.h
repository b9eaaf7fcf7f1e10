#pragma once
// Reading rules the letter records share beyond the messaging clients' ones.
#include "foundation/json.h"

#include <QString>
#include <QStringList>

namespace velto {

// An optional list of texts: absent or null is the empty list; anything but an
// array, or one element that is not text, fails the record.
inline QStringList textListOr(const JsonReader &r, const char *key)
{
    QStringList out;
    const Json *list = r.optArray(key);
    if (!list)
        return out;
    for (const Json &e : *list) {
        if (!e.is_string())
            r.fail(key, "a list of texts");
        out << qs(e.get<std::string>());
    }
    return out;
}

// The path of one letter or thought: the id stays one percent-encoded segment, so
// that an id can never reach another path of the API with the bearer. An empty id,
// "." or ".." is an ArgumentError.
QString letterPath(const char *collection, const QString &id, const char *action = nullptr);

} // namespace velto
