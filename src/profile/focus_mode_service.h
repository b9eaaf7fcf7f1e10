#pragma once
// Focus mode ("조용한 모드"): a switch, an optional daily window and the contacts
// that always ring, kept on this device only under "focus.mode.v1". The notifier
// feeds the shell's `focusActiveNowProvider` and recomputes it at each edge of the
// window, on resume and when the time zone changes.
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/preference_store.h"

#include <QObject>
#include <QStringList>
#include <QTime>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

struct FocusModeState {
    static inline const QString kPreferenceKey = QStringLiteral("focus.mode.v1");

    bool enabled = false;
    std::optional<QTime> scheduleStart;
    std::optional<QTime> scheduleEnd;
    QStringList exceptionContactIds; // insertion-ordered, no duplicates

    bool operator==(const FocusModeState &) const = default;

    bool hasSchedule() const { return scheduleStart && scheduleEnd; }
    bool isActiveAt(const QTime &t) const;

    // A given value replaces its field; `clearSchedule` drops both ends whatever was given.
    struct Changes {
        std::optional<bool> enabled = {};
        std::optional<QTime> scheduleStart = {};
        std::optional<QTime> scheduleEnd = {};
        std::optional<QStringList> exceptionContactIds = {};
        bool clearSchedule = false;
    };
    FocusModeState copyWith(const Changes &changes) const;

    Json toJson() const;
    // Missing or null keys take their defaults; any other type is a FormatError.
    static FocusModeState fromJson(const Json &json);
};

// The window [start, end) in minutes of the day; equal ends cover the whole day,
// a start after the end runs over midnight.
bool focusWithinWindow(const QTime &now, const QTime &start, const QTime &end);
// A stored minute count as a time of day, both moduli non-negative (−30 → 00:30).
QTime focusFromMinutes(qint64 minutes);

class FocusModeNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    using ZoneSource = std::function<QTimeZone()>;
    // Reads the stored state at once (the store is synchronous), so no change can
    // come before the load and be overwritten by it. `active` is the kept holder that
    // the chat list reads.
    FocusModeNotifier(std::shared_ptr<PreferenceStore> prefs, std::shared_ptr<Clock> clock, ZoneSource zone,
                      StateHolder<bool> &active, QObject *parent = nullptr);

    const FocusModeState &state() const { return m_state; }

    void setEnabled(bool enabled);
    void setSchedule(const QTime &start, const QTime &end);
    void clearSchedule();
    void toggleException(const QString &accountId);
    void setExceptions(const QStringList &ids);

    // Recomputes the active value now (resume, a time-zone change, a window edge).
    void recompute();

private:
    void apply(FocusModeState next);
    void persist();
    void armEdgeTimer();

    std::shared_ptr<PreferenceStore> m_prefs;
    std::shared_ptr<Clock> m_clock;
    ZoneSource m_zone;
    StateHolder<bool> &m_active;
    FocusModeState m_state;
    ClockTimer m_edge;
};

} // namespace velto
