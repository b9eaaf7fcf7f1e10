#include "letters/letter_reading.h"

#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

QString letterPath(const char *collection, const QString &id, const char *action)
{
    // "." and ".." stay dot segments however they are written, and would name
    // another path of the API; no letter or thought is called so.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("not an id: \"%1\"").arg(id));
    QString path = QLatin1Char('/') + QLatin1String(collection) + QLatin1Char('/') + pathSegment(id);
    if (action)
        path += QLatin1Char('/') + QLatin1String(action);
    return path;
}

} // namespace velto
