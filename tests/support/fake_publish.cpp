/*
 * Implements the publish-intent routes over FakePublish, a list of intents that each hold an
 * owner, an idempotency key and the JSON record sent to clients. authed turns the bearer into an
 * account id, and moveRoute applies one state change to an intent of that account. The routes
 * chain draft, needs_approval (PATCH), approved (approve) and routing (route), and cancel is
 * allowed from any state that has not ended. Tests can seed intents, force states and read them
 * back through the FakePublish helpers, which share the id counter with created intents.
 */
#include "fake_publish.h"
#include "fake_account.h"
#include "fake_service.h"

namespace velto::test {

namespace {

// Target ids number from 1 after the intent id: intent pi-3 at index 0 gives pi-3-t1. Lane,
// mechanism and failure code stay null, and only routing fills the lane.
Json publishTargetRecord(const QString &intentId, int index, const QString &platform)
{
    Json t = Json::object();
    t["id"] = ss(QStringLiteral("%1-t%2").arg(intentId).arg(index + 1));
    t["platform"] = ss(platform);
    t["state"] = "pending";
    t["lane"] = nullptr;
    t["mechanism"] = nullptr;
    t["failure_code"] = nullptr;
    return t;
}

Json publishIntentRecord(const QString &id, const QStringList &platforms, const Json &scheduleAt)
{
    Json r = Json::object();
    r["id"] = ss(id);
    r["state"] = "draft";
    Json targets = Json::array();
    for (int i = 0; i < platforms.size(); ++i)
        targets.push_back(publishTargetRecord(id, i, platforms[i]));
    r["targets"] = std::move(targets);
    r["schedule_at"] = scheduleAt;
    r["job_id"] = nullptr;
    r["created_at"] = ss(nowIso());
    // A new record's update stamp equals its creation stamp.
    r["updated_at"] = r["created_at"];
    return r;
}

// Ended states refuse every further move, including cancel.
bool publishStateEnded(const QString &state)
{
    return state == QLatin1String("posted") || state == QLatin1String("failed") || state == QLatin1String("cancelled");
}

// The platforms of a create body, or nothing when the body is not one.
std::optional<QStringList> publishCreatePlatforms(const Json &body)
{
    // The key must be non-empty text, and schedule_at may be absent, null or text. targets needs
    // at least one object with a text "platform". Repeated platforms are kept, each as its own
    // target.
    if (!body.is_object() || !isText(body, "idempotency_key") || body["idempotency_key"].get<std::string>().empty())
        return std::nullopt;
    if (body.contains("schedule_at") && !body["schedule_at"].is_string() && !body["schedule_at"].is_null())
        return std::nullopt;
    if (!body.contains("targets") || !body["targets"].is_array() || body["targets"].empty())
        return std::nullopt;
    QStringList platforms;
    for (const Json &t : body["targets"]) {
        if (!t.is_object() || !isText(t, "platform"))
            return std::nullopt;
        platforms.append(qs(t["platform"].get<std::string>()));
    }
    return platforms;
}

} // namespace

// Searches intents one by one on the record's "id". The pointer stays valid until intents changes.
FakePublishIntent *FakePublish::intent(const QString &id)
{
    for (FakePublishIntent &i : intents)
        if (qs(i.record.value("id", std::string())) == id)
            return &i;
    return nullptr;
}

QString FakePublish::seed(const QString &owner, const QStringList &platforms, const QString &state)
{
    // Shares nextId with created intents, so a seed made after pi-1 was created becomes pi-2. Its
    // key is "seed-" plus the id, so a client key matches it only when the client sends that exact
    // text.
    const QString id = QStringLiteral("pi-%1").arg(nextId++);
    Json record = publishIntentRecord(id, platforms, nullptr);
    record["state"] = ss(state);
    intents.append({owner, QStringLiteral("seed-") + id, record});
    return id;
}

// An unknown id is ignored, and any text is accepted as the state.
void FakePublish::setState(const QString &id, const QString &state)
{
    if (FakePublishIntent *i = intent(id)) {
        i->record["state"] = ss(state);
        i->record["updated_at"] = ss(nowIso());
    }
}

// Answers an empty text for an unknown id.
QString FakePublish::state(const QString &id)
{
    const FakePublishIntent *i = intent(id);
    return i ? qs(i->record.value("state", std::string())) : QString();
}

void installPublishFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    // An empty account id stands for a missing or unknown token.
    const auto who = [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        return a ? a->accountId : QString();
    };
    const auto authed = [who](auto handler) {
        return [who, handler](const FakeRequest &req) {
            const QString account = who(req);
            if (account.isEmpty())
                return FakeResponse::unauthorized();
            return handler(req, account);
        };
    };
    // One move of one intent of the bearer: `move` answers the new state, or nothing
    // when the intent's state does not allow it.
    const auto moveRoute = [svc, authed](std::function<std::optional<QString>(const QString &)> move) {
        return authed([svc, move](const FakeRequest &req, const QString &account) {
            FakePublishIntent *i = svc->state<FakePublish>().intent(req.params.value(QStringLiteral("id")));
            // Another owner's intent answers the same 404 as a missing one.
            if (!i || i->owner != account)
                return FakeResponse::error(404, QStringLiteral("intent_not_found"));
            const std::optional<QString> next = move(qs(i->record.value("state", std::string())));
            if (!next)
                return FakeResponse::error(409, QStringLiteral("invalid_transition"));
            i->record["state"] = ss(*next);
            i->record["updated_at"] = ss(nowIso());
            return FakeResponse::json(i->record);
        });
    };
    const QString base = QStringLiteral("/v1/publish-intents");

