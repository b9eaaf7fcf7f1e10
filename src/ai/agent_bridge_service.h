#pragma once
// The client of the service's agent bridge: bot threads, their job events, and the
// approvals the server's agent jobs wait for. It always acts as the work login,
// whichever space is active, reading that session anew for every request.
#include "ai/agent_events.h"
#include "core/auth_session.h"
#include "core/work_session_bearer.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

// Absent or null keys take the defaults below; a key of the wrong type is a FormatError.
struct BotThreadDto {
    QString id;
    QString kind; // "publisher" marks a publishing bot
    QString displayLabel;

    static BotThreadDto fromJson(const Json &json);
    bool operator==(const BotThreadDto &) const = default;
};

struct JobEventDto {
    qint64 eventSeq = 0;
    QString jobId;
    QString eventType; // "bot_message", "approval_requested", anything else is progress
    std::optional<QString> toState;
    std::optional<qint64> progress;
    std::optional<QString> render;
    std::optional<QString> label;
    std::optional<QString> approvalId;
    std::optional<QString> errorCode;

    static JobEventDto fromJson(const Json &json);
    bool operator==(const JobEventDto &) const = default;
};

struct JobApprovalDto {
    QString riskTier = QStringLiteral("reversible_local");
    // Whether the service named the tier: an approval without one should be treated
    // as the strictest tier, not as the default above.
    bool riskTierSent = false;
    QString summaryLabel;
    QString status = QStringLiteral("pending");
    bool requiresStepUp = false;

    static JobApprovalDto fromJson(const Json &json);
    bool operator==(const JobApprovalDto &) const = default;
};

struct ApprovalDecisionResult {
    QString approvalStatus;

    static ApprovalDecisionResult fromJson(const Json &json);
    bool operator==(const ApprovalDecisionResult &) const = default;
};

// One of the websocket's agent streams, as the current hub carries it.
template <class Event>
struct AgentStream {
    std::shared_ptr<AgentEvents> hub;
    void (AgentEvents::*signal)(const Event &);

    template <class Slot>
    QMetaObject::Connection connect(const QObject *context, Slot &&slot) const
    {
        return QObject::connect(hub.get(), signal, context, std::forward<Slot>(slot));
    }
};

class AgentBridgeService {
public:
    // The work login's session as it is now (none while there is no work login).
    using WorkSession = WorkSessionSource;
    // The hub of the container's current websocket.
    using EventsHub = std::function<std::shared_ptr<AgentEvents>()>;

    AgentBridgeService(WorkSession workSession, EventsHub events, RestOptions options);

    // "/v1/agent" on the service's API host, JSON headers, 10 s to connect, 15 s to receive.
    static RestOptions restOptions(const QString &apiOrigin);

    static constexpr int kEventPage = 200;
    static constexpr int kMaxEvents = 10'000;

    QCoro::Task<QList<BotThreadDto>> listBotThreads() const;
    // Every event of the thread in the service's order, paging on from the last
    // sequence number while pages come back full, up to kMaxEvents.
    QCoro::Task<QList<JobEventDto>> listEvents(QString threadId) const;
    QCoro::Task<JobApprovalDto> getApproval(QString jobId, QString approvalId) const;
    // Sends a fresh client decision key with every call, a repeated decision included.
    QCoro::Task<ApprovalDecisionResult> decideApproval(QString approvalId, QString decision, QString jobId) const;

    AgentStream<AgentJobProgressEvent> jobProgressStream() const;
    AgentStream<AgentBotMessageEvent> botMessageStream() const;
    AgentStream<AgentApprovalRequestEvent> approvalRequestStream() const;
    AgentStream<AgentApprovalResolvedEvent> approvalResolvedStream() const;

private:
    // The work login's bearer; a StateError before any request when there is none.
    HttpHeaders workBearer() const;
    static QString approvalPath(const QString &jobId, const QString &approvalId);

    WorkSession m_workSession;
    EventsHub m_events;
    std::shared_ptr<const RestClient> m_client;
};

// 16 random bytes from the secure source as 32 lower-case hex digits.
QString agentDecisionKey();

} // namespace velto
