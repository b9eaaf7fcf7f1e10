/*
 * Builds the rows of an agent thread from stored job events and from three kinds of live event,
 * and serves them to a list view as display text and custom roles. Each row gets an identity
 * string, and m_identities holds those already shown, so append and setHistory skip a taken
 * identity while rows with an empty identity are always added. Between beginHistory and setHistory
 * or abandonHistory, each live row is also copied aside, so the reset in setHistory can put back
 * the ones the history lacks. m_approvalRows maps approval ids to rows and is rebuilt by reindex
 * after each reset.
 */
#include "ai/ui/agent_thread_model.h"

#include "ai/ai_texts.h"

namespace velto {

AgentThreadItem AgentThreadItem::fromEvent(const JobEventDto &e)
{
    AgentThreadItem item;
    item.jobId = e.jobId;
    item.label = e.label;
    item.eventSeq = e.eventSeq;
    if (e.eventType == QLatin1String("bot_message")) {
        item.kind = QStringLiteral("message");
        item.render = e.render;
    } else if (e.eventType == QLatin1String("approval_requested")) {
        item.kind = QStringLiteral("approval");
        item.approvalId = e.approvalId;
        item.summaryLabel = e.label;
        // History events carry no tier, step-up or status, so this flag tells the screen to fetch
        // them before the card can be decided.
        item.fromHistory = true;
    } else {
        // Every other event type lands here as a progress row, keyed by the state it moved to.
        item.kind = QStringLiteral("progress");
        item.state = e.toState;
        item.progress = e.progress;
        item.errorCode = e.errorCode;
    }
    return item;
}

AgentThreadItem AgentThreadItem::fromProgress(const AgentJobProgressEvent &e)
{
    AgentThreadItem item;
    item.kind = QStringLiteral("progress");
    item.state = e.state;
    item.progress = e.progress;
    item.label = e.label;
    item.errorCode = e.errorCode;
    item.jobId = e.jobId;
    item.eventSeq = e.eventSeq;
    return item;
}

AgentThreadItem AgentThreadItem::fromBotMessage(const AgentBotMessageEvent &e)
{
    AgentThreadItem item;
    item.kind = QStringLiteral("message");
    item.render = e.render;
    item.label = e.label;
    item.jobId = e.jobId;
    item.eventSeq = e.eventSeq;
    return item;
}

AgentThreadItem AgentThreadItem::fromApprovalRequest(const AgentApprovalRequestEvent &e)
{
    // No eventSeq is set, which is harmless because an approval's identity rests on approvalId
    // alone.
    AgentThreadItem item;
    item.kind = QStringLiteral("approval");
    item.jobId = e.jobId;
    item.approvalId = e.approvalId;
    // riskTier is used only when the request marked it as sent; otherwise the tier stays nullopt.
    item.riskTier = e.riskTierSent ? std::optional<QString>(e.riskTier) : std::nullopt;
    item.summaryLabel = e.summaryLabel;
    item.requiresStepUp = e.requiresStepUp;
    return item;
}

QString AgentThreadItem::identity() const
{
    // An approval from history and the same approval from a live request share this identity, so
    // they count as one row.
    if (isApproval())
        return approvalId ? QStringLiteral("a:") + *approvalId : QString();
    // Rows without a known event number never count as duplicates.
    if (eventSeq <= 0)
        return {};
    // For job "j1" and event 5 this gives "e:j1:5"; a row without a job id gives "e::5".
    return QStringLiteral("e:%1:%2").arg(jobId.value_or(QString())).arg(eventSeq);
}

int AgentThreadModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant AgentThreadModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const AgentThreadItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (item.isApproval())
            return item.summaryLabel.value_or(item.label.value_or(ai_text::agentApprovalFallback()));
        if (item.kind == QLatin1String("message"))
            return messageText(item);
        // A running row at 40 with no label shows the running text, a space, then "40%"; without a
        // percentage only the text is shown.
        return percentText(item).isEmpty() ? progressText(item)
                                           : progressText(item) + QStringLiteral(" ") + percentText(item);
    case KindRole:
        return item.kind;
    case StateRole:
        return item.state.value_or(QStringLiteral("running"));
    case ProgressRole:
        return item.progress ? QVariant(*item.progress) : QVariant();
    case RenderRole:
        return item.render.value_or(QString());
    case LabelRole:
        return item.label ? QVariant(*item.label) : QVariant();
    case ErrorCodeRole:
        return item.errorCode ? QVariant(*item.errorCode) : QVariant();
    default:
        return {};
    }
}

