#include "foundation/preference_store.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

JsonFilePreferenceStore::JsonFilePreferenceStore(QString path, CorruptionReporter onCorrupt) : m_path(std::move(path))
{
    QFile f(m_path);
    if (!f.exists())
        return;
    QString reason;
    if (!f.open(QIODevice::ReadOnly)) {
        reason = f.errorString();
    } else {
        const QByteArray data = f.readAll();
        f.close();
        try {
            Json j = parseJson(data);
            if (j.is_object()) {
                m_values = std::move(j);
                return;
            }
            reason = QStringLiteral("not a JSON object");
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    // Never overwrite an earlier copy kept aside in the same millisecond.
    const QString stem = m_path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    QString aside = stem;
    for (int n = 1; QFile::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(m_path, aside))
        qWarning().noquote() << "[Preferences] could not keep the unreadable file aside:" << aside;
    qWarning().noquote() << "[Preferences] unreadable preference file replaced:" << reason;
    if (onCorrupt)
        onCorrupt(m_path, reason);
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
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "[Preferences] cannot write" << m_path << f.errorString();
        return;
    }
    f.write(QByteArray::fromStdString(m_values.dump(2)));
    if (!f.commit())
        qWarning().noquote() << "[Preferences] cannot write" << m_path << f.errorString();
}

} // namespace velto
