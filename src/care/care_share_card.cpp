/*
 * Reads, writes and describes the care share card that travels as a conversation message, and
 * defines its message kind. fromJson checks a peer's body strictly through JsonReader, with bounds
 * on texts and numbers. `of` builds a card from a local event, cutting texts to those same bounds,
 * so a card this device sends stays within what the peer's fromJson accepts. careShareSummary
 * joins the label, kind and date texts. The kind's preview, quote, pin, sent-body and spoken forms
 * all build on that summary.
 */
#include "care/care_share_card.h"

#include "care/care_format.h"
#include "care/care_texts.h"
#include "foundation/codec.h"

#include <QDate>

namespace velto {

namespace {

// A text of the card: present, text, and within its bound.
QString shareCardText(const JsonReader &r, const char *key, qsizetype bound)
{
    // size() counts UTF-16 code units, the unit the kMax bounds are given in.
    QString value = r.reqString(key);
    if (value.size() > bound)
        r.fail(key, "a shorter text");
    return value;
}

// An integer between `low` and `high`; a fraction, a text or anything else does not read.
int shareCardNumber(const JsonReader &r, const char *key, int low, int high)
{
    // The value is compared while it is still 64-bit. So 4294967297 fails the range test instead
    // of passing as 1 after the cast to int.
    const qint64 value = r.reqInt(key);
    if (value < low || value > high)
        r.fail(key, "a number in range");
    return int(value);
}

// `text` cut to `bound` code units, an ellipsis standing for the rest; never half a pair.
QString shareCardClipped(const QString &text, qsizetype bound)
{
    if (text.size() <= bound)
        return text;
    // One unit short of the bound leaves room for the ellipsis. A 105-unit label with a bound of
    // 100 becomes 99 units plus the ellipsis: 100 in all.
    return leftWholeChars(text, bound - 1) + QChar(0x2026);
}

} // namespace

CareShareCard CareShareCard::fromJson(const Json &json)
{
    const JsonReader r(json, "CareShareCard");
    CareShareCard out;
    out.shareId = shareCardText(r, "share_id", kMaxShareId);
    // An empty id passes the length bound but names no share, so it is refused on its own.
    if (out.shareId.isEmpty())
        r.fail("share_id", "a share id");
    out.label = shareCardText(r, "label", kMaxLabel);
    // The word must be present as text, but any word the enum does not know reads as Custom.
    out.kind = careEventKindFromText(r.reqString("kind"));
    out.month = shareCardNumber(r, "month", 1, 12);
    out.day = shareCardNumber(r, "day", 1, 31);
    // February 29 is a day to remember too: checked against a leap year.
    if (!QDate(2000, out.month, out.day).isValid())
        r.fail("day", "a day of the month");
    // Each optional key is read only when present; a present key of the wrong type or out of range
    // still fails. The year is checked only for its range, not against the day, so year 2023 with
    // February 29 still reads.
    if (r.has("year"))
        out.year = shareCardNumber(r, "year", 1, 9999);
    if (r.has("kind_name"))
        out.kindName = shareCardText(r, "kind_name", kMaxKindName);
    return out;
}

Json CareShareCard::toJson() const
{
    Json j = Json::object();
    // "type" holds the tag the kind below matches under KindKey::Type. It must stay equal to
    // k.tag, or the peer will not recognise the body.
    j["v"] = 1;
    j["type"] = "care_share";
    j["share_id"] = ss(shareId);
    j["label"] = ss(label);
    j["kind"] = ss(careEventKindText(kind));
    j["month"] = month;
    j["day"] = day;
    if (year)
        j["year"] = *year;
    if (kindName)
        j["kind_name"] = ss(*kindName);
    return j;
}

CareShareCard CareShareCard::of(const CareEvent &event, const QString &shareId)
{
    CareShareCard card;
    card.shareId = shareId;
    card.label = event.labelUnopened ? QString() : shareCardClipped(event.label, kMaxLabel);
    card.kind = event.kind;
    card.month = event.month;
    card.day = event.day;
    card.year = event.year;
    // Only a Custom day carries its own kind name, and only a non-empty one. Any other Custom card
    // shows no kind text.
    if (event.kind == CareEventKind::Custom && event.workSubKind && !event.workSubKind->isEmpty())
        card.kindName = shareCardClipped(*event.workSubKind, kMaxKindName);
    return card;
}

QString careShareKindText(const CareShareCard &card)
{
    switch (card.kind) {
    case CareEventKind::Birthday:
        return care_text::kKindBirthday;
    case CareEventKind::Anniversary:
        return care_text::kKindAnniversary;
    case CareEventKind::Founding:
        return care_text::kKindFounding;
    case CareEventKind::Custom:
        break;
    }
    // Custom falls through to the card's own kind name, or to empty text so the summary skips it.
    return card.kindName.value_or(QString());
}

QString careShareDateText(const CareShareCard &card)
{
    const QString date = careDateText(card.month, card.day);
    // With a year: "1990년 5월 8일"; without one, only the month and day.
    return card.year ? QString::number(*card.year) + care_text::kYearSuffix + QLatin1Char(' ') + date : date;
}

QString careShareSummary(const CareShareCard &card)
{
    QStringList parts;
    // Empty parts are dropped, so no stray separator appears. A card with an empty label reads "생일
    // · 5월 8일".
    for (const QString &part : {card.label, careShareKindText(card), careShareDateText(card)})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

QString careShareRespondLocation(const QString &shareId)
{
    return QStringLiteral("/profile/family/share/") + pathSegment(shareId) + QStringLiteral("/respond");
}

const MessageKindPtr &careShareKind()
{
    // Built once, on the first call. Every later call returns the same pointer, and
    // careShareCardOf and isUnreadableCareShare compare against it by identity.
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("care_share");
        k.key = KindKey::Type;
        k.tag = QStringLiteral("care_share");
        // A body that fails fromJson is shown as the kind's placeholder card, not as raw text.
        k.unreadable = UnreadableBody::Placeholder;
        k.preview = [](const ChatMessage &m) {
            const CareShareCard *card = careShareCardOf(m);
            return card ? care_text::kShareCardTitle + QStringLiteral(": ") + careShareSummary(*card)
                        : care_text::kShareCardTitle;
        };
        // Quoting, pinning and the sent-record body all reuse the preview text.
        k.quote = k.preview;
        k.pinned = k.preview;
        k.sentBody = k.preview;
        k.spoken = [](const ChatMessage &m) {
            const CareShareCard *card = careShareCardOf(m);
            if (!card)
                return care_text::kShareCardTitle + QStringLiteral(", ") + care_text::kShareCardUnreadable;
            // The sender hears that it is their own request. Only the recipient is told to tap and
            // answer.
            const QString title = m.isMine ? care_text::kShareCardSentTitle : care_text::kShareCardTitle;
            QString out = title + QStringLiteral(", ") + careShareSummary(*card);
            // Only the recipient answers: the sender's own card offers nothing.
            if (!m.isMine)
                out += QStringLiteral(", ") + care_text::kShareCardRespond;
            return out;
        };
        // Binds the card type to its reader and writer, so message bodies of this kind become
        // CareShareCard records.
        return MessageKind::define<CareShareCard>(std::move(k), &CareShareCard::fromJson, &CareShareCard::toJson);
    }();
    return kind;
}

MessageContent careShareContent(CareShareCard card) { return MessageContent::of(careShareKind(), std::move(card)); }

const CareShareCard *careShareCardOf(const ChatMessage &message)
{
    // The content's kind must be this kind before `as` is asked for the card; any other message
    // gives null.
    return message.content.kind() == careShareKind().get() ? message.content.as<CareShareCard>() : nullptr;
}

bool isUnreadableCareShare(const ChatMessage &message)
{
    // The kind matched, but no record was kept: the body failed to read.
    return message.content.kind() == careShareKind().get() && !message.content.record();
}

} // namespace velto
