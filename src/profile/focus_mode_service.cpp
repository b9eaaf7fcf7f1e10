/*
 * Holds the focus-mode settings, stores them as JSON in the preference store, and keeps a shared
 * flag saying whether focus is active now. Each setter builds a new state with copyWith and passes
 * it to apply, which notifies, recomputes the flag and then persists. recompute reads the clock in
 * the supplied zone and re-arms one timer, firing at the next window edge or within a minute.
 */
#include "profile/focus_mode_service.h"

#include <QGuiApplication>

namespace velto {

namespace {
// Seconds and milliseconds are dropped, so windows work to the minute.
int minuteOfDay(const QTime &t) { return t.hour() * 60 + t.minute(); }
} // namespace

bool focusWithinWindow(const QTime &now, const QTime &start, const QTime &end)
{
    const int n = minuteOfDay(now);
    const int s = minuteOfDay(start);
    const int e = minuteOfDay(end);
    // Example: 22:00–07:00 gives s=1320, e=420; 23:30 (1410) is inside through n >= s, 06:59 (419)
    // through n < e, and 07:00 is outside.
    if (s == e)
        return true;
    if (s < e)
        return s <= n && n < e;
    return n >= s || n < e;
}

QTime focusFromMinutes(qint64 minutes)
{
    const auto mod = [](qint64 a, qint64 m) { return ((a % m) + m) % m; };
    // Example: 1500 minutes gives 25 hours, wrapped to 1, and minute 0, so 01:00.
    return QTime(int(mod(minutes / 60, 24)), int(mod(minutes, 60)));
}

bool FocusModeState::isActiveAt(const QTime &t) const
{
    if (!enabled)
        return false;
    // Enabled with only one end set, or none, counts as active all day.
    if (!hasSchedule())
        return true;
    return focusWithinWindow(t, *scheduleStart, *scheduleEnd);
}

FocusModeState FocusModeState::copyWith(const Changes &changes) const
{
    FocusModeState next = *this;
    if (changes.enabled)
        next.enabled = *changes.enabled;
    if (changes.scheduleStart)
        next.scheduleStart = changes.scheduleStart;
    if (changes.scheduleEnd)
        next.scheduleEnd = changes.scheduleEnd;
    if (changes.exceptionContactIds)
        next.exceptionContactIds = *changes.exceptionContactIds;
    // Applied last, so clearSchedule wins over a start or end given in the same Changes.
    if (changes.clearSchedule) {
        next.scheduleStart.reset();
        next.scheduleEnd.reset();
    }
    return next;
}

Json FocusModeState::toJson() const
{
    Json j = Json::object();
    j["enabled"] = enabled;
    if (scheduleStart)
        j["startMin"] = minuteOfDay(*scheduleStart);
    if (scheduleEnd)
        j["endMin"] = minuteOfDay(*scheduleEnd);
    Json ids = Json::array();
    for (const QString &id : exceptionContactIds)
        ids.push_back(ss(id));
    j["exceptions"] = ids;
    return j;
}

FocusModeState FocusModeState::fromJson(const Json &json)
{
    const JsonReader r(json, "FocusModeState");
    FocusModeState s;
    s.enabled = r.boolOr("enabled", false);
    // Stored minute counts go through focusFromMinutes, so out-of-range values wrap instead of
    // failing.
    if (const auto start = r.optInt("startMin"))
        s.scheduleStart = focusFromMinutes(*start);
    if (const auto end = r.optInt("endMin"))
        s.scheduleEnd = focusFromMinutes(*end);
    if (const Json *ids = r.optArray("exceptions")) {
        for (const Json &id : *ids) {
            if (!id.is_string())
                throw FormatError(QStringLiteral("FocusModeState: \"exceptions\" holds a non-text id"));
            const QString text = qs(id.get<std::string>());
            // Duplicate ids in the stored list are dropped, keeping the first occurrence.
            if (!s.exceptionContactIds.contains(text))
                s.exceptionContactIds.append(text);
        }
    }
    return s;
}

FocusModeNotifier::FocusModeNotifier(std::shared_ptr<PreferenceStore> prefs, std::shared_ptr<Clock> clock,
                                     ZoneSource zone, StateHolder<bool> &active, QObject *parent)
    : ChangeNotifier(parent), m_prefs(std::move(prefs)), m_clock(std::move(clock)), m_zone(std::move(zone)),
      m_active(active)
{
    // Any VeltoError while reading or parsing leaves the default state: disabled, no schedule, no
    // exceptions.
    try {
        if (const std::optional<QString> text = m_prefs->getString(FocusModeState::kPreferenceKey))
            m_state = FocusModeState::fromJson(parseJsonObject(text->toUtf8(), "focus mode"));
    } catch (const VeltoError &) {
        // An unreadable record is the default state; nothing to tell the user.
    }
    // Connected only when a GUI application exists; otherwise recompute runs only from the
    // setters, the timer and outside calls.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                recompute();
        });
    recompute();
}

void FocusModeNotifier::setEnabled(bool enabled) { apply(m_state.copyWith({.enabled = enabled})); }

void FocusModeNotifier::setSchedule(const QTime &start, const QTime &end)
{
    apply(m_state.copyWith({.scheduleStart = start, .scheduleEnd = end}));
}

void FocusModeNotifier::clearSchedule() { apply(m_state.copyWith({.clearSchedule = true})); }

void FocusModeNotifier::toggleException(const QString &accountId)
{
    QStringList ids = m_state.exceptionContactIds;
    // removeOne returns false when the id is absent, so the same call adds it instead;
    // setExceptions then removes duplicates.
    if (!ids.removeOne(accountId))
        ids.append(accountId);
    setExceptions(ids);
}

void FocusModeNotifier::setExceptions(const QStringList &ids)
{
    QStringList unique;
    for (const QString &id : ids)
        if (!unique.contains(id))
            unique.append(id);
    apply(m_state.copyWith({.exceptionContactIds = unique}));
}

void FocusModeNotifier::apply(FocusModeState next)
{
    m_state = std::move(next);
    // Listeners hear of the change before the active flag is recomputed and before the state is
    // written to the store.
    emit changed();
    recompute();
    persist();
}

void FocusModeNotifier::persist()
{
    m_prefs->setString(FocusModeState::kPreferenceKey, QString::fromUtf8(dumpJson(m_state.toJson())));
}

void FocusModeNotifier::recompute()
{
    const QTime now = m_clock->nowUtc().toTimeZone(m_zone()).time();
    m_active.set(m_state.isActiveAt(now));
    armEdgeTimer();
}

void FocusModeNotifier::armEdgeTimer()
{
    m_edge.cancel();
    if (!m_state.enabled || !m_state.hasSchedule())
        return;
    const QDateTime local = m_clock->nowUtc().toTimeZone(m_zone());
    const qint64 msOfDay = qint64(local.time().msecsSinceStartOfDay());
    auto untilMinute = [msOfDay](const QTime &edge) {
        // Edge minute in milliseconds; a non-positive difference means the edge has passed today
        // and moves to tomorrow, so an edge equal to now is a full day away.
        const qint64 at = qint64(edge.hour() * 60 + edge.minute()) * 60'000;
        qint64 d = at - msOfDay;
        if (d <= 0)
            d += 24LL * 60 * 60'000;
        return d;
    };
    const qint64 next = std::min(untilMinute(*m_state.scheduleStart), untilMinute(*m_state.scheduleEnd));
    // A minute at most, so that a change of the time zone shows within a minute too.
    m_edge = m_clock->singleShot(std::min<qint64>(next, 60'000), this, [this] { recompute(); });
}

} // namespace velto
