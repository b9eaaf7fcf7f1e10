#pragma once
// The observable state of the one current call, and how camera and microphone
// failures are sorted.
#include <QMetaType>
#include <QString>
#include <optional>

namespace velto {

enum class CallPhase { idle, outgoingRinging, incomingRinging, connecting, connected, ended };

// How far the other side's identity was verified: green (verified, and the key
// matches the transparency log), amber (check directly), red (verification failed).
enum class CallSealState { green, amber, red };

struct CallState {
    CallPhase phase = CallPhase::idle;
    std::optional<QString> callId;
    std::optional<QString> chatId;
    QString type = QStringLiteral("voice");
    std::optional<CallSealState> seal;
    std::optional<QString> institutionName;
    bool muted = false;

    bool isVideo() const { return type == QLatin1String("video"); }
    bool hasCall() const { return callId && chatId; }
    // A value not given keeps the current one, so seal and institution never clear here.
    CallState copyWith(std::optional<CallPhase> newPhase = std::nullopt,
                       std::optional<CallSealState> newSeal = std::nullopt,
                       std::optional<QString> newInstitution = std::nullopt,
                       std::optional<bool> newMuted = std::nullopt) const;
    // The state between calls: the phase given, type "voice", nothing else.
    static CallState initial(CallPhase phase = CallPhase::idle);

    bool operator==(const CallState &) const = default;
};

// Why local media could not be opened.
enum class MediaErrorKind { permissionDenied, deviceNotFound, unknown };

// Sorts a failure's text: "notallowed", "permission" or "denied" means access was
// refused; "notfound", "devicenotfound" or "no device" that there is no device.
MediaErrorKind classifyMediaError(const QString &errorText);

QString callPhaseName(CallPhase phase);

} // namespace velto

Q_DECLARE_METATYPE(velto::CallState)
