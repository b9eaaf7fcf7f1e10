#pragma once
// One shown message of a conversation and what its plaintext decodes to.
#include "conversation/message_content.h"
#include "messaging/conversation_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velto {

struct ChatMessage {
    QString text{};
    bool isMine = false;
    QString time{}; // display time ("오후 3:07")
    qint64 seq = 0;
    // The record of any kind but text (a photo, a sticker, a payment, ...); empty
    // for a text message, whose words are `text`.
    MessageContent content{};
    std::optional<qint64> replySeq{};
    std::optional<QString> replyPreview{};
    QList<ReactionSummary> reactions{};
    bool isRead = false;
    bool isDeleted = false;
    bool isEdited = false;
    // When it was sent (server time, or the local time of sending); invalid when unknown.
    QDateTime sentAt{};
    // Its sender said in it that they share their reading (see message_kinds.h).
    bool sharesReading = false;

    bool operator==(const ChatMessage &) const = default;

    // Text of no other kind: what forward and edit work on.
    bool isTextMessage() const { return !text.trimmed().isEmpty() && content.isEmpty(); }
};

// What a plaintext decodes to (see message_kinds.h).
struct DecodedEnvelope {
    QString text{};
    std::optional<qint64> replySeq{};
    std::optional<QString> replyPreview{};
    MessageContent content{};
    // The sender says it shares its reading; a body that says nothing (older
    // versions, a ghost) does not.
    bool sharesReading = false;

    bool operator==(const DecodedEnvelope &) const = default;
};

// A shown message with the decoded content and nothing else set.
ChatMessage messageFromDecoded(const DecodedEnvelope &decoded);

// "오전"/"오후", a blank, the 12-hour hour and two-digit minutes of an ISO-8601 time
// in local time; an unparsable text gives "".
QString formatTime(const QString &iso);
QString formatTime(const QDateTime &time);
// An ISO-8601 time with or without milliseconds; invalid when unparsable.
QDateTime parseSentTime(const QString &iso);
// Sets both the display time and `sentAt`.
void setMessageTime(ChatMessage &message, const QDateTime &time);
void setMessageTime(ChatMessage &message, const QString &iso);
// The MIME type a picked image is sent as, from its file name's ending.
QString mimeForPath(const QString &path);
// "c" and the current time in microseconds since the epoch, in lower-case hex.
QString generateClientId(qint64 nowMicros);

} // namespace velto
