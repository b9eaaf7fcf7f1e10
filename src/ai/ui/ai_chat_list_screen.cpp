#include "ai/ui/ai_chat_list_screen.h"

#include "ai/ai_key_store.h"
#include "ai/ai_store_providers.h"
#include "ai/ai_texts.h"
#include "ai/ui/ai_navigation.h"
#include "ai/ui/ai_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {

const QString kThreadRoute = QStringLiteral("/work/ai/thread/");

} // namespace

// ---- the model ----

QString AiThreadListModel::subtitle(const AiThreadMeta &thread, const AiProviderList &providers)
{
    const std::shared_ptr<const AiProvider> provider = aiProviderById(providers, thread.providerId);
    return (provider ? provider->displayName() : thread.providerId) + QStringLiteral(" · ") + thread.model;
}

void AiThreadListModel::setThreads(QList<AiThreadMeta> threads, std::shared_ptr<const AiProviderList> providers)
{
    beginResetModel();
    m_threads = std::move(threads);
    m_subtitles.clear();
    for (const AiThreadMeta &t : std::as_const(m_threads))
        m_subtitles << subtitle(t, *providers);
    endResetModel();
}

int AiThreadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_threads.size());
}

QVariant AiThreadListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AiThreadMeta &t = m_threads.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return t.title;
    case SubtitleRole:
        return m_subtitles.at(index.row());
    case ThreadIdRole:
        return t.id;
    case Qt::AccessibleTextRole:
        return t.title + QStringLiteral(", ") + m_subtitles.at(index.row());
    case Qt::AccessibleDescriptionRole:
        return ai_text::deleteThread();
    default:
        return {};
    }
}

// ---- the tile ----

QRect AiThreadTileDelegate::deleteRect(const QRect &tile)
{
    const QRect card = tile.adjusted(16, 6, -16, -6);
    return QRect(card.right() - 44, card.center().y() - 20, 40, 40);
}

QSize AiThreadTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kTileHeight};
}

void AiThreadTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(16, 6, -16, -6);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) || option.state.testFlag(QStyle::State_Selected);
    p->setPen(focused ? QPen(wp::primaryText(), 1.5) : Qt::NoPen);
    p->setBrush(wp::surface());
    p->drawRoundedRect(QRectF(card), 12, 12);
    const QRect text = card.adjusted(16, 10, -56, -10);
    QFont title = VeltoTextStyles::labelLg().font();
    QFont sub = VeltoTextStyles::bodySm().font();
    const QFontMetrics tm(title);
    const QFontMetrics sm(sub);
    p->setFont(title);
    p->setPen(wp::primaryText());
    p->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(AiThreadListModel::TitleRole).toString(), Qt::ElideRight, text.width()));
    p->setFont(sub);
    p->setPen(wp::secondaryText());
    p->drawText(QRect(text.left(), text.bottom() - sm.height(), text.width(), sm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(index.data(AiThreadListModel::SubtitleRole).toString(), Qt::ElideRight, text.width()));
    paintVeltoGlyph(*p, QRectF(deleteRect(option.rect)).adjusted(10, 10, -10, -10), VeltoGlyph::Trash, wp::lightText());
    p->restore();
}

bool AiThreadTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            if (deleteRect(option.rect).contains(me->position().toPoint()))
                emit deleteClicked(index.row());
            else
                emit openClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- the screen ----

