/*
 * Implements the call state's copy and reset helpers, the sorting of media failure texts into
 * kinds, and a text name for each call phase.
 */
#include "calls/call_state.h"

namespace velto {

CallState CallState::copyWith(std::optional<CallPhase> newPhase, std::optional<CallSealState> newSeal,
                              std::optional<QString> newInstitution, std::optional<bool> newMuted) const
{
    // Starts from a full copy, so every field not named here, such as call id, chat id and type,
    // always carries over.
    CallState s = *this;
    if (newPhase)
        s.phase = *newPhase;
    if (newSeal)
        s.seal = newSeal;
    if (newInstitution)
        s.institutionName = newInstitution;
    if (newMuted)
        s.muted = *newMuted;
    return s;
}

CallState CallState::initial(CallPhase phase)
{
    CallState s;
    s.phase = phase;
    return s;
}

MediaErrorKind classifyMediaError(const QString &errorText)
{
    // Matching runs on the lowercased text, so a platform name such as NotAllowedError still hits
    // "notallowed".
    const QString t = errorText.toLower();
    // Access refusal is tested first: a text holding both "denied" and "notfound" is sorted as
    // permissionDenied.
    if (t.contains(QLatin1String("notallowed")) || t.contains(QLatin1String("permission")) ||
        t.contains(QLatin1String("denied")))
        return MediaErrorKind::permissionDenied;
    if (t.contains(QLatin1String("notfound")) || t.contains(QLatin1String("devicenotfound")) ||
        t.contains(QLatin1String("no device")))
        return MediaErrorKind::deviceNotFound;
    return MediaErrorKind::unknown;
}

QString callPhaseName(CallPhase phase)
{
    switch (phase) {
    case CallPhase::idle:
        return QStringLiteral("idle");
    case CallPhase::outgoingRinging:
        return QStringLiteral("outgoingRinging");
    case CallPhase::incomingRinging:
        return QStringLiteral("incomingRinging");
    case CallPhase::connecting:
        return QStringLiteral("connecting");
    case CallPhase::connected:
        return QStringLiteral("connected");
    case CallPhase::ended:
        return QStringLiteral("ended");
    }
    // A value outside the listed phases falls through to an empty name.
    return {};
}

} // namespace velto
