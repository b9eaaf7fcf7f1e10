#pragma once
// The agent bridge of the fake service, for work accounts only (403
// "work_account_required" for any other bearer, 401 without a known one):
//   GET  /v1/agent/bot-threads                 the bearer's bot threads, in `threads` order
//   GET  /v1/agent/jobs?since_seq&thread_id&limit
//                                              the thread's events with "event_seq" above
//                                              since_seq, in order, at most limit (default 50,
//                                              at most 500); 404 "thread_not_found" for a thread
//                                              that is not the bearer's
//   GET  /v1/agent/jobs/:jobId/approvals/:approvalId
//                                              the approval as kept; 404 "approval_not_found"
//   POST /v1/agent/jobs/:jobId/approvals/:approvalId  {"decision","client_decision_key"}: the
//                                              decision and its key are recorded; a decided
//                                              approval is refused with 409 "already_decided";
//                                              422 "invalid_decision"; an accepted decision
//                                              is pushed as "agent_approval_resolved" to every
//                                              socket of the account
// Hooks push the four agent frames to the sockets of a work account.
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>

namespace velto::test {

class FakeService;

struct FakeAgentThread {
    QString owner; // account id
    Json record;   // as listed: "id", "kind", "display_label", ...
    QList<Json> events;
};

struct FakeAgentApproval {
    QString owner;
    QString jobId;
    Json record; // as read back; "status" is kept up to date
};

struct FakeAgentDecision {
    QString approvalId;
    QString account;
    Json body;
    bool accepted = false; // false: refused as already decided
};

struct FakeAgent {
    QList<FakeAgentThread> threads;
    QHash<QString, FakeAgentApproval> approvals; // by approval id
    QList<FakeAgentDecision> decisions;          // every well-formed decision, in order
    // Answers a page without "event_seq" filtering (from the first event every time).
    bool ignoreSinceSeq = false;

    FakeAgentThread *thread(const QString &id);
    // A thread of `owner` with `count` progress events numbered 1..count; its id.
    QString addThread(const QString &owner, const QString &id, int count = 0,
                      const QString &kind = QStringLiteral("agent"));
    // An approval of `jobId` kept as `record` (its "status" defaults to "pending"),
    // and its "approval_requested" event appended to the thread's history (without a
    // tier, as the history carries it); the event's sequence number.
    qint64 addHistoryApproval(const QString &threadId, const QString &jobId, const QString &approvalId,
                              const QString &label, Json record = Json::object());
    // The next sequence number of the thread's history.
    qint64 nextSeq(const QString &threadId);
};

// The four agent frames, to every open socket of `account`; each answers how many got it.
int pushAgentJobProgress(FakeService &service, const QString &account, const Json &payload);
int pushAgentBotMessage(FakeService &service, const QString &account, const Json &payload);
int pushAgentApprovalRequest(FakeService &service, const QString &account, const Json &payload);
int pushAgentApprovalResolved(FakeService &service, const QString &account, const Json &payload);
// A decision made on another device of the approval's owner: the approval takes it
// and every socket of the account hears it resolved.
int resolveAgentApprovalElsewhere(FakeService &service, const QString &approvalId, const QString &decision);

} // namespace velto::test
