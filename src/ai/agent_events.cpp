/*
 * Turns the four agent frame types of the websocket into records and publishes each on its own hub
 * signal. The constructor registers one handler per frame type on the websocket it holds. Each
 * handler parses the payload first and emits only if the hub still exists. The fromPayload readers
 * give each field its default when its key is absent. Timestamps and references the records do not
 * keep pass through wsCheckTexts.
 */
#include "ai/agent_events.h"

#include "core/ws_event_hub.h"
#include "foundation/errors.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"

#include <QPointer>

namespace velto {

AgentJobProgressEvent AgentJobProgressEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentJobProgressEvent");
    AgentJobProgressEvent e;
    e.jobId = r.stringOr("job_id", {});
    e.botThreadId = r.stringOr("bot_thread_id", {});
    e.state = r.stringOr("state", e.state);
    e.progress = wsNumberOr(r, "progress", 0);
    e.label = r.optString("label");
    e.errorCode = r.optString("error_code");
    e.eventSeq = wsNumberOr(r, "event_seq", 0);
    (void)r.optBool("recoverable");
    wsCheckTexts(r, {"updated_at"});
    return e;
}

AgentBotMessageEvent AgentBotMessageEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentBotMessageEvent");
    AgentBotMessageEvent e;
    e.botThreadId = r.stringOr("bot_thread_id", {});
    e.jobId = r.optString("job_id");
    e.eventSeq = wsNumberOr(r, "event_seq", 0);
    e.render = r.stringOr("render", e.render);
    e.label = r.optString("label");
    wsCheckTexts(r, {"detail_ref", "created_at"});
    return e;
}

AgentApprovalRequestEvent AgentApprovalRequestEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentApprovalRequestEvent");
    AgentApprovalRequestEvent e;
    e.jobId = r.stringOr("job_id", {});
    e.botThreadId = r.stringOr("bot_thread_id", {});
    e.approvalId = r.stringOr("approval_id", {});
    // The tier is read as optional so that an absent key can be told apart from one equal to the
    // default. With no "risk_tier", riskTierSent is false and riskTier stays "reversible_local".
    const std::optional<QString> tier = r.optString("risk_tier");
    e.riskTierSent = tier.has_value();
    e.riskTier = tier.value_or(e.riskTier);
    e.summaryLabel = r.stringOr("summary_label", {});
    e.requiresStepUp = r.boolOr("requires_step_up", false);
    wsCheckTexts(r, {"detail_ref", "expires_at", "created_at"});
    return e;
}

AgentApprovalResolvedEvent AgentApprovalResolvedEvent::fromPayload(const Json &payload)
{
    const JsonReader r(payload, "AgentApprovalResolvedEvent");
    AgentApprovalResolvedEvent e;
    e.approvalId = r.stringOr("approval_id", {});
    e.decision = r.stringOr("decision", e.decision);
    wsCheckTexts(r, {"job_id", "decided_by_device_id", "next_state", "resolved_at"});
    return e;
}

// The hub holds the websocket, so the handlers registered below stay alive at least as long as
// this hub does.
AgentEvents::AgentEvents(std::shared_ptr<WsClient> ws) : m_ws(std::move(ws))
{
    // The websocket may outlive this hub: its handlers check that the hub is still there.
    QPointer<AgentEvents> self(this);
    m_ws->registerFrameType("agent_job_progress", [self](const Json &payload, std::string_view) {
        // Parsing runs before the liveness check, so a malformed frame still fails after the hub
        // is gone.
        const AgentJobProgressEvent e = AgentJobProgressEvent::fromPayload(payload);
        if (self)
            emit self->agentJobProgressStream(e);
    });
    m_ws->registerFrameType("agent_bot_message", [self](const Json &payload, std::string_view) {
        const AgentBotMessageEvent e = AgentBotMessageEvent::fromPayload(payload);
        if (self)
            emit self->agentBotMessageStream(e);
    });
    m_ws->registerFrameType("agent_approval_request", [self](const Json &payload, std::string_view) {
        const AgentApprovalRequestEvent e = AgentApprovalRequestEvent::fromPayload(payload);
        if (self)
            emit self->agentApprovalRequestStream(e);
    });
    m_ws->registerFrameType("agent_approval_resolved", [self](const Json &payload, std::string_view) {
        const AgentApprovalResolvedEvent e = AgentApprovalResolvedEvent::fromPayload(payload);
        if (self)
            emit self->agentApprovalResolvedStream(e);
    });
}

// The hub comes from wsEventHub under this area's provider key, so it follows the container's
// current websocket.
std::shared_ptr<AgentEvents> agentEventsProvider(AppContainer &c) { return wsEventHub(c, agentEventsProviderKey); }

} // namespace velto
