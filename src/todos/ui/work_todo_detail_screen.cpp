/*
 * Shows one work to-do and the actions on it, reading the to-do out of the shared to-do list and
 * redrawing each time that list or the run's review book changes. present() picks one of three
 * stacked faces (skeleton, error text with retry, scrolled content) in the order they were added.
 * showTodo() fills the card and creates the comment thread once, and showReview() keeps one
 * ReviewCard in step with m_askedReview or m_review. loadAsked() opens a review asked of this
 * member and may bring a colleague's record, which present() shows when the member's own list
 * lacks the id. Every action coroutine sets the shared busy flag and re-checks the screen through
 * a QPointer after each await.
 */
#include "todos/ui/work_todo_detail_screen.h"

#include "core/core_providers.h"
#include "core/failure_text.h"
#include "core/space_session_service.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "todos/todo_review_book.h"
#include "todos/todo_texts.h"
#include "todos/ui/handoff_picker.h"
#include "todos/ui/review_card.h"
#include "todos/ui/todo_comment_thread.h"
#include "todos/work_todo_collab_service.h"
#include "todos/work_todos_api_service.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

QWidget *detailBlock(int height, QWidget *parent)
{
    // A plain rounded placeholder of the given height, used only to build the loading skeleton.
    auto *block = new QFrame(parent);
    block->setObjectName(QStringLiteral("detailBlock"));
    block->setFixedHeight(height);
    block->setStyleSheet(QStringLiteral("#detailBlock{background:%1;border-radius:12px;}").arg(wp::surface().name()));
    return block;
}

// Builds one "label: value" line and hands its value label back through the out-parameter so the
// caller can fill it later; the value takes the spare width (stretch 1).
QWidget *detailMetaRow(const QString &label, QLabel **value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *name = wpLabel(label, row, VeltoTextStyles::labelSm(), wp::tertiaryText());
    name->setWordWrap(false);
    h->addWidget(name);
    *value = wpLabel(QString(), row, VeltoTextStyles::bodySm(), wp::lightText());
    h->addWidget(*value, 1);
    return row;
}

} // namespace

QString detailFriendly(const QString &errorText)
{
    // Connection words are checked before "401", so a text holding both, such as "Connection
    // refused (401)", yields the connection message rather than the login one.
    for (const char *word : {"SocketException", "timeout", "Connection"})
        if (errorText.contains(QLatin1String(word)))
            return tx::kFriendlyConnection;
    if (errorText.contains(QLatin1String("401")))
        return tx::kFriendlyLogin;
    return tx::kFriendlyOther;
}

QString detailFriendly(std::exception_ptr error)
{
    // readFailure takes the exception apart once; fromService decides whether the text-matching
    // overload or failureText's mapping applies.
    const FailureFacts facts = readFailure(std::move(error));
    // Failures from elsewhere (the sealing, the to-do connection) are told by their words.
    if (!facts.fromService)
        return detailFriendly(facts.message);
    return failureText(facts, {.offline = tx::kFriendlyConnection,
                               .unusable = tx::kFriendlyOther,
                               .other = tx::kFriendlyOther,
                               .unauthorized = tx::kFriendlyLogin});
}

