/*
 * Shows the member's goals as painted cards in a list split over three tabs. goalCardLook maps
 * each goal state to its badge text, colours and allowed actions, and goalTab maps it to a tab;
 * present filters the loaded goals by the current tab into WorkGoalsModel. GoalCardDelegate paints
 * and sizes each card through goalCardGeometry, and the event filter hit-tests mouse releases
 * against that same geometry, so the painted buttons and their clickable areas line up only while
 * both go through it with the same card inset. present switches a stacked widget between loading,
 * error, empty and list faces, and runs on each provider change and tab switch. act checks an
 * action against the goal's state before opening a report sheet or pushing the transparency route.
 */
#include "work/ui/work_goals_list_screen.h"

#include "foundation/codec.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_tab_button.h"
#include "work/ui/goal_report_sheets.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/work_providers.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

// Fields in order: badge text, badge colour, left-rule colour, card fill, actions. Only CoSigned
// and InProgress offer actions; Info is never in this list and is added separately by the geometry
// and the menu.
GoalCardLook goalCardLook(GoalState state)
{
    using A = GoalListAction;
    switch (state) {
    case GoalState::Draft:
        return {QStringLiteral("임시저장"), wp::muted(), wp::muted(), wp::lowSurface(), {}};
    case GoalState::CoSigned:
        return {QStringLiteral("함께 지지중"), wp::teal(), wp::teal(), wp::surface(), {A::Update}};
    case GoalState::InProgress:
        return {QStringLiteral("진행중"), wp::muted(), wp::teal(), wp::surface(), {A::Update, A::Complete}};
    case GoalState::SelfReported:
        return {QStringLiteral("확인 대기"), wp::amber(), wp::amber(), wp::surface(), {}};
    case GoalState::Acknowledged:
        return {QStringLiteral("확인됨"), wp::gold(), wp::deepGold(), wp::surface(), {}};
    case GoalState::Settled:
        return {QStringLiteral("정산됨"), wp::gold(), wp::deepGold(), wp::surface(), {}};
    }
    // Reached only for a value outside the enum, which gets the draft look.
    return goalCardLook(GoalState::Draft);
}

// 0 is the active tab, 1 the done tab, 2 the drafts tab, matching the tab button ids. Draft and
// any value outside the enum land in 2.
int goalTab(GoalState state)
{
    switch (state) {
    case GoalState::CoSigned:
    case GoalState::InProgress:
    case GoalState::SelfReported:
        return 0;
    case GoalState::Acknowledged:
    case GoalState::Settled:
        return 1;
    case GoalState::Draft:
        break;
    }
    return 2;
}

