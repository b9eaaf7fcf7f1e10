/*
 * Keeps the read-receipt mode in a state holder and mirrors it to the preference store as one of
 * three lower-case words, read once at construction.
 */
#include "core/read_receipt_mode.h"

namespace velto {

namespace {
// Comparison is exact, so missing text or an unknown spelling such as "Ghost" falls back to
// Ambient.
ReadReceiptMode storedMode(const PreferenceStore &prefs)
{
    const std::optional<QString> text = prefs.getString(ReadReceiptModeNotifier::kPreferenceKey);
    if (text == QStringLiteral("ghost"))
        return ReadReceiptMode::Ghost;
    if (text == QStringLiteral("transparent"))
        return ReadReceiptMode::Transparent;
    return ReadReceiptMode::Ambient;
}

// Ambient leaves the switch and reaches the shared final return.
QString modeText(ReadReceiptMode mode)
{
    switch (mode) {
    case ReadReceiptMode::Ghost:
        return QStringLiteral("ghost");
    case ReadReceiptMode::Transparent:
        return QStringLiteral("transparent");
    case ReadReceiptMode::Ambient:
        break;
    }
    return QStringLiteral("ambient");
}
} // namespace

ReadReceiptModeNotifier::ReadReceiptModeNotifier(std::shared_ptr<PreferenceStore> preferences)
    : StateHolder<ReadReceiptMode>(storedMode(*preferences)), m_preferences(std::move(preferences))
{}

void ReadReceiptModeNotifier::choose(ReadReceiptMode mode)
{
    set(mode);
    // Written after set(), so listeners of the state are told before the value is stored.
    m_preferences->setString(kPreferenceKey, modeText(mode));
}

} // namespace velto
