#pragma once
// The publish intents of the fake service, per work account, as the service moves them.
//   GET   /v1/publish-intents                 the bearer's intents, in the order they were made
//   POST  /v1/publish-intents                 {"idempotency_key", "targets": [{"platform"}], ["schedule_at"]}:
//                                             the new intent "draft", 201; the same key again answers the
//                                             intent it made, 200; 422 "invalid_intent"
//   PATCH /v1/publish-intents/:id             {"state": "needs_approval"}, from "draft" only
//   POST  /v1/publish-intents/:id/approve     from "needs_approval" to "approved"
//   POST  /v1/publish-intents/:id/route       from "approved" or "scheduled" to "routing", a lane on each target
//   POST  /v1/publish-intents/:id/cancel      from any state that has not ended to "cancelled"
// A move the state does not allow answers 409 "invalid_transition"; another account's
// or an unknown id 404 "intent_not_found"; a missing token 401.
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velto::test {

struct FakePublishIntent {
    QString owner;
    QString idempotencyKey;
    Json record; // as answered
};

struct FakePublish {
    QList<FakePublishIntent> intents;
    // The lane a route gives each platform; "manual" for one not named here.
    QHash<QString, QString> lanes;
    // Routes still to be refused (503 "route_unavailable"), the intent left as it was.
    int refuseRoutes = 0;
    int nextId = 1;

    FakePublishIntent *intent(const QString &id);
    // An intent of `owner` put straight into the service; its id.
    QString seed(const QString &owner, const QStringList &platforms, const QString &state = QStringLiteral("draft"));
    // What the service decides on its own: "posted" or "failed".
    void setState(const QString &id, const QString &state);
    // The next route is refused.
    void refuseNextRoute() { ++refuseRoutes; }
    QString state(const QString &id);
};

} // namespace velto::test
