#pragma once
// A request to share a care day, carried to its recipient as an end-to-end message
// in the direct conversation: the service lists no requests a person received, so
// the card is how the recipient learns of one and reaches its answer.
//
// The body: {"v": 1, "type": "care_share", "share_id", "label", "kind", "month",
// "day"} with "year" and "kind_name" (the name of a custom kind) only when the day
// has them. It comes from the peer, so it reads strictly: a key of the wrong type, a
// date that is not one, an empty share id or a text over its bound is a FormatError,
// and the conversation shows the kind's card that says it cannot be read (nothing of
// the body is kept, and it offers no answer). An unknown kind word reads as `custom`.
#include "care/care_event.h"
#include "conversation/message_kinds.h"

#include <QString>
#include <optional>

namespace velto {

struct CareShareCard {
    // Bounds of what a card may carry, in UTF-16 code units.
    static constexpr qsizetype kMaxShareId = 128;
    static constexpr qsizetype kMaxLabel = 100;
    static constexpr qsizetype kMaxKindName = 40;

    QString shareId;
    QString label; // whose day it is; empty when the sender's device could not open it
    CareEventKind kind = CareEventKind::Custom;
    int month = 0;
    int day = 0;
    std::optional<int> year;
    std::optional<QString> kindName;

    bool operator==(const CareShareCard &) const = default;

    static CareShareCard fromJson(const Json &json);
    Json toJson() const;
    // The card of `event` under `shareId`: a label that did not open on this device is
    // left out (its stand-in names nobody), and texts over their bounds are cut.
    static CareShareCard of(const CareEvent &event, const QString &shareId);
};

const MessageKindPtr &careShareKind();
MessageContent careShareContent(CareShareCard card);
// The card a message carries, else null.
const CareShareCard *careShareCardOf(const ChatMessage &message);
// Whether the message names the care share kind but its body did not read.
bool isUnreadableCareShare(const ChatMessage &message);

// "생일", "기념일", "창업일", or a custom kind's own name (empty without one).
QString careShareKindText(const CareShareCard &card);
// "1990년 5월 8일", or "5월 8일" without a year.
QString careShareDateText(const CareShareCard &card);
// Whose day, which kind and when, joined by " · ": what names the day everywhere.
QString careShareSummary(const CareShareCard &card);
// Where the recipient answers: the respond route, the share id one path segment.
QString careShareRespondLocation(const QString &shareId);

} // namespace velto
