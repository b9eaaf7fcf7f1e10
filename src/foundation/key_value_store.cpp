#include "foundation/key_value_store.h"

#include <algorithm>

namespace velto {

// The preference store answers at once: every operation finishes before its
// coroutine first suspends, so calls land in the order they were made.

QCoro::Task<std::optional<QString>> PreferenceKeyValueStore::read(QString key)
{
    co_return m_preferences->getString(key);
}

QCoro::Task<> PreferenceKeyValueStore::write(QString key, QString value)
{
    m_preferences->setString(key, value);
    co_return;
}

QCoro::Task<> PreferenceKeyValueStore::remove(QString key)
{
    m_preferences->remove(key);
    co_return;
}

QCoro::Task<QList<KeyValueEntry>> PreferenceKeyValueStore::readPrefix(QString prefix)
{
    QList<std::pair<QByteArray, KeyValueEntry>> found;
    for (const QString &key : m_preferences->keys()) {
        if (!key.startsWith(prefix))
            continue;
        if (std::optional<QString> value = m_preferences->getString(key))
            found.append({key.toUtf8(), KeyValueEntry{key, *value}});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<KeyValueEntry> out;
    out.reserve(found.size());
    for (auto &[bytes, entry] : found)
        out.append(std::move(entry));
    co_return out;
}

KeyRange prefixKeyRange(const QString &prefix)
{
    KeyRange range;
    range.lower = prefix.toUtf8();
    // The smallest byte string above every string that begins with the prefix: drop
    // trailing 0xff bytes and raise the last remaining byte by one.
    QByteArray upper = range.lower;
    while (!upper.isEmpty() && static_cast<unsigned char>(upper.back()) == 0xff)
        upper.chop(1);
    if (!upper.isEmpty())
        upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    range.upper = upper;
    return range;
}

} // namespace velto