QString detailDate(const QDateTime &time)
{
    // Only the year is left unpadded: a date in year 987, month 1, day 2 gives "987.01.02".
    const QDate d = time.date();
    return QStringLiteral("%1.%2.%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString detailBadgeText(TodoStatus status)
{
    // open breaks out of the switch, so open and any value outside the listed cases both get the
    // open text below.
    switch (status) {
    case TodoStatus::open:
        break;
    case TodoStatus::inProgress:
        return tx::kDetailBadgeInProgress;
    case TodoStatus::done:
        return tx::kDetailBadgeDone;
    case TodoStatus::archived:
        return tx::kDetailBadgeArchived;
    }
    return tx::kDetailBadgeOpen;
}

QColor detailBadgeColour(TodoStatus status)
{
    // Same shape as detailBadgeText: open, or any unlisted value, falls through to the secondary
    // text colour.
    switch (status) {
    case TodoStatus::open:
        break;
    case TodoStatus::inProgress:
        return wp::amber();
    case TodoStatus::done:
        return wp::green();
    case TodoStatus::archived:
        return wp::tertiaryText();
    }
    return wp::secondaryText();
}

WorkTodoDetailScreen::WorkTodoDetailScreen(AppContainer &c, NavigatorModel *nav, QString todoId, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_todoId(std::move(todoId))
{
    setAccessibleName(tx::kDetailTitle);
    setObjectName(QStringLiteral("todoDetail"));
    setStyleSheet(QStringLiteral("#todoDetail{background:%1;}").arg(wp::page().name()));
    // With no work session m_me stays empty; it is passed to the comment thread and review cards
    // as this member's account.
    if (const auto &work = spaceSessionServiceProvider(c)->workSession())
        m_me = work->accountId;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(tx::kDetailTitle, this);
    // Back only pops when the navigator has something to pop, so a screen opened as the root stays
    // put.
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces, 1);

    // Face index 0; face() and present() rely on this adding order: skeleton 0, error 1, content
    // 2.
    auto *skeleton = new QWidget(m_faces);
    skeleton->setAccessibleName(tx::kLoading);
    {
        auto *column = new QVBoxLayout(skeleton);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        for (int h : {96, 64, 140})
            column->addWidget(detailBlock(h, skeleton));
        column->addStretch(1);
    }
    m_faces->addWidget(skeleton);

    auto *error = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(error);
        column->addStretch(1);
        m_errorText = wpLabel(QString(), error, VeltoTextStyles::bodyMd(), wp::lightText(), Qt::AlignCenter);
        column->addWidget(m_errorText);
        m_retry = wpButton(VeltoButtonKind::Text, tx::kRetry, wp::teal(), error, 48);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        // Retry only invalidates the list; the reload's changed signal calls present(), which
        // swaps the face.
        connect(m_retry, &QPushButton::clicked, this, [this] { workTodosProvider(m_c).invalidate(); });
    }
    m_faces->addWidget(error);

    auto *scroll = new QScrollArea(m_faces);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("todoDetailBody"));
    m_content->setStyleSheet(QStringLiteral("#todoDetailBody{background:%1;}").arg(wp::page().name()));
    auto *list = new QVBoxLayout(m_content);
    list->setContentsMargins(16, 16, 16, 24);
    list->setSpacing(16);

    auto *card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("todoDetailCard"));
    card->setStyleSheet(QStringLiteral("#todoDetailCard{background:%1;border-radius:12px;}").arg(wp::surface().name()));
    {
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(8);
        m_badge = new QLabel(card);
        m_badge->setTextFormat(Qt::PlainText);
        m_badge->setFont(VeltoTextStyles::labelSm().font());
        m_badge->setFocusPolicy(Qt::TabFocus);
        column->addWidget(m_badge, 0, Qt::AlignLeft);
        m_title = wpLabel(QString(), card, VeltoTextStyles::titleSm(), wp::primaryText());
        column->addWidget(m_title);
        // The due row is kept so showTodo can hide it whole when the to-do has no due date.
        m_dueRow = detailMetaRow(tx::kDetailDue, &m_due, card);
        column->addWidget(m_dueRow);
        column->addWidget(detailMetaRow(tx::kDetailCreated, &m_created, card));
    }
    list->addWidget(card);

    m_reviewArea = new QWidget(m_content);
    m_reviewLayout = new QVBoxLayout(m_reviewArea);
    m_reviewLayout->setContentsMargins(0, 0, 0, 0);
    // The request button sits in the same layout the ReviewCard is later added to, so a card
    // appears below it.
    m_reviewButton = wpButton(VeltoButtonKind::Text, tx::kDetailRequestReview, wp::teal(), m_reviewArea, 32);
    m_reviewLayout->addWidget(m_reviewButton, 0, Qt::AlignLeft);
    connect(m_reviewButton, &QPushButton::clicked, this, &WorkTodoDetailScreen::requestReview);
    list->addWidget(m_reviewArea);

    auto *threadHolder = new QWidget(m_content);
    m_threadSlot = new QVBoxLayout(threadHolder);
    m_threadSlot->setContentsMargins(0, 0, 0, 0);
    list->addWidget(threadHolder);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_handoff = veltoButton(VeltoButtonKind::Outlined, tx::kDetailHandoff, m_content,
                            {48, false, wpQuietTint(wp::primaryText())});
    m_complete = wpButton(VeltoButtonKind::Filled, tx::kDetailComplete, wp::teal(), m_content, 48);
    actions->addWidget(m_handoff, 1);
    actions->addWidget(m_complete, 1);
    list->addLayout(actions);
    list->addStretch(1);
    connect(m_handoff, &QPushButton::clicked, this, &WorkTodoDetailScreen::handoff);
    connect(m_complete, &QPushButton::clicked, this, &WorkTodoDetailScreen::complete);
    scroll->setWidget(m_content);
    m_faces->addWidget(scroll);

    // A review asked for earlier in this run is still pending: show it, not a new
    // request; else the last outcome heard of one.
    const std::shared_ptr<WorkTodoCollabService> collab = workTodoCollabServiceProvider(c);
    // The last kept request wins when several were made for this to-do.
    const QList<TodoReview> kept = collab->requestedReviews(m_todoId);
    m_review = kept.isEmpty() ? collab->reviewOutcome(m_todoId) : std::optional<TodoReview>(kept.last());
    // Outcomes and reviews asked of this member arrive while the screen is shown.
    connect(todoReviewBookProvider(c).get(), &ChangeNotifier::changed, this, &WorkTodoDetailScreen::reviewsChanged);

    AsyncProvider<QList<WorkTodo>> &loader = workTodosProvider(c);
    // The watch is held for the screen's whole life next to the changed connection below.
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<WorkTodo>>>>(c, workTodosProviderKey);
    connect(&loader, &ChangeNotifier::changed, this, &WorkTodoDetailScreen::present);
    // present() runs at once so the first face matches whatever state the list is already in,
    // before loadAsked starts.
    present();
    detach(loadAsked(), QStringLiteral("todo.review"));
}

