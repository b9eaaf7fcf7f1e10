#pragma once
// One shown message of a conversation and what its plaintext decodes to.
#include "messaging/conversation_records.h"
#include "messaging/media_ref.h"
#include "wallet/payment_records.h"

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
    std::optional<MediaRef> media{};
    std::optional<QString> sticker{}; // glyph
    std::optional<QString> stickerId{};
    std::optional<QString> stickerImageUrl{}; // the sender's side only
    std::optional<QString> stickerAsset{};
    std::optional<PaymentRequest> paymentRequest{};
    std::optional<PaymentReceipt> paymentReceipt{};
    std::optional<qint64> replySeq{};
    std::optional<QString> replyPreview{};
    QList<ReactionSummary> reactions{};
    bool isRead = false;
    bool isDeleted = false;
    bool isEdited = false;
    // When it was sent (server time, or the local time of sending); invalid when unknown.
    QDateTime sentAt{};

    bool operator==(const ChatMessage &) const = default;

    // Text with no media, sticker or payment: what forward and edit work on.
    bool isTextMessage() const
    {
        return !text.trimmed().isEmpty() && !media && !sticker && !stickerId && !stickerAsset;
    }
    // What a reply to this message quotes: "사진" for media, else the text.
    QString previewText() const;
};

// What a plaintext decodes to.
struct DecodedEnvelope {
    QString text{};
    std::optional<MediaRef> media{};
    std::optional<qint64> replySeq{};
    std::optional<QString> replyPreview{};
    std::optional<QString> sticker{};
    std::optional<QString> stickerId{};
    std::optional<QString> stickerAsset{};
    std::optional<PaymentRequest> paymentRequest{};
    std::optional<PaymentReceipt> paymentReceipt{};

    bool operator==(const DecodedEnvelope &) const = default;
};

// Decodes a message plaintext: text, media, sticker and payment kinds; anything else
// (not JSON, not an object, an unknown or mistyped kind) is shown whole as text.
// Invalid UTF-8 is a FormatError, which the caller treats as an undecryptable item.
DecodedEnvelope decodeEnvelope(const QByteArray &plaintext);

// A shown message with the decoded content and nothing else set.
ChatMessage messageFromDecoded(const DecodedEnvelope &decoded);

// The preview that the chat list shows for a message.
QString lastMessagePreview(const ChatMessage &message);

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
