#pragma once
// Ids that go into request paths come from the service and from peers' messages and
// travel with the user's bearer: each is sent as exactly one percent-encoded path
// segment, and an empty id is refused before any request.
#include "foundation/codec.h"
#include "foundation/errors.h"

#include <QString>
#include <QUrl>

namespace velto {

inline QString commerceIdSegment(const QString &id, const char *what)
{
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("%1 is empty").arg(QLatin1String(what)));
    // The URL parser turns "%2E%2E" back into a dot-segment and resolves it away, so
    // "." and ".." cannot be sent as ids at all; no real id is either.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("%1 is a dot-segment").arg(QLatin1String(what)));
    return pathSegment(id);
}

// A query value that keeps "&", "=", "+" and "#" inside the value.
inline QString commerceQueryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace velto
