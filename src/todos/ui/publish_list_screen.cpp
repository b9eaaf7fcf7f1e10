#include "todos/ui/publish_list_screen.h"

#include "foundation/codec.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "todos/publish_service.h"
#include "todos/todo_texts.h"
#include "todos/ui/publish_labels.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_scroll_page.h"
#include "work/ui/wp_skeleton_list.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

constexpr int kPublishRowHeight = 68;
constexpr int kPublishRowPad = 16;

// A row: the platforms in one line cut with an ellipsis, the state label below it, a
// chevron at its end, and a rule under it.
class PublishIntentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kPublishRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            p->fillRect(r, wp::lowSurface());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(wp::teal(), 2));
            p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
        const int chevron = 18;
        const QRect text(r.left() + kPublishRowPad, r.top(), r.width() - 2 * kPublishRowPad - chevron - 8, r.height());
        const QFont titleFont = VeltoTextStyles::titleSm().font();
        const QFont stateFont = VeltoTextStyles::bodyXs().font();
        const QFontMetrics titleFm(titleFont);
        const QFontMetrics stateFm(stateFont);
        const int top = r.top() + (r.height() - titleFm.height() - 4 - stateFm.height()) / 2;
        p->setFont(titleFont);
        p->setPen(wp::primaryText());
        p->drawText(QRect(text.left(), top, text.width(), titleFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleFm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(stateFont);
        p->setPen(wp::secondaryText());
        p->drawText(QRect(text.left(), top + titleFm.height() + 4, text.width(), stateFm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    stateFm.elidedText(index.data(PublishIntentsModel::StateLabelRole).toString(), Qt::ElideRight,
                                       text.width()));
        paintVeltoGlyph(*p,
                        QRectF(r.right() - kPublishRowPad - chevron, r.center().y() - chevron / 2.0, chevron, chevron),
                        VeltoGlyph::Chevron, wp::tertiaryText());
        p->setPen(QPen(wp::surface(), 1));
        p->drawLine(QPointF(r.left() + kPublishRowPad, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p->restore();
    }
};

bool publishPageOnStacks(const NavigatorModel &nav, quint64 key)
{
    for (const RootEntry &e : nav.rootStack())
        if (e.page.key == key)
            return true;
    for (int b = 0; b < 8; ++b)
        for (const NavPage &page : nav.branchStack(b))
            if (page.key == key)
                return true;
    return false;
}

// Pushes the preview and waits until its page has left every stack again (popped,
// or replaced by a go); answers at once when the push did not land on a preview.
QCoro::Task<> pushPublishPreview(QPointer<NavigatorModel> nav, QString intentId)
{
    if (!nav)
        co_return;
    nav->push(QStringLiteral("/work/publish/") + pathSegment(intentId));
    const NavPage *top = nav->currentPage();
    if (!top || top->match.screen() != ScreenId::PublishPreviewScreen)
        co_return;
    const quint64 key = top->key;
    while (nav && publishPageOnStacks(*nav, key))
        co_await nextEmission(nav.data(), &NavigatorModel::stacksChanged);
}

} // namespace

// --- model

void PublishIntentsModel::setIntents(QList<PublishIntentDto> intents)
{
    beginResetModel();
    m_intents = std::move(intents);
    endResetModel();
}

int PublishIntentsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_intents.size());
}

QVariant PublishIntentsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_intents.size())
        return {};
    const PublishIntentDto &intent = m_intents.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return publishIntentTitle(intent);
    case Qt::AccessibleTextRole:
        return publishIntentTitle(intent) + QStringLiteral(", ") + publishStateLabel(intent.state);
    case IntentIdRole:
        return intent.id;
    case StateLabelRole:
        return publishStateLabel(intent.state);
    default:
        return {};
    }
}

// --- platform sheet

PublishPlatformSheet::PublishPlatformSheet(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(tx::kPublishSheetTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(4);
    auto *title = new QLabel(tx::kPublishSheetTitle, this);
    title->setFont(VeltoTextStyles::titleSm().font());
    title->setStyleSheet(QStringLiteral("color:%1;").arg(wp::primaryText().name()));
    column->addWidget(title);
    column->addSpacing(8);
    for (const QString &platform : kPublishPlatforms) {
        auto *row = new QCheckBox(publishPlatformLabel(platform), this);
        row->setAccessibleName(publishPlatformLabel(platform));
        row->setMinimumHeight(44);
        row->setFocusPolicy(Qt::StrongFocus);
        row->setStyleSheet(QStringLiteral("QCheckBox{color:%1;}").arg(wp::primaryText().name()));
        connect(row, &QCheckBox::toggled, this, [this, platform](bool on) {
            // The chosen set keeps the order of ticking; a platform ticked again goes last.
            m_chosen.removeAll(platform);
            if (on)
                m_chosen.append(platform);
            m_create->setEnabled(!m_chosen.isEmpty());
        });
        m_rows.append(row);
        column->addWidget(row);
    }
    column->addSpacing(12);
    m_create = new WpPrimaryButton(tx::kPublishSheetCreate, this);
    m_create->setAccessibleName(tx::kPublishSheetCreate);
    m_create->setEnabled(false);
    column->addWidget(m_create);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_chosen.isEmpty())
            return;
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *sheet = qobject_cast<VeltoBottomSheet *>(w)) {
                sheet->finish(QVariant(m_chosen));
                return;
            }
    });
}

void PublishPlatformSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::lowSurface());
}

QCoro::Task<QStringList> PublishPlatformSheet::pick(QWidget *anchor)
{
    auto *content = new PublishPlatformSheet;
    const QVariant result = co_await VeltoBottomSheet::ask(anchor, content, tx::kPublishSheetTitle);
    co_return result.toStringList();
}

// --- screen

PublishListScreen::PublishListScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_service(publishServiceProvider(c))
{
    setAccessibleName(tx::kPublishTitle);
    const WpStackPage page = buildWpStackPage(this, tx::kPublishTitle, m_nav, 3, 72);
    m_faces = page.faces;
    m_skeleton = page.skeleton;

    m_empty = new VeltoEmptyState(veltoGlyphIcon(VeltoGlyph::Rocket, 48, wp::secondaryText(), 2.0),
                                  tx::kPublishEmptyTitle, tx::kPublishEmptyLines, nullptr, m_faces);
    m_empty->titleLabel()->setStyleSheet(QStringLiteral("color:%1;").arg(wp::primaryText().name()));
    m_empty->messageLabel()->setStyleSheet(QStringLiteral("color:%1;").arg(wp::secondaryText().name()));
    m_faces->addWidget(m_empty);

    m_list = new QListView(m_faces);
    m_list->setAccessibleName(tx::kPublishTitle);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView{background:%1;border:none;}").arg(wp::page().name()));
    m_model = new PublishIntentsModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PublishIntentDelegate(m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { openRow(index.row()); });
    m_faces->addWidget(m_list);
    // Only the list face scrolls, so a pull exists only while there are rows.
    m_pull = new VeltoPullToRefresh(
        m_list, [this]() -> QCoro::Task<> { return refresh(); }, true);

    m_new = new QPushButton(veltoGlyphIcon(VeltoGlyph::Plus, 20, wp::primaryText()), tx::kPublishNew, this);
    m_new->setAccessibleName(tx::kPublishNew);
    m_new->setCursor(Qt::PointingHandCursor);
    m_new->setMinimumHeight(48);
    m_new->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:24px;"
                                        "padding:0 20px;}QPushButton:focus{border:2px solid %2;}")
                             .arg(wp::teal().name(), wp::primaryText().name()));
    connect(m_new, &QPushButton::clicked, this, [this] { newIntent(); });
    m_new->raise();

    present();
    detach(refresh());
}

PublishListScreen::~PublishListScreen() = default;

QString PublishListScreen::face() const
{
    if (m_faces->currentWidget() == m_skeleton)
        return QStringLiteral("loading");
    return m_faces->currentWidget() == m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

void PublishListScreen::present()
{
    if (m_loading) {
        m_faces->setCurrentWidget(m_skeleton);
    } else if (m_model->rowCount() == 0) {
        m_empty->titleLabel()->setText(m_error.isEmpty() ? tx::kPublishEmptyTitle : m_error);
        m_faces->setCurrentWidget(m_empty);
    } else {
        m_faces->setCurrentWidget(m_list);
    }
    placeNewButton();
}

QCoro::Task<> PublishListScreen::refresh()
{
    QPointer<PublishListScreen> self(this);
    const std::shared_ptr<PublishService> service = m_service;
    try {
        QList<PublishIntentDto> intents = co_await service->listIntents();
        if (!self)
            co_return;
        self->m_model->setIntents(std::move(intents));
        self->m_error.clear();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // What is shown stays; the empty view names the failure.
        self->m_error = tx::kPublishListFailed;
    }
    self->m_loading = false;
    self->present();
}

void PublishListScreen::newIntent() { detach(createIntent()); }

QCoro::Task<> PublishListScreen::createIntent()
{
    QPointer<PublishListScreen> self(this);
    const QStringList platforms = co_await PublishPlatformSheet::pick(this);
    if (!self || platforms.isEmpty())
        co_return;
    const std::shared_ptr<PublishService> service = m_service;
    QString id;
    try {
        const PublishIntentDto created = co_await service->createIntent(newPublishIdempotencyKey(), platforms);
        id = created.id;
    } catch (const std::exception &) {
        if (self)
            VeltoToast::show(self, tx::kPublishCreateFailed, std::chrono::milliseconds(4000));
        co_return;
    }
    if (!self)
        co_return;
    co_await self->openIntent(id);
}

void PublishListScreen::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    detach(openIntent(m_model->intents().at(row).id));
}

QCoro::Task<> PublishListScreen::openIntent(QString id)
{
    // A click and an activation of one row (or a double click) open one preview.
    if (m_previewOpen)
        co_return;
    QPointer<PublishListScreen> self(this);
    m_previewOpen = true;
    co_await pushPublishPreview(m_nav, id);
    if (!self)
        co_return;
    self->m_previewOpen = false;
    co_await self->refresh();
}

void PublishListScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeNewButton();
}

void PublishListScreen::placeNewButton()
{
    m_new->adjustSize();
    m_new->move(width() - m_new->width() - 20, height() - m_new->height() - 20);
    m_new->raise();
}

void PublishListScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
