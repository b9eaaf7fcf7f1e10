#include "messaging/ui/album_screen.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/media_content_service.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/list_body_state.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoroFuture>

namespace velto {

namespace {

const QString kCellText = QStringLiteral("앨범 사진, 길게 눌러 빼기");
const QString kPickText = QStringLiteral("이 사진 담기");

// The album error state: the text and "다시 시도".
QWidget *albumErrorState(QWidget *parent, QPushButton **retry)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    v->addStretch(1);
    v->addWidget(themedLabel(QStringLiteral("앨범을 불러오지 못했어요."), w, VeltoTextStyles::bodyMd(),
                             &VeltoColors::textSecondary, Qt::AlignCenter));
    auto *b = new QPushButton(QStringLiteral("다시 시도"), w);
    setButtonVariant(b, "text");
    b->setAccessibleName(QStringLiteral("다시 시도"));
    b->setAutoDefault(false);
    v->addWidget(b, 0, Qt::AlignHCenter);
    v->addStretch(1);
    *retry = b;
    return w;
}

QWidget *sheetTitle(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary);
}

// Paints an album row: the rounded square with its icon, the title, "n장 · date", a chevron.
class AlbumRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const VeltoColors &c = veltoColors();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
            p->fillRect(r, c.backgroundSubtle);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(c.accent, 2));
            p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
        const QRectF square(r.left() + 16, r.top() + (r.height() - 52) / 2.0, 52, 52);
        p->setPen(Qt::NoPen);
        p->setBrush(c.accentSubtle);
        p->drawRoundedRect(square, 10, 10);
        const qreal dpr = p->device()->devicePixelRatioF();
        p->drawPixmap(square.center() - QPointF(12, 12), veltoGlyph(VeltoGlyph::PhotoLibrary, 24, c.accentText, dpr));
        const int left = int(square.right()) + 12;
        const QRect text(left, r.top(), r.right() - 40 - left, r.height());
        p->setFont(VeltoTextStyles::bodyLg().font());
        p->setPen(c.textPrimary);
        const QFontMetrics fm(p->font());
        p->drawText(text.adjusted(0, 0, 0, -r.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                    fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(VeltoTextStyles::bodySm().font());
        p->setPen(c.textSecondary);
        p->drawText(text.adjusted(0, r.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    index.data(Qt::UserRole).toString());
        p->drawPixmap(QPointF(r.right() - 32, r.top() + (r.height() - 20) / 2.0),
                      veltoGlyph(VeltoGlyph::Chevron, 20, c.textTertiary, dpr));
        // The thin divider, indented 16 on both sides.
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(QPen(c.border, 0.5));
            p->drawLine(QPointF(r.left() + 16, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), 76);
    }
};

void attachActivation(QListView *list, std::function<void(int)> activate)
{
    QObject::connect(list, &QListView::clicked, list, [activate](const QModelIndex &i) { activate(i.row()); });
    QObject::connect(list, &QListView::activated, list, [activate](const QModelIndex &i) { activate(i.row()); });
}

} // namespace

// --- pure rules ---------------------------------------------------------------------

QString albumDisplayTitle(const std::optional<QString> &title)
{
    return title && !title->isEmpty() ? *title : QStringLiteral("제목 없음");
}

