#include "ai/ui/agent_threads_screen.h"

#include "ai/ai_store_providers.h"
#include "ai/ai_texts.h"
#include "ai/ui/ai_glyphs.h"
#include "ai/ui/ai_honesty_footer.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

int AgentThreadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_threads.size());
}

QVariant AgentThreadListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_threads.size())
        return {};
    const BotThreadDto &t = m_threads.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return t.displayLabel;
    case KindRole:
        return t.kind;
    case IdRole:
        return t.id;
    default:
        return {};
    }
}

void AgentThreadListModel::setThreads(QList<BotThreadDto> threads)
{
    beginResetModel();
    m_threads = std::move(threads);
    endResetModel();
}

QSize AgentThreadTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kHeight};
}

void AgentThreadTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(8, 2, -8, -2);
    if (option.state & (QStyle::State_HasFocus | QStyle::State_MouseOver)) {
        p->setPen((option.state & QStyle::State_HasFocus) ? QPen(wp::teal(), 2) : Qt::NoPen);
        p->setBrush(wp::lowSurface());
        p->drawRoundedRect(row, 10, 10);
    }
    const bool publisher = index.data(AgentThreadListModel::KindRole).toString() == QLatin1String("publisher");
    const int mid = row.center().y();
    const QRectF glyphBox(row.left() + 12, mid - 12, 24, 24);
    if (publisher)
        paintVeltoGlyph(*p, glyphBox, VeltoGlyph::Rocket, wp::teal(), GlyphWeight::Bold);
    else
        paintAiGlyph(*p, glyphBox, AiGlyph::Robot, wp::teal());
    paintVeltoGlyph(*p, QRectF(row.right() - 32, mid - 10, 20, 20), VeltoGlyph::Chevron, wp::secondaryText());
    p->setPen(wp::primaryText());
    p->setFont(VeltoTextStyles::bodyLg().font());
    const QFontMetrics fm(p->font());
    const QRect text(row.left() + 52, row.top(), row.width() - 52 - 44, row.height());
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p->restore();
}

AgentThreadsScreen::AgentThreadsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_bridge(agentBridgeServiceProvider(c)), m_model(new AgentThreadListModel(this)),
      m_stack(new QStackedWidget(this)), m_skeleton(new WpSkeletonList(3, 72, m_stack)),
      m_emptyBlock(new QWidget(m_stack)), m_emptyTitle(nullptr), m_list(new QListView(m_stack)), m_pull(nullptr)
{
    setAccessibleName(ai_text::agentThreadsTitle());
    setObjectName(QStringLiteral("agentThreads"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#agentThreads{background:%1;}").arg(wp::page().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ai_text::agentThreadsTitle(), this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    outer->addWidget(m_stack, 1);
    outer->addWidget(new AiHonestyFooter(ai_text::agentWorkerLabel(), false, QString(), this));

    m_stack->addWidget(m_skeleton);
    // The empty block is not pulled: nothing to refresh from until a job exists.
    auto *empty = new QVBoxLayout(m_emptyBlock);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(10);
    empty->addStretch();
    auto *icon = new QLabel(m_emptyBlock);
    icon->setPixmap(aiGlyphIcon(AiGlyph::Robot, 48, wp::secondaryText()).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    empty->addWidget(icon);
    m_emptyTitle = wpLabel(ai_text::agentThreadsEmpty(), m_emptyBlock, VeltoTextStyles::titleSm(), wp::primaryText(),
                           Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(wpLabel(ai_text::agentThreadsEmptyBody(), m_emptyBlock, VeltoTextStyles::bodyMd(),
                             wp::secondaryText(), Qt::AlignCenter));
    empty->addStretch();
    m_stack->addWidget(m_emptyBlock);

    m_list->setAccessibleName(ai_text::agentThreadsTitle());
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AgentThreadTileDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // Enter opens the current tile; a click opens it too where the style does not
    // already activate on a single click.
    if (!m_list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_list))
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { openThread(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &i) { openThread(i.row()); });
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        },
        true);

    render();
    refresh();
}

QString AgentThreadsScreen::threadLocation(const BotThreadDto &thread)
{
    return QStringLiteral("/work/ai/agent/") + QString::fromLatin1(QUrl::toPercentEncoding(thread.id)) +
           QStringLiteral("?label=") + QString::fromLatin1(QUrl::toPercentEncoding(thread.displayLabel));
}

void AgentThreadsScreen::openThread(int row)
{
    if (row < 0 || row >= m_model->rowCount() || !m_nav)
        return;
    m_nav->push(threadLocation(m_model->threads().at(row)));
}

QCoro::Task<> AgentThreadsScreen::refresh() { return runRefresh(QPointer(this), m_bridge); }

QCoro::Task<> AgentThreadsScreen::runRefresh(QPointer<AgentThreadsScreen> self,
                                             std::shared_ptr<AgentBridgeService> bridge)
{
    std::optional<QList<BotThreadDto>> threads;
    try {
        threads = co_await bridge->listBotThreads();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[AgentThreadsScreen] listing failed:" << e.what();
    }
    if (!self)
        co_return;
    self->m_loading = false;
    if (threads) {
        self->m_error.clear();
        self->m_model->setThreads(*threads);
    } else {
        // The threads already shown stay; the message shows only where there are none.
        self->m_error = ai_text::agentThreadsFailed();
    }
    self->render();
    emit self->refreshed();
}

void AgentThreadsScreen::render()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    m_emptyTitle->setText(m_error.isEmpty() ? ai_text::agentThreadsEmpty() : m_error);
    m_emptyTitle->setAccessibleName(m_emptyTitle->text());
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? m_emptyBlock : static_cast<QWidget *>(m_list));
}

void AgentThreadsScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
