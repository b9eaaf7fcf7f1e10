#pragma once
#include "foundation/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velto {

// Typed key-value preferences. Reading a key with another type than it was written
// with answers absent (and never converts silently).
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setBool(const QString &key, bool value) { put(key, Json(value)); }
    void setInt(const QString &key, qint64 value) { put(key, Json(value)); }
    void setDouble(const QString &key, double value) { put(key, Json(value)); }
    void setString(const QString &key, const QString &value) { put(key, Json(ss(value))); }
    void setStringList(const QString &key, const QStringList &value);

    virtual bool contains(const QString &key) const = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;

protected:
    virtual std::optional<Json> lookup(const QString &key) const = 0;
    virtual void put(const QString &key, Json value) = 0;
};

class InMemoryPreferenceStore : public PreferenceStore {
public:
    bool contains(const QString &key) const override { return m_values.contains(ss(key)); }
    void remove(const QString &key) override { m_values.erase(ss(key)); }
    QStringList keys() const override;

protected:
    std::optional<Json> lookup(const QString &key) const override;
    void put(const QString &key, Json value) override { m_values[ss(key)] = std::move(value); }

    Json m_values = Json::object();
};

// One JSON file, rewritten atomically on every change. A file that cannot be read
// is reported, kept aside as "<name>.corrupt-<time>" and replaced by an empty store:
// never half-read.
class JsonFilePreferenceStore final : public InMemoryPreferenceStore {
public:
    using CorruptionReporter = std::function<void(const QString &path, const QString &reason)>;
    explicit JsonFilePreferenceStore(QString path, CorruptionReporter onCorrupt = {});

    void remove(const QString &key) override;
    const QString &path() const { return m_path; }

protected:
    void put(const QString &key, Json value) override;

private:
    void save();
    QString m_path;
};

} // namespace velto
