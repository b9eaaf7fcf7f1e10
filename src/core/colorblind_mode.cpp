/*
 * Keeps the colour-blind flag in memory and in step with the preference store. The deferred load
 * and `set` both go through `apply`, which emits `changed` only when the value actually moves.
 */
#include "core/colorblind_mode.h"
#include "foundation/errors.h"

#include <QDebug>
#include <QTimer>

namespace velto {

ColorblindModeNotifier::ColorblindModeNotifier(std::shared_ptr<PreferenceStore> preferences, QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences))
{
    // A zero-delay single shot runs `load` on a later event-loop turn, after construction has
    // finished. The `this` context drops the call if the notifier is destroyed first.
    QTimer::singleShot(0, this, [this] { load(); });
}

void ColorblindModeNotifier::load()
{
    try {
        // A null store and a missing key both read as none, which leaves the default off.
        const auto stored = m_preferences ? m_preferences->getBool(QLatin1String(kPreferenceKey)) : std::nullopt;
        // A stored value equal to the current one emits nothing.
        if (stored && *stored != m_value)
            apply(*stored);
    } catch (...) {
        qDebug().noquote() << "[ColorblindMode] reading the preference failed:" << errorText(std::current_exception());
    }
}

void ColorblindModeNotifier::set(bool value)
{
    apply(value);
    try {
        if (m_preferences)
            m_preferences->setBool(QLatin1String(kPreferenceKey), value);
    } catch (...) {
        // The new state stays in memory for this run.
        qDebug().noquote() << "[ColorblindMode] storing the preference failed:" << errorText(std::current_exception());
    }
}

void ColorblindModeNotifier::apply(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit changed(value);
}

} // namespace velto
