#pragma once
// Records of the events that the service pushes over the websocket. Every payload
// key is optional: an absent or null key takes the field's default, and a present
// key of the wrong type fails the whole record with a FormatError. Keys that a
// record does not keep are still type-checked.
#include "foundation/json.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace velto {

// A message of a community room.
struct RoomFanoutEvent {
    QString roomId;
    QString messageId;
    qint64 seq = 0;
    QString senderSpaceId;
    QString trustLabel = QStringLiteral("incognito");
    QString msgType = QStringLiteral("text");
    QString content; // decoded text; empty when it could not be decoded
    QString createdAt;

    static RoomFanoutEvent fromPayload(const Json &payload);
    bool operator==(const RoomFanoutEvent &) const = default;
};

// Room text travels as base64; both the standard and the URL alphabet are read,
// with or without "=" padding. Anything undecodable (not base64, not UTF-8) is
// the empty text rather than garbage.
QString decodeRoomContent(const QString &content);

struct CallSignalEvent {
    QString signalType;
    QString callId;
    std::optional<QString> sdp;
    std::optional<QString> iceCandidate;
    std::optional<QString> callType;
    std::optional<QString> conversationId;

    static CallSignalEvent fromPayload(const Json &payload);
    bool operator==(const CallSignalEvent &) const = default;
};

struct CallVerifiedEvent {
    QString sealStatus = QStringLiteral("red");
    std::optional<QString> institutionName;
    std::optional<qint64> ktSeq;

    static CallVerifiedEvent fromPayload(const Json &payload);
    bool operator==(const CallVerifiedEvent &) const = default;
};

// One step of call verification; `kind` comes from the frame type.
struct CallVerifyEvent {
    QString kind; // "challenge" or "proof"
    QString callId;

    // `frameType` is "call_verify_proof" (kind "proof") or anything else (kind "challenge").
    static CallVerifyEvent fromPayload(const Json &payload, std::string_view frameType);
    bool operator==(const CallVerifyEvent &) const = default;
};

struct TypingEvent {
    QString conversationId;
    bool isTyping = false;

    static TypingEvent fromPayload(const Json &payload);
    bool operator==(const TypingEvent &) const = default;
};

// A hint that a conversation has a new message for this device.
struct MessageDeliveredEvent {
    QString conversationId;
    qint64 seq = 0;

    static MessageDeliveredEvent fromPayload(const Json &payload);
    bool operator==(const MessageDeliveredEvent &) const = default;
};

struct LetterReplyArrivedEvent {
    QString letterId;
    QString conversationId;
    QString peerHandle = QStringLiteral("별빛-00");

    static LetterReplyArrivedEvent fromPayload(const Json &payload);
    bool operator==(const LetterReplyArrivedEvent &) const = default;
};

struct LetterExpiredEvent {
    QString letterId;

    static LetterExpiredEvent fromPayload(const Json &payload);
    bool operator==(const LetterExpiredEvent &) const = default;
};

struct VoiceLetterExpiredEvent {
    QString letterId;

    static VoiceLetterExpiredEvent fromPayload(const Json &payload);
    bool operator==(const VoiceLetterExpiredEvent &) const = default;
};

struct AgentJobProgressEvent {
    QString jobId;
    QString botThreadId;
    QString state = QStringLiteral("queued");
    qint64 progress = 0;
    std::optional<QString> label;
    std::optional<QString> errorCode;
    qint64 eventSeq = 0;

    static AgentJobProgressEvent fromPayload(const Json &payload);
    bool operator==(const AgentJobProgressEvent &) const = default;
};

struct AgentBotMessageEvent {
    QString botThreadId;
    std::optional<QString> jobId;
    qint64 eventSeq = 0;
    QString render = QStringLiteral("info");
    std::optional<QString> label;

    static AgentBotMessageEvent fromPayload(const Json &payload);
    bool operator==(const AgentBotMessageEvent &) const = default;
};

struct AgentApprovalRequestEvent {
    QString jobId;
    QString botThreadId;
    QString approvalId;
    QString riskTier = QStringLiteral("reversible_local");
    QString summaryLabel;
    bool requiresStepUp = false;

    static AgentApprovalRequestEvent fromPayload(const Json &payload);
    bool operator==(const AgentApprovalRequestEvent &) const = default;
};

struct AgentApprovalResolvedEvent {
    QString approvalId;
    QString decision = QStringLiteral("expired");

    static AgentApprovalResolvedEvent fromPayload(const Json &payload);
    bool operator==(const AgentApprovalResolvedEvent &) const = default;
};

// Bare signals: they keep nothing, but their keys must still have the right type.
struct TodoSyncEvent {
    static TodoSyncEvent fromPayload(const Json &payload);
    bool operator==(const TodoSyncEvent &) const = default;
};

struct VoiceLetterDeliveredEvent {
    static VoiceLetterDeliveredEvent fromPayload(const Json &payload);
    bool operator==(const VoiceLetterDeliveredEvent &) const = default;
};

struct TradeStatusUpdateEvent {
    static TradeStatusUpdateEvent fromPayload(const Json &payload);
    bool operator==(const TradeStatusUpdateEvent &) const = default;
};

struct GiftReceivedEvent {
    static GiftReceivedEvent fromPayload(const Json &payload);
    bool operator==(const GiftReceivedEvent &) const = default;
};

struct ListingExpiredEvent {
    static ListingExpiredEvent fromPayload(const Json &payload);
    bool operator==(const ListingExpiredEvent &) const = default;
};

// A matching event ("match_found", "match_skipped", "match_signal"): a copy of the
// payload with "type" set to the frame type.
Json matchEventFromPayload(const Json &payload, std::string_view frameType);

} // namespace velto

Q_DECLARE_METATYPE(velto::RoomFanoutEvent)
Q_DECLARE_METATYPE(velto::CallSignalEvent)
Q_DECLARE_METATYPE(velto::CallVerifiedEvent)
Q_DECLARE_METATYPE(velto::CallVerifyEvent)
Q_DECLARE_METATYPE(velto::TypingEvent)
Q_DECLARE_METATYPE(velto::MessageDeliveredEvent)
Q_DECLARE_METATYPE(velto::TodoSyncEvent)
Q_DECLARE_METATYPE(velto::LetterReplyArrivedEvent)
Q_DECLARE_METATYPE(velto::LetterExpiredEvent)
Q_DECLARE_METATYPE(velto::VoiceLetterDeliveredEvent)
Q_DECLARE_METATYPE(velto::VoiceLetterExpiredEvent)
Q_DECLARE_METATYPE(velto::AgentJobProgressEvent)
Q_DECLARE_METATYPE(velto::AgentBotMessageEvent)
Q_DECLARE_METATYPE(velto::AgentApprovalRequestEvent)
Q_DECLARE_METATYPE(velto::AgentApprovalResolvedEvent)
Q_DECLARE_METATYPE(velto::TradeStatusUpdateEvent)
Q_DECLARE_METATYPE(velto::GiftReceivedEvent)
Q_DECLARE_METATYPE(velto::ListingExpiredEvent)