namespace {

constexpr int kGoalCardGap = 12;
constexpr int kGoalCardPad = 16;
constexpr int kGoalButtonHeight = 36;

// Info, and any value outside the enum, get the information label.
QString goalActionLabel(GoalListAction a)
{
    switch (a) {
    case GoalListAction::Update:
        return wt::kGoalsUpdate;
    case GoalListAction::Complete:
        return wt::kGoalsComplete;
    case GoalListAction::Info:
        break;
    }
    return wt::kGoalsInfo;
}

// Rectangles in the coordinates of the card passed in; bottom is the lowest y used, including the
// bottom padding.
struct GoalCardGeometry {
    QRectF card;
    QRectF badge;
    QRectF title;
    QRectF quarter;
    double divider = 0;
    QList<std::pair<GoalListAction, QRectF>> buttons; // the information button last
    double bottom = 0;
};

GoalCardGeometry goalCardGeometry(const QRectF &card, const TeamGoal &g)
{
    GoalCardGeometry out;
    out.card = card;
    // Content starts after the 3 px coloured rule and the padding; the width never drops below 40.
    const double left = card.left() + 3 + kGoalCardPad;
    const double width = std::max(40.0, card.right() - kGoalCardPad - left);
    double y = card.top() + kGoalCardPad;
    const QFontMetricsF badgeFm(VeltoTextStyles::labelSm().font());
    const GoalCardLook look = goalCardLook(g.agreementState);
    out.badge = QRectF(left, y, badgeFm.horizontalAdvance(look.badge) + 16, badgeFm.height() + 6);
    y = out.badge.bottom() + 8;
    const QFontMetricsF titleFm(VeltoTextStyles::titleSm().font());
    // The 100000 height is only an unbounded box, so the measured height covers every wrapped line
    // of the title.
    const QRectF titleBox =
        titleFm.boundingRect(QRectF(left, y, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, g.title);
    out.title = QRectF(left, y, width, std::max(titleFm.height(), titleBox.height()));
    y = out.title.bottom();
    if (g.quarter) {
        const QFontMetricsF quarterFm(VeltoTextStyles::bodyXs().font());
        out.quarter = QRectF(left, y + 4, width, quarterFm.height());
        y = out.quarter.bottom();
    }
    // The divider sits 12 px below the last text line, and the buttons 13 px below the divider.
    out.divider = y + 12;
    y = out.divider + 13;
    const QList<GoalListAction> actions = look.actions;
    const double infoSide = kGoalButtonHeight;
    // The buttons and the gap before the information button share the free width.
    const double share = (width - infoSide - 8.0 * actions.size()) / (actions.size() + 1);
    double x = left;
    for (GoalListAction a : actions) {
        out.buttons.append({a, QRectF(x, y, share, kGoalButtonHeight)});
        x += share + 8;
    }
    out.buttons.append({GoalListAction::Info, QRectF(left + width - infoSide, y, infoSide, kGoalButtonHeight)});
    out.bottom = y + kGoalButtonHeight + kGoalCardPad;
    return out;
}

void paintGoalStatusBadge(QPainter &p, const QRectF &r, const QString &label, const QColor &colour)
{
    // Outline at 40 % and fill at 15 % of the badge colour, text at full strength.
    p.setPen(QPen(wp::faded(colour, 0.4), 1));
    p.setBrush(wp::faded(colour, 0.15));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(VeltoTextStyles::labelSm().font());
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, label);
}

class GoalCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The goal is read by value through GoalRole; the display text is not used for painting.
        const auto g = index.data(WorkGoalsModel::GoalRole).value<TeamGoal>();
        const GoalCardLook look = goalCardLook(g.agreementState);
        // This 16 px side inset and the gap below must match the event filter's hit-test rectangle
        // and the 16/32 used in sizeHint.
        const QRectF card = QRectF(option.rect).adjusted(16, 0, -16, -kGoalCardGap);
        const GoalCardGeometry geo = goalCardGeometry(card, g);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        p->fillPath(shape, look.card);
        // Clipping to the rounded shape makes the 3 px left rule follow the card's corners.
        p->setClipPath(shape);
        p->fillRect(QRectF(card.left(), card.top(), 3, card.height()), look.rule);
        p->setClipping(false);
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            p->setPen(QPen(wp::primaryText(), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
        paintGoalStatusBadge(*p, geo.badge, look.badge, look.badgeColour);
        p->setFont(VeltoTextStyles::titleSm().font());
        p->setPen(wp::primaryText());
        p->drawText(geo.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, g.title);
        if (g.quarter) {
            p->setFont(VeltoTextStyles::bodyXs().font());
            p->setPen(wp::muted());
            p->drawText(geo.quarter, Qt::AlignLeft | Qt::AlignVCenter, *g.quarter);
        }
        p->setPen(QPen(wp::raisedSurface(), 1));
        p->drawLine(QPointF(geo.title.left(), geo.divider), QPointF(geo.title.right(), geo.divider));
        p->setFont(VeltoTextStyles::labelSm().font());
        for (const auto &[action, r] : geo.buttons) {
            // Info is drawn as a glyph only, with no outline, inside its square slot.
            if (action == GoalListAction::Info) {
                paintVeltoGlyph(*p, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)), VeltoGlyph::Info,
                                wp::muted());
                continue;
            }
            const QColor tone = action == GoalListAction::Complete ? wp::teal() : wp::muted();
            p->setPen(QPen(tone, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p->setPen(action == GoalListAction::Complete ? wp::teal() : wp::secondaryText());
            p->drawText(r, Qt::AlignCenter, goalActionLabel(action));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto g = index.data(WorkGoalsModel::GoalRole).value<TeamGoal>();
        // The option's width can be 0 before layout; 400 is used then, and never less than 240.
        // The height comes from the geometry plus the gap between cards.
        const int width = std::max(240, option.rect.width() > 0 ? option.rect.width() : 400);
        const GoalCardGeometry geo = goalCardGeometry(QRectF(16, 0, width - 32, 0), g);
        return {width, int(std::ceil(geo.bottom)) + kGoalCardGap};
    }
};

} // namespace

void WorkGoalsModel::setGoals(QList<TeamGoal> goals)
{
    // A full reset drops the view's selection and current index along with the old rows.
    beginResetModel();
    m_goals = std::move(goals);
    endResetModel();
}

// A flat list: no item has children.
int WorkGoalsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_goals.size()); }

