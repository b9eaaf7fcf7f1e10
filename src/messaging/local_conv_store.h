#pragma once
// Pinned, muted and archived conversations: local to this device, never told to
// the service. Three sets of conversation ids, each kept in the preference store
// as a JSON array of text ("velto.local.pinned", "velto.local.muted",
// "velto.local.archived"), and offered to the screens as one LocalConvState.
#include "foundation/async_value.h"
#include "foundation/failure_reporter.h"
#include "foundation/key_value_store.h"
#include "foundation/serial_gate.h"

#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>

namespace velto {

// Each set keeps the order its ids were added in. A conversation may be in several.
struct LocalConvState {
    QStringList archived;
    QStringList pinned;
    QStringList muted;

    bool operator==(const LocalConvState &) const = default;
};

// Stateless: every change reads the stored set afresh and writes it back, one change
// of a set at a time.
class LocalConvStore {
public:
    static inline const QString kPinnedKey = QStringLiteral("velto.local.pinned");
    static inline const QString kMutedKey = QStringLiteral("velto.local.muted");
    static inline const QString kArchivedKey = QStringLiteral("velto.local.archived");

    explicit LocalConvStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    // A missing key, or a value that is not a JSON array of text, is the empty set.
    QCoro::Task<QStringList> loadPinned() { return loadSet(kPinnedKey); }
    QCoro::Task<QStringList> loadMuted() { return loadSet(kMutedKey); }
    QCoro::Task<QStringList> loadArchived() { return loadSet(kArchivedKey); }

    QCoro::Task<> pin(QString id) { return changeSet(kPinnedKey, id, true); }
    QCoro::Task<> unpin(QString id) { return changeSet(kPinnedKey, id, false); }
    QCoro::Task<> mute(QString id) { return changeSet(kMutedKey, id, true); }
    QCoro::Task<> unmute(QString id) { return changeSet(kMutedKey, id, false); }
    QCoro::Task<> archive(QString id) { return changeSet(kArchivedKey, id, true); }
    QCoro::Task<> unarchive(QString id) { return changeSet(kArchivedKey, id, false); }

    static QStringList parseSet(const std::optional<QString> &value);

private:
    QCoro::Task<QStringList> loadSet(QString key);
    QCoro::Task<> changeSet(QString key, QString id, bool add);

    std::shared_ptr<KeyValueStore> m_store;
    KeyedSerialGate m_gates;
};

// The sets as the screens see them. Every change replaces the state at once and
// then writes; its task completes when the write has (a failed write reaches the
// caller and is not retried; the state keeps the change).
//
// The sets load once, when the notifier is made. Changes made before that load
// completes are laid over what loads, so none of them is undone by it.
class LocalConvNotifier : public StateHolder<LocalConvState> {
public:
    LocalConvNotifier(std::shared_ptr<LocalConvStore> store, ReportFailure report = {});

    QCoro::Task<> togglePin(QString id);
    QCoro::Task<> toggleMute(QString id);
    QCoro::Task<> archive(QString id);
    QCoro::Task<> unarchive(QString id);

    bool isLoaded() const { return m_loaded; }
    const std::shared_ptr<LocalConvStore> &store() const { return m_store; }

private:
    enum class Set { Archived, Pinned, Muted };
    struct Change {
        Set set;
        QString id;
        bool add;
    };
    static void apply(LocalConvState &state, const Change &change);
    QCoro::Task<> change(Change c);
    QCoro::Task<> load();

    std::shared_ptr<LocalConvStore> m_store;
    ReportFailure m_report;
    bool m_loaded = false;
    QList<Change> m_beforeLoad;
};

} // namespace velto
