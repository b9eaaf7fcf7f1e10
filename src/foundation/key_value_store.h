#pragma once
// One asynchronous key-value interface for what the device keeps locally: text
// values under text keys. Two implementations: over the preference store (small
// device settings; with the in-memory preference store it is the twin that tests
// use) and over the local database (local_database.h), for data that grows with
// every conversation.
//
// Every implementation lands operations in the order they were called: a write
// that nobody awaits is still never overtaken by a later write of the same key.
#include "foundation/preference_store.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

struct KeyValueEntry {
    QString key;
    QString value;

    bool operator==(const KeyValueEntry &) const = default;
};

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The value, or none when the key has none (or its value is damaged; see the
    // implementation). A failure of the store itself is thrown.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Completes once the value is stored; a failed write is thrown.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key without a value is no error.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Every entry whose key begins with `prefix`, ascending by the keys' UTF-8 bytes.
    // The prefix is matched literally ("_" and "%" are ordinary characters).
    virtual QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) = 0;
};

// Over the preference store, as text values. A key that holds another type than
// text reads as none.
class PreferenceKeyValueStore final : public KeyValueStore {
public:
    explicit PreferenceKeyValueStore(std::shared_ptr<PreferenceStore> preferences)
        : m_preferences(std::move(preferences))
    {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) override;

    const std::shared_ptr<PreferenceStore> &preferences() const { return m_preferences; }

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

// The key range [prefix, upper) that holds exactly the UTF-8 keys beginning with
// `prefix`; `upper` is empty when the range is open at the top.
struct KeyRange {
    QByteArray lower;
    QByteArray upper;
};
KeyRange prefixKeyRange(const QString &prefix);

} // namespace velto