// No review at all counts as not waiting, so the request button can show.
bool WorkTodoDetailScreen::reviewWaits() const
{
    // Only the two outcomes end a review; any other state still waits.
    return m_review && m_review->status != QLatin1String("approved") && m_review->status != QLatin1String("rejected");
}

void WorkTodoDetailScreen::reviewsChanged()
{
    // Recomputed the same way as in the constructor, so both paths pick the review identically.
    const std::shared_ptr<WorkTodoCollabService> collab = workTodoCollabServiceProvider(m_c);
    const QList<TodoReview> kept = collab->requestedReviews(m_todoId);
    m_review = kept.isEmpty() ? collab->reviewOutcome(m_todoId) : std::optional<TodoReview>(kept.last());
    // A different asked notice needs a fresh open; otherwise only the review area is redrawn, and
    // only once a to-do is on screen.
    if (collab->askedReview(m_todoId) != m_asked)
        detach(loadAsked(), QStringLiteral("todo.review"));
    else if (m_todo)
        showReview();
}

// Reads the asked notice for this to-do, opens it, and stores the opened review and any colleague
// record for present() to use.
QCoro::Task<> WorkTodoDetailScreen::loadAsked()
{
    QPointer<WorkTodoDetailScreen> self(this);
    const std::shared_ptr<WorkTodoCollabService> collab = workTodoCollabServiceProvider(m_c);
    const std::optional<TodoReviewNotice> notice = collab->askedReview(m_todoId);
    // m_asked is set before any await, so reviewsChanged() compares against it at once and the
    // staleness check below can tell a later call took over.
    m_asked = notice;
    if (!notice) {
        // Decided: the card goes; a colleague's to-do stays on screen as it was.
        m_askedReview.reset();
        m_opening = false;
        present();
        co_return;
    }
    // m_opening lets present() show the skeleton instead of "not found" while the colleague's
    // record is still being fetched.
    m_opening = true;
    present();
    // A failure of openNotice is not caught here and ends the task; only the to-do record's
    // failure is swallowed below.
    const TodoReview review = co_await collab->openNotice(*notice);
    std::optional<WorkTodo> todo;
    try {
        todo = co_await collab->openNoticeTodo(*notice);
    } catch (const std::exception &) {
        // A record the list could not read either: the review still shows on the member's own to-do.
    }
    // Comparing with the notice read at the start drops results from a run that a newer loadAsked
    // call has replaced.
    if (!self || self->m_asked != notice)
        co_return; // gone, or a later change took over
    self->m_opening = false;
    self->m_askedReview = review;
    if (todo)
        self->m_askedTodo = todo;
    self->present();
}

// The thread is deleted in the body because members such as m_watch are destroyed before the
// QWidget base deletes child widgets; otherwise the thread would outlive the watch.
WorkTodoDetailScreen::~WorkTodoDetailScreen()
{
    // The thread lets go of its comments loader before the list watch goes.
    delete m_thread;
    m_thread = nullptr;
}

