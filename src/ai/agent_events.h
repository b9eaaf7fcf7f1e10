#pragma once
// The websocket events of the server-side agent's jobs and approvals: their records, read from
// the frame payloads, and the hub that publishes them. Every payload key is
// optional: an absent or null key takes the field's default, and a present key of
// the wrong type fails the whole record with a FormatError (the frame is dropped
// and reported). Keys that a record does not keep are still type-checked.
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace velto {

class WsClient;

struct AgentJobProgressEvent {
    QString jobId;
    QString botThreadId;
    QString state = QStringLiteral("queued");
    qint64 progress = 0;
    std::optional<QString> label;
    std::optional<QString> errorCode;
    qint64 eventSeq = 0;

    static AgentJobProgressEvent fromPayload(const Json &payload);
    bool operator==(const AgentJobProgressEvent &) const = default;
};

struct AgentBotMessageEvent {
    QString botThreadId;
    std::optional<QString> jobId;
    qint64 eventSeq = 0;
    QString render = QStringLiteral("info");
    std::optional<QString> label;

    static AgentBotMessageEvent fromPayload(const Json &payload);
    bool operator==(const AgentBotMessageEvent &) const = default;
};

struct AgentApprovalRequestEvent {
    QString jobId;
    QString botThreadId;
    QString approvalId;
    QString riskTier = QStringLiteral("reversible_local");
    // Whether the frame named the tier: one without it should be treated as the
    // strictest tier, not as the default above.
    bool riskTierSent = false;
    QString summaryLabel;
    bool requiresStepUp = false;

    static AgentApprovalRequestEvent fromPayload(const Json &payload);
    bool operator==(const AgentApprovalRequestEvent &) const = default;
};

struct AgentApprovalResolvedEvent {
    QString approvalId;
    QString decision = QStringLiteral("expired");

    static AgentApprovalResolvedEvent fromPayload(const Json &payload);
    bool operator==(const AgentApprovalResolvedEvent &) const = default;
};

// Registers the area's frame types on the websocket and publishes each on its stream.
class AgentEvents : public QObject {
    Q_OBJECT
public:
    explicit AgentEvents(std::shared_ptr<WsClient> ws);

signals:
    void agentJobProgressStream(const velto::AgentJobProgressEvent &event);
    void agentBotMessageStream(const velto::AgentBotMessageEvent &event);
    void agentApprovalRequestStream(const velto::AgentApprovalRequestEvent &event);
    void agentApprovalResolvedStream(const velto::AgentApprovalResolvedEvent &event);

private:
    std::shared_ptr<WsClient> m_ws;
};

template <class Hub>
struct WsHubSlot;
// Follows the container's websocket.
VELTO_PROVIDER_KEY(agentEventsProvider, WsHubSlot<AgentEvents>);
std::shared_ptr<AgentEvents> agentEventsProvider(AppContainer &c);

} // namespace velto

Q_DECLARE_METATYPE(velto::AgentJobProgressEvent)
Q_DECLARE_METATYPE(velto::AgentBotMessageEvent)
Q_DECLARE_METATYPE(velto::AgentApprovalRequestEvent)
Q_DECLARE_METATYPE(velto::AgentApprovalResolvedEvent)
