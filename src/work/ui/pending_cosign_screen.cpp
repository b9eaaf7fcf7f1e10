/*
 * Shows the goals waiting for a co-signature as painted cards in a list, with a stacked widget
 * switching between loading, error, empty and list faces. The constructor builds the faces,
 * watches the pending co-sign loader, and calls present() on each change and once at start.
 * present() copies the loaded goals into PendingCoSignModel, which turns each TeamGoal into card
 * data that CoSignDelegate paints. A click on a card's button, or Return, Enter or Space on the
 * current row, calls coSign(). coSign() flags the goal as signing, runs the service call in a
 * detached coroutine and reloads both goal lists on success.
 */
#include "work/ui/pending_cosign_screen.h"

#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/goal_chat_card.h"
#include "work/ui/work_palette.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velto {

namespace {

const QString kTitle = QStringLiteral("공동서명 대기");
const QString kFailed = QStringLiteral("오류가 발생했습니다.");
const QString kEmpty = QStringLiteral("공동서명 대기 목표가 없습니다.");
const QString kSignFailed = QStringLiteral("서명 중 오류가 발생했습니다.");
// Vertical gap under each card. The delegate's paint, its sizeHint and the click hit test all
// subtract it, so the painted button and the clickable area line up.
constexpr int kGap = 12;

class CoSignDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto card = index.data(PendingCoSignModel::CardRole).value<GoalChatCardData>();
        // Inset by 16 on each side and by the gap at the bottom. eventFilter rebuilds this same
        // rectangle to find the button, so the two must change together.
        const QRectF r = QRectF(option.rect).adjusted(16, 0, -16, -kGap);
        paintGoalChatCard(*p, r, card, option.state.testFlag(QStyle::State_HasFocus));
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto card = index.data(PendingCoSignModel::CardRole).value<GoalChatCardData>();
        // Before layout, the option rect can have zero width, so 400 is assumed, and no card is
        // measured narrower than 200. For a 360-wide row, the card is measured at 328, with the 32
        // of side insets removed, and the row is that height plus 12.
        const int width = std::max(200, option.rect.width() > 0 ? option.rect.width() : 400);
        return {width, goalChatCardHeight(card, width - 32) + kGap};
    }
};

// Builds a centred, word-wrapped body label in the given colour, used for the error and empty
// faces.
QLabel *centred(const QString &text, QWidget *parent, const QColor &colour)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    styleLabel(l, VeltoTextStyles::bodyMd(), colour);
    return l;
}

} // namespace

void PendingCoSignModel::setGoals(QList<TeamGoal> goals)
{
    // A full reset, because the list can change in any way between loads. m_signing is kept, so a
    // goal still being signed stays flagged after a reload.
    beginResetModel();
    m_goals = std::move(goals);
    endResetModel();
}

void PendingCoSignModel::setSigning(const QString &goalId, bool signing)
{
    if (signing)
        m_signing.insert(goalId);
    else
        m_signing.remove(goalId);
    // Every row with the matching id is refreshed, so its card repaints with or without the button
    // as soon as the flag changes.
    for (int row = 0; row < m_goals.size(); ++row)
        if (m_goals[row].id == goalId)
            emit dataChanged(index(row), index(row));
}

int PendingCoSignModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_goals.size()); }

QVariant PendingCoSignModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and child indexes, so the row lookup below stays inside m_goals.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TeamGoal &g = m_goals[index.row()];
    GoalChatCardData card;
    card.title = g.title;
    card.keyResults = g.keyResults;
    // Any agreement state other than Draft is shown as co-signed.
    card.state = g.agreementState == GoalState::Draft ? QStringLiteral("draft") : QStringLiteral("co_signed");
    card.incentiveEligible = g.incentiveEligible;
    card.footnote = g.quarter;
    // The button is offered only for a draft goal that is not already being signed, which also
    // blocks a second tap while the call runs.
    card.canCoSign = g.agreementState == GoalState::Draft && !m_signing.contains(g.id);
    switch (role) {
    case CardRole:
        return QVariant::fromValue(card);
    case GoalIdRole:
        return g.id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Screen readers hear the card and, only when the action is available, the co-sign
        // button's spoken text after it.
        return card.canCoSign ? goalChatCardSpoken(card) + QStringLiteral(". ") + coSignButtonSpoken(card.title)
                              : goalChatCardSpoken(card);
    default:
        return {};
    }
}

