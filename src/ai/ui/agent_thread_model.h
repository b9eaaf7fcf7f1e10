#pragma once
// The rows of one agent thread: job progress, bot messages and approval requests,
// from the thread's stored history and from live events. Live rows that arrive
// while the history loads are kept when the history does not hold them yet, and
// a row already shown (the same approval, or the same job event) is never added
// twice.
#include "ai/agent_bridge_service.h"
#include "ai/agent_events.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

namespace velto {

struct AgentThreadItem {
    QString kind; // "approval", "message" or "progress"
    std::optional<QString> state;
    std::optional<qint64> progress;
    std::optional<QString> render;
    std::optional<QString> label;
    std::optional<QString> errorCode;
    std::optional<QString> jobId;
    std::optional<QString> approvalId;
    // An approval's tier as a live request named it; none when the request did not
    // name one or when the approval came from the history.
    std::optional<QString> riskTier;
    std::optional<QString> summaryLabel;
    bool requiresStepUp = false;
    // Read from the history: its tier, step-up and status are fetched separately.
    bool fromHistory = false;
    qint64 eventSeq = 0; // 0: not known

    static AgentThreadItem fromEvent(const JobEventDto &event);
    static AgentThreadItem fromProgress(const AgentJobProgressEvent &event);
    static AgentThreadItem fromBotMessage(const AgentBotMessageEvent &event);
    static AgentThreadItem fromApprovalRequest(const AgentApprovalRequestEvent &event);
    // What makes two rows the same: the approval, or the job and its event number.
    // Empty for a row that cannot be matched (no event number).
    QString identity() const;
    bool isApproval() const { return kind == QLatin1String("approval"); }
    // An approval row needs both ids to be drawn.
    bool isDrawnApproval() const { return isApproval() && approvalId && jobId; }
};

class AgentThreadModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, StateRole, ProgressRole, RenderRole, LabelRole, ErrorCodeRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const AgentThreadItem &item(int row) const { return m_items.at(row); }
    int rowOfApproval(const QString &approvalId) const { return m_approvalRows.value(approvalId, -1); }

    // A history read starts: live rows from now on are kept for the merge.
    void beginHistory();
    // The history arrived: it replaces the rows, followed by the live rows it does not hold.
    void setHistory(const QList<JobEventDto> &events);
    // The history could not be read: the rows stay as they are.
    void abandonHistory();
    // A live row; false when the thread already shows it.
    bool append(const AgentThreadItem &item);

    // What a progress row shows: its text, and the percentage ("" without one).
    static QString progressText(const AgentThreadItem &item);
    static QString percentText(const AgentThreadItem &item);
    static QString messageText(const AgentThreadItem &item);

private:
    void reindex();

    QList<AgentThreadItem> m_items;
    QSet<QString> m_identities;
    QHash<QString, int> m_approvalRows;
    QList<AgentThreadItem> m_liveDuringLoad;
    bool m_loading = false;
};

} // namespace velto