ReviewCard *WorkTodoDetailScreen::reviewCard() const { return m_reviewCard.data(); }

// Maps the stacked index to a name; any index other than 0 or 1 reads as content.
QString WorkTodoDetailScreen::face() const
{
    switch (m_faces->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("error");
    default:
        return QStringLiteral("content");
    }
}

// Order of checks: loading, load error, own list, colleague's record, still opening, then not
// found.
void WorkTodoDetailScreen::present()
{
    const AsyncValue<QList<WorkTodo>> &v = workTodosProvider(m_c).value();
    if (v.isLoading()) {
        m_faces->setCurrentIndex(0);
        return;
    }
    if (v.hasError()) {
        m_errorText->setText(detailFriendly(v.error));
        m_retry->setVisible(true);
        m_faces->setCurrentIndex(1);
        return;
    }
    // The member's own list wins over an asked record with the same id, and clears m_foreign.
    for (const WorkTodo &t : *v.value) {
        if (t.id == m_todoId) {
            m_foreign = false;
            showTodo(t);
            m_faces->setCurrentIndex(2);
            return;
        }
    }
    if (m_askedTodo) {
        // Not this member's: the record the review asked of it came with.
        m_foreign = true;
        showTodo(*m_askedTodo);
        m_faces->setCurrentIndex(2);
        return;
    }
    if (m_opening) {
        m_faces->setCurrentIndex(0);
        return;
    }
    // Not found drops the held to-do, so actions guarded on m_todo do nothing, and hides retry
    // since reloading the list is not offered for this face.
    m_todo.reset();
    m_errorText->setText(tx::kDetailNotFound);
    m_retry->setVisible(false);
    m_faces->setCurrentIndex(1);
}

void WorkTodoDetailScreen::showTodo(const WorkTodo &todo)
{
    // Stored first: setBusy and the action guards read m_todo's status.
    m_todo = todo;
    const QString badge = detailBadgeText(todo.status);
    const QColor colour = detailBadgeColour(todo.status);
    m_badge->setText(badge);
    m_badge->setAccessibleName(tx::kDetailStatusPrefix + badge);
    // The badge background is the status colour at alpha 34 of 255, with the full colour as text.
    m_badge->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:9px;padding:2px 10px;}")
                               .arg(wp::faded(colour, 34 / 255.0).name(QColor::HexArgb), colour.name()));
    const bool done = todo.status == TodoStatus::done;
    m_title->setText(todo.title);
    // The struck-out font is set both before and after styleLabel, so it is the font left in place
    // for a done to-do.
    QFont f = VeltoTextStyles::titleSm().font();
    f.setStrikeOut(done);
    m_title->setFont(f);
    styleLabel(m_title, VeltoTextStyles::titleSm(), done ? wp::tertiaryText() : wp::primaryText());
    m_title->setFont(f);
    m_dueRow->setVisible(todo.dueAt.has_value());
    if (todo.dueAt)
        m_due->setText(detailDate(*todo.dueAt));
    m_created->setText(detailDate(todo.createdAt));
    m_complete->setText(done ? tx::kDetailFinished : tx::kDetailComplete);
    m_complete->setAccessibleName(m_complete->text());
    // The thread is made once for this screen's id; later calls only refresh the card around it.
    if (!m_thread) {
        m_thread = new TodoCommentThread(m_c, m_todoId, m_me, m_content);
        m_threadSlot->addWidget(m_thread);
    }
    // The owner's actions are the owner's: a colleague's to-do offers none of them.
    m_handoff->setVisible(!m_foreign);
    m_complete->setVisible(!m_foreign);
    showReview();
    // Reapplied so the complete button's enabled state follows the new status without changing the
    // busy flag.
    setBusy(m_busy);
}