PendingCoSignScreen::PendingCoSignScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(kTitle);
    // The page colour is painted through the palette's window role.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, wp::page());
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(kTitle, this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    column->addWidget(bar);
    m_faces = new QStackedWidget(this);
    column->addWidget(m_faces, 1);
    m_loading = new SkeletonList(3, false, QMargins(16, 16, 16, 16), m_faces);
    m_loading->setAccessibleName(QStringLiteral("불러오는 중"));
    m_error = centred(kFailed, m_faces, wp::red());
    m_empty = centred(kEmpty, m_faces, wp::muted());
    m_list = new QListView(m_faces);
    m_list->setAccessibleName(kTitle);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListView{background:%1;padding-top:16px;}").arg(wp::page().name()));
    m_model = new PendingCoSignModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CoSignDelegate(m_list));
    // The viewport filter catches mouse releases for the card buttons; the list filter catches the
    // activation keys.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    for (QWidget *w :
         {m_loading, static_cast<QWidget *>(m_error), static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_list)})
        m_faces->addWidget(w);

    AsyncProvider<QList<TeamGoal>> &loader = pendingCoSignProvider(c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<TeamGoal>>>>(c, pendingCoSignProviderKey);
    // Connected before the first present(), so no later change is missed; the direct call then
    // shows whatever the loader already holds.
    connect(&loader, &ChangeNotifier::changed, this, [this] { present(); });
    present();
}

PendingCoSignScreen::~PendingCoSignScreen() = default;

QString PendingCoSignScreen::face() const
{
    QWidget *w = m_faces->currentWidget();
    if (w == m_loading)
        return QStringLiteral("loading");
    if (w == m_error)
        return QStringLiteral("error");
    if (w == m_empty)
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

void PendingCoSignScreen::present()
{
    const AsyncValue<QList<TeamGoal>> &v = pendingCoSignProvider(m_c).value();
    if (v.hasValue() && v.value) {
        m_model->setGoals(*v.value);
        // An empty goal list shows the empty face rather than an empty list view.
        m_faces->setCurrentWidget(v.value->isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    } else if (v.hasError()) {
        m_faces->setCurrentWidget(m_error);
    } else if (m_faces->currentWidget() != m_list && m_faces->currentWidget() != m_empty) {
        m_faces->setCurrentWidget(m_loading);
    }
}

void PendingCoSignScreen::coSign(int row)
{
    // Out-of-range rows, non-draft goals and goals already being signed are ignored, so repeated
    // clicks or keys start at most one call per goal.
    if (row < 0 || row >= m_model->goals().size())
        return;
    // Taken as a copy before the flag is set; a reload can reset the model's list while the call
    // runs.
    const TeamGoal goal = m_model->goals()[row];
    if (goal.agreementState != GoalState::Draft || m_model->isSigning(goal.id))
        return;
    m_model->setSigning(goal.id, true);
    // The coroutine lambda captures nothing. Its by-value parameters live in the coroutine frame,
    // and the QPointer tells whether the screen still exists when the call returns.
    detach([](QPointer<PendingCoSignScreen> self, AppContainer *c, QString goalId) -> QCoro::Task<> {
        bool ok = false;
        // Any exception from the service counts as failure, leaving ok false.
        try {
            const auto api = workGoalsApiServiceProvider(*c);
            co_await api->coSignGoal(goalId);
            ok = true;
        } catch (...) {
        }
        if (ok) {
            // A late success still reloads both lists.
            invalidateWorkLoader(*c, pendingCoSignProviderKey);
            invalidateWorkLoader(*c, myGoalsProviderKey);
        }
        // Once the screen is gone, only the reloads above happen. Clearing the flag and showing
        // the toast need the live widget.
        if (!self)
            co_return;
        // Clearing the flag lets the card offer the button again if the goal is still a draft.
        self->m_model->setSigning(goalId, false);
        if (!ok)
            VeltoToast::show(self, kSignFailed, std::chrono::milliseconds(4000));
    }(QPointer<PendingCoSignScreen>(this), &m_c, goal.id));
}

bool PendingCoSignScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *e = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(e->position().toPoint());
        if (index.isValid()) {
            const auto card = index.data(PendingCoSignModel::CardRole).value<GoalChatCardData>();
            const QRectF r = QRectF(m_list->visualRect(index)).adjusted(16, 0, -16, -kGap);
            // Only a release inside the card's button rectangle signs; releases elsewhere on the
            // card do nothing here.
            if (goalChatCardButton(card, r).contains(e->position()))
                coSign(index.row());
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *e = static_cast<QKeyEvent *>(event);
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
            m_list->currentIndex().isValid()) {
            coSign(m_list->currentIndex().row());
            // The key is consumed even when coSign() ignores the row, so the list does not also
            // act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PendingCoSignScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape pops only when the navigator exists and has a screen to return to; otherwise the key
    // goes to QWidget.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
