#include "work/work_json.h"

namespace velto {

JsonReader workRecordReader(const Json &json, const char *record)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(record)));
    return JsonReader(json, record);
}

Json readWorkObject(const QByteArray &body, const char *what)
{
    if (body.trimmed().isEmpty())
        throw FormatError(QStringLiteral("%1: expected a JSON object, got nothing").arg(QLatin1String(what)));
    Json json = parseJson(body, JsonLimits::reply());
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return json;
}

} // namespace velto
