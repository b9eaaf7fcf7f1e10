#pragma once
// The card in an agent thread with which the user approves or rejects one step of a
// server-side agent job. Approving an irreversible step (or one that asks for it)
// first confirms the person at this device. The card follows the decision it is
// given afterwards too: a step resolved elsewhere turns it decided.
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace velto {

class LocalUnlockService;
class ProgressRing;

// Sends one decision; answers whether it took effect.
using ApprovalDecisionAction = std::function<QCoro::Task<bool>()>;

struct ApprovalTierChip {
    QString text;
    QColor colour;
};

struct ApprovalDecidedRow {
    QString glyph;
    QString text;
    QColor colour;
};

class ApprovalBubble : public QFrame {
    Q_OBJECT
public:
    // Whether the card can act yet: an approval read from the history is usable only
    // once its status has been fetched; until then, and after a failed fetch, its
    // buttons stay disabled (the failure offers a retry).
    enum class Readiness { ready, loading, failed };

    ApprovalBubble(std::shared_ptr<LocalUnlockService> unlock, QString summaryLabel, std::optional<QString> riskTier,
                   bool requiresStepUp, ApprovalDecisionAction onApprove, ApprovalDecisionAction onReject,
                   std::optional<QString> decision, QWidget *parent = nullptr);

    // A tier the service did not send counts as the most cautious one.
    static QString effectiveTier(const std::optional<QString> &riskTier);
    static ApprovalTierChip tierChip(const std::optional<QString> &riskTier);
    static ApprovalDecidedRow decidedRow(const QString &decision);
    // Whether approving needs the step-up.
    static bool needsStepUp(const std::optional<QString> &riskTier, bool requiresStepUp);

    void setReadiness(Readiness readiness);
    Readiness readiness() const { return m_readiness; }
    // The fetched status of a history approval: its tier, step-up flag and decision.
    void setFetched(std::optional<QString> riskTier, bool requiresStepUp, std::optional<QString> decision);
    // A decision known later (a resolved event, a fetched status): a card already
    // shown takes it, a busy one too. None changes nothing.
    void setDecision(const std::optional<QString> &decision);

    // What the buttons run: approve (true) or reject (false).
    QCoro::Task<> decide(bool approve);

    std::optional<QString> shownDecision() const { return m_decision; }
    bool isBusy() const { return m_busy; }
    QString riskTier() const { return effectiveTier(m_riskTier); }
    QLabel *tierChipLabel() const { return m_chip; }
    QLabel *stepUpLabel() const { return m_stepUpLine; }
    QLabel *decidedLabel() const { return m_decided; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *rejectButton() const { return m_reject; }
    QPushButton *retryButton() const { return m_retry; }

signals:
    // The user asked to fetch the approval again after a failure.
    void retryRequested();
    // The shown decision changed (from this card's action or from outside).
    void decisionShown(const QString &decision);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QCoro::Task<> runDecide(QPointer<ApprovalBubble> self, bool approve);
    QCoro::Task<bool> confirmStepUp();
    void render();

    std::shared_ptr<LocalUnlockService> m_unlock;
    std::optional<QString> m_riskTier;
    bool m_requiresStepUp;
    ApprovalDecisionAction m_onApprove;
    ApprovalDecisionAction m_onReject;
    std::optional<QString> m_decision;
    Readiness m_readiness = Readiness::ready;
    bool m_busy = false;
    bool m_askingStepUp = false;

    QLabel *m_chip;
    QLabel *m_title;
    QLabel *m_stepUpLine;
    QLabel *m_decided;
    QLabel *m_status;
    QWidget *m_buttons;
    QPushButton *m_reject;
    QPushButton *m_approve;
    QPushButton *m_retry;
    ProgressRing *m_ring;
};

} // namespace velto
