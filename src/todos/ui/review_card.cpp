/*
 * Builds the card for one review request of a to-do, and the dialog that asks for a reason before
 * a rejection. reviewLook turns the status into a glyph, text and colour, and these feed the
 * status line, the border tint and the accessible name. Decision buttons exist only for the
 * reviewer while the status is "pending". Approve calls decide directly; reject first opens the
 * reason dialog, and only its accepted answer reaches decide. decide calls the collab service with
 * m_running blocking repeat calls and disabling the buttons, then runs onChanged when the call
 * succeeded.
 */
#include "todos/ui/review_card.h"

#include "todos/todo_texts.h"
#include "todos/work_todo_collab_service.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

// The glyph, label text and colour that one review status maps to.
struct ReviewLook {
    QString glyph;
    QString text;
    QColor colour;
};

// Any status other than "approved" or "rejected", including "pending" or an unknown value, falls
// back to the amber pending look.
ReviewLook reviewLook(const QString &status)
{
    if (status == QLatin1String("approved"))
        return {QStringLiteral("✔"), tx::kReviewApproved, wp::green()};
    if (status == QLatin1String("rejected"))
        return {QStringLiteral("✖"), tx::kReviewRejected, wp::red()};
    return {QStringLiteral("◷"), tx::kReviewPending, wp::amber()};
}

} // namespace

ReviewReasonDialog::ReviewReasonDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tx::kReviewReasonTitle);
    setAccessibleName(tx::kReviewReasonTitle);
    setWindowModality(Qt::WindowModal);
    // Deleted when it closes, so the card holds it only through a QPointer that clears itself.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->addWidget(wpLabel(tx::kReviewReasonTitle, this, VeltoTextStyles::titleSm(), wp::primaryText()));
    m_field = new QPlainTextEdit(this);
    m_field->setPlaceholderText(tx::kReviewReasonHint);
    m_field->setAccessibleName(tx::kReviewReasonHint);
    // Tab moves focus to the buttons instead of inserting a tab character into the reason.
    m_field->setTabChangesFocus(true);
    m_field->setAttribute(Qt::WA_InputMethodEnabled);
    // Room for three lines plus 16 px of frame and padding; for example, a 20 px line spacing
    // gives 76 px.
    m_field->setFixedHeight(QFontMetrics(m_field->font()).lineSpacing() * 3 + 16);
    column->addWidget(m_field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(tx::kReviewReasonCancel, this);
    // Auto-default is off on both buttons, so neither becomes the dialog's default button when it
    // takes focus.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(tx::kReviewReasonConfirm, this);
    m_confirm->setAutoDefault(false);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton{color:%1;}").arg(wp::red().name()));
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
}

// myAccountId is not stored; it only decides here whether the card gets decision buttons.
ReviewCard::ReviewCard(AppContainer &c, QString todoId, TodoReview review, QString myAccountId,
                       std::function<void()> onChanged, QWidget *parent)
    : QFrame(parent), m_c(c), m_todoId(std::move(todoId)), m_review(std::move(review)),
      m_onChanged(std::move(onChanged))
{
    const ReviewLook look = reviewLook(m_review.status);
    setObjectName(QStringLiteral("reviewCard"));
    // The border is the status colour at 102/255 alpha, written as #AARRGGBB because a plain
    // name() would drop the alpha.
    setStyleSheet(QStringLiteral("#reviewCard{background:%1;border:1px solid %2;border-radius:12px;}")
                      .arg(wp::surface().name(), wp::faded(look.colour, 102 / 255.0).name(QColor::HexArgb)));
    setAccessibleName(tx::kDetailRequestReview + QStringLiteral(": ") + look.text);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    m_status = wpLabel(look.glyph + QLatin1Char(' ') + look.text, this, VeltoTextStyles::labelMd(), look.colour);
    m_status->setAccessibleName(look.text);
    column->addWidget(m_status);
    if (m_review.memo)
        column->addWidget(wpLabel(*m_review.memo, this, VeltoTextStyles::bodySm(), wp::lightText()));
    if (m_review.opinion)
        column->addWidget(
            wpLabel(tx::kReviewReasonLead + *m_review.opinion, this, VeltoTextStyles::bodySm(), wp::lightText()));
    // Only the reviewer decides; the requester sees the state alone.
    if (m_review.status == QLatin1String("pending") && !myAccountId.isEmpty() &&
        myAccountId == m_review.reviewerAccountId) {
        // An empty account id never matches, so a user with no work login gets no buttons even if
        // the reviewer id were empty too.
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        m_reject = wpButton(VeltoButtonKind::Outlined, tx::kReviewReject, wp::red(), this, 40);
        m_approve = wpButton(VeltoButtonKind::Filled, tx::kReviewApprove, wp::teal(), this, 40);
        row->addWidget(m_reject, 1);
        row->addWidget(m_approve, 1);
        column->addLayout(row);
        connect(m_approve, &QPushButton::clicked, this, &ReviewCard::approve);
        connect(m_reject, &QPushButton::clicked, this, &ReviewCard::reject);
    }
}