QString albumShortDate(const QString &iso)
{
    // A stated zone or offset is kept: the date is the one written.
    const QDateTime t = QDateTime::fromString(iso.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return iso;
    return t.date().toString(QStringLiteral("yyyy.MM.dd"));
}

AlbumMediaMap albumCandidates(const AlbumMediaMap &media, const std::optional<AlbumDetailOut> &detail)
{
    QSet<QString> inAlbum;
    if (detail)
        for (const AlbumItemOut &item : detail->items)
            inAlbum.insert(item.mediaId);
    AlbumMediaMap out;
    for (const auto &[id, ref] : media)
        if (!inAlbum.contains(id) && ref.mime.startsWith(QLatin1String("image/")) && !ref.viewOnce)
            out.append({id, ref});
    return out;
}

PictureRequest albumCellRequest(int cell)
{
    // Rounded off the UI thread, in the format the screen paints fastest: the cell
    // then draws it as it is, without a clip.
    return PictureRequest{QSize(cell, cell), PictureRequest::Fit::Cover, 4};
}

QCoro::Task<QImage> loadCellImage(std::shared_ptr<MediaContentService> content, MediaRef ref, int cell)
{
    const MediaPicture picture = co_await content->picture(std::move(ref), albumCellRequest(cell));
    co_return QImage(picture.image);
}

// --- the cell model -----------------------------------------------------------------

AlbumCellModel::AlbumCellModel(Loader loader, QString accessibleText, QObject *parent)
    : QAbstractListModel(parent), m_loader(std::move(loader)), m_accessibleText(std::move(accessibleText))
{}

void AlbumCellModel::setCells(QList<Cell> cells)
{
    beginResetModel();
    m_cells = std::move(cells);
    for (Cell &c : m_cells)
        c.picture = c.ref ? Picture::Idle : Picture::Locked;
    m_tokens = QList<quint64>(m_cells.size(), 0);
    m_queue.clear();
    endResetModel();
}

int AlbumCellModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_cells.size()); }

QVariant AlbumCellModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cells.size())
        return {};
    const Cell &c = m_cells.at(index.row());
    switch (role) {
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        return c.ref ? m_accessibleText : QStringLiteral("키 없음");
    case PictureRole:
        return int(c.picture);
    case ImageRole:
        return c.image;
    case HasRefRole:
        return c.ref.has_value();
    default:
        return {};
    }
}

void AlbumCellModel::setCellSize(int px)
{
    if (px == m_cellSize || px <= 0)
        return;
    m_cellSize = px;
    // Pictures of the old size go; the visible ones load again at the new size.
    for (int row = 0; row < m_cells.size(); ++row) {
        Cell &c = m_cells[row];
        if (c.picture == Picture::Ready || c.picture == Picture::Loading) {
            c.picture = Picture::Idle;
            c.image = QImage();
            m_tokens[row] = 0;
        }
    }
    if (!m_cells.isEmpty())
        emit dataChanged(index(0), index(int(m_cells.size()) - 1));
}

void AlbumCellModel::ensureLoaded(const QList<int> &visible)
{
    const QSet<int> shown(visible.begin(), visible.end());
    for (int row = 0; row < m_cells.size(); ++row) {
        Cell &c = m_cells[row];
        if (c.picture == Picture::Loading && !shown.contains(row)) {
            // Scrolled away before its picture came: the result will be dropped.
            c.picture = Picture::Idle;
            m_tokens[row] = 0;
        } else if (c.picture == Picture::Ready && !shown.contains(row)) {
            c.image = QImage(); // only what is on screen is kept
            c.picture = Picture::Idle;
        }
    }
    for (int row : visible) {
        if (row < 0 || row >= m_cells.size())
            continue;
        Cell &c = m_cells[row];
        if (c.picture != Picture::Idle || !c.ref)
            continue;
        c.picture = Picture::Loading;
        m_tokens[row] = m_nextToken++;
        m_queue.append(row);
        emit dataChanged(index(row), index(row));
    }
    pump();
}

void AlbumCellModel::pump()
{
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_pumpPosted = false;
        while (!m_queue.isEmpty() && m_inFlight < kMaxInFlight) {
            const int row = m_queue.takeFirst();
            // A row abandoned while it waited, or a model reset under it, is skipped.
            if (row >= m_cells.size() || m_tokens[row] == 0 || m_cells[row].picture != Picture::Loading)
                continue;
            ++m_inFlight;
            ++m_started;
            detach(load(this, m_loader, *m_cells[row].ref, m_cellSize, row, m_tokens[row]),
                   QStringLiteral("album.cell"));
            if (!m_queue.isEmpty() && m_inFlight < kMaxInFlight)
                pump(); // the next one in a turn of its own
            return;
        }
    });
}

