/*
 * Keeps bot threads, their event histories and pending approvals per owning account, and installs
 * the agent routes that read and decide them. Every route runs through a wrapper that resolves the
 * bearer via FakeAccounts and admits only accounts whose space type is "work". Tests seed state
 * through addThread and addHistoryApproval, which share nextSeq so history numbering keeps
 * increasing. Decisions arrive either through the POST route or through
 * resolveAgentApprovalElsewhere; both update the approval's stored "status" and push an
 * "agent_approval_resolved" frame to the owner's sockets through FakeService.
 */
#include "fake_agent.h"
#include "fake_account.h"
#include "fake_service.h"

#include <algorithm>

namespace velto::test {

FakeAgentThread *FakeAgent::thread(const QString &id)
{
    // Matches on the record's "id" text; with duplicate ids the first thread added wins.
    for (FakeAgentThread &t : threads)
        if (t.record.value("id", std::string()) == ss(id))
            return &t;
    return nullptr;
}

QString FakeAgent::addThread(const QString &owner, const QString &id, int count, const QString &kind)
{
    FakeAgentThread t;
    t.owner = owner;
    t.record = Json{{"id", ss(id)}, {"kind", ss(kind)}, {"display_label", ss(id)}, {"created_at", ss(nowIso())}};
    // Progress wraps to stay within 0..100: event 50 reports 50, event 101 reports 0.
    for (int seq = 1; seq <= count; ++seq)
        t.events.push_back(Json{{"event_seq", seq},
                                {"job_id", "job-1"},
                                {"event_type", "progress"},
                                {"to_state", "running"},
                                {"progress", seq % 101}});
    threads.append(t);
    return id;
}

qint64 FakeAgent::nextSeq(const QString &threadId)
{
    const FakeAgentThread *t = thread(threadId);
    qint64 last = 0;
    if (t)
        for (const Json &e : t->events)
            last = std::max(last, e.value("event_seq", qint64(0)));
    return last + 1;
}

qint64 FakeAgent::addHistoryApproval(const QString &threadId, const QString &jobId, const QString &approvalId,
                                     const QString &label, Json record)
{
    FakeAgentThread *t = thread(threadId);
    // An unknown thread gets neither an approval nor an event, and 0 as its sequence number.
    if (!t)
        return 0;
    const qint64 seq = nextSeq(threadId);
    // A status supplied by the caller is kept, while "id" and "job_id" are always overwritten from
    // the arguments.
    if (!record.contains("status"))
        record["status"] = "pending";
    record["id"] = ss(approvalId);
    record["job_id"] = ss(jobId);
    // Keyed by approval id, so reusing an id replaces the earlier approval.
    approvals.insert(approvalId, FakeAgentApproval{t->owner, jobId, record});
    t->events.push_back(Json{{"event_seq", seq},
                             {"job_id", ss(jobId)},
                             {"event_type", "approval_requested"},
                             {"approval_id", ss(approvalId)},
                             {"label", ss(label)}});
    return seq;
}

namespace {

int pushAgentFrame(FakeService &service, const QString &account, const char *type, const Json &payload)
{
    // Answers how many of the account's sockets received the frame, as reported by pushToAccount.
    return service.pushToAccount(account, service.wsFrame(QLatin1String(type), payload));
}

} // namespace

int pushAgentJobProgress(FakeService &service, const QString &account, const Json &payload)
{
    return pushAgentFrame(service, account, "agent_job_progress", payload);
}

int pushAgentBotMessage(FakeService &service, const QString &account, const Json &payload)
{
    return pushAgentFrame(service, account, "agent_bot_message", payload);
}

int pushAgentApprovalRequest(FakeService &service, const QString &account, const Json &payload)
{
    return pushAgentFrame(service, account, "agent_approval_request", payload);
}

int pushAgentApprovalResolved(FakeService &service, const QString &account, const Json &payload)
{
    return pushAgentFrame(service, account, "agent_approval_resolved", payload);
}

int resolveAgentApprovalElsewhere(FakeService &service, const QString &approvalId, const QString &decision)
{
    FakeAgent &agent = service.state<FakeAgent>();
    const auto it = agent.approvals.find(approvalId);
    // An unknown approval pushes nothing and answers 0.
    if (it == agent.approvals.end())
        return 0;
    // The status is overwritten whatever it was, unlike the POST route, which refuses a decided
    // approval.
    it->record["status"] = ss(decision);
    return pushAgentApprovalResolved(service, it->owner,
                                     Json{{"approval_id", ss(approvalId)},
                                          {"job_id", ss(it->jobId)},
                                          {"decision", ss(decision)},
                                          {"decided_by_device_id", "another-device"}});
}

void installAgentFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    // The handler with the bearer's work account; 401 or 403 otherwise.
    const auto workOnly = [svc](auto handler) {
        return [svc, handler](const FakeRequest &req) {
            // The handler receives the account id, so it never repeats the token lookup.
            const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
            if (!a)
                return FakeResponse::unauthorized();
            if (a->spaceType != QLatin1String("work"))
                return FakeResponse::error(403, QStringLiteral("work_account_required"));
            return handler(req, a->accountId);
        };
    };