// m_running is the one flag that approve, reject and decide check; the buttons mirror it so a
// second click is blocked visually as well.
void ReviewCard::setRunning(bool running)
{
    m_running = running;
    if (m_approve)
        m_approve->setEnabled(!running);
    if (m_reject)
        m_reject->setEnabled(!running);
}

void ReviewCard::approve()
{
    // Does nothing when the card offers no decision (null button) or a decision is already on its
    // way.
    if (!m_approve || m_running)
        return;
    decide(true, std::nullopt);
}

void ReviewCard::reject()
{
    // Also refuses a second reason dialog while one is open; m_dialog clears itself once the
    // dialog is deleted on close.
    if (!m_reject || m_running || m_dialog)
        return;
    // Parented to the top-level window so the window-modal dialog blocks that window, not just the
    // card.
    auto *dialog = new ReviewReasonDialog(window());
    m_dialog = dialog;
    QPointer<ReviewCard> self(this);
    connect(dialog, &QDialog::finished, this, [self, dialog](int result) {
        // A dialog answered after the card went changes nothing.
        if (!self || result != QDialog::Accepted)
            return;
        // A reason that is empty after trimming is sent as no reason rather than as an empty
        // string.
        const QString reason = dialog->field()->toPlainText().trimmed();
        self->decide(false, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
    });
    // The dialog goes with the card that opened it.
    connect(this, &QObject::destroyed, dialog, &QDialog::reject);
    // open() returns at once; the answer arrives later through finished.
    dialog->open();
}

QCoro::Task<> ReviewCard::decide(bool approve, std::optional<QString> reason)
{
    // Checked again here because decide can be reached without going through the button guards.
    if (m_running)
        co_return;
    QPointer<ReviewCard> self(this);
    setRunning(true);
    const std::shared_ptr<WorkTodoCollabService> api = workTodoCollabServiceProvider(m_c);
    // Copied before the await so the request never reads members of a card that may be gone by
    // then.
    const QString todoId = m_todoId;
    const QString reviewId = m_review.id;
    bool done = false;
    try {
        if (approve)
            co_await api->approveReview(todoId, reviewId);
        else
            co_await api->rejectReview(todoId, reviewId, reason);
        done = true;
    } catch (const std::exception &) {
        // After a failure the buttons are re-enabled below, so the reviewer can try again.
        if (self)
            VeltoToast::show(self, approve ? tx::kReviewApproveFailed : tx::kReviewRejectFailed,
                             VeltoToast::kDefaultDuration);
    }
    // The card may have been destroyed while the call was pending; then nothing of it is touched.
    if (!self)
        co_return;
    setRunning(false);
    if (done && m_onChanged) {
        // The callback may drop this card.
        const auto onChanged = m_onChanged;
        onChanged();
    }
}

} // namespace velto