QCoro::Task<> AlbumCellModel::load(QPointer<AlbumCellModel> self, Loader loader, MediaRef ref, int cell, int row,
                                   quint64 token)
{
    QImage image;
    try {
        image = co_await loader(ref, cell);
    } catch (...) {
        // A photo that cannot be fetched or opened shows the broken-image icon.
    }
    if (!self)
        co_return;
    --self->m_inFlight;
    self->pump();
    if (row >= self->m_cells.size() || self->m_tokens[row] != token)
        co_return;
    self->m_tokens[row] = 0;
    Cell &c = self->m_cells[row];
    c.image = image;
    c.picture = image.isNull() ? Picture::Broken : Picture::Ready;
    emit self->dataChanged(self->index(row), self->index(row));
    emit self->pictureSettled(row);
}

void AlbumCellDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    const QRectF r = QRectF(option.rect)
                         .adjusted(AlbumGridView::kGap / 2.0, AlbumGridView::kGap / 2.0, -AlbumGridView::kGap / 2.0,
                                   -AlbumGridView::kGap / 2.0);
    const auto picture = AlbumCellModel::Picture(index.data(AlbumCellModel::PictureRole).toInt());
    const qreal dpr = p->device()->devicePixelRatioF();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    switch (picture) {
    case AlbumCellModel::Picture::Ready: {
        // Rounded and cell-sized already: drawn as it is.
        const QImage image = index.data(AlbumCellModel::ImageRole).value<QImage>();
        p->drawImage(QPointF(r.topLeft()), image);
        break;
    }
    case AlbumCellModel::Picture::Idle:
    case AlbumCellModel::Picture::Loading:
        if (m_pick)
            p->fillPath(clip, c.surfaceMuted);
        else
            paintShimmerBox(*p, r, 4, 0.0, true);
        break;
    case AlbumCellModel::Picture::Broken: {
        p->fillPath(clip, c.surfaceMuted);
        const int size = m_pick ? 24 : 28;
        p->drawPixmap(r.center() - QPointF(size / 2.0, size / 2.0),
                      veltoGlyph(VeltoGlyph::BrokenImage, size, c.textTertiary, dpr));
        break;
    }
    case AlbumCellModel::Picture::Locked: {
        p->fillPath(clip, c.surfaceMuted);
        p->drawPixmap(r.center() - QPointF(12, 20), veltoGlyph(VeltoGlyph::Lock, 24, c.textTertiary, dpr));
        p->setFont(VeltoTextStyles::bodyXs().font());
        p->setPen(c.textSecondary);
        p->drawText(r.adjusted(0, r.height() / 2 + 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                    QStringLiteral("키 없음"));
        break;
    }
    }
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(c.accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
    p->restore();
}

QSize AlbumCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const AlbumCellModel *>(index.model());
    const int side = (model ? model->cellSize() : 100) + AlbumGridView::kGap;
    return QSize(side, side);
}

// --- the grid -----------------------------------------------------------------------

AlbumGridView::AlbumGridView(AlbumCellModel *model, bool pickTiles, QWidget *parent) : QListView(parent), m_cells(model)
{
    setModel(model);
    setItemDelegate(new AlbumCellDelegate(pickTiles, this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setViewportMargins(kInset - kGap / 2, kInset - kGap / 2, kInset - kGap / 2, kInset - kGap / 2);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] { m_cells->ensureLoaded(visibleRows()); });
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        m_held = true;
        if (m_pressRow >= 0)
            emit longPressed(m_pressRow);
    });
    connect(model, &QAbstractItemModel::modelReset, this, &AlbumGridView::scheduleLoads);
    connect(model, &QAbstractItemModel::dataChanged, this, &AlbumGridView::scheduleLoads);
}

QList<int> AlbumGridView::visibleRows() const
{
    QList<int> rows;
    if (!isVisible())
        return rows;
    const QRect area = viewport()->rect();
    for (int row = 0; row < m_cells->rowCount(); ++row)
        if (visualRect(m_cells->index(row)).intersects(area))
            rows << row;
    return rows;
}