    service.route("GET", QStringLiteral("/v1/agent/bot-threads"),
                  workOnly([svc](const FakeRequest &, const QString &account) {
                      Json out = Json::array();
                      // Threads of other accounts are skipped; the order is the order of
                      // `threads`.
                      for (const FakeAgentThread &t : svc->state<FakeAgent>().threads)
                          if (t.owner == account)
                              out.push_back(t.record);
                      return FakeResponse::json(out);
                  }));
    service.route("GET", QStringLiteral("/v1/agent/jobs"),
                  workOnly([svc](const FakeRequest &req, const QString &account) {
                      FakeAgent &agent = svc->state<FakeAgent>();
                      const FakeAgentThread *t =
                          agent.thread(req.query.queryItemValue(QStringLiteral("thread_id"), QUrl::FullyDecoded));
                      // A missing thread and another account's thread give the same 404.
                      if (!t || t->owner != account)
                          return FakeResponse::error(404, QStringLiteral("thread_not_found"));
                      bool okSince = true;
                      bool okLimit = true;
                      const QString sinceText = req.query.queryItemValue(QStringLiteral("since_seq"));
                      const QString limitText = req.query.queryItemValue(QStringLiteral("limit"));
                      const qint64 since = sinceText.isEmpty() ? 0 : sinceText.toLongLong(&okSince);
                      const qint64 limit = limitText.isEmpty() ? 50 : limitText.toLongLong(&okLimit);
                      // Empty parameters fall back to since 0 and limit 50; non-numeric text or a
                      // limit below 1 gives 422.
                      if (!okSince || !okLimit || limit < 1)
                          return FakeResponse::error(422, QStringLiteral("invalid_query"));
                      Json out = Json::array();
                      for (const Json &e : t->events) {
                          // Larger limits are capped, so limit=1000 returns at most 500 events.
                          if (qint64(out.size()) >= std::min<qint64>(limit, 500))
                              break;
                          // With events 1..5 and since_seq=3 the page holds 4 and 5;
                          // ignoreSinceSeq returns from the first event every time.
                          if (agent.ignoreSinceSeq || e.value("event_seq", qint64(0)) > since)
                              out.push_back(e);
                      }
                      return FakeResponse::json(out);
                  }));
    service.route("GET", QStringLiteral("/v1/agent/jobs/:jobId/approvals/:approvalId"),
                  workOnly([svc](const FakeRequest &req, const QString &account) {
                      const FakeAgent &agent = svc->state<FakeAgent>();
                      const auto it = agent.approvals.constFind(req.params.value(QStringLiteral("approvalId")));
                      // The job id in the path must match the one kept with the approval, or the
                      // answer is 404.
                      if (it == agent.approvals.constEnd() || it->owner != account ||
                          it->jobId != req.params.value(QStringLiteral("jobId")))
                          return FakeResponse::error(404, QStringLiteral("approval_not_found"));
                      return FakeResponse::json(it->record);
                  }));
    service.route("POST", QStringLiteral("/v1/agent/jobs/:jobId/approvals/:approvalId"),
                  workOnly([svc](const FakeRequest &req, const QString &account) {
                      FakeAgent &agent = svc->state<FakeAgent>();
                      const QString approvalId = req.params.value(QStringLiteral("approvalId"));
                      const auto it = agent.approvals.find(approvalId);
                      if (it == agent.approvals.end() || it->owner != account ||
                          it->jobId != req.params.value(QStringLiteral("jobId")))
                          return FakeResponse::error(404, QStringLiteral("approval_not_found"));
                      const Json body = req.json();
                      const std::string decision = isText(body, "decision") ? body["decision"].get<std::string>() : "";
                      if ((decision != "approved" && decision != "rejected") || !isText(body, "client_decision_key"))
                          return FakeResponse::error(422, QStringLiteral("invalid_decision"));
                      // An approval without a "status" counts as pending.
                      const bool pending = it->record.value("status", std::string("pending")) == "pending";
                      // Recorded before the pending check, so refused duplicates are logged too,
                      // with accepted false.
                      agent.decisions.append({approvalId, account, body, pending});
                      if (!pending)
                          return FakeResponse::error(409, QStringLiteral("already_decided"));
                      it->record["status"] = decision;
                      // Every device of the account hears of the decision, this one included.
                      pushAgentApprovalResolved(
                          *svc, account,
                          Json{{"approval_id", ss(approvalId)}, {"job_id", ss(it->jobId)}, {"decision", decision}});
                      // Approval lets the job run on; rejection reports it cancelled.
                      return FakeResponse::json(Json{{"approval_status", decision},
                                                     {"job_state", decision == "approved" ? "running" : "cancelled"}});
                  }));
}

} // namespace velto::test
