#pragma once
// The conversation's own kinds of message: text and media (photos, files, voice
// messages and view-once photos, all one media reference).
#include "conversation/message_kinds.h"
#include "messaging/media_ref.h"

#include <optional>

namespace velto {

// {"t": "text", "body", "forwarded": true only when forwarded, "reply": {"seq",
// "preview"} only on replies}. A missing or null "body" reads as "".
struct TextBody {
    QString body{};
    bool forwarded = false;
    std::optional<qint64> replySeq{};
    std::optional<QString> replyPreview{};

    bool operator==(const TextBody &) const = default;
    static TextBody fromJson(const Json &json);
    Json toJson() const;
};

// A text message shows its body (after a line that marks a forwarded one) and its
// reply's quote; it carries no content record.
const MessageKindPtr &textKind();
// The media reference of `MediaRef::toJson`.
const MessageKindPtr &mediaKind();

MessageContent textContent(TextBody body);
MessageContent mediaContent(MediaRef ref);
// The media reference of a media message, else null.
const MediaRef *mediaOf(const ChatMessage &message);

// What a media message says aloud: a voice message with its length, a view-once
// photo, a photo, or a file with its type and size.
QString spokenMedia(const ChatMessage &message, const MediaRef &ref);
// "1 KB" style size of a media file: bytes / 1024, rounded up.
QString mediaSizeLabel(qint64 bytes);

} // namespace velto