void AlbumGridView::relayout()
{
    // The width with room for the scroll bar whether or not it shows: a cell size
    // that depended on it would bring the bar and take it away again, in turn.
    const QMargins margins = viewportMargins();
    const int width = contentsRect().width() - margins.left() - margins.right() -
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int cell = std::max(24, (width - kColumns * kGap) / kColumns);
    m_cells->setCellSize(cell);
    doItemsLayout();
    scheduleLoads();
}

void AlbumGridView::scheduleLoads()
{
    if (!m_loadTimer.isActive())
        m_loadTimer.start();
}

void AlbumGridView::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    relayout();
}

void AlbumGridView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleLoads();
}

void AlbumGridView::showEvent(QShowEvent *e)
{
    QListView::showEvent(e);
    relayout();
}

void AlbumGridView::mousePressEvent(QMouseEvent *e)
{
    QListView::mousePressEvent(e);
    m_held = false;
    m_pressRow = -1;
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid())
        return;
    m_pressRow = index.row();
    m_pressPos = e->position().toPoint();
    m_holdTimer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

void AlbumGridView::mouseMoveEvent(QMouseEvent *e)
{
    if (m_pressRow >= 0 &&
        (e->position().toPoint() - m_pressPos).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        m_holdTimer.stop();
        m_pressRow = -1;
    }
    QListView::mouseMoveEvent(e);
}

void AlbumGridView::mouseReleaseEvent(QMouseEvent *e)
{
    QListView::mouseReleaseEvent(e);
    const bool wasTap = m_pressRow >= 0 && !m_held && m_holdTimer.isActive();
    m_holdTimer.stop();
    if (wasTap && e->button() == Qt::LeftButton && indexAt(e->position().toPoint()).row() == m_pressRow)
        emit tapped(m_pressRow);
    m_pressRow = -1;
}

void AlbumGridView::keyPressEvent(QKeyEvent *e)
{
    const QModelIndex index = currentIndex();
    if (index.isValid()) {
        if (e->key() == Qt::Key_Menu || e->key() == Qt::Key_Delete) {
            emit longPressed(index.row());
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            emit tapped(index.row());
            return;
        }
    }
    QListView::keyPressEvent(e);
}

// --- the album list -----------------------------------------------------------------

void AlbumListModel::setAlbums(QList<AlbumOut> albums)
{
    beginResetModel();
    m_albums = std::move(albums);
    endResetModel();
}

int AlbumListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_albums.size()); }

QVariant AlbumListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_albums.size())
        return {};
    const AlbumOut &a = m_albums.at(index.row());
    const QString sub = QStringLiteral("%1장 · %2").arg(a.itemCount).arg(albumShortDate(a.createdAt));
    switch (role) {
    case Qt::DisplayRole:
        return albumDisplayTitle(a.title);
    case Qt::UserRole:
        return sub;
    case Qt::AccessibleTextRole:
        return albumDisplayTitle(a.title) + QStringLiteral(", ") + sub;
    default:
        return {};
    }
}

// --- the albums screen --------------------------------------------------------------

