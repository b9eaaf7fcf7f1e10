#include "ai/agent_bridge_service.h"

#include "ai/ai_texts.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/json_list.h"
#include "foundation/random_key.h"
#include "foundation/ws_envelope.h"

#include <QUrl>

namespace velto {

namespace {

JsonReader agentReader(const Json &json, const char *record)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected an object").arg(QLatin1String(record)));
    return JsonReader(json, record);
}

} // namespace

BotThreadDto BotThreadDto::fromJson(const Json &json)
{
    const JsonReader r = agentReader(json, "BotThreadDto");
    wsCheckTexts(r, {"last_event_at", "created_at"});
    return {
        .id = r.stringOr("id", {}), .kind = r.stringOr("kind", {}), .displayLabel = r.stringOr("display_label", {})};
}

JobEventDto JobEventDto::fromJson(const Json &json)
{
    const JsonReader r = agentReader(json, "JobEventDto");
    wsCheckTexts(r, {"detail_ref", "created_at"});
    JobEventDto e;
    e.eventSeq = r.optNumberAsInt("event_seq").value_or(0);
    e.jobId = r.stringOr("job_id", {});
    e.eventType = r.stringOr("event_type", {});
    e.toState = r.optString("to_state");
    e.progress = r.optNumberAsInt("progress");
    e.render = r.optString("render");
    e.label = r.optString("label");
    e.approvalId = r.optString("approval_id");
    e.errorCode = r.optString("error_code");
    return e;
}

JobApprovalDto JobApprovalDto::fromJson(const Json &json)
{
    const JsonReader r = agentReader(json, "JobApprovalDto");
    wsCheckTexts(r, {"id", "job_id", "detail_ref", "expires_at", "created_at"});
    JobApprovalDto a;
    const std::optional<QString> tier = r.optString("risk_tier");
    a.riskTierSent = tier.has_value();
    a.riskTier = tier.value_or(a.riskTier);
    a.summaryLabel = r.stringOr("summary_label", {});
    a.status = r.stringOr("status", a.status);
    a.requiresStepUp = r.boolOr("requires_step_up", false);
    return a;
}

ApprovalDecisionResult ApprovalDecisionResult::fromJson(const Json &json)
{
    const JsonReader r = agentReader(json, "ApprovalDecisionResult");
    wsCheckTexts(r, {"job_state"});
    return {.approvalStatus = r.stringOr("approval_status", {})};
}

QString agentDecisionKey() { return newRandomKey(); }

AgentBridgeService::AgentBridgeService(WorkSession workSession, EventsHub events, RestOptions options)
    : m_workSession(std::move(workSession)), m_events(std::move(events)),
      m_client(std::make_shared<RestClient>(std::move(options)))
{}

RestOptions AgentBridgeService::restOptions(const QString &apiOrigin)
{
    RestOptions options;
    options.baseUrl = apiOrigin + QStringLiteral("/v1/agent");
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 15000;
    return options;
}

HttpHeaders AgentBridgeService::workBearer() const { return workSessionBearer(m_workSession); }

QString AgentBridgeService::approvalPath(const QString &jobId, const QString &approvalId)
{
    return QStringLiteral("/jobs/") + pathSegment(jobId) + QStringLiteral("/approvals/") + pathSegment(approvalId);
}

QCoro::Task<QList<BotThreadDto>> AgentBridgeService::listBotThreads() const
{
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    const RestResponse response = co_await http->get(QStringLiteral("/bot-threads"), auth);
    co_return readJsonList<BotThreadDto>(response.body, "bot threads", &BotThreadDto::fromJson);
}

QCoro::Task<QList<JobEventDto>> AgentBridgeService::listEvents(QString threadId) const
{
    const auto http = m_client;
    const QString thread = QString::fromLatin1(QUrl::toPercentEncoding(threadId));
    QList<JobEventDto> events;
    qint64 since = 0;
    while (events.size() < kMaxEvents) {
        const HttpHeaders auth = workBearer();
        // Joined rather than formatted: the encoded id holds "%" sequences of its own.
        const QString path = QStringLiteral("/jobs?since_seq=") + QString::number(since) +
                             QStringLiteral("&thread_id=") + thread + QStringLiteral("&limit=") +
                             QString::number(kEventPage);
        const RestResponse response = co_await http->get(path, auth);
        const QList<JobEventDto> page = readJsonList<JobEventDto>(response.body, "job events", &JobEventDto::fromJson);
        const bool first = events.isEmpty() && since == 0;
        qint64 last = since;
        for (const JobEventDto &e : page) {
            // A later page may repeat what an earlier one held (a service that counts
            // "since" inclusively); only what lies beyond the last number is new.
            if (!first && e.eventSeq <= last)
                continue;
            events.append(e);
            last = std::max(last, e.eventSeq);
            if (events.size() == kMaxEvents)
                break;
        }
        // A short page is the end; a full one that moved no further would repeat itself.
        if (page.size() < kEventPage || last <= since)
            break;
        since = last;
    }
    co_return events;
}

QCoro::Task<JobApprovalDto> AgentBridgeService::getApproval(QString jobId, QString approvalId) const
{
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    const RestResponse response = co_await http->get(approvalPath(jobId, approvalId), auth);
    co_return JobApprovalDto::fromJson(response.jsonObject("approval"));
}

QCoro::Task<ApprovalDecisionResult> AgentBridgeService::decideApproval(QString approvalId, QString decision,
                                                                       QString jobId) const
{
    const HttpHeaders auth = workBearer();
    const auto http = m_client;
    Json body = Json::object();
    body["decision"] = ss(decision);
    body["client_decision_key"] = ss(agentDecisionKey());
    const RestResponse response = co_await http->post(approvalPath(jobId, approvalId), body, auth);
    co_return ApprovalDecisionResult::fromJson(response.jsonObject("approval decision"));
}

AgentStream<AgentJobProgressEvent> AgentBridgeService::jobProgressStream() const
{
    return {m_events(), &AgentEvents::agentJobProgressStream};
}

AgentStream<AgentBotMessageEvent> AgentBridgeService::botMessageStream() const
{
    return {m_events(), &AgentEvents::agentBotMessageStream};
}

AgentStream<AgentApprovalRequestEvent> AgentBridgeService::approvalRequestStream() const
{
    return {m_events(), &AgentEvents::agentApprovalRequestStream};
}

AgentStream<AgentApprovalResolvedEvent> AgentBridgeService::approvalResolvedStream() const
{
    return {m_events(), &AgentEvents::agentApprovalResolvedStream};
}

} // namespace velto
