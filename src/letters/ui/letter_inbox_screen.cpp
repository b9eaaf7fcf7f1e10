/*
 * The shared inbox shell. The constructor only sets up the outer column. A subclass puts its
 * header into outer() and then calls addBody. addBody fills the stack in View order (skeleton,
 * failure, empty note, list), wires the list and the pull, and starts the first fetch. showView
 * depends on that order, because it uses the enum value as the stack index.
 */
#include "letters/ui/letter_inbox_screen.h"

#include "foundation/task_helper.h"
#include "letters/ui/letter_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

LetterInboxScreen::LetterInboxScreen(NavigatorModel &nav, Look look, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_look(std::move(look)), m_outer(new QVBoxLayout(this)),
      m_stack(new QStackedWidget(this)), m_list(new QListView(this))
{
    setAccessibleName(m_look.title);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // A negative value keeps the style's spacing.
    if (m_look.outerSpacing >= 0)
        m_outer->setSpacing(m_look.outerSpacing);
}

void LetterInboxScreen::addBody(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    m_outer->addWidget(m_stack, 1);
    // Pages must be added in View order: index 0 is the skeleton, which m_view's initial Loading
    // already shows.
    m_stack->addWidget(new SkeletonList(4, false, m_look.skeletonMargins, m_stack));
    m_stack->addWidget(
        themedLabel(m_look.failed, m_stack, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter));
    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    if (m_look.emptyMargins)
        emptyColumn->setContentsMargins(*m_look.emptyMargins);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(themedLabel(m_look.emptyTitle, empty, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary,
                                       Qt::AlignHCenter));
    if (m_look.emptyGap > 0)
        emptyColumn->addSpacing(m_look.emptyGap);
    emptyColumn->addWidget(
        themedLabel(m_look.emptyNote, empty, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary, Qt::AlignHCenter));
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(16, 12, 16, 0);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(m_look.title);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListView::activated, this, &LetterInboxScreen::open);
    connect(m_list, &QListView::clicked, this, &LetterInboxScreen::open);
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (!self)
                return []() -> QCoro::Task<> { co_return; }();
            return self->fetch();
        },
        true);

    bindBackKeys(this, [this] { m_nav.pop(); });
    // Runs last, because fetch fills the model and switches the stack, and both must exist by
    // then.
    detach(reload());
}

void LetterInboxScreen::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

void LetterInboxScreen::showFailure()
{
    // When the look asks for it, a failed refresh leaves a list already on screen; any other
    // failure shows the failure line.
    if (m_look.failureKeepsList && m_view == View::List)
        return;
    showView(View::Failed);
}

QCoro::Task<> LetterInboxScreen::reload()
{
    // Otherwise the current page stays until the answer. The first load still shows the skeleton,
    // since the stack starts there.
    if (m_look.reloadShowsLoading)
        showView(View::Loading);
    return fetch();
}

} // namespace velto
