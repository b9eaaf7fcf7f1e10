#pragma once
// The care records: one remembered day (`CareEvent`), the body that creates or
// updates one (`CareEventRequest`) and the two share bodies. Reading is lenient
// except for the id (text) and the month and day (numbers): a record without them
// is a FormatError, anything else of a wrong type reads as missing.
#include "foundation/json.h"

#include <QString>
#include <optional>

namespace velto {

// The order of each enumeration is the order the screens list it in.
enum class CareEventKind { Birthday, Anniversary, Founding, Custom };
enum class CareEventSpace { Life, Work };
enum class CareEventSource { Manual, Shared, WorkCard };
enum class ReminderPref { QuietCard, WeeklyDigest, DayOf, Off };

QString careEventKindText(CareEventKind kind);
CareEventKind careEventKindFromText(const QString &text); // anything else: Custom
QString careEventSpaceText(CareEventSpace space);
CareEventSpace careEventSpaceFromText(const QString &text);   // only "work" is Work
CareEventSource careEventSourceFromText(const QString &text); // read only, never sent
QString reminderPrefText(ReminderPref pref);
ReminderPref reminderPrefFromText(const QString &text); // anything else: QuietCard

// The text a sealed label travels with in "label".
inline const QString kSealedLabelPlaceholder = QStringLiteral("\u2022");

struct CareEvent {
    QString id;
    CareEventKind kind = CareEventKind::Custom;
    CareEventSpace space = CareEventSpace::Life;
    CareEventSource source = CareEventSource::Manual;
    ReminderPref reminderPref = ReminderPref::QuietCard;
    bool isVip = false;
    QString label;                      // the opened label, else the text the service sent
    std::optional<QString> labelEncHex; // the sealed label, kept as it came
    int month = 0;
    int day = 0;
    std::optional<int> year;
    std::optional<QString> productRef;
    std::optional<QString> linkedAccountId;
    std::optional<int> daysUntil;
    std::optional<QString> workSubKind;
    // Set on reading when a sealed label did not open on this device: `label` is
    // then a stand-in, and nothing built from it may be sealed over the stored
    // label. Local only; never sent.
    bool labelUnopened = false;

    bool operator==(const CareEvent &) const = default;

    static CareEvent fromJson(const Json &json);
    CareEvent withLabel(const QString &text) const;
};

struct CareEventRequest {
    CareEventKind kind = CareEventKind::Custom;
    CareEventSpace space = CareEventSpace::Life;
    ReminderPref reminderPref = ReminderPref::QuietCard;
    bool isVip = false;
    QString label;
    int month = 0;
    int day = 0;
    std::optional<int> year;
    std::optional<QString> workSubKind;

    bool operator==(const CareEventRequest &) const = default;

    // "kind", "space", "reminder_pref", "is_vip", "label", "month", "day", then
    // "year" and "work_sub_kind" only when given.
    Json toJson() const;
    // The request that stores `event` again as it is. A StateError for an event
    // whose label did not open: it would seal the stand-in over the stored label.
    static CareEventRequest fromEvent(const CareEvent &event);
};

struct CareShareRequest {
    QString eventId;
    QString recipientAccountId;
    Json toJson() const; // {"event_id", "recipient_account_id"}
};

struct CareShareResponse {
    QString action; // "accept" or "reject"
    bool mutual = false;
    Json toJson() const; // "mutual" only with "accept"
};

} // namespace velto
