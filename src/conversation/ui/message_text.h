#pragma once
// What a message's text holds besides plain words: mentions, spoiler runs and web
// addresses, and the words a row speaks to assistive technology.
#include "conversation/chat_message.h"
#include "conversation/conversation_kinds.h"

#include <QList>
#include <QString>
#include <optional>

namespace velto {

// The first web address in `text`: "http://" or "https://" in any letter case and
// what follows up to white space, "<", ">" or '"', without trailing punctuation
// (. , ; : ) ] } > " '); none when there is no address.
std::optional<QString> firstUrl(const QString &text);

// The host of `address` without a leading "www."; the address itself when it does
// not parse or has no host.
QString linkDomain(const QString &address);

// One run of a message's shown text.
struct TextRun {
    enum Kind { Plain, Mention, Spoiler };
    Kind kind = Plain;
    int start = 0; // in `MessageText::shown`
    int length = 0;
    int spoiler = -1; // the spoiler's number, from 0, left to right

    bool operator==(const TextRun &) const = default;
};

// A text split into runs. A text with an at sign that starts a mention
// ("@all", "@전체" or "@" and a word) shows its mentions and keeps any "||" as
// typed; otherwise each shortest run between two "||" pairs is a spoiler, shown
// without its bars.
struct MessageText {
    QString shown;
    QList<TextRun> runs; // covering `shown` in order
    int spoilerCount = 0;
    bool cut = false; // the text goes on past `shown` (see `parseBubbleText`)

    bool operator==(const MessageText &) const = default;
};
MessageText parseMessageText(const QString &text);

// The most of a message's text a bubble lays out; the rest is read in the full
// text reader. Laying out and painting a bubble then takes bounded time whatever
// a peer sends (long words, mixed-direction runs and spoilers included).
inline constexpr int kBubbleTextLimit = 2000;

// What a bubble shows of `text`: the text parsed as `parseMessageText` does and cut
// at `limit` characters (never inside a surrogate pair), with `cut` set when
// anything was left out. Only a bounded start of a long text is read, and an
// unclosed "||" at the cut is left out rather than shown with its bars, so a
// spoiler's words never show uncovered.
MessageText parseBubbleText(const QString &text, int limit = kBubbleTextLimit);

// The whole of `text` as the full text reader shows it: spoilers' words replaced
// by shading of the same length, in paragraphs of at most `paragraph` characters
// (cut at the last space when there is one) so each can be laid out on its own.
QStringList readerParagraphs(const QString &text, int paragraph = 1000);

// How a message is drawn, in the order the choice is made: a deleted box, the
// content of its kind (through the kind's painters), or a text bubble on its side.
enum class BubbleKind { Deleted, Content, SentText, ReceivedText };
BubbleKind bubbleKind(const ChatMessage &message);

// What a message row says to assistive technology besides side and time: the
// text with hidden spoilers left out, or what its kind says of it, with its quote,
// link and reactions.
QString spokenMessageText(const ChatMessage &message);

} // namespace velto
