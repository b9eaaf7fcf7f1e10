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

// One JSON file, replaced in one step on every change, readable by the user only.
// Whatever goes wrong with the file, the values of this run stay in memory:
// - a file that was read but is not a JSON object (within the limits of a stored
//   file) is reported, kept aside as "<name>.corrupt-<time>" and replaced by an
//   empty store;
// - a file that cannot be read (an I/O or permission error) is reported and left
//   alone: the store starts empty and writes nothing for the rest of the run;
// - a change that cannot be saved (a full disk) is reported and kept in memory; the
//   file keeps its last saved state, and the next change tries again.
class JsonFilePreferenceStore final : public InMemoryPreferenceStore {
public:
    enum class Problem { Corrupt, Unreadable, WriteFailed };
    using ProblemReporter = std::function<void(Problem problem, const QString &path, const QString &reason)>;
    explicit JsonFilePreferenceStore(QString path, ProblemReporter onProblem = {});

    void remove(const QString &key) override;
    const QString &path() const { return m_path; }
    // Nothing is written in this run: the file could not be read.
    bool isReadOnly() const { return m_readOnly; }
    // The file holds every change made so far.
    bool isSaved() const { return m_saved; }

protected:
    void put(const QString &key, Json value) override;

private:
    void load();
    void setAside(const QString &reason);
    void save();
    void report(Problem problem, const QString &reason) const;

    QString m_path;
    ProblemReporter m_onProblem;
    bool m_readOnly = false;
    bool m_saved = true;
};

} // namespace velto
