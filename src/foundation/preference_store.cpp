/*
 * Implements typed preferences over one JSON object: each getter fetches through lookup and
 * answers only when the JSON type matches, and each setter builds a JSON value for put. The file
 * store loads its file once in the constructor; after that, every put or remove changes the
 * in-memory object first and then saves the whole object. Loading clears leftover temporaries,
 * then adopts the file, keeps it aside as corrupt, or makes the run read-only.
 */
#include "foundation/preference_store.h"
#include "foundation/private_file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velto {

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    auto v = lookup(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    auto v = lookup(key);
    // Only JSON integers count here, so a stored 2.5 or 3.0 reads as none; getDouble accepts both
    // kinds, and a stored 5 reads there as 5.0.
    if (!v || !v->is_number_integer())
        return std::nullopt;
    return v->get<qint64>();
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    auto v = lookup(key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    auto v = lookup(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return qs(v->get<std::string>());
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    auto v = lookup(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &e : *v) {
        // One non-string element makes the whole list absent, not a shortened list.
        if (!e.is_string())
            return std::nullopt;
        out << qs(e.get<std::string>());
    }
    return out;
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    Json a = Json::array();
    for (const auto &s : value)
        a.push_back(ss(s));
    put(key, std::move(a));
}

QStringList InMemoryPreferenceStore::keys() const
{
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out << qs(it.key());
    return out;
}

std::optional<Json> InMemoryPreferenceStore::lookup(const QString &key) const
{
    auto it = m_values.find(ss(key));
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

JsonFilePreferenceStore::JsonFilePreferenceStore(QString path, ProblemReporter onProblem)
    : m_path(std::move(path)), m_onProblem(std::move(onProblem))
{
    load();
}

void JsonFilePreferenceStore::report(Problem problem, const QString &reason) const
{
    qWarning().noquote() << "[Preferences]" << reason;
    if (m_onProblem)
        m_onProblem(problem, m_path, reason);
}

void JsonFilePreferenceStore::load()
{
    removeLeftoverTemporaries(m_path);
    QFile f(m_path);
    if (!f.exists())
        return;
    // A file that cannot be read says nothing about its content: it is neither kept
    // aside nor overwritten, whatever this run changes.
    const auto unreadable = [this](const QString &why) {
        m_readOnly = true;
        m_saved = false;
        report(Problem::Unreadable,
               QStringLiteral("cannot read %1 (%2); changes are kept for this run only").arg(m_path, why));
    };
    if (!f.open(QIODevice::ReadOnly))
        return unreadable(f.errorString());
    // The size is checked before reading, and the read asks for one byte more than the limit, so a
    // file that grew past the limit after this check is still caught below.
    const qint64 maxBytes = JsonLimits::storedFile().maxBytes;
    if (f.size() > maxBytes)
        return setAside(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    const QByteArray data = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return unreadable(f.errorString());
    f.close();
    if (data.size() > maxBytes)
        return setAside(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    try {
        Json j = parseJson(data, JsonLimits::storedFile());
        // After setAside the store keeps its empty object and stays writable, so the next change
        // writes a fresh file at the same path.
        if (!j.is_object())
            return setAside(QStringLiteral("not a JSON object"));
        m_values = std::move(j);
    } catch (const std::exception &e) {
        return setAside(QString::fromUtf8(e.what()));
    }
    // Files of earlier versions may have been readable by others.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void JsonFilePreferenceStore::setAside(const QString &reason)
{
    // Never overwrite an earlier copy kept aside in the same millisecond.
    const QString stem = m_path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    QString aside = stem;
    // When the stem is taken, the names tried are stem-1, stem-2 and so on until one is free.
    for (int n = 1; QFile::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    // The corrupt report is made whether or not the rename worked.
    if (!QFile::rename(m_path, aside))
        qWarning().noquote() << "[Preferences] could not keep the unreadable file aside:" << aside;
    report(Problem::Corrupt, QStringLiteral("unreadable preference file replaced: %1").arg(reason));
}

void JsonFilePreferenceStore::put(const QString &key, Json value)
{
    InMemoryPreferenceStore::put(key, std::move(value));
    save();
}

void JsonFilePreferenceStore::remove(const QString &key)
{
    InMemoryPreferenceStore::remove(key);
    save();
}

void JsonFilePreferenceStore::save()
{
    // A read-only run never touches the file; m_saved stays false, as set when the file proved
    // unreadable.
    if (m_readOnly)
        return;
    std::optional<QString> failure = ensurePrivateFolder(QFileInfo(m_path).absolutePath());
    if (!failure)
        failure = replacePrivateFile(m_path, QByteArray::fromStdString(m_values.dump(2)));
    if (!failure) {
        m_saved = true;
        return;
    }
    // One report per run of failures; the values stay in memory either way.
    if (m_saved)
        report(Problem::WriteFailed, QStringLiteral("preferences not saved: %1").arg(*failure));
    m_saved = false;
}

} // namespace velto
