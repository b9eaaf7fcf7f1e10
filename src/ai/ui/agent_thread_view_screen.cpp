/*
 * Shows one agent thread in a stack that switches between a loading skeleton, an empty label and
 * the message list, which AgentThreadModel feeds. The history is read in a coroutine while live
 * events from the bridge's streams are appended to the model, and both steps start again when the
 * work space becomes active. The delegate paints approval rows only as blank room. A real
 * ApprovalBubble in a holder widget lies over each of them: measuring the row through
 * approvalHeight creates the card, and positionCards moves the cards onto their rows before each
 * viewport paint. Decisions made here or reported by the resolved stream are kept in m_decisions,
 * so rebuilt cards show them.
 */
#include "ai/ui/agent_thread_view_screen.h"

#include "ai/ai_store_providers.h"
#include "ai/ai_texts.h"
#include "ai/ui/agent_item_delegate.h"
#include "ai/ui/agent_thread_model.h"
#include "ai/ui/ai_honesty_footer.h"
#include "ai/ui/approval_bubble.h"
#include "core/core_providers.h"
#include "core/local_unlock_service.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QKeyEvent>
#include <QSet>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace {

constexpr int kAgentCardGap = 8;

} // namespace

AgentThreadViewScreen::AgentThreadViewScreen(AppContainer &c, NavigatorModel *nav, QString threadId,
                                             std::optional<QString> label, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_bridge(agentBridgeServiceProvider(c)),
      m_unlock(localUnlockServiceProvider(c)), m_threadId(std::move(threadId)), m_label(std::move(label)),
      m_model(new AgentThreadModel(this)), m_delegate(nullptr), m_stack(new QStackedWidget(this)),
      m_skeleton(new WpSkeletonList(3, 72, m_stack)), m_empty(nullptr), m_list(new MessageListView(m_stack))
{
    setAccessibleName(title());
    setObjectName(QStringLiteral("agentThreadView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#agentThreadView{background:%1;}").arg(wp::page().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(title(), this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    outer->addWidget(m_stack, 1);
    outer->addWidget(new AiHonestyFooter(ai_text::agentWorkerLabel(), false, QString(), this));

    m_stack->addWidget(m_skeleton);
    m_empty =
        wpLabel(ai_text::agentThreadEmpty(), m_stack, VeltoTextStyles::bodyMd(), wp::secondaryText(), Qt::AlignCenter);
    m_stack->addWidget(m_empty);

    // The delegate takes each approval row's height from its card, so measuring a row creates the
    // card.
    m_delegate = new AgentItemDelegate(
        [this](const QModelIndex &index, int width) { return approvalHeight(index.row(), width); }, m_list);
    m_list->setAccessibleName(title());
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("background:transparent;"));
    // Paint and resize events of the viewport drive positionCards through eventFilter.
    m_list->viewport()->installEventFilter(this);
    m_stack->addWidget(m_list);
    connect(m_list, &MessageListView::scrolled, this, &AgentThreadViewScreen::positionCards);
    // A reset renumbers the rows, so every card is dropped and made again when its row is next
    // measured.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &AgentThreadViewScreen::dropCards);

    // Live agent events reach only the active space's websocket: when the work space
    // becomes active again, listen on its socket and read what was missed.
    StateHolder<VeltoSpace> &space = activeSpaceProvider(c);
    connect(&space, &ChangeNotifier::changed, this, [this, &space] {
        if (space.value() != VeltoSpace::Work)
            return;
        subscribe();
        load();
    });

    // m_loading starts true, so this first render shows the skeleton until runLoad finishes.
    render();
    subscribe();
    load();
}

QString AgentThreadViewScreen::title() const { return m_label ? *m_label : ai_text::agentThreadFallbackTitle(); }

ApprovalBubble *AgentThreadViewScreen::bubble(const QString &approvalId) const
{
    const QPointer<QWidget> holder = m_cards.value(approvalId);
    // The card is a child of its holder; a holder that is already deleted reads as null.
    return holder ? holder->findChild<ApprovalBubble *>() : nullptr;
}

std::optional<QString> AgentThreadViewScreen::knownDecision(const QString &approvalId) const
{
    const auto it = m_decisions.constFind(approvalId);
    return it == m_decisions.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void AgentThreadViewScreen::subscribe()
{
    // Old connections are cut first, so subscribing again on a space switch never doubles the
    // handlers.
    for (const QMetaObject::Connection &c : std::as_const(m_streams))
        disconnect(c);
    m_streams.clear();
    // Without a hub on the progress stream none of the four streams is connected, and only the
    // history is shown.
    if (!m_bridge->jobProgressStream().hub)
        return;
    m_streams << m_bridge->jobProgressStream().connect(this, [this](const AgentJobProgressEvent &e) {
        // Events of other threads arrive on the same streams and are filtered out here.
        if (e.botThreadId == m_threadId)
            appendLive(AgentThreadItem::fromProgress(e));
    });
    m_streams << m_bridge->botMessageStream().connect(this, [this](const AgentBotMessageEvent &e) {
        if (e.botThreadId == m_threadId)
            appendLive(AgentThreadItem::fromBotMessage(e));
    });
    m_streams << m_bridge->approvalRequestStream().connect(this, [this](const AgentApprovalRequestEvent &e) {
        if (e.botThreadId == m_threadId)
            appendLive(AgentThreadItem::fromApprovalRequest(e));
    });
    m_streams << m_bridge->approvalResolvedStream().connect(
        this, [this](const AgentApprovalResolvedEvent &e) { onResolved(e.approvalId, e.decision); });
}

void AgentThreadViewScreen::appendLive(const AgentThreadItem &item)
{
    // A duplicate changes nothing, but render still runs, and the first live row switches the
    // stack from the empty label to the list.
    m_model->append(item);
    render();
}

void AgentThreadViewScreen::onResolved(const QString &approvalId, const QString &decision)
{
    // Approvals of other threads are kept too: they change nothing shown here.
    m_decisions.insert(approvalId, decision);
    if (ApprovalBubble *b = bubble(approvalId))
        b->setDecision(decision);
}

QCoro::Task<> AgentThreadViewScreen::load()
{
    // beginHistory runs before the read starts, so any live event arriving while the read is
    // pending is recorded for the merge. Later reloads leave m_loading false, so the current rows
    // stay on screen instead of the skeleton.
    m_model->beginHistory();
    // The coroutine is static and gets a guarded pointer plus its own share of the bridge, so it
    // can finish after the screen is gone without touching it.
    return runLoad(QPointer(this), m_bridge, m_threadId);
}

QCoro::Task<> AgentThreadViewScreen::runLoad(QPointer<AgentThreadViewScreen> self,
                                             std::shared_ptr<AgentBridgeService> bridge, QString threadId)
{
    std::optional<QList<JobEventDto>> events;
    try {
        // A failed read is logged and leaves events empty, which leads to abandonHistory below.
        events = co_await bridge->listEvents(threadId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[AgentThreadViewScreen] history failed:" << e.what();
    }
    if (!self)
        co_return;
    // A history that could not be read leaves what is shown, live rows included.
    if (events)
        self->m_model->setHistory(*events);
    else
        self->m_model->abandonHistory();
    self->m_loading = false;
    self->render();
    emit self->loaded();
}

QWidget *AgentThreadViewScreen::ensureCard(int row)
{
    if (row < 0 || row >= m_model->rowCount() || !m_model->item(row).isDrawnApproval())
        return nullptr;
    const QPointer<QWidget> holder = m_cards.value(*m_model->item(row).approvalId);
    // A holder deleted by dropCards or by a rebuild reads as null, and the card is made again.
    return holder ? holder.data() : makeCard(row);
}

QWidget *AgentThreadViewScreen::makeCard(int row)
{
    const AgentThreadItem &item = m_model->item(row);
    if (!item.isDrawnApproval())
        return nullptr;
    const QString jobId = *item.jobId;
    const QString approvalId = *item.approvalId;
    QString summary;
    std::optional<QString> tier;
    bool stepUp = false;
    std::optional<QString> decision = knownDecision(approvalId);
    ApprovalBubble::Readiness readiness = ApprovalBubble::Readiness::ready;
    // A live approval carries its own summary, tier and step-up, and can be decided at once.
    if (!item.fromHistory) {
        summary = item.summaryLabel ? *item.summaryLabel : item.label.value_or(ai_text::agentApprovalFallback());
        tier = item.riskTier;
        stepUp = item.requiresStepUp;
    } else {
        const auto fetch = m_fetches.constFind(approvalId);
        if (fetch == m_fetches.constEnd() || fetch->state != Fetch::State::done) {
            // Until the approval's tier and status are known, nothing can be decided.
            summary = item.label.value_or(ai_text::agentApprovalFallback());
            readiness = fetch != m_fetches.constEnd() && fetch->state == Fetch::State::failed
                            ? ApprovalBubble::Readiness::failed
                            : ApprovalBubble::Readiness::loading;
            // runFetch stores a loading entry before its first await, so only the first build of a
            // card starts a fetch; later builds show loading until the fetch ends.
            if (fetch == m_fetches.constEnd())
                runFetch(QPointer(this), m_bridge, jobId, approvalId);
        } else {
            const JobApprovalDto &a = fetch->approval;
            summary = a.summaryLabel;
            tier = a.riskTierSent ? std::optional<QString>(a.riskTier) : std::nullopt;
            stepUp = a.requiresStepUp;
            // Any status other than pending means the approval was already decided, and it takes
            // the place of the decision known here.
            if (a.status != QLatin1String("pending"))
                decision = a.status;
        }
    }
    const QPointer<AgentThreadViewScreen> self(this);
    const std::shared_ptr<AgentBridgeService> bridge = m_bridge;
    // The old card is removed with deleteLater rather than at once, because makeCard can run from
    // that card's own retryRequested signal.
    if (const QPointer<QWidget> old = m_cards.value(approvalId))
        old->deleteLater();
    auto *holder = new QWidget(m_list->viewport());
    holder->hide();
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(AgentItemDelegate::kInset, 0, AgentItemDelegate::kInset, kAgentCardGap);
    auto *card = new ApprovalBubble(
        m_unlock, summary, tier, stepUp,
        [self, bridge, jobId, approvalId] {
            // The callbacks capture ids rather than the row, because rows renumber on reset.
            return runDecide(self, bridge, jobId, approvalId, QStringLiteral("approved"));
        },
        [self, bridge, jobId, approvalId] {
            return runDecide(self, bridge, jobId, approvalId, QStringLiteral("rejected"));
        },
        decision, holder);
    card->setReadiness(readiness);
    column->addWidget(card);
    // runFetch resets the entry to loading before the rebuild, so the card shows loading instead
    // of failed until the new fetch ends.
    connect(card, &ApprovalBubble::retryRequested, this, [this, jobId, approvalId] {
        runFetch(QPointer(this), m_bridge, jobId, approvalId);
        const int r = m_model->rowOfApproval(approvalId);
        if (r >= 0) {
            makeCard(r);
            m_list->viewport()->update();
        }
    });
    connect(card, &ApprovalBubble::decisionShown, this, [this, approvalId] {
        const int r = m_model->rowOfApproval(approvalId);
        // Showing a decision changes the card's height, so its row is measured again.
        if (r >= 0)
            m_delegate->remeasure(m_model->index(r));
    });
    m_cards.insert(approvalId, holder);
    return holder;
}

void AgentThreadViewScreen::dropCards()
{
    for (const QPointer<QWidget> &holder : std::as_const(m_cards))
        if (holder)
            holder->deleteLater();
    m_cards.clear();
}

void AgentThreadViewScreen::positionCards()
{
    // m_positioning stops re-entry, because moving and showing cards can send new events to the
    // viewport; a hidden list has nothing to place.
    if (m_positioning || m_list->isHidden())
        return;
    m_positioning = true;
    QSet<QWidget *> onScreen;
    const int first = m_list->firstVisibleRow();
    const int last = m_list->lastVisibleRow();
    // A negative first row is clamped to 0, and a negative last row gives no iteration.
    for (int row = std::max(first, 0); row <= last; ++row) {
        QWidget *holder = ensureCard(row);
        if (!holder)
            continue;
        const QRect rect = m_list->visualRect(m_model->index(row));
        // Geometry is set only when it changed, so each paint does not set off another move and
        // another paint.
        if (holder->geometry() != rect)
            holder->setGeometry(rect);
        holder->setVisible(true);
        onScreen.insert(holder);
    }
    // Cards whose rows scrolled away are hidden, not deleted, so they keep their state.
    for (const QPointer<QWidget> &holder : std::as_const(m_cards))
        if (holder && !onScreen.contains(holder.data()) && holder->isVisible())
            holder->hide();
    m_positioning = false;
}

bool AgentThreadViewScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Cards follow their rows: placed before each frame of the list is painted.
    if (watched == m_list->viewport() && (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        positionCards();
    return QWidget::eventFilter(watched, event);
}

int AgentThreadViewScreen::approvalHeight(int row, int width)
{
    QWidget *holder = ensureCard(row);
    if (!holder)
        return 0;
    // For example, a holder whose heightForWidth gives 180 at width 400 takes 180; a holder
    // without height-for-width, or one answering 0 or less, uses its size hint.
    const int h = holder->hasHeightForWidth() ? holder->heightForWidth(width) : -1;
    return h > 0 ? h : holder->sizeHint().height();
}

QCoro::Task<> AgentThreadViewScreen::runFetch(QPointer<AgentThreadViewScreen> self,
                                              std::shared_ptr<AgentBridgeService> bridge, QString jobId,
                                              QString approvalId)
{
    // The loading entry is stored before the await, so makeCard sees a fetch in progress and does
    // not start another.
    self->m_fetches.insert(approvalId, Fetch{});
    std::optional<JobApprovalDto> approval;
    try {
        approval = co_await bridge->getApproval(jobId, approvalId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[AgentThreadViewScreen] approval fetch failed:" << e.what();
    }
    if (!self)
        co_return;
    Fetch fetch;
    // Any exception leaves approval empty and marks the fetch failed, so the card shows the failed
    // state.
    fetch.state = approval ? Fetch::State::done : Fetch::State::failed;
    if (approval)
        fetch.approval = *approval;
    self->m_fetches.insert(approvalId, fetch);
    const int row = self->m_model->rowOfApproval(approvalId);
    // The card is rebuilt with the fetched tier and status, and its row is measured again; an
    // approval no longer in the thread only updates m_fetches.
    if (row >= 0) {
        self->makeCard(row);
        self->m_delegate->remeasure(self->m_model->index(row));
        self->m_list->viewport()->update();
    }
    emit self->approvalFetched(approvalId);
}

QCoro::Task<bool> AgentThreadViewScreen::decide(QString jobId, QString approvalId, QString decision)
{
    return runDecide(QPointer(this), m_bridge, std::move(jobId), std::move(approvalId), std::move(decision));
}

QCoro::Task<bool> AgentThreadViewScreen::runDecide(QPointer<AgentThreadViewScreen> self,
                                                   std::shared_ptr<AgentBridgeService> bridge, QString jobId,
                                                   QString approvalId, QString decision)
{
    std::optional<ApprovalDecisionResult> result;
    try {
        result = co_await bridge->decideApproval(approvalId, decision, jobId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[AgentThreadViewScreen] decision failed:" << e.what();
    }
    if (!result) {
        // A failure is shown to the user as a four-second toast, and no decision is recorded.
        if (self)
            VeltoToast::show(self, ai_text::agentDecisionFailed(), std::chrono::seconds(4));
        co_return false;
    }
    if (self)
        self->m_decisions.insert(approvalId, result->approvalStatus);
    co_return true;
}

void AgentThreadViewScreen::render()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty)
                                                       : static_cast<QWidget *>(m_list));
}

void AgentThreadViewScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape goes back only when there is a screen to go back to; otherwise the key is handled as
    // usual.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
