#pragma once
// Random matching's observable state and the records it reads: the three match
// events of the websocket, the TURN credentials and the age verdict's reply.
// Required keys that are missing or of the wrong type fail the record with a
// FormatError (the event or reply is dropped); optional keys may be absent or null.
#include "foundation/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

enum class MatchPhase { idle, entering, searching, waiting, matched, connected, ended };

QString matchPhaseName(MatchPhase phase);

struct MatchState {
    MatchPhase phase = MatchPhase::idle;
    std::optional<QString> matchId; // kept after the match ended, until a reset
    std::optional<QString> mode;    // "video" or "voice"
    std::optional<QString> peerHandle;
    std::optional<QString> peerTrustLabel;
    std::optional<QDateTime> connectedAt;
    std::optional<QDateTime> endedAt;
    bool presencePaused = false;

    // A field not given keeps its value: nothing is set back to none here.
    struct Change {
        std::optional<MatchPhase> phase = std::nullopt;
        std::optional<QString> matchId = std::nullopt;
        std::optional<QString> mode = std::nullopt;
        std::optional<QString> peerHandle = std::nullopt;
        std::optional<QString> peerTrustLabel = std::nullopt;
        std::optional<QDateTime> connectedAt = std::nullopt;
        std::optional<QDateTime> endedAt = std::nullopt;
        std::optional<bool> presencePaused = std::nullopt;
    };
    MatchState copyWith(const Change &change) const;

    // Zero before the connection; else until the end (or `now` while it lasts).
    qint64 durationMs(const QDateTime &now) const;

    bool operator==(const MatchState &) const = default;
};

struct MatchFoundEvent {
    QString matchId;
    QString mode;
    QString role; // "offerer" sends the offer
    std::optional<QString> peerTrustLabel;

    bool isOfferer() const { return role == QLatin1String("offerer"); }
    static MatchFoundEvent fromJson(const Json &event);
};

struct MatchSignalEvent {
    QString matchId;
    QString signalType;
    std::optional<QString> sdp = std::nullopt;
    std::optional<QString> iceCandidate = std::nullopt;
    std::optional<QString> callType = std::nullopt;

    static MatchSignalEvent fromJson(const Json &event);
    // {"type": "match_signal", "match_id", "signal_type", then "sdp", "ice_candidate"
    // and "call_type" each only when set}.
    Json toJson() const;
    bool operator==(const MatchSignalEvent &) const = default;
};

struct MatchSkippedEvent {
    QString matchId;
    static MatchSkippedEvent fromJson(const Json &event);
};

struct TurnCredential {
    QStringList urls;
    QString username;
    QString credential;
    static TurnCredential fromJson(const Json &reply);
};

struct AgeVerdictResult {
    QString band;
    bool escalateT2 = false;
    QString verdictId;
    QDateTime validUntil;
    static AgeVerdictResult fromJson(const Json &reply);
};

// The text an age verdict's signature covers.
QByteArray ageVerdictSigningText(const QString &nonce, const QString &band, int confidenceBucket,
                                 const QString &modelVersion);

} // namespace velto

Q_DECLARE_METATYPE(velto::MatchState)