AiChatListScreen::AiChatListScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_store(aiConversationStoreProvider(c)), m_keys(aiKeyStoreProvider(c)),
      m_providers(kAiProviders(c))
{
    setObjectName(QStringLiteral("aiChatListScreen"));
    setAccessibleName(ai_text::chatListTitle());
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aiChatListScreen{background:%1;}").arg(wp::page().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ai_text::chatListTitle(), this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    // The agent jobs and the MCP servers have no other way in from the screens.
    m_agentAction = bar->addAction(aiGlyphIcon(QStringLiteral("🤝"), wp::lightText()), ai_text::agentEntry(),
                                   [this] { pushThenRefresh(QPointer(this), QStringLiteral("/work/ai/agent")); });
    m_mcpAction = bar->addAction(aiGlyphIcon(QStringLiteral("🧩"), wp::lightText()), ai_text::mcpEntry(),
                                 [this] { pushThenRefresh(QPointer(this), QStringLiteral("/work/ai/mcp-settings")); });
    m_providersAction =
        bar->addAction(aiGlyphIcon(QStringLiteral("⚙"), wp::lightText()), ai_text::providersTitle(),
                       [this] { pushThenRefresh(QPointer(this), QStringLiteral("/work/ai/providers")); });
    outer->addWidget(bar);

    m_stack = new QStackedWidget(this);
    m_skeleton = new WpSkeletonList(3, 72, m_stack);
    m_stack->addWidget(m_skeleton);

    m_empty = new QWidget(m_stack);
    {
        auto *column = new QVBoxLayout(m_empty);
        column->setContentsMargins(32, 24, 32, 24);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(
            wpLabel(QStringLiteral("🤖"), m_empty, VeltoTextStyles::displayMd(), wp::lightText(), Qt::AlignCenter));
        column->addWidget(
            wpLabel(ai_text::noAiTitle(), m_empty, VeltoTextStyles::titleMd(), wp::primaryText(), Qt::AlignCenter));
        column->addWidget(
            wpLabel(ai_text::noAiBody(), m_empty, VeltoTextStyles::bodyMd(), wp::secondaryText(), Qt::AlignCenter));
        m_connect = wpButton(VeltoButtonKind::Filled, ai_text::connectAi(), wp::teal(), m_empty, 48);
        column->addWidget(m_connect, 0, Qt::AlignHCenter);
        column->addStretch(2);
        connect(m_connect, &QPushButton::clicked, this,
                [this] { pushThenRefresh(QPointer(this), QStringLiteral("/work/ai/providers")); });
    }
    m_stack->addWidget(m_empty);

    m_list = new QListView(m_stack);
    m_list->setAccessibleName(ai_text::chatListTitle());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListView{background:%1;border:none;}").arg(wp::page().name()));
    m_model = new AiThreadListModel(this);
    m_delegate = new AiThreadTileDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_noThreads = wpLabel(ai_text::noThreads(), m_list->viewport(), VeltoTextStyles::bodyMd(), wp::secondaryText(),
                          Qt::AlignCenter);
    m_noThreads->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stack->addWidget(m_list);
    connect(m_delegate, &AiThreadTileDelegate::openClicked, this, [this](int row) { openThread(row); });
    connect(m_delegate, &AiThreadTileDelegate::deleteClicked, this, [this](int row) { deleteThread(row); });
    m_pull = new VeltoPullToRefresh(
        m_list, [this] { return refresh(); }, true);
    outer->addWidget(m_stack, 1);

    m_newChat = new QPushButton(QStringLiteral("+  ") + ai_text::newChat(), this);
    m_newChat->setAccessibleName(ai_text::newChat());
    m_newChat->setCursor(Qt::PointingHandCursor);
    m_newChat->setFocusPolicy(Qt::StrongFocus);
    m_newChat->setFont(VeltoTextStyles::labelLg().font());
    m_newChat->setFixedHeight(48);
    m_newChat->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:16px;"
                                            "padding:0 18px;}QPushButton:focus{border:2px solid %2;}")
                                 .arg(wp::teal().name(), wp::primaryText().name()));
    connect(m_newChat, &QPushButton::clicked, this, [this] { newChat(); });
    render();
    refresh();
}

void AiChatListScreen::render()
{
    if (m_loading)
        m_stack->setCurrentWidget(m_skeleton);
    else if (m_connected.empty())
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_list);
    m_noThreads->setVisible(!m_loading && !m_connected.empty() && m_model->rowCount() == 0);
    m_newChat->setVisible(!m_loading && !m_connected.empty());
    placeNewChatButton();
}

void AiChatListScreen::placeNewChatButton()
{
    m_newChat->adjustSize();
    m_newChat->move(width() - m_newChat->width() - 20, height() - m_newChat->height() - 20);
    m_newChat->raise();
    m_noThreads->setGeometry(16, 120, std::max(0, m_list->viewport()->width() - 32), 40);
}

void AiChatListScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeNewChatButton();
}

void AiChatListScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool AiChatListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && current.isValid()) {
            openThread(current.row());
            return true;
        }
        if ((ke->key() == Qt::Key_Menu || (ke->key() == Qt::Key_F10 && ke->modifiers() & Qt::ShiftModifier)) &&
            current.isValid()) {
            openRowMenu(current.row(), m_list->viewport()->mapToGlobal(m_list->visualRect(current).center()));
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        const QModelIndex index = m_list->indexAt(ce->pos());
        if (index.isValid()) {
            openRowMenu(index.row(), ce->globalPos());
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        placeNewChatButton();
    return QWidget::eventFilter(watched, event);
}

void AiChatListScreen::openRowMenu(int row, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("aiThreadMenu"));
    QAction *remove = menu->addAction(ai_text::deleteThread());
    connect(remove, &QAction::triggered, this, [this, row] { deleteThread(row); });
    menu->popup(globalPos);
    menu->setActiveAction(remove);
}

QCoro::Task<> AiChatListScreen::refresh() { return runRefresh(QPointer(this), m_store, m_keys); }

QCoro::Task<> AiChatListScreen::runRefresh(QPointer<AiChatListScreen> self, std::shared_ptr<AiConversationStore> store,
                                           std::shared_ptr<AiKeyStore> keys)
{
    QList<AiThreadMeta> threads = co_await store->listThreads();
    AiProviderList connected = co_await keys->connectedProviders();
    if (!self)
        co_return;
    const QString currentId = self->m_list->currentIndex().data(AiThreadListModel::ThreadIdRole).toString();
    self->m_connected = std::move(connected);
    self->m_model->setThreads(std::move(threads), self->m_providers);
    for (int row = 0; row < self->m_model->rowCount(); ++row)
        if (self->m_model->threads().at(row).id == currentId)
            self->m_list->setCurrentIndex(self->m_model->index(row));
    self->m_loading = false;
    self->render();
    emit self->refreshed();
}

QCoro::Task<> AiChatListScreen::newChat() { return runNewChat(QPointer(this), m_store); }

QCoro::Task<> AiChatListScreen::runNewChat(QPointer<AiChatListScreen> self, std::shared_ptr<AiConversationStore> store)
{
    if (!self || self->m_connected.empty())
        co_return;
    QList<AiModelChoice> choices;
    for (const auto &provider : self->m_connected)
        for (const QString &model : provider->models())
            choices << AiModelChoice{provider->id(), provider->displayName(), model, provider->usesHost()};
    const auto picked = co_await pickAiModel(self.data(), ai_text::pickProviderTitle(), choices);
    if (!picked || !self)
        co_return;
    const AiThreadMeta thread = co_await store->createThread(picked->first, picked->second);
    if (!self)
        co_return;
    co_await pushThenRefresh(self, kThreadRoute + QString::fromUtf8(QUrl::toPercentEncoding(thread.id)));
}

QCoro::Task<> AiChatListScreen::openThread(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return pushThenRefresh(QPointer<AiChatListScreen>(), {});
    const QString id = m_model->threads().at(row).id;
    return pushThenRefresh(QPointer(this), kThreadRoute + QString::fromUtf8(QUrl::toPercentEncoding(id)));
}

QCoro::Task<> AiChatListScreen::deleteThread(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return runDelete(QPointer<AiChatListScreen>(), m_store, {});
    return runDelete(QPointer(this), m_store, m_model->threads().at(row).id);
}

QCoro::Task<> AiChatListScreen::runDelete(QPointer<AiChatListScreen> self, std::shared_ptr<AiConversationStore> store,
                                          QString threadId)
{
    if (!self)
        co_return;
    co_await store->deleteThread(threadId);
    if (self)
        co_await self->refresh();
}

QCoro::Task<> AiChatListScreen::pushThenRefresh(QPointer<AiChatListScreen> self, QString location)
{
    if (!self || !self->m_nav)
        co_return;
    co_await pushAndWaitForReturn(self->m_nav.data(), location);
    if (self)
        co_await self->refresh();
}

} // namespace velto
