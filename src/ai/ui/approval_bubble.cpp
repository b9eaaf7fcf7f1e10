/*
 * A chat card that asks the user to approve or reject one action, showing its risk tier, whether
 * it needs a step-up, and either the two buttons or the settled decision. `render` reads all state
 * (tier, step-up flag, readiness, decision, busy) and sets each child's text, visibility and
 * enablement from it, so the setters change state and then call it. A decision comes from
 * `runDecide`, which runs the caller's approve or reject action after a step-up check, or from
 * `setDecision`; `m_busy` lets the two meet without settling the card twice.
 */
#include "ai/ui/approval_bubble.h"

#include "ai/ai_texts.h"
#include "ai/ui/ai_widgets.h"
#include "core/local_unlock_service.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// The tier an absent tier also counts as.
const QString kIrreversibleTier = QStringLiteral("irreversible");

} // namespace

QString ApprovalBubble::effectiveTier(const std::optional<QString> &riskTier)
{
    // An absent tier is treated as the riskiest one, so it gets the red chip and asks for a
    // step-up.
    return riskTier.value_or(kIrreversibleTier);
}

ApprovalTierChip ApprovalBubble::tierChip(const std::optional<QString> &riskTier)
{
    const QString tier = effectiveTier(riskTier);
    if (tier == kIrreversibleTier)
        return {ai_text::tierIrreversible(), wp::red()};
    if (tier == QStringLiteral("reversible_external"))
        return {ai_text::tierExternal(), wp::amber()};
    // Any present tier other than the two named ones, known or not, shows the local chip.
    return {ai_text::tierLocal(), wp::secondaryText()};
}

ApprovalDecidedRow ApprovalBubble::decidedRow(const QString &decision)
{
    if (decision == QStringLiteral("approved"))
        return {QStringLiteral("✔"), ai_text::approved(), wp::green()};
    if (decision == QStringLiteral("rejected"))
        return {QStringLiteral("⊘"), ai_text::rejected(), wp::secondaryText()};
    // Any decision other than approved or rejected is shown as expired.
    return {QStringLiteral("⏱"), ai_text::expired(), wp::secondaryText()};
}

bool ApprovalBubble::needsStepUp(const std::optional<QString> &riskTier, bool requiresStepUp)
{
    // Approving an irreversible action needs a step-up whether or not the flag asks for one.
    return requiresStepUp || effectiveTier(riskTier) == kIrreversibleTier;
}

