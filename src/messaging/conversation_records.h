#pragma once
// The records of the conversations client: what the service answers (read strictly:
// a required key missing or of another JSON type fails the whole reply with a
// FormatError) and what the client sends (bodies built with their keys in a fixed
// order). Keys the service sends that the app does not keep are still type-checked.
#include "crypto/franking_service.h"
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace velto {

// One row of the conversation list.
struct ConversationListItem {
    QString conversationId;
    QString type; // "direct", "group", "self", ...
    qint64 lastMessageSeq = 0;
    QString lastActivityAt; // ISO 8601 as sent
    bool isArchived = false;
    std::optional<qint64> pinnedSeq;

    bool operator==(const ConversationListItem &) const = default;
    static ConversationListItem fromJson(const Json &json);
    static QList<ConversationListItem> listFromBody(const QByteArray &body);
};

// The reply of creating a conversation (direct or note-to-self).
struct ConversationCreated {
    QString conversationId;

    bool operator==(const ConversationCreated &) const = default;
    static ConversationCreated fromJson(const Json &json);
};

// The aggregate of one emoji on one message.
struct ReactionSummary {
    QString emoji;
    qint64 count = 0;
    bool mine = false; // the calling account reacted with this emoji

    bool operator==(const ReactionSummary &) const = default;
    static ReactionSummary fromJson(const Json &json);
};

// One stored message as the service hands it to this device.
struct MessageEnvelopeItem {
    QString messageId;
    qint64 seq = 0;
    QString createdAt;
    std::optional<QString> ciphertext;    // this device's copy, unpadded base64url as posted
    std::optional<qint64> ciphertextType; // 3: prekey message, 1: session message
    QList<ReactionSummary> reactions;
    bool isDeleted = false;
    bool isEdited = false;

    bool operator==(const MessageEnvelopeItem &) const = default;
    static MessageEnvelopeItem fromJson(const Json &json);
    static QList<MessageEnvelopeItem> listFromBody(const QByteArray &body);
};

struct SendMessageResult {
    QString messageId;
    qint64 seq = 0;

    bool operator==(const SendMessageResult &) const = default;
    static SendMessageResult fromJson(const Json &json);
};

// The read state of one member: how far the member (named by its space) has read.
struct ReadStateItem {
    qint64 lastReadSeq = 0;
    QString spaceId;

    bool operator==(const ReadStateItem &) const = default;
    static ReadStateItem fromJson(const Json &json);
    static QList<ReadStateItem> listFromBody(const QByteArray &body);
};

// One device's ciphertext of an outgoing message.
struct EncryptedEnvelope {
    QString recipientDeviceId;
    QByteArray ciphertext;
    bool isPreKey = false;

    bool operator==(const EncryptedEnvelope &) const = default;
    // {"recipient_device_id", "ciphertext" (unpadded base64url), "ciphertext_type" (3 or 1)}
    Json toJson() const;
};

// {"client_message_id", "msg_type": "text", "envelopes", "frank_tag" (only when given)}
Json sendMessageBody(const QString &clientMessageId, const QList<EncryptedEnvelope> &envelopes,
                     const std::optional<QString> &frankTag);
// {"envelopes"}
Json editMessageBody(const QList<EncryptedEnvelope> &envelopes);
// {"reason", "reported_account_id", "evidence", "franking"}, each optional key left
// out when missing.
Json reportMessageBody(const QString &reason, const std::optional<QString> &reportedAccountId,
                       const std::optional<QString> &evidence, const std::optional<FrankingProof> &franking);

// The "account_id" of each member object in order; members without one are skipped.
QList<QString> memberAccountIdsFromBody(const QByteArray &body);

} // namespace velto
