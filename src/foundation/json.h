#pragma once
#include "foundation/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace velto {

// Everything that crosses the wire or is stored is ordered JSON: key order is kept
// on output, 4 and 4.0 stay apart, and ill-formed UTF-8 is rejected on input.
using Json = nlohmann::ordered_json;

inline QString qs(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ss(const QString &s) { return s.toUtf8().toStdString(); }

// What one document may hold. Whatever comes from the network or from disk is read
// under limits, so that no input can make the client recurse without end, use
// memory out of proportion, or spend more than linear time reading it.
struct JsonLimits {
    // Arrays and objects nested inside each other; the top level counts as 1.
    int maxDepth = 64;
    // Length of the text in bytes; 0: no limit.
    qsizetype maxBytes = 0;
    // Members of objects and elements of arrays, counted over the whole document; 0: no limit.
    qint64 maxEntries = 0;

    // Depth only: what every read has at least.
    static JsonLimits document() { return {}; }
    // One REST reply (the body itself is also capped by the client's size limit).
    static JsonLimits reply() { return {64, 16 * 1024 * 1024, 250'000}; }
    // One websocket frame.
    static JsonLimits frame() { return {64, 1024 * 1024, 20'000}; }
    // One file the client keeps on disk.
    static JsonLimits storedFile() { return {64, 8 * 1024 * 1024, 100'000}; }
};

// Input that is well-formed so far but exceeds one of its JsonLimits.
class JsonLimitError : public FormatError {
public:
    enum class Limit { Depth, Bytes, Entries };
    JsonLimitError(Limit limit, qint64 allowed, const QString &message)
        : FormatError{message}, m_limit(limit), m_allowed(allowed)
    {}
    const char *typeName() const override { return "JsonLimitError"; }
    Limit limit() const { return m_limit; }
    qint64 allowed() const { return m_allowed; }

private:
    Limit m_limit;
    qint64 m_allowed;
};

// Parses JSON text in time linear in its length, keeping the order of keys; a key
// that occurs twice in one object keeps its first place and takes its last value.
// Throws FormatError on bad input (never nlohmann's exceptions) and JsonLimitError
// on input beyond `limits`.
Json parseJson(QByteArrayView text, const JsonLimits &limits = JsonLimits::document());
// Parses JSON text that must be an object.
Json parseJsonObject(QByteArrayView text, const char *what = "document",
                     const JsonLimits &limits = JsonLimits::document());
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