void AgentThreadModel::beginHistory()
{
    m_loading = true;
    m_liveDuringLoad.clear();
}

void AgentThreadModel::setHistory(const QList<JobEventDto> &events)
{
    // The reset replaces every row, so rows shown before beginHistory stay only if the history
    // holds them; live rows added during the load come back from m_liveDuringLoad.
    beginResetModel();
    m_items.clear();
    m_identities.clear();
    m_items.reserve(events.size() + m_liveDuringLoad.size());
    for (const JobEventDto &e : events) {
        AgentThreadItem item = AgentThreadItem::fromEvent(e);
        const QString id = item.identity();
        if (!id.isEmpty() && m_identities.contains(id))
            continue;
        if (!id.isEmpty())
            m_identities.insert(id);
        m_items.append(std::move(item));
    }
    // What arrived live while the history was read, unless the history holds it.
    for (AgentThreadItem &live : m_liveDuringLoad) {
        const QString id = live.identity();
        if (!id.isEmpty() && m_identities.contains(id)) {
            // A live request names the tier the history lacks: keep what it said.
            if (live.isApproval())
                for (AgentThreadItem &shown : m_items)
                    if (shown.isApproval() && shown.approvalId == live.approvalId) {
                        // The live copy takes the history row's place, so fromHistory becomes
                        // false and the card needs no fetch.
                        shown = live;
                        break;
                    }
            continue;
        }
        if (!id.isEmpty())
            m_identities.insert(id);
        m_items.append(std::move(live));
    }
    m_liveDuringLoad.clear();
    m_loading = false;
    // Rows were rebuilt, so the approval index must be rebuilt before views read it.
    reindex();
    endResetModel();
}

void AgentThreadModel::abandonHistory()
{
    m_loading = false;
    m_liveDuringLoad.clear();
}

bool AgentThreadModel::append(const AgentThreadItem &item)
{
    const QString id = item.identity();
    // During a load every live row is recorded before the duplicate check, so setHistory weighs it
    // against the new history even when the old rows already held it.
    if (m_loading)
        m_liveDuringLoad.append(item);
    if (!id.isEmpty() && m_identities.contains(id))
        return false;
    if (!id.isEmpty())
        m_identities.insert(id);
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(item);
    if (item.isApproval() && item.approvalId)
        m_approvalRows.insert(*item.approvalId, row);
    endInsertRows();
    return true;
}

void AgentThreadModel::reindex()
{
    m_approvalRows.clear();
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items.at(row).isApproval() && m_items.at(row).approvalId)
            m_approvalRows.insert(*m_items.at(row).approvalId, row);
}

QString AgentThreadModel::progressText(const AgentThreadItem &item)
{
    // A label always wins over the state's text; an error row shows its code when one is given.
    if (item.label)
        return *item.label;
    const QString state = item.state.value_or(QStringLiteral("running"));
    if (state == QLatin1String("done"))
        return ai_text::agentDone();
    if (state == QLatin1String("error"))
        return item.errorCode.value_or(ai_text::agentError());
    if (state == QLatin1String("cancelled"))
        return ai_text::agentCancelled();
    if (state == QLatin1String("needs_approval"))
        return ai_text::agentAwaitingApproval();
    if (state == QLatin1String("queued"))
        return ai_text::agentQueued();
    return ai_text::agentRunning();
}

QString AgentThreadModel::percentText(const AgentThreadItem &item)
{
    const QString state = item.state.value_or(QStringLiteral("running"));
    // Only a running row with positive progress gets a percentage: 0, or any progress on a queued
    // or done row, gives "".
    if (state == QLatin1String("running") && item.progress && *item.progress > 0)
        return QString::number(*item.progress) + QLatin1Char('%');
    return {};
}

QString AgentThreadModel::messageText(const AgentThreadItem &item)
{
    return item.label.value_or(ai_text::agentNotice());
}

} // namespace velto
