#pragma once
// The kinds of message a conversation carries, and the one place that turns a
// message's plaintext into a record and back.
//
// Every end-to-end message body is the UTF-8 text of one JSON object. A kind is
// named by one key of that object: "type" (versioned records, such as payment
// requests; looked at first) or "t" (the first kinds: text, media, stickers). A
// kind reads its record from the object (a key of the wrong type is a FormatError,
// keys it does not know are ignored, so bodies from newer clients still read),
// writes it back (tag included), and says what a message of it shows as text in
// the chat list, a reply's quote, the pinned banner, the own sent record and to
// assistive technology. What the screen draws and offers for a
// kind (row painters, composer actions) hangs beside it in the registry, so the
// parts that work without a screen (history, sending) never need it.
//
// Kinds are defined once (a function-local static) and registered per container by
// the area that owns them (MessageKinds); a plaintext whose kind is not registered
// there, or that is not such an object at all, is shown whole as text.
//
// Beside its kind's keys, the object may say what its sender says of itself, under
// a key that no kind uses (kinds ignore keys they do not know, so older versions
// read such bodies as before): "read_receipts": true, the sender shares its reading
// (the read-receipt mode). Only the value true says so; a body without the key, or
// with any other value there, says nothing.
#include "conversation/chat_message.h"
#include "conversation/message_content.h"
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace velto {

class MessageKindView;

// The key of the plaintext object that names a kind.
enum class KindKey { Type, T };

// What a body of a kind shows when it names the kind but does not read.
enum class UnreadableBody {
    WholeText, // the whole plaintext as text
    Empty,     // an empty message
    // The kind without a record: its painters draw a card that says it cannot be
    // read, and nothing of the body is kept.
    Placeholder,
};

struct MessageKind {
    using Text = std::function<QString(const ChatMessage &)>;

    QString id;               // unique among kinds: "media", "sticker", "payment_request", ...
    KindKey key = KindKey::T; // the key that names it
    QString tag;              // that key's value
    UnreadableBody unreadable = UnreadableBody::WholeText;
    // The record of an object of this kind; a FormatError (or any VeltoError) when it does not read.
    std::function<std::shared_ptr<const ContentRecord>(const Json &)> read;
    // The object of a record, tag included.
    std::function<Json(const ContentRecord &)> write;
    // Puts a record onto a decoded message; none: it becomes the message's content.
    std::function<void(const MessageContent &, DecodedEnvelope &)> apply;

    // Texts of a message of this kind; a missing one falls back to the message's text.
    Text preview;  // the chat list's line
    Text quote;    // what a reply to it quotes and the reply bar shows
    Text pinned;   // the pinned banner ("" gives the banner's own default)
    Text sentBody; // what the own sent record keeps
    Text spoken;   // what its row says to assistive technology (reactions are added)
    Text standIn;  // what the list shows when no painter draws it; none: `preview`

    // A kind over records of type `R`.
    template <class R>
    static MessageKindPtr define(MessageKind kind, std::function<R(const Json &)> read,
                                 std::function<Json(const R &)> write)
    {
        kind.read = [read = std::move(read)](const Json &json) -> std::shared_ptr<const ContentRecord> {
            return std::make_shared<RecordOf<R>>(read(json));
        };
        kind.write = [write = std::move(write)](const ContentRecord &record) -> Json {
            return write(static_cast<const RecordOf<R> &>(record).value);
        };
        return std::make_shared<const MessageKind>(std::move(kind));
    }
};

// A kind as one container knows it: with what the screen draws and offers for it.
struct KindEntry {
    MessageKindPtr kind;
    std::shared_ptr<const MessageKindView> view; // none: nothing to draw or offer
};
using KindTable = QList<KindEntry>;

// Decodes a plaintext against the kinds of `table`: the kind named by "type", else
// by "t"; a body that names its kind but does not read shows as that kind says;
// anything else (not JSON, not an object, no known kind) is shown whole as text.
// Whether the sender shares its reading is read from any object, whatever its kind.
// Invalid UTF-8 is a FormatError, which the caller treats as an undecryptable item.
DecodedEnvelope decodeEnvelope(const KindTable &table, const QByteArray &plaintext);

// The key of the plaintext object by which its sender says it shares its reading.
inline constexpr const char *kSharesReadingKey = "read_receipts";

// The plaintext of a record: its kind's object as compact JSON, saying that the
// sender shares its reading when `sharesReading`.
QByteArray encodeContent(const MessageContent &content, bool sharesReading = false);
// A message as the record shows it, with nothing else set.
ChatMessage messageOf(const MessageContent &content);

// A message's texts, as its kind says them, else its own text.
// The preview that the chat list shows.
QString lastMessagePreview(const ChatMessage &message);
// What a reply to the message quotes and the reply bar shows ("사진" for a photo).
QString quotePreview(const ChatMessage &message);
// What the own sent record keeps as the body of a message this device sent.
QString sentRecordBody(const ChatMessage &message);
// The id of the message's kind ("text" when it carries no other).
QString messageKindId(const ChatMessage &message);

} // namespace velto
