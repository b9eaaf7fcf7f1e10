/*
 * Serves a fake of the work performance module over FakeService routes and keeps all its data in
 * the FakeWork state, which tests seed and inspect. Each route resolves the bearer token to an
 * account through FakeAccounts and then reads or changes the goals, consents, XP and ledger held
 * in that state, so one request's effects show in the next. Creating, co-signing and reporting
 * move a goal through draft, co_signed, in_progress and self_reported. The record routes under /me
 * and the balance route answer from `me` when a test has set an answer there, and otherwise derive
 * one from the state.
 */
#include "fake_work.h"
#include "fake_account.h"
#include "fake_service.h"

namespace velto::test {

// A linear search by id that returns null for an unknown id. The pointer addresses an element of
// `goals`, so it stays good only until that list grows or shrinks.
FakeWorkGoal *FakeWork::goal(const QString &id)
{
    for (FakeWorkGoal &g : goals)
        if (g.id == id)
            return &g;
    return nullptr;
}

void FakeWork::setState(const QString &goalId, const QString &state)
{
    // An unknown goal id changes nothing.
    if (FakeWorkGoal *g = goal(goalId))
        g->state = state;
}

namespace {

bool lastConsent(const QList<Json> &consents, const QString &account, const char *type)
{
    // Records are scanned in order, and each match for this account and type overwrites the
    // result, so the last one decides: granted then revoked gives false. Any action other than
    // "granted" counts as off, and no record at all gives false.
    bool on = false;
    for (const Json &c : consents)
        if (c.value("account", std::string()) == ss(account) && c.value("consent_type", std::string()) == type)
            on = c.value("action", std::string()) == "granted";
    return on;
}

Json goalJson(const FakeWorkGoal &g, const FakeWork &work)
{
    Json out = Json::object();
    out["id"] = ss(g.id);
    out["title"] = ss(g.title);
    Json results = Json::array();
    for (const QString &k : g.keyResults)
        results.push_back(ss(k));
    out["key_results"] = std::move(results);
    out["agreement_state"] = ss(g.state);
    out["incentive_eligible"] = g.incentiveEligible;
    // An absent quarter, manager or co-signing time goes out as JSON null, and acknowledged_at and
    // settled_at are always null.
    out["quarter"] = g.quarter ? Json(ss(*g.quarter)) : Json();
    // The manager is read from managerOf when the answer is built, so reassigning a member's
    // manager also changes this field on goals made earlier.
    const QString manager = work.managerOf.value(g.owner);
    out["manager_account_id"] = manager.isEmpty() ? Json() : Json(ss(manager));
    out["co_signed_at"] = g.coSignedAt.isEmpty() ? Json() : Json(ss(g.coSignedAt));
    out["acknowledged_at"] = nullptr;
    out["settled_at"] = nullptr;
    out["created_at"] = ss(g.createdAt);
    return out;
}

Json goalList(const FakeWork &work, const std::function<bool(const FakeWorkGoal &)> &keep)
{
    Json out = Json::array();
    // Keeps the order of `goals`, which is creation order unless a test reorders it.
    for (const FakeWorkGoal &g : work.goals)
        if (keep(g))
            out.push_back(goalJson(g, work));
    return out;
}

bool textList(const Json &v)
{
    // An empty array passes. Null, which is what a missing key_results arrives as, does not, so
    // key_results is required.
    if (!v.is_array())
        return false;
    for (const Json &item : v)
        if (!item.is_string())
            return false;
    return true;
}

} // namespace

bool FakeWork::performanceModule(const QString &account) const
{
    return lastConsent(consents, account, "performance_module");
}

void installWorkFakeRoutes(FakeService &service)
{
    // The routes keep a pointer to the service and reach its state on each request, so the service
    // must outlive them.
    FakeService *svc = &service;
    const auto who = [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        // An unknown or missing token gives an empty account, which `authed` turns into 401 before
        // any handler runs.
        return a ? a->accountId : QString();
    };
    // The handler with the bearer's account, or 401.
    const auto authed = [who](auto handler) {
        return [who, handler](const FakeRequest &req) {
            const QString account = who(req);
            if (account.isEmpty())
                return FakeResponse::unauthorized();
            return handler(req, account);
        };
    };

    service.route("GET", QStringLiteral("/v1/work/goals"), authed([svc](const FakeRequest &, const QString &account) {
                      const FakeWork &work = svc->state<FakeWork>();
                      return FakeResponse::json(
                          goalList(work, [&](const FakeWorkGoal &g) { return g.owner == account; }));
                  }));
    service.route("POST", QStringLiteral("/v1/work/goals"),
                  authed([svc](const FakeRequest &req, const QString &account) {
                      const Json body = req.json();
                      // The quarter may be left out, but when present it must be a string; a null
                      // quarter is refused.
                      if (!body.is_object() || !isText(body, "title") || !textList(body.value("key_results", Json())) ||
                          (body.contains("quarter") && !body["quarter"].is_string()))
                          return FakeResponse::error(422, QStringLiteral("invalid_goal"));
                      FakeWork &work = svc->state<FakeWork>();
                      FakeWorkGoal g;
                      // nextId is shared with report ids, so the numbers interleave: creating a
                      // goal, reporting on it and creating another gives goal-1, report-2 and
                      // goal-3.
                      g.id = QStringLiteral("goal-%1").arg(work.nextId++);
                      g.owner = account;
                      g.title = qs(body["title"].get<std::string>());
                      for (const Json &k : body["key_results"])
                          g.keyResults << qs(k.get<std::string>());
                      if (body.contains("quarter"))
                          g.quarter = qs(body["quarter"].get<std::string>());
                      g.createdAt = nowIso();
                      work.goals.append(g);
                      return FakeResponse::json(goalJson(g, work), 201);
                  }));
    service.route("GET", QStringLiteral("/v1/work/goals/pending-cosign"),
                  authed([svc](const FakeRequest &, const QString &account) {
                      const FakeWork &work = svc->state<FakeWork>();
                      return FakeResponse::json(goalList(work, [&](const FakeWorkGoal &g) {
                          // A member without a manager maps to an empty string, which never equals
                          // a resolved account, so such drafts are shown to no one.
                          return g.state == QLatin1String("draft") && work.managerOf.value(g.owner) == account;
                      }));
                  }));
    service.route("POST", QStringLiteral("/v1/work/goals/:id/cosign"),
                  authed([svc](const FakeRequest &req, const QString &account) {
                      FakeWork &work = svc->state<FakeWork>();
                      FakeWorkGoal *g = work.goal(req.params.value(QStringLiteral("id")));
                      // The checks run in this order. Anyone but the owner's manager gets 403 on
                      // an existing goal before its state is looked at, so only the manager ever
                      // sees 409.
                      if (!g)
                          return FakeResponse::error(404, QStringLiteral("goal_not_found"));
                      if (work.managerOf.value(g->owner) != account)
                          return FakeResponse::error(403, QStringLiteral("not_manager"));
                      if (g->state != QLatin1String("draft"))
                          return FakeResponse::error(409, QStringLiteral("not_draft"));
                      g->state = QStringLiteral("co_signed");
                      g->coSignedAt = nowIso();
                      return FakeResponse::json(goalJson(*g, work));
                  }));
    service.route("POST", QStringLiteral("/v1/work/goals/:id/self-reports"),
                  authed([svc](const FakeRequest &req, const QString &account) {
                      FakeWork &work = svc->state<FakeWork>();
                      FakeWorkGoal *g = work.goal(req.params.value(QStringLiteral("id")));
                      // A goal owned by someone else answers 404, as if it did not exist.
                      if (!g || g->owner != account)
                          return FakeResponse::error(404, QStringLiteral("goal_not_found"));
                      const Json body = req.json();
                      const std::string claim = body.is_object() ? body.value("claimed_state", std::string()) : "";
                      // The claim is tested first, so a body that is not an object fails on its
                      // empty claim and `value` is never asked of a non-object.
                      if ((claim != "progress" && claim != "completed") ||
                          !body.value("shared_with_manager", Json()).is_boolean())
                          return FakeResponse::error(422, QStringLiteral("invalid_report"));
                      const bool shared = body["shared_with_manager"].get<bool>();
                      g->lastReportShared = shared;
                      // "progress" changes only a co-signed goal; a draft or a goal already in
                      // progress keeps its state.
                      if (claim == "progress" && g->state == QLatin1String("co_signed"))
                          g->state = QStringLiteral("in_progress");
                      // "completed" credits every time it is sent, whatever the state. With the
                      // defaults, two completions give 240 XP and two ledger entries of 50 points,
                      // a balance of 100.
                      if (claim == "completed") {
                          g->state = QStringLiteral("self_reported");
                          work.xp[account] += work.xpPerCompletion;
                          Json &entries = work.ledger[account];
                          if (!entries.is_array())
                              entries = Json::array();
                          Json entry = Json::object();
                          entry["delta_points"] = work.pointsPerCompletion;
                          entry["event_type"] = "outcome_accrual";
                          entry["occurred_at"] = ss(nowIso());
                          entries.push_back(std::move(entry));
                      }
                      // The whole body is kept, so tests can check fields the response leaves out.
                      // The stored report is not read again by any route.
                      Json stored = body;
                      stored["goal_id"] = ss(g->id);
                      stored["account"] = ss(account);
                      work.selfReports.append(stored);
                      Json out = Json::object();
                      out["id"] = ss(QStringLiteral("report-%1").arg(work.nextId++));
                      out["goal_id"] = ss(g->id);
                      out["claimed_state"] = claim;
                      out["shared_with_manager"] = shared;
                      // Optional fields are echoed as given, or as null when absent.
                      out["progress_value"] = body.value("progress_value", Json());
                      out["note"] = body.value("note", Json());
                      out["confidence"] = body.value("confidence", Json());
                      out["created_at"] = ss(nowIso());
                      return FakeResponse::json(out, 201);
                  }));
    service.route("GET", QStringLiteral("/v1/work/goals/:id/transparency"),
                  authed([svc](const FakeRequest &req, const QString &account) {
                      FakeWork &work = svc->state<FakeWork>();
                      const FakeWorkGoal *g = work.goal(req.params.value(QStringLiteral("id")));
                      if (!g || g->owner != account)
                          return FakeResponse::error(404, QStringLiteral("goal_not_found"));
                      Json out = Json::object();
                      // False until the first report sets it.
                      out["last_report_shared"] = g->lastReportShared.value_or(false);
                      // The manager is looked up for the bearer, who is the goal's owner by the
                      // check above. No manager, or a manager without a name, gives null.
                      const QString name = work.names.value(work.managerOf.value(account));
                      out["manager_name"] = name.isEmpty() ? Json() : Json(ss(name));
                      return FakeResponse::json(out);
                  }));

    service.route("POST", QStringLiteral("/v1/work/consent"),
                  authed([svc](const FakeRequest &req, const QString &account) {
                      const Json body = req.json();
                      if (!body.is_object() || !isText(body, "consent_type") || !isText(body, "action") ||
                          !isText(body, "version"))
                          return FakeResponse::error(422, QStringLiteral("invalid_consent"));
                      // Nothing is replaced or checked for repetition: each call appends, and the
                      // consent state reads the last record of each type.
                      Json stored = body;
                      stored["account"] = ss(account);
                      svc->state<FakeWork>().consents.append(stored);
                      return FakeResponse::json(Json::object(), 201);
                  }));
    service.route("GET", QStringLiteral("/v1/work/consent/state"),
                  authed([svc](const FakeRequest &, const QString &account) {
                      const FakeWork &work = svc->state<FakeWork>();
                      Json out = Json::object();
                      out["performance_module"] = lastConsent(work.consents, account, "performance_module");
                      out["org_link"] = lastConsent(work.consents, account, "org_link");
                      // The version and needs_reconsent are constants, so whatever version a
                      // client records is accepted.
                      out["version"] = "2026-06-03-v1";
                      out["needs_reconsent"] = false;
                      return FakeResponse::json(out);
                  }));

    // The member's records: a test's answer when set, else what the service keeps.
    const auto meRoute = [&](const char *record, std::function<Json(const FakeWork &, const QString &)> kept) {
        service.route("GET", QStringLiteral("/v1/work/me/") + QLatin1String(record),
                      authed([svc, record, kept](const FakeRequest &, const QString &account) {
                          const FakeWork &work = svc->state<FakeWork>();
                          const auto own = work.me.value(account);
                          // A test's answer in `me` for this account and record wins over whatever
                          // the service keeps.
                          if (own.contains(QLatin1String(record)))
                              return FakeResponse::json(own.value(QLatin1String(record)));
                          return FakeResponse::json(kept(work, account));
                      }));
    };
    const auto completed = [](const FakeWork &work, const QString &account) {
        // Counts goals in any state other than draft, co_signed and in_progress, which includes
        // self_reported and any state a test sets through setState. Each boolean adds 0 or 1.
        qint64 n = 0;
        for (const FakeWorkGoal &g : work.goals)
            n += g.owner == account && g.state != QLatin1String("draft") && g.state != QLatin1String("co_signed") &&
                 g.state != QLatin1String("in_progress");
        return n;
    };
    meRoute("xp", [](const FakeWork &work, const QString &account) {
        Json out = Json::object();
        // An account with no XP reads 0, and entries are always empty.
        out["balance"] = work.xp.value(account);
        out["entries"] = Json::array();
        return out;
    });
    meRoute("outcomes", [](const FakeWork &, const QString &) { return Json::array(); });
    meRoute("milestones", [](const FakeWork &, const QString &) { return Json::array(); });
    meRoute("arc", [completed](const FakeWork &work, const QString &account) {
        // Counts co-signed and in-progress goals, the states the completed count leaves out.
        qint64 inProgress = 0;
        for (const FakeWorkGoal &g : work.goals)
            inProgress += g.owner == account &&
                          (g.state == QLatin1String("co_signed") || g.state == QLatin1String("in_progress"));
        Json out = Json::object();
        out["quarters"] = Json::array();
        out["total_xp"] = work.xp.value(account);
        out["completed_count"] = completed(work, account);
        out["in_progress_count"] = inProgress;
        out["prev_quarter_comparison"] = nullptr;
        return out;
    });
    meRoute("streak", [](const FakeWork &, const QString &) {
        Json out = Json::object();
        out["streak_weeks"] = 0;
        out["freeze_used"] = false;
        out["week_dots"] = Json::array({false, false, false, false, false, false, false});
        return out;
    });
    service.route("GET", QStringLiteral("/v1/work/rewards/balance"),
                  authed([svc](const FakeRequest &, const QString &account) {
                      const FakeWork &work = svc->state<FakeWork>();
                      const auto own = work.me.value(account);
                      // The override is keyed "balance" in `me`, not by the route's last path
                      // segment.
                      if (own.contains(QStringLiteral("balance")))
                          return FakeResponse::json(own.value(QStringLiteral("balance")));
                      // An account without a ledger sums an empty array to 0, and an entry without
                      // delta_points adds nothing.
                      const Json entries = work.ledger.value(account, Json::array());
                      qint64 total = 0;
                      for (const Json &e : entries)
                          total += e.value("delta_points", qint64(0));
                      Json out = Json::object();
                      out["balance_points"] = total;
                      out["ledger"] = entries;
                      return FakeResponse::json(out);
                  }));
    service.route("GET", QStringLiteral("/v1/work/employer/incentives"),
                  authed([svc](const FakeRequest &, const QString &account) {
                      const FakeWork &work = svc->state<FakeWork>();
                      // Only membership in `admins` is checked; the whole list goes out unchanged.
                      if (!work.admins.contains(account))
                          return FakeResponse::error(403, QStringLiteral("not_org_admin"));
                      Json out = Json::array();
                      for (const Json &a : work.incentives)
                          out.push_back(a);
                      return FakeResponse::json(out);
                  }));
    service.route("GET", QStringLiteral("/v1/work/employer/aggregates"),
                  authed([svc](const FakeRequest &, const QString &account) {
                      const FakeWork &work = svc->state<FakeWork>();
                      if (!work.admins.contains(account))
                          return FakeResponse::error(403, QStringLiteral("not_org_admin"));
                      Json out = Json::array();
                      for (const Json &c : work.cohorts) {
                          // A missing or non-integer cohort_size counts as under the floor.
                          const Json size = c.value("cohort_size", Json());
                          // The floor is the service's: a cohort under five leaves nothing.
                          if (!work.sendSmallCohorts && (!size.is_number_integer() || size.get<qint64>() < 5))
                              continue;
                          out.push_back(c);
                      }
                      return FakeResponse::json(out);
                  }));
}

} // namespace velto::test