AlbumScreen::AlbumScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                         AlbumMediaMap media, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(&navigator), m_conversationId(std::move(conversationId)),
      m_media(std::move(media)), m_body(new QStackedWidget(this)), m_list(new QListView(this)),
      m_model(new AlbumListModel(this))
{
    setObjectName(QStringLiteral("AlbumScreen"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new VeltoAppBar(QStringLiteral("앨범"), this);
    bar->addBackButton([this] {
        if (m_nav)
            m_nav->pop();
    });
    v->addWidget(bar);
    v->addWidget(m_body, 1);
    m_loading = new SkeletonList(4, true, QMargins(16, 16, 16, 16), m_body);
    m_error = albumErrorState(m_body, &m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] { albumsListProvider(m_c, m_conversationId).reload(); });
    m_empty = themedLabel(QStringLiteral("아직 앨범이 없어요.\n아래 버튼으로 첫 앨범을 만들어보세요."), m_body,
                          VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AlbumRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(QStringLiteral("앨범"));
    attachActivation(m_list, [this](int row) { openDetail(row); });
    m_pull = new VeltoPullToRefresh(
        m_list,
        [this]() -> QCoro::Task<> {
            albumsListProvider(m_c, m_conversationId).reload();
            co_return;
        },
        false);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    // The floating "새 앨범" button at the bottom right.
    m_newAlbum = new QPushButton(this);
    m_newAlbum->setObjectName(QStringLiteral("newAlbumButton"));
    m_newAlbum->setToolTip(QStringLiteral("새 앨범"));
    m_newAlbum->setAccessibleName(QStringLiteral("새 앨범"));
    m_newAlbum->setFixedSize(56, 56);
    m_newAlbum->setIconSize(QSize(24, 24));
    m_newAlbum->setAutoDefault(false);
    setButtonVariant(m_newAlbum, "filled");
    connect(m_newAlbum, &QPushButton::clicked, this, &AlbumScreen::showCreateSheet);
    onThemeChanged(this, [this] {
        m_newAlbum->setIcon(veltoGlyphIcon(VeltoGlyph::AddPhoto, 24, veltoColors().onAccent, devicePixelRatioF()));
        m_newAlbum->setStyleSheet(QStringLiteral("#newAlbumButton { border-radius: 16px; }"));
    });

    connect(&albumsListProvider(m_c, m_conversationId), &ChangeNotifier::changed, this, &AlbumScreen::render);
    render();
}

AlbumScreen::~AlbumScreen() { disposeAlbumsListProvider(m_c, m_conversationId); }

quint64 AlbumScreen::push(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                          AlbumMediaMap media)
{
    AppContainer *c = &container;
    NavigatorModel *nav = &navigator;
    return navigator.pushPage([c, nav, conversationId, media](quint64) -> QWidget * {
        auto *screen = new AlbumScreen(*c, *nav, conversationId, media);
        return screen;
    });
}

QString AlbumScreen::bodyState() const
{
    return listBodyState(m_body, m_loading, m_error, m_empty, QStringLiteral("list"));
}

void AlbumScreen::render()
{
    const AsyncValue<QList<AlbumOut>> &state = albumsListProvider(m_c, m_conversationId).value();
    if (state.isLoading())
        m_body->setCurrentWidget(m_loading);
    else if (state.hasError())
        m_body->setCurrentWidget(m_error);
    else {
        m_model->setAlbums(*state.value);
        m_body->setCurrentWidget(state.value->isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
    }
    // The floating button keeps its corner.
    m_newAlbum->move(width() - m_newAlbum->width() - 16, height() - m_newAlbum->height() - 16);
    m_newAlbum->raise();
}

void AlbumScreen::showCreateSheet()
{
    QPointer<AlbumScreen> self(this);
    AppContainer *c = &m_c;
    const QString id = m_conversationId;
    auto *content = new CreateAlbumSheet(m_c, this, m_conversationId, [self, c, id] {
        if (self)
            albumsListProvider(*c, id).reload();
    });
    VeltoBottomSheet::open(this, content, QStringLiteral("새 앨범"));
}

quint64 AlbumScreen::openDetail(int row)
{
    if (!m_nav || row < 0 || row >= m_model->rowCount())
        return 0;
    AppContainer *c = &m_c;
    NavigatorModel *nav = m_nav.data();
    const AlbumOut album = m_model->album(row);
    const AlbumMediaMap media = m_media;
    return m_nav->pushPage(
        [c, nav, album, media](quint64) -> QWidget * { return new AlbumDetailScreen(*c, *nav, album, media); });
}

// --- the album detail ---------------------------------------------------------------

AlbumDetailScreen::AlbumDetailScreen(AppContainer &container, NavigatorModel &navigator, AlbumOut album,
                                     AlbumMediaMap media, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(&navigator), m_album(std::move(album)), m_media(std::move(media)),
      m_bar(new VeltoAppBar(albumDisplayTitle(m_album.title), this)), m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("AlbumDetailScreen"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_bar->addBackButton([this] {
        if (m_nav)
            m_nav->pop();
    });
    m_add = m_bar->addAction(veltoGlyphIcon(VeltoGlyph::AddPhoto, 22, veltoColors().textPrimary),
                             QStringLiteral("사진 추가"), [this] { openAddSheet(); });
    v->addWidget(m_bar);
    v->addWidget(m_body, 1);
    m_loading = new SkeletonList(4, true, QMargins(16, 16, 16, 16), m_body);
    m_error = albumErrorState(m_body, &m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] { albumDetailProvider(m_c, m_album.albumId).reload(); });
    m_empty = new QWidget(m_body);
    auto *ev = new QVBoxLayout(m_empty);
    ev->addStretch(1);
    ev->addWidget(themedLabel(QStringLiteral("아직 사진이 없어요."), m_empty, VeltoTextStyles::bodyMd(),
                              &VeltoColors::textSecondary, Qt::AlignCenter));
    m_firstPhoto = new QPushButton(veltoGlyphIcon(VeltoGlyph::AddPhoto, 18, veltoColors().onAccent),
                                   QStringLiteral("첫 사진 담기"), m_empty);
    setButtonVariant(m_firstPhoto, "filled");
    m_firstPhoto->setAccessibleName(QStringLiteral("첫 사진 담기"));
    m_firstPhoto->setAutoDefault(false);
    connect(m_firstPhoto, &QPushButton::clicked, this, [this] { openAddSheet(); });
    ev->addWidget(m_firstPhoto, 0, Qt::AlignHCenter);
    ev->addStretch(1);

    auto *cells =
        new AlbumCellModel([content = mediaContentServiceProvider(m_c)](
                               MediaRef ref, int cell) { return loadCellImage(content, std::move(ref), cell); },
                           kCellText, this);
    m_grid = new AlbumGridView(cells, false, m_body);
    m_grid->setAccessibleName(QStringLiteral("앨범 사진"));
    m_grid->setAccessibleDescription(QStringLiteral("메뉴 키 또는 Delete: 앨범에서 빼기"));
    connect(m_grid, &AlbumGridView::longPressed, this, [this](int row) {
        if (m_grid->cells()->cell(row).ref)
            detach(confirmRemove(row), QStringLiteral("album.remove"));
    });
    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_grid);

    connect(&albumDetailProvider(m_c, m_album.albumId), &ChangeNotifier::changed, this, &AlbumDetailScreen::render);
    render();
}

AlbumDetailScreen::~AlbumDetailScreen() { disposeAlbumDetailProvider(m_c, m_album.albumId); }

QString AlbumDetailScreen::bodyState() const
{
    return listBodyState(m_body, m_loading, m_error, m_empty, QStringLiteral("grid"));
}

std::optional<AlbumDetailOut> AlbumDetailScreen::loadedDetail()
{
    const auto &state = albumDetailProvider(m_c, m_album.albumId).value();
    if (state.hasValue())
        return *state.value;
    return std::nullopt;
}

void AlbumDetailScreen::render()
{
    const auto &state = albumDetailProvider(m_c, m_album.albumId).value();
    if (state.isLoading()) {
        m_bar->setSubtitle({});
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (state.hasError()) {
        m_bar->setSubtitle({});
        m_body->setCurrentWidget(m_error);
        return;
    }
    const AlbumDetailOut &detail = *state.value;
    m_bar->setSubtitle(QStringLiteral("%1장").arg(detail.items.size()));
    if (detail.items.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    QHash<QString, MediaRef> refs;
    for (const auto &[id, ref] : std::as_const(m_media))
        refs.insert(id, ref);
    QList<AlbumCellModel::Cell> cells;
    for (const AlbumItemOut &item : detail.items) {
        AlbumCellModel::Cell cell{item.itemId, item.mediaId, std::nullopt, {}, {}};
        if (const auto it = refs.constFind(item.mediaId); it != refs.constEnd())
            cell.ref = *it;
        cells << cell;
    }
    m_grid->cells()->setCells(cells);
    m_body->setCurrentWidget(m_grid);
}

void AlbumDetailScreen::openAddSheet()
{
    const std::optional<AlbumDetailOut> detail = loadedDetail();
    const AlbumMediaMap candidates = albumCandidates(m_media, detail);
    const qint64 sortOrder = detail ? detail->items.size() : 0;
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 0, 16, 24);
    v->setSpacing(12);
    v->addWidget(sheetTitle(QStringLiteral("이 앨범에 담기"), content));
    if (candidates.isEmpty()) {
        auto *none = themedLabel(QStringLiteral("대화에 담을 사진이 없어요."), content, VeltoTextStyles::bodyMd(),
                                 &VeltoColors::textSecondary);
        none->setObjectName(QStringLiteral("noCandidates"));
        v->addWidget(none);
    } else {
        auto *pick = new QPushButton(veltoGlyphIcon(VeltoGlyph::PhotoLibrary, 20, veltoColors().textPrimary),
                                     QStringLiteral("대화에서 고르기"), content);
        pick->setObjectName(QStringLiteral("pickFromConversation"));
        setButtonVariant(pick, "text");
        pick->setAccessibleName(QStringLiteral("대화에서 고르기"));
        pick->setAutoDefault(false);
        QPointer<AlbumDetailScreen> self(this);
        connect(pick, &QPushButton::clicked, content, [content, self, candidates, sortOrder] {
            if (auto *sheet = VeltoBottomSheet::current(content))
                sheet->dismiss();
            if (self)
                self->openPicker(candidates, sortOrder);
        });
        v->addWidget(pick);
    }
    VeltoBottomSheet::open(this, content, QStringLiteral("이 앨범에 담기"));
}

void AlbumDetailScreen::openPicker(AlbumMediaMap candidates, qint64 sortOrder)
{
    QPointer<AlbumDetailScreen> self(this);
    AppContainer *c = &m_c;
    const QString albumId = m_album.albumId;
    auto *picker = new ConversationPickerSheet(m_c, albumId, std::move(candidates), sortOrder, [self, c, albumId] {
        if (self)
            albumDetailProvider(*c, albumId).reload();
    });
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(this, picker, QStringLiteral("대화에서 고르기"));
    sheet->setExtent(0.6, 0.9);
    connect(picker, &ConversationPickerSheet::added, sheet, &VeltoBottomSheet::dismiss);
}

QCoro::Task<> AlbumDetailScreen::confirmRemove(int row)
{
    QPointer<AlbumDetailScreen> self(this);
    const AlbumCellModel::Cell cell = m_grid->cells()->cell(row);
    if (!cell.ref)
        co_return;
    const bool remove = co_await VeltoAlertDialog::askMessage(
        this, QStringLiteral("이 사진을 앨범에서 뺄까요?"), QStringLiteral("원본 대화 메시지는 그대로예요."),
        QStringLiteral("취소"), QStringLiteral("빼기"), VeltoAlertDialog::Tone::Accent);
    if (!self)
        co_return;
    if (!remove) {
        emit self->removeFinished();
        co_return;
    }
    const auto api = albumsApiServiceProvider(m_c);
    const QString albumId = m_album.albumId;
    try {
        co_await api->removeItem(albumId, cell.itemId);
        if (self)
            albumDetailProvider(self->m_c, albumId).reload();
    } catch (...) {
        if (self)
            VeltoToast::show(self, QStringLiteral("빼지 못했어요. 다시 시도해 주세요."));
    }
    if (self)
        emit self->removeFinished();
}

// --- sheets -------------------------------------------------------------------------

CreateAlbumSheet::CreateAlbumSheet(AppContainer &container, QWidget *screen, QString conversationId,
                                   std::function<void()> onCreated, QWidget *parent)
    : QWidget(parent), m_c(container), m_screen(screen), m_conversationId(std::move(conversationId)),
      m_onCreated(std::move(onCreated)), m_title(new QLineEdit(this)), m_counter(new QLabel(this)),
      m_create(new VeltoBusyButton(QStringLiteral("앨범 만들기"), "filled", this))
{
    setObjectName(QStringLiteral("CreateAlbumSheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 0, 16, 24);
    v->setSpacing(12);
    v->addWidget(sheetTitle(QStringLiteral("새 앨범"), this));
    m_title->setPlaceholderText(QStringLiteral("앨범 이름 (선택)"));
    m_title->setAccessibleName(QStringLiteral("앨범 이름 (선택)"));
    m_title->setMaxLength(kMaxTitle);
    v->addWidget(m_title);
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setText(QStringLiteral("0/%1").arg(kMaxTitle));
    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_counter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kMaxTitle)); });
    v->addWidget(m_counter);
    m_create->setMinimumHeight(52);
    v->addWidget(m_create);
    connect(m_title, &QLineEdit::returnPressed, this, [this] { detach(create(), QStringLiteral("album.create")); });
    connect(m_create, &QPushButton::clicked, this, [this] { detach(create(), QStringLiteral("album.create")); });
}

QCoro::Task<> CreateAlbumSheet::create()
{
    if (m_busy)
        co_return;
    QPointer<CreateAlbumSheet> self(this);
    m_busy = true;
    m_create->setBusy(true);
    const QString trimmed = m_title->text().trimmed();
    const std::optional<QString> title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    const auto api = albumsApiServiceProvider(m_c);
    try {
        co_await api->createAlbum(m_conversationId, title);
    } catch (...) {
        if (!self)
            co_return;
        self->m_busy = false;
        self->m_create->setBusy(false);
        VeltoToast::show(self->m_screen ? self->m_screen.data() : self.data(),
                         QStringLiteral("앨범 생성 실패: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    if (self->m_onCreated)
        self->m_onCreated();
    if (auto *sheet = VeltoBottomSheet::current(self))
        sheet->dismiss();
}

ConversationPickerSheet::ConversationPickerSheet(AppContainer &container, QString albumId, AlbumMediaMap candidates,
                                                 qint64 sortOrder, std::function<void()> onAdded, QWidget *parent)
    : QWidget(parent), m_c(container), m_albumId(std::move(albumId)), m_candidates(std::move(candidates)),
      m_sortOrder(sortOrder), m_onAdded(std::move(onAdded))
{
    setObjectName(QStringLiteral("ConversationPickerSheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 0, 8, 8);
    v->setSpacing(8);
    auto *title = sheetTitle(QStringLiteral("대화에서 고르기"), this);
    title->setContentsMargins(8, 0, 8, 0);
    v->addWidget(title);
    auto *cells =
        new AlbumCellModel([content = mediaContentServiceProvider(m_c)](
                               MediaRef ref, int cell) { return loadCellImage(content, std::move(ref), cell); },
                           kPickText, this);
    QList<AlbumCellModel::Cell> list;
    for (const auto &[id, ref] : std::as_const(m_candidates))
        list << AlbumCellModel::Cell{QString(), id, ref, {}, {}};
    cells->setCells(list);
    m_grid = new AlbumGridView(cells, true, this);
    m_grid->setAccessibleName(QStringLiteral("대화의 사진"));
    connect(m_grid, &AlbumGridView::tapped, this, [this](int row) { detach(add(row), QStringLiteral("album.add")); });
    v->addWidget(m_grid, 1);
}

QCoro::Task<> ConversationPickerSheet::add(int row)
{
    if (m_busy || row < 0 || row >= m_candidates.size())
        co_return;
    QPointer<ConversationPickerSheet> self(this);
    m_busy = true;
    const auto api = albumsApiServiceProvider(m_c);
    try {
        co_await api->addItem(m_albumId, m_candidates.at(row).first, m_sortOrder);
    } catch (...) {
        if (!self)
            co_return;
        self->m_busy = false;
        VeltoToast::show(self, QStringLiteral("담지 못했어요. 다시 시도해 주세요."));
        co_return;
    }
    if (!self)
        co_return;
    if (self->m_onAdded)
        self->m_onAdded();
    emit self->added();
}

} // namespace velto