ApprovalBubble::ApprovalBubble(std::shared_ptr<LocalUnlockService> unlock, QString summaryLabel,
                               std::optional<QString> riskTier, bool requiresStepUp, ApprovalDecisionAction onApprove,
                               ApprovalDecisionAction onReject, std::optional<QString> decision, QWidget *parent)
    : QFrame(parent), m_unlock(std::move(unlock)), m_riskTier(std::move(riskTier)), m_requiresStepUp(requiresStepUp),
      m_onApprove(std::move(onApprove)), m_onReject(std::move(onReject)), m_decision(std::move(decision))
{
    // The card is named by the approval heading followed by the summary, so a screen reader hears
    // both.
    setAccessibleName(ai_text::approvalNeeded() + QStringLiteral(": ") + summaryLabel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(wpLabel(QStringLiteral("👤✓"), this, VeltoTextStyles::labelMd(), wp::teal()), 0);
    head->addWidget(wpLabel(ai_text::approvalNeeded(), this, VeltoTextStyles::labelMd(), wp::lightText()), 1);
    m_chip = aiChip(QString(), wp::secondaryText(), this);
    head->addWidget(m_chip, 0);
    column->addLayout(head);

    m_title = wpLabel(summaryLabel, this, VeltoTextStyles::titleSm(), wp::primaryText());
    m_title->setAccessibleName(summaryLabel);
    column->addWidget(m_title);
    m_stepUpLine =
        wpLabel(QStringLiteral("🛡 ") + ai_text::stepUpLine(), this, VeltoTextStyles::bodySm(), wp::secondaryText());
    m_stepUpLine->setAccessibleName(ai_text::stepUpLine());
    column->addWidget(m_stepUpLine);

    m_status = wpLabel(QString(), this, VeltoTextStyles::bodySm(), wp::secondaryText());
    column->addWidget(m_status);
    m_retry = wpButton(VeltoButtonKind::Text, ai_text::retry(), wp::teal(), this, 36);
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    connect(m_retry, &QPushButton::clicked, this, &ApprovalBubble::retryRequested);

    m_buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    m_reject = wpButton(VeltoButtonKind::Outlined, ai_text::reject(), wp::lightText(), m_buttons, 40);
    m_approve = wpButton(VeltoButtonKind::Filled, ai_text::approve(), wp::teal(), m_buttons, 40);
    // The progress ring is a child of the approve button, shown in place of its text while busy
    // and centred there by `render`.
    m_ring = new ProgressRing(16, 2, m_approve);
    m_ring->setColor(Qt::white);
    m_ring->hide();
    buttons->addWidget(m_reject, 1);
    buttons->addWidget(m_approve, 1);
    column->addWidget(m_buttons);

    m_decided = wpLabel(QString(), this, VeltoTextStyles::labelLg(), wp::secondaryText());
    column->addWidget(m_decided);

    // Taps start a decision task that is not awaited; the guards in `runDecide` drop taps while
    // one is under way.
    connect(m_approve, &QPushButton::clicked, this, [this] { decide(true); });
    connect(m_reject, &QPushButton::clicked, this, [this] { decide(false); });
    render();
}

void ApprovalBubble::setReadiness(Readiness readiness)
{
    m_readiness = readiness;
    render();
}

void ApprovalBubble::setFetched(std::optional<QString> riskTier, bool requiresStepUp, std::optional<QString> decision)
{
    m_riskTier = std::move(riskTier);
    m_requiresStepUp = requiresStepUp;
    // Fetched data always makes the card ready, even when a decision arrives with it.
    m_readiness = Readiness::ready;
    // `setDecision` renders only when the decision changes, so the render after it covers the
    // other fetched fields.
    setDecision(decision);
    render();
}

void ApprovalBubble::setDecision(const std::optional<QString> &decision)
{
    // None, or the same decision again, changes nothing and emits nothing.
    if (!decision || m_decision == decision)
        return;
    m_decision = decision;
    // Clearing `m_busy` tells a pending `runDecide` that the card is already settled, so it does
    // not set a decision of its own.
    m_busy = false;
    render();
    emit decisionShown(*decision);
}

QCoro::Task<> ApprovalBubble::decide(bool approve) { return runDecide(QPointer<ApprovalBubble>(this), approve); }

QCoro::Task<> ApprovalBubble::runDecide(QPointer<ApprovalBubble> self, bool approve)
{
    // A tap counts only on a live, ready, undecided card with no action or step-up already under
    // way; e.g. a second tap during the step-up dialog returns here.
    if (!self || self->m_busy || self->m_askingStepUp || self->m_decision || self->m_readiness != Readiness::ready)
        co_return;
    if (approve && needsStepUp(self->m_riskTier, self->m_requiresStepUp)) {
        // Set before awaiting, so taps during the dialog and the authentication are dropped.
        self->m_askingStepUp = true;
        const bool confirmed = co_await self->confirmStepUp();
        // The card may be destroyed while the dialog is open; `self` then goes null and nothing
        // more is touched.
        if (!self)
            co_return;
        self->m_askingStepUp = false;
        // A decision that arrived meanwhile (from another device) settles the card.
        if (!confirmed || self->m_decision)
            co_return;
    }
    self->m_busy = true;
    self->render();
    // A copy of the action, so it stays alive through the await whatever happens to the card.
    ApprovalDecisionAction action = approve ? self->m_onApprove : self->m_onReject;
    bool tookEffect = false;
    // An action that throws counts the same as one that answered false: the card stays undecided.
    try {
        if (action)
            tookEffect = co_await action();
    } catch (...) {
        tookEffect = false;
    }
    if (!self)
        co_return;
    if (!self->m_busy)
        co_return; // a resolved decision already turned the card
    self->m_busy = false;
    if (tookEffect) {
        // Set through `setDecision`, so it is rendered and `decisionShown` is emitted the same way
        // as for a decision from elsewhere.
        self->setDecision(approve ? QStringLiteral("approved") : QStringLiteral("rejected"));
        co_return;
    }
    // A failed or empty action leaves the card undecided with its buttons enabled again for
    // another try.
    self->render();
}

QCoro::Task<bool> ApprovalBubble::confirmStepUp()
{
    QPointer<ApprovalBubble> self(this);
    const bool confirmed =
        co_await VeltoAlertDialog::askMessage(this, ai_text::stepUpTitle(), ai_text::stepUpBody(), ai_text::cancel(),
                                              ai_text::confirm(), VeltoAlertDialog::Tone::Danger);
    // A cancelled dialog, a destroyed card or no unlock service ends here with false;
    // authentication is asked for only after the user confirmed.
    if (!self || !confirmed || !m_unlock)
        co_return false;
    // Held in a local shared pointer, so the service stays alive across the await even if the card
    // goes.
    std::shared_ptr<LocalUnlockService> unlock = m_unlock;
    bool ok = false;
    try {
        ok = co_await unlock->authenticate(ai_text::stepUpReason());
    } catch (...) {
        ok = false;
    }
    // True only when authentication passed and the card still exists.
    co_return ok &&self;
}

void ApprovalBubble::render()
{
    // The chip is recoloured the way `aiChip` colours one: text in the tier colour on an 18% fill
    // of it.
    const ApprovalTierChip chip = tierChip(m_riskTier);
    m_chip->setText(chip.text);
    m_chip->setAccessibleName(chip.text);
    QColor fill = chip.colour;
    fill.setAlphaF(0.18F);
    m_chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:9px;padding:2px 8px;}")
                              .arg(chip.colour.name(), fill.name(QColor::HexArgb)));
    // The step-up line follows the flag alone; an irreversible tier still asks for the step-up
    // without showing this line.
    m_stepUpLine->setVisible(m_requiresStepUp);

    const bool decided = m_decision.has_value();
    m_buttons->setVisible(!decided && m_readiness == Readiness::ready);
    m_decided->setVisible(decided);
    if (decided) {
        const ApprovalDecidedRow row = decidedRow(*m_decision);
        m_decided->setText(row.glyph + QStringLiteral(" ") + row.text);
        m_decided->setAccessibleName(row.text);
        m_decided->setStyleSheet(QStringLiteral("color:%1;").arg(row.colour.name()));
    }
    // The status line shows only for an undecided card that is loading or failed, its text chosen
    // by which of the two.
    const bool waiting = !decided && m_readiness != Readiness::ready;
    m_status->setVisible(waiting);
    m_status->setText(m_readiness == Readiness::failed ? ai_text::approvalLoadFailed() : ai_text::approvalLoading());
    m_retry->setVisible(!decided && m_readiness == Readiness::failed);

    // The buttons exist whenever the card is undecided, and act only when it is ready.
    m_buttons->setVisible(!decided);
    const bool usable = !decided && !m_busy && m_readiness == Readiness::ready;
    m_reject->setEnabled(usable);
    m_approve->setEnabled(usable);
    // Approve is red for an irreversible action and teal otherwise; disabled, it takes the raised
    // surface colour.
    const bool irreversible = effectiveTier(m_riskTier) == kIrreversibleTier;
    const QColor approveColour = irreversible ? wp::red() : wp::teal();
    m_approve->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;"
                                            "padding:0 14px;}"
                                            "QPushButton:disabled{background:%2;color:%3;}"
                                            "QPushButton:focus{border:2px solid %4;}")
                                 .arg(approveColour.name(), wp::raisedSurface().name(), wp::secondaryText().name(),
                                      wp::primaryText().name()));
    // While busy the approve text is emptied and the ring is centred in the button instead.
    m_approve->setText(m_busy ? QString() : ai_text::approve());
    m_ring->setVisible(m_busy);
    if (m_busy)
        m_ring->move((m_approve->width() - m_ring->width()) / 2, (m_approve->height() - m_ring->height()) / 2);
    update();
}

void ApprovalBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool decided = m_decision.has_value();
    // An undecided card has a thicker teal border, a decided one a thin muted one.
    p.setPen(QPen(decided ? wp::muted() : wp::teal(), decided ? 1.0 : 1.5));
    p.setBrush(wp::surface());
    // Inset by one pixel so the stroke is not clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

} // namespace velto
