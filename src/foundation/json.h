#pragma once
#include "foundation/errors.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace velto {

// Everything that crosses the wire or is stored is ordered JSON: key order is kept
// on output, 4 and 4.0 stay apart, and ill-formed UTF-8 is rejected on input.
using Json = nlohmann::ordered_json;

inline QString qs(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ss(const QString &s) { return s.toUtf8().toStdString(); }

// Parses JSON text; throws FormatError (never nlohmann's exceptions) on bad input.
Json parseJson(const QByteArray &text);
// Parses JSON text that must be an object.
Json parseJsonObject(const QByteArray &text, const char *what = "document");
// Serialises compactly, as the service expects.
QByteArray dumpJson(const Json &value);

// Strict reader of one JSON object, following the rules that every record uses:
// a required key must be present with its type; an optional key may be absent or
// null (both count as absent) but fails when present with another type. Every
// failure is a FormatError naming the record and the key.
class JsonReader {
public:
    JsonReader(const Json &object, const char *record);

    QString reqString(const char *key) const;
    std::optional<QString> optString(const char *key) const;
    QString stringOr(const char *key, const QString &fallback) const;

    qint64 reqInt(const char *key) const;
    std::optional<qint64> optInt(const char *key) const;
    qint64 intOr(const char *key, qint64 fallback) const;
    // A JSON number taken as an integer with any fraction cut off.
    std::optional<qint64> optNumberAsInt(const char *key) const;

    std::optional<double> optDouble(const char *key) const;
    double doubleOr(const char *key, double fallback) const;

    bool reqBool(const char *key) const;
    std::optional<bool> optBool(const char *key) const;
    bool boolOr(const char *key, bool fallback) const;

    const Json *optObject(const char *key) const;
    const Json *optArray(const char *key) const;
    const Json &reqObject(const char *key) const;
    const Json &reqArray(const char *key) const;

    bool has(const char *key) const; // present and not null
    const Json &raw() const { return m_obj; }

    [[noreturn]] void fail(const char *key, const char *expected) const;

private:
    const Json *find(const char *key) const;
    const Json &m_obj;
    const char *m_record;
};

} // namespace velto
