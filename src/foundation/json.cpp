#include "foundation/json.h"

#include <cmath>

namespace velto {

Json parseJson(const QByteArray &text)
{
    try {
        return Json::parse(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::exception &e) {
        throw FormatError(QStringLiteral("invalid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

Json parseJsonObject(const QByteArray &text, const char *what)
{
    Json j = parseJson(text);
    if (!j.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return j;
}

QByteArray dumpJson(const Json &value)
{
    // Strict: text that is not UTF-8 must never reach the wire.
    const std::string s = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

JsonReader::JsonReader(const Json &object, const char *record) : m_obj(object), m_record(record)
{
    if (!object.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(record)));
}

void JsonReader::fail(const char *key, const char *expected) const
{
    throw FormatError(
        QStringLiteral("%1.%2: expected %3").arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(expected)));
}

const Json *JsonReader::find(const char *key) const
{
    auto it = m_obj.find(key);
    if (it == m_obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool JsonReader::has(const char *key) const { return find(key) != nullptr; }

QString JsonReader::reqString(const char *key) const
{
    const Json *v = find(key);
    if (!v || !v->is_string())
        fail(key, "text");
    return qs(v->get_ref<const std::string &>());
}

std::optional<QString> JsonReader::optString(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, "text");
    return qs(v->get_ref<const std::string &>());
}

QString JsonReader::stringOr(const char *key, const QString &fallback) const
{
    return optString(key).value_or(fallback);
}

qint64 JsonReader::reqInt(const char *key) const
{
    auto v = optInt(key);
    if (!v)
        fail(key, "an integer");
    return *v;
}

std::optional<qint64> JsonReader::optInt(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(key, "an integer in range");
        return static_cast<qint64>(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    fail(key, "an integer");
}

qint64 JsonReader::intOr(const char *key, qint64 fallback) const { return optInt(key).value_or(fallback); }

std::optional<qint64> JsonReader::optNumberAsInt(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer() || v->is_number_unsigned())
        return optInt(key);
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            fail(key, "a number in range");
        return static_cast<qint64>(std::trunc(d));
    }
    fail(key, "a number");
}

std::optional<double> JsonReader::optDouble(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        fail(key, "a number");
    return v->get<double>();
}

double JsonReader::doubleOr(const char *key, double fallback) const { return optDouble(key).value_or(fallback); }

bool JsonReader::reqBool(const char *key) const
{
    auto v = optBool(key);
    if (!v)
        fail(key, "a boolean");
    return *v;
}

std::optional<bool> JsonReader::optBool(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(key, "a boolean");
    return v->get<bool>();
}

bool JsonReader::boolOr(const char *key, bool fallback) const { return optBool(key).value_or(fallback); }

const Json *JsonReader::optObject(const char *key) const
{
    const Json *v = find(key);
    if (v && !v->is_object())
        fail(key, "an object");
    return v;
}

const Json *JsonReader::optArray(const char *key) const
{
    const Json *v = find(key);
    if (v && !v->is_array())
        fail(key, "an array");
    return v;
}

const Json &JsonReader::reqObject(const char *key) const
{
    const Json *v = optObject(key);
    if (!v)
        fail(key, "an object");
    return *v;
}

const Json &JsonReader::reqArray(const char *key) const
{
    const Json *v = optArray(key);
    if (!v)
        fail(key, "an array");
    return *v;
}

} // namespace velto