QVariant WorkGoalsModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid or belong to another model.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TeamGoal &g = m_goals[index.row()];
    switch (role) {
    case GoalRole:
        return QVariant::fromValue(g);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Spoken and display text joins a prefix, the title and the state's badge text.
        return QStringLiteral("목표 카드: ") + g.title + QStringLiteral(", 상태: ") +
               goalCardLook(g.agreementState).badge;
    default:
        return {};
    }
}

WorkGoalsListScreen::WorkGoalsListScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kGoalsTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(wt::kGoalsTitle, this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    bar->addAction(veltoGlyphIcon(VeltoGlyph::Plus, 22, wp::teal()), wt::kGoalsNew, [this] {
        if (m_nav)
            m_nav->push(QStringLiteral("/work/goal/create"));
    });
    column->addWidget(bar);
    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("goalTabs"));
    // The work palette, not the theme: a teal underline and label for the tab shown.
    tabRow->setStyleSheet(
        QStringLiteral("#goalTabs{background:%1;}"
                       "#goalTabs QPushButton{background:transparent;color:%2;border:none;"
                       "border-bottom:2px solid transparent;border-radius:0;}"
                       "#goalTabs QPushButton:checked{color:%3;border-bottom:2px solid %3;}"
                       "#goalTabs QPushButton:focus{color:%4;}")
            .arg(wp::lowSurface().name(), wp::muted().name(), wp::teal().name(), wp::primaryText().name()));
    tabRow->setAttribute(Qt::WA_StyledBackground);
    auto *tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(16, 4, 16, 4);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    const QString labels[] = {wt::kGoalsTabActive, wt::kGoalsTabDone, wt::kGoalsTabDrafts};
    // Button ids 0 to 2 are the tab numbers used by goalTab and setTab.
    for (int i = 0; i < 3; ++i) {
        auto *b = new VeltoTabButton(labels[i], tabRow);
        b->setMinimumHeight(44);
        b->setFont(VeltoTextStyles::labelMd().font());
        b->setChecked(i == 0);
        m_tabs->addButton(b, i);
        tabs->addWidget(b, 1);
    }
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { setTab(id); });
    column->addWidget(tabRow);

    m_faces = new QStackedWidget(this);
    column->addWidget(m_faces, 1);
    m_loading = new SkeletonList(3, false, QMargins(16, 16, 16, 16), m_faces);
    m_loading->setAccessibleName(wt::kLoading);
    m_error = new QWidget(m_faces);
    {
        auto *errorColumn = new QVBoxLayout(m_error);
        errorColumn->addStretch(1);
        errorColumn->addWidget(
            wpLabel(wt::kGoalsFailed, m_error, VeltoTextStyles::bodySm(), wp::red(), Qt::AlignHCenter));
        m_retry = new WpTextButton(wt::kRetry, m_error);
        errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
        errorColumn->addStretch(1);
        connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
    }
    m_empty = wpLabel(QString(), m_faces, VeltoTextStyles::bodySm(), wp::tertiaryText(), Qt::AlignCenter);
    m_list = new QListView(m_faces);
    m_list->setAccessibleName(wt::kGoalsTitle);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListView{background:%1;padding-top:16px;}").arg(wp::page().name()));
    m_model = new WorkGoalsModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new GoalCardDelegate(m_list));
    // The viewport gets mouse releases on cards; the list itself gets key presses.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    for (QWidget *w : {m_loading, m_error, static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_list)})
        m_faces->addWidget(w);

    AsyncProvider<QList<TeamGoal>> &loader = myGoalsProvider(c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<TeamGoal>>>>(c, myGoalsProviderKey);
    // Every change of the goals loader reruns present; the direct call shows whatever the loader
    // holds now.
    connect(&loader, &ChangeNotifier::changed, this, [this] { present(); });
    present();
}

WorkGoalsListScreen::~WorkGoalsListScreen() = default;

QString WorkGoalsListScreen::face() const
{
    QWidget *w = m_faces->currentWidget();
    if (w == m_loading)
        return QStringLiteral("loading");
    if (w == m_error)
        return QStringLiteral("error");
    if (w == m_empty)
        return QStringLiteral("empty");
    // Any face other than the first three reports as the list.
    return QStringLiteral("list");
}

QPushButton *WorkGoalsListScreen::tabButton(int tab) const { return qobject_cast<QPushButton *>(m_tabs->button(tab)); }

void WorkGoalsListScreen::setTab(int tab)
{
    // Out-of-range tabs are ignored.
    if (tab < 0 || tab > 2)
        return;
    m_tab = tab;
    // Checking the button here keeps the tab row in step when setTab is called from code.
    m_tabs->button(tab)->setChecked(true);
    present();
}

