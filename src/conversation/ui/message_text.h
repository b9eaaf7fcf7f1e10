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

    bool operator==(const MessageText &) const = default;
};
MessageText parseMessageText(const QString &text);

// How a message is drawn, in the order the choice is made: a deleted box, the
// content of its kind (through the kind's painters), or a text bubble on its side.
enum class BubbleKind { Deleted, Content, SentText, ReceivedText };
BubbleKind bubbleKind(const ChatMessage &message);

// What a message row says to assistive technology besides side and time: the
// text with hidden spoilers left out, or what its kind says of it, with its quote,
// link and reactions.
QString spokenMessageText(const ChatMessage &message);

} // namespace velto