void WorkTodoDetailScreen::showReview()
{
    // What was asked of this member comes first: it waits for this member alone.
    const std::optional<TodoReview> shown = m_askedReview ? m_askedReview : m_review;
    // No new request while a colleague's to-do is shown, while a review is asked of this member,
    // or while a held review still waits.
    m_reviewButton->setVisible(!m_foreign && !m_askedReview && !reviewWaits());
    // An unchanged review keeps its card, so a redraw from a list change does not rebuild it.
    if (shown && m_reviewCard && m_reviewCard->review() == *shown)
        return;
    if (m_reviewCard) {
        // Hidden at once and deleted later, since the card may be the sender of the call that led
        // here.
        m_reviewCard->hide();
        m_reviewCard->deleteLater();
        m_reviewCard = nullptr;
    }
    if (!shown)
        return;
    QPointer<WorkTodoDetailScreen> self(this);
    // The card is created without a parent; addWidget below reparents it into the review area.
    m_reviewCard = new ReviewCard(m_c, m_todoId, *shown, m_me, [self] {
        // A decided review is no longer kept; what the run still holds shows.
        if (self)
            self->reviewsChanged();
    });
    m_reviewLayout->addWidget(m_reviewCard);
}

void WorkTodoDetailScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_handoff->setEnabled(!busy);
    m_reviewButton->setEnabled(!busy);
    // A done to-do keeps complete disabled even when idle; hand-off and review only follow the
    // busy flag.
    m_complete->setEnabled(!busy && !(m_todo && m_todo->status == TodoStatus::done));
}

void WorkTodoDetailScreen::snack(const QString &text) { VeltoToast::show(this, text, VeltoToast::kDefaultDuration); }

void WorkTodoDetailScreen::complete()
{
    // Completing needs an idle screen, a held to-do of this member's own that is not already done.
    if (m_busy || !m_todo || m_foreign || m_todo->status == TodoStatus::done)
        return;
    runComplete();
}

void WorkTodoDetailScreen::handoff()
{
    // Hand-off needs an idle screen and a held to-do of this member's own; the status is not
    // checked.
    if (m_busy || !m_todo || m_foreign)
        return;
    runWithColleague(m_todo->title, ColleagueAction::Handoff);
}

void WorkTodoDetailScreen::requestReview()
{
    // A review already waiting blocks another request, matching the hidden button.
    if (m_busy || !m_todo || m_foreign || reviewWaits())
        return;
    runWithColleague(m_todo->title, ColleagueAction::Review);
}

QCoro::Task<> WorkTodoDetailScreen::runComplete()
{
    // The id and a container pointer are copied up front because the screen may be destroyed while
    // the patch is in flight.
    QPointer<WorkTodoDetailScreen> self(this);
    QPointer<AppContainer> container(&m_c);
    const QString todoId = m_todoId;
    setBusy(true);
    const std::shared_ptr<WorkTodosApiService> api = workTodosApiServiceProvider(m_c);
    try {
        co_await api->patchTodo(todoId, TodoStatus::done);
        // Even when the screen went meanwhile, the list changed.
        if (container)
            invalidateWorkTodos(*container);
        if (self)
            self->snack(tx::kDetailCompleted);
    } catch (...) {
        if (self)
            self->snack(detailFriendly(std::current_exception()));
    }
    if (self)
        self->setBusy(false);
}

// Shared by hand-off and review: pick a colleague, then run the chosen call under the busy flag.
QCoro::Task<> WorkTodoDetailScreen::runWithColleague(QString title, ColleagueAction action)
{
    QPointer<WorkTodoDetailScreen> self(this);
    const std::optional<HandoffPickerResult> picked = co_await showHandoffPicker(m_c, this, title);
    // A cancelled picker or a screen closed during the picker ends here with nothing sent.
    if (!picked || !self)
        co_return;
    // Busy is checked again because another action may have started while the picker was open.
    if (self->m_busy)
        co_return;
    const QString todoId = m_todoId;
    setBusy(true);
    const std::shared_ptr<WorkTodoCollabService> api = workTodoCollabServiceProvider(m_c);
    try {
        if (action == ColleagueAction::Handoff) {
            co_await api->handoff(todoId, picked->accountId, picked->memo, picked->isExternal);
            if (self)
                self->snack(tx::kDetailHandedOff);
        } else {
            const TodoReview review = co_await api->requestReview(todoId, picked->accountId, picked->memo);
            if (self) {
                // The returned review is stored at once, so reviewWaits() hides the request button
                // without waiting for the review book.
                self->m_review = review;
                self->showReview();
            }
        }
    } catch (...) {
        if (self)
            self->snack(detailFriendly(std::current_exception()));
    }
    if (self)
        self->setBusy(false);
}

void WorkTodoDetailScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape behaves like the back button; otherwise the key goes to the normal handling.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