// The loader's changed signal then reruns present.
void WorkGoalsListScreen::reload() { invalidateWorkLoader(m_c, myGoalsProviderKey); }

void WorkGoalsListScreen::present()
{
    const AsyncValue<QList<TeamGoal>> &v = myGoalsProvider(m_c).value();
    // With a value, only goals of the current tab are shown: on tab 1, one Settled and two
    // InProgress goals give one card. No match shows the empty face, with its own text on the
    // drafts tab.
    if (v.hasValue() && v.value) {
        QList<TeamGoal> shown;
        for (const TeamGoal &g : *v.value)
            if (goalTab(g.agreementState) == m_tab)
                shown << g;
        m_model->setGoals(shown);
        m_empty->setText(m_tab == 2 ? wt::kGoalsDraftsEmpty : wt::kGoalsEmpty);
        m_empty->setAccessibleName(m_empty->text());
        m_faces->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    } else if (v.hasError()) {
        m_faces->setCurrentWidget(m_error);
    } else if (m_faces->currentWidget() == m_loading) {
        // Only the first load shows the placeholder; a reload keeps what is on screen.
        m_faces->setCurrentWidget(m_loading);
    }
}

void WorkGoalsListScreen::act(int row, GoalListAction action)
{
    // The row must still exist in the current, filtered model.
    if (row < 0 || row >= m_model->goals().size())
        return;
    const TeamGoal g = m_model->goals()[row];
    // A menu entry captures only the row, and a reload can put another goal in that row; this
    // check keeps the action valid for the goal there now.
    if (action != GoalListAction::Info && !goalCardLook(g.agreementState).actions.contains(action))
        return;
    // Both sheets reload the list when a report was recorded.
    const auto reloadList = [c = &m_c] { invalidateWorkLoader(*c, myGoalsProviderKey); };
    switch (action) {
    case GoalListAction::Update:
        showSelfReportSheet(this, m_c, g.id, g.title, reloadList);
        break;
    case GoalListAction::Complete:
        showCompletionSheet(this, m_c, g.id, g.title, reloadList);
        break;
    case GoalListAction::Info:
        // The goal's title travels along so the sheet names the goal it explains.
        if (m_nav)
            m_nav->push(QStringLiteral("/work/goal/") + pathSegment(g.id) + QStringLiteral("/transparency?title=") +
                        QString::fromUtf8(QUrl::toPercentEncoding(g.title)));
        break;
    }
}

QMenu *WorkGoalsListScreen::openMenu(int row)
{
    if (row < 0 || row >= m_model->goals().size())
        return nullptr;
    const TeamGoal g = m_model->goals()[row];
    auto *menu = new QMenu(this);
    // The menu deletes itself when closed, so the returned pointer is only valid until then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(g.title);
    QList<GoalListAction> actions = goalCardLook(g.agreementState).actions;
    actions << GoalListAction::Info;
    for (GoalListAction a : actions)
        menu->addAction(goalActionLabel(a), this, [this, row, a] { act(row, a); });
    // Opens at the centre of the row's card, mapped from viewport to screen coordinates.
    menu->popup(m_list->viewport()->mapToGlobal(m_list->visualRect(m_model->index(row)).center()));
    return menu;
}

bool WorkGoalsListScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only releases are used, and only inside a button's rectangle; a click anywhere else on the
    // card falls through to the view for selection.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *e = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(e->position().toPoint());
        if (index.isValid()) {
            const auto g = index.data(WorkGoalsModel::GoalRole).value<TeamGoal>();
            // Must use the same inset as the delegate's paint, or clicks miss the painted buttons.
            const QRectF card = QRectF(m_list->visualRect(index)).adjusted(16, 0, -16, -kGoalCardGap);
            for (const auto &[action, r] : goalCardGeometry(card, g).buttons)
                if (r.contains(e->position())) {
                    act(index.row(), action);
                    // Consumed so the view does not handle the same release again.
                    return true;
                }
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *e = static_cast<QKeyEvent *>(event);
        const bool menuKey =
            e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() & Qt::ShiftModifier);
        // For the keyboard, the menu key, Shift+F10, Return, Enter and Space all open the action
        // menu for the current row rather than acting directly.
        if ((menuKey || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
            m_list->currentIndex().isValid()) {
            openMenu(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkGoalsListScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape pops only when the navigator can; otherwise the key is passed on.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WorkGoalsListScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