    service.route("GET", base, authed([svc](const FakeRequest &, const QString &account) {
                      Json out = Json::array();
                      for (const FakePublishIntent &i : svc->state<FakePublish>().intents)
                          if (i.owner == account)
                              out.push_back(i.record);
                      return FakeResponse::json(out);
                  }));
    service.route("POST", base, authed([svc](const FakeRequest &req, const QString &account) {
                      Json body;
                      try {
                          body = req.json();
                      } catch (const std::exception &) {
                          return FakeResponse::error(422, QStringLiteral("invalid_intent"));
                      }
                      const std::optional<QStringList> platforms = publishCreatePlatforms(body);
                      if (!platforms)
                          return FakeResponse::error(422, QStringLiteral("invalid_intent"));
                      FakePublish &publish = svc->state<FakePublish>();
                      const QString key = qs(body["idempotency_key"].get<std::string>());
                      // Replays are per owner. The same key from the same account answers the
                      // first record with 200 and ignores the new body. Another account sending
                      // that key gets an intent of its own.
                      for (const FakePublishIntent &i : publish.intents)
                          if (i.owner == account && i.idempotencyKey == key)
                              return FakeResponse::json(i.record);
                      const QString id = QStringLiteral("pi-%1").arg(publish.nextId++);
                      // An absent schedule_at is stored as null.
                      const Json record = publishIntentRecord(id, *platforms, body.value("schedule_at", Json()));
                      publish.intents.append({account, key, record});
                      return FakeResponse::json(record, 201);
                  }));
    const auto submitMove = moveRoute([](const QString &state) -> std::optional<QString> {
        if (state == QLatin1String("draft"))
            return QStringLiteral("needs_approval");
        return std::nullopt;
    });
    service.route("PATCH", base + QStringLiteral("/:id"), [who, submitMove](const FakeRequest &req) {
        // Authentication is checked before the body, so a bad token gets 401 rather than 422.
        if (who(req).isEmpty())
            return FakeResponse::unauthorized();
        Json body;
        try {
            body = req.json();
        } catch (const std::exception &) {
            // An unparsable body becomes null and ends in the 422 below.
            body = Json();
        }
        // The only change a client may ask for is the review request.
        if (!body.is_object() || body.value("state", Json()) != Json("needs_approval"))
            return FakeResponse::error(422, QStringLiteral("invalid_state"));
        return submitMove(req);
    });
    service.route("POST", base + QStringLiteral("/:id/approve"),
                  moveRoute([](const QString &state) -> std::optional<QString> {
                      if (state == QLatin1String("needs_approval"))
                          return QStringLiteral("approved");
                      return std::nullopt;
                  }));
    const auto routeMove = moveRoute([](const QString &state) -> std::optional<QString> {
        if (state == QLatin1String("approved") || state == QLatin1String("scheduled"))
            return QStringLiteral("routing");
        return std::nullopt;
    });
    service.route("POST", base + QStringLiteral("/:id/route"), [svc, routeMove](const FakeRequest &req) {
        FakePublish &publish = svc->state<FakePublish>();
        // Each refused call uses up one of refuseRoutes, but only for a known bearer, and before
        // the intent or its state is checked. With 2 set, the first two authenticated calls get
        // 503 and the third proceeds.
        if (publish.refuseRoutes > 0 && svc->state<FakeAccounts>().byToken(req.bearer())) {
            --publish.refuseRoutes;
            return FakeResponse::error(503, QStringLiteral("route_unavailable"));
        }
        FakeResponse answer = routeMove(req);
        // A 401, 404 or 409 from the move goes out unchanged, and the lanes stay untouched.
        if (answer.status != 200)
            return answer;
        // The routed intent's targets get their lanes.
        FakePublishIntent *i = publish.intent(req.params.value(QStringLiteral("id")));
        // The intent exists here because the move just succeeded. Platforms missing from lanes get
        // "manual". The record is sent again because routeMove's answer was built before the lanes
        // were set.
        for (Json &t : i->record["targets"]) {
            const QString platform = qs(t.value("platform", std::string()));
            t["lane"] = ss(publish.lanes.value(platform, QStringLiteral("manual")));
        }
        return FakeResponse::json(i->record);
    });
    service.route("POST", base + QStringLiteral("/:id/cancel"),
                  moveRoute([](const QString &state) -> std::optional<QString> {
                      if (publishStateEnded(state))
                          return std::nullopt;
                      return QStringLiteral("cancelled");
                  }));
}

} // namespace velto::test
