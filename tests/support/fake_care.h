#pragma once
// Care and pact endpoints of the fake service, between its accounts.
//   GET    /v1/care/events[?space=]        the account's own events and those shared to it
//   POST   /v1/care/events                 stores the body as sent, answers the record ("ev-N")
//   PATCH  /v1/care/events/:id             merges the body; 404 "event_not_found"
//   DELETE /v1/care/events/:id             204; 404 "event_not_found"
//   GET    /v1/care/upcoming?window_days=N the events due within N days, with "days_until"
//   POST   /v1/care/shares                 {"event_id","recipient_account_id"}: {"share_id","status"};
//                                          404 "event_not_found"/"recipient_not_found", 409 "already_shared"
//   POST   /v1/care/shares/:id/respond     {"action","mutual"?}: 404 "share_not_found", 409 "share_not_pending";
//                                          accepting shows the event to the recipient as "shared"
//   GET    /v1/pacts, POST /v1/pacts       the account's pacts (partner and "can_accept" per side)
//   POST   /v1/pacts/:id/accept            the partner only; 404 "pact_not_found", 409 "pact_not_pending"
//   DELETE /v1/pacts/:id                   either side; 404 "pact_not_found"
//   POST   /v1/pacts/:id/sos               an active pact: {"sos_id","pact_id","sent_at","recipients_notified"};
//                                          409 "pact_not_active"
// Every route answers 401 without a known token. Labels are stored exactly as sent.
#include "foundation/json.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

namespace velto::test {

struct FakeCareEvent {
    QString owner;
    Json record; // as the service answers it: the sent fields, "id", "source"
};

struct FakeCareShare {
    QString shareId;
    QString eventId;
    QString from;
    QString to;
    QString status = QStringLiteral("pending"); // "accepted", "rejected"
    std::optional<bool> mutual;
};

struct FakePact {
    QString pactId;
    QString proposer;
    QString partner;
    QString status = QStringLiteral("pending"); // "active"
    Json body;                                  // the create body as sent
    QString createdAt;
};

struct FakeCare {
    QList<FakeCareEvent> events;
    QList<FakeCareShare> shares;
    QList<FakePact> pacts;
    QList<Json> soses; // every SOS answered, with "from"
    int nextId = 1;
    // The day "days_until" counts from; null: today.
    QDate today;

    FakeCareEvent *event(const QString &id);
    // A hostile service: moves one event's sealed label onto another event.
    void moveLabel(const QString &fromId, const QString &toId);
};

} // namespace velto::test
