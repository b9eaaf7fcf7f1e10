#include "care/care_event.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace velto {

namespace {

template <class E, std::size_t N>
QString textOf(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[e, text] : table)
        if (e == value)
            return QString::fromLatin1(text);
    return {};
}

template <class E, std::size_t N>
E valueOf(const std::array<std::pair<E, const char *>, N> &table, const QString &text, E fallback)
{
    for (const auto &[e, wire] : table)
        if (text == QLatin1String(wire))
            return e;
    return fallback;
}

constexpr std::array<std::pair<CareEventKind, const char *>, 4> kKinds{{
    {CareEventKind::Birthday, "birthday"},
    {CareEventKind::Anniversary, "anniversary"},
    {CareEventKind::Founding, "founding"},
    {CareEventKind::Custom, "custom"},
}};
constexpr std::array<std::pair<CareEventSpace, const char *>, 2> kSpaces{{
    {CareEventSpace::Life, "life"},
    {CareEventSpace::Work, "work"},
}};
constexpr std::array<std::pair<CareEventSource, const char *>, 2> kSources{{
    {CareEventSource::Shared, "shared"},
    {CareEventSource::WorkCard, "work_card"},
}};
constexpr std::array<std::pair<ReminderPref, const char *>, 4> kPrefs{{
    {ReminderPref::QuietCard, "quiet_card"},
    {ReminderPref::WeeklyDigest, "weekly_digest"},
    {ReminderPref::DayOf, "day_of"},
    {ReminderPref::Off, "off"},
}};

const Json *member(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// Text, or nothing when absent or of another type.
std::optional<QString> textAt(const Json &json, const char *key)
{
    const Json *v = member(json, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return qs(v->get<std::string>());
}

// Any JSON number cut toward zero; nothing for another type. A number beyond what
// a day count can be is a FormatError, not a silently wrapped value.
std::optional<int> numberAt(const Json &json, const char *key)
{
    const Json *v = member(json, key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= double(std::numeric_limits<int>::max()))
        throw FormatError(QStringLiteral("CareEvent: \"%1\" is out of range").arg(QLatin1String(key)));
    if (v->is_number_integer())
        return int(v->get<qint64>());
    return int(std::trunc(d));
}

int requiredNumber(const Json &json, const char *key)
{
    const std::optional<int> n = numberAt(json, key);
    if (!n)
        throw FormatError(QStringLiteral("CareEvent: \"%1\" must be a number").arg(QLatin1String(key)));
    return *n;
}

} // namespace

QString careEventKindText(CareEventKind kind) { return textOf(kKinds, kind); }
CareEventKind careEventKindFromText(const QString &text) { return valueOf(kKinds, text, CareEventKind::Custom); }
QString careEventSpaceText(CareEventSpace space) { return textOf(kSpaces, space); }
CareEventSpace careEventSpaceFromText(const QString &text) { return valueOf(kSpaces, text, CareEventSpace::Life); }
CareEventSource careEventSourceFromText(const QString &text)
{
    return valueOf(kSources, text, CareEventSource::Manual);
}
QString reminderPrefText(ReminderPref pref) { return textOf(kPrefs, pref); }
ReminderPref reminderPrefFromText(const QString &text) { return valueOf(kPrefs, text, ReminderPref::QuietCard); }

CareEvent CareEvent::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("CareEvent: expected a JSON object"));
    CareEvent e;
    const std::optional<QString> id = textAt(json, "id");
    if (!id)
        throw FormatError(QStringLiteral("CareEvent: \"id\" must be text"));
    e.id = *id;
    e.kind = careEventKindFromText(textAt(json, "kind").value_or(QString()));
    e.space = careEventSpaceFromText(textAt(json, "space").value_or(QString()));
    e.source = careEventSourceFromText(textAt(json, "source").value_or(QString()));
    e.reminderPref = reminderPrefFromText(textAt(json, "reminder_pref").value_or(QString()));
    const Json *vip = member(json, "is_vip");
    e.isVip = vip && vip->is_boolean() && vip->get<bool>();
    e.label = textAt(json, "label").value_or(QString());
    e.labelEncHex = textAt(json, "label_enc_hex");
    e.month = requiredNumber(json, "month");
    e.day = requiredNumber(json, "day");
    e.year = numberAt(json, "year");
    e.productRef = textAt(json, "product_ref");
    e.linkedAccountId = textAt(json, "linked_account_id");
    e.daysUntil = numberAt(json, "days_until");
    e.workSubKind = textAt(json, "work_sub_kind");
    return e;
}

CareEvent CareEvent::withLabel(const QString &text) const
{
    CareEvent copy = *this;
    copy.label = text;
    return copy;
}

Json CareEventRequest::toJson() const
{
    Json out = Json::object();
    out["kind"] = ss(careEventKindText(kind));
    out["space"] = ss(careEventSpaceText(space));
    out["reminder_pref"] = ss(reminderPrefText(reminderPref));
    out["is_vip"] = isVip;
    out["label"] = ss(label);
    out["month"] = month;
    out["day"] = day;
    if (year)
        out["year"] = *year;
    if (workSubKind)
        out["work_sub_kind"] = ss(*workSubKind);
    return out;
}

CareEventRequest CareEventRequest::fromEvent(const CareEvent &event)
{
    if (event.labelUnopened)
        throw StateError(QStringLiteral("the label of this event did not open on this device"));
    CareEventRequest r;
    r.kind = event.kind;
    r.space = event.space;
    r.reminderPref = event.reminderPref;
    r.isVip = event.isVip;
    r.label = event.label;
    r.month = event.month;
    r.day = event.day;
    r.year = event.year;
    r.workSubKind = event.workSubKind;
    return r;
}

Json CareShareRequest::toJson() const
{
    Json out = Json::object();
    out["event_id"] = ss(eventId);
    out["recipient_account_id"] = ss(recipientAccountId);
    return out;
}

Json CareShareResponse::toJson() const
{
    Json out = Json::object();
    out["action"] = ss(action);
    if (action == QLatin1String("accept"))
        out["mutual"] = mutual;
    return out;
}

} // namespace velto
