#include "commerce/ui/store_lists.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/store_widgets.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace velto {

namespace text = commerce_text;

namespace {

void paintRowFrame(QPainter &p, const QStyleOptionViewItem &option, const QRectF &card)
{
    const VeltoColors &colors = veltoColors();
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        p.fillPath(shape, colors.surfaceMuted);
        if (option.state & QStyle::State_HasFocus) {
            p.setPen(QPen(colors.borderAccent, 1));
            p.drawPath(shape);
        }
    }
}

void paintTwoLines(QPainter &p, const QRectF &area, const QString &title, const QString &subtitle)
{
    const VeltoColors &colors = veltoColors();
    p.setPen(colors.textPrimary);
    p.setFont(VeltoTextStyles::titleSm().font());
    p.drawText(QRectF(area.left(), area.top(), area.width(), area.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
               p.fontMetrics().elidedText(title, Qt::ElideRight, int(area.width())));
    p.setPen(colors.textSecondary);
    p.setFont(VeltoTextStyles::bodySm().font());
    p.drawText(QRectF(area.left(), area.center().y() + 2, area.width(), area.height() / 2 - 2),
               Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(subtitle, Qt::ElideRight, int(area.width())));
}

void paintGlyphSquare(QPainter &p, const QRectF &box, const QString &glyphs, int px)
{
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    p.fillPath(shape, veltoColors().surfaceMuted);
    paintStoreGlyph(p, box, glyphs, px, veltoColors().textPrimary);
}

qreal paintBadge(QPainter &p, const QPointF &rightCentre, const QString &label)
{
    if (label.isEmpty())
        return 0;
    const VeltoColors &colors = veltoColors();
    p.setFont(VeltoTextStyles::labelSm().font());
    const qreal width = p.fontMetrics().horizontalAdvance(label) + 16;
    const QRectF badge(rightCentre.x() - width, rightCentre.y() - 11, width, 22);
    QPainterPath shape;
    shape.addRoundedRect(badge, 6, 6);
    p.fillPath(shape, colors.warningSurface);
    p.setPen(colors.warningText);
    p.drawText(badge, Qt::AlignCenter, label);
    return width;
}

} // namespace

void ContentPackModel::setPacks(QList<ContentPack> packs)
{
    beginResetModel();
    m_packs = std::move(packs);
    endResetModel();
}

int ContentPackModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_packs.size()); }

QVariant ContentPackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_packs.size())
        return {};
    const ContentPack &pack = m_packs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return pack.name;
    case Qt::AccessibleTextRole:
        return text::priceOf(pack.name, storeWon(pack.priceKrw));
    case Qt::UserRole:
        return pack.packId;
    default:
        return {};
    }
}

void StickerPackModel::setPacks(QList<StorePack> packs)
{
    beginResetModel();
    m_packs = std::move(packs);
    endResetModel();
}

int StickerPackModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_packs.size()); }

QVariant StickerPackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_packs.size())
        return {};
    const StorePack &pack = m_packs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return pack.name;
    case Qt::AccessibleTextRole:
        return text::priceOf(pack.name, pack.owned ? text::owned() : storeWon(pack.priceKrw));
    case Qt::UserRole:
        return pack.packId;
    default:
        return {};
    }
}

Qt::ItemFlags StickerPackModel::flags(const QModelIndex &index) const
{
    return m_interactive ? QAbstractListModel::flags(index) : Qt::ItemIsEnabled;
}

void OwnedPackModel::setPacks(QList<OwnedPack> packs)
{
    beginResetModel();
    m_packs = std::move(packs);
    endResetModel();
}

int OwnedPackModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_packs.size()); }

QVariant OwnedPackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_packs.size())
        return {};
    const OwnedPack &pack = m_packs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return pack.name;
    case Qt::AccessibleTextRole:
        return pack.name + QStringLiteral(", ") + text::countOf(pack.stickers.size());
    default:
        return {};
    }
}

ContentRowDelegate::ContentRowDelegate(Kind kind, StoreImageLoader *loader, QObject *parent)
    : QStyledItemDelegate(parent), m_kind(kind), m_loader(loader)
{}

void ContentRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ContentPackModel *>(index.model());
    if (!model || index.row() >= model->packs().size())
        return;
    const ContentPack &pack = model->packs().at(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(8, 4, -8, -4);
    paintRowFrame(*p, option, card);
    const qreal side = m_kind == Kind::Store ? 64 : 56;
    const QRectF thumb(card.left() + 8, card.center().y() - side / 2, side, side);
    paintContentThumb(*p, thumb, pack, m_loader);
    qreal trailing = 0;
    QString subtitle;
    if (m_kind == Kind::Store) {
        trailing = paintStoreChip(*p, QPointF(card.right() - 8, card.center().y()), contentPriceChipText(pack),
                                  pack.priceKrw < 1);
        subtitle = pack.description ? *pack.description : text::countOf(pack.assetCount);
    } else {
        trailing = paintBadge(*p, QPointF(card.right() - 8, card.center().y()), statusBadgeText(pack.status));
        subtitle = contentTypeLabel(pack.contentType) + QStringLiteral(" · ") + text::countOf(pack.assetCount);
    }
    const QRectF textArea(thumb.right() + 12, card.top() + 8, card.right() - 16 - trailing - thumb.right() - 12,
                          card.height() - 16);
    paintTwoLines(*p, textArea, pack.name, subtitle);
    p->restore();
}

QSize ContentRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), m_kind == Kind::Store ? kStoreHeight : kMineHeight};
}

WeeklyCardDelegate::WeeklyCardDelegate(StoreImageLoader *loader, QObject *parent)
    : QStyledItemDelegate(parent), m_loader(loader)
{}

void WeeklyCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ContentPackModel *>(index.model());
    if (!model || index.row() >= model->packs().size())
        return;
    const ContentPack &pack = model->packs().at(index.row());
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card(option.rect.left() + 0.5, option.rect.top() + 0.5, kWidth - 1, kHeight - 1);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p->fillPath(shape, option.state & QStyle::State_MouseOver ? colors.surfaceMuted : colors.surface);
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? colors.borderAccent : colors.border, 1));
    p->drawPath(shape);
    const QRectF thumb(card.center().x() - 28, card.top() + 12, 56, 56);
    paintContentThumb(*p, thumb, pack, m_loader);
    p->setPen(colors.textPrimary);
    p->setFont(VeltoTextStyles::labelMd().font());
    const QRectF nameArea(card.left() + 8, thumb.bottom() + 6, card.width() - 16, p->fontMetrics().height() * 2 + 2);
    // Two lines at most: the second is cut with an ellipsis.
    const QFontMetrics fm = p->fontMetrics();
    QString first = pack.name;
    QString second;
    if (fm.horizontalAdvance(pack.name) > nameArea.width()) {
        int cut = int(pack.name.size());
        while (cut > 1 && fm.horizontalAdvance(pack.name.left(cut)) > nameArea.width())
            --cut;
        first = pack.name.left(cut);
        second = fm.elidedText(pack.name.mid(cut), Qt::ElideRight, int(nameArea.width()));
    }
    p->drawText(QRectF(nameArea.left(), nameArea.top(), nameArea.width(), fm.height() + 4), Qt::AlignHCenter, first);
    if (!second.isEmpty())
        p->drawText(QRectF(nameArea.left(), nameArea.top() + fm.height(), nameArea.width(), fm.height() + 4),
                    Qt::AlignHCenter, second);
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(card.left(), card.bottom() - 26, card.width(), 20), Qt::AlignCenter, storeWon(pack.priceKrw));
    p->restore();
}

QSize WeeklyCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {kWidth + kGap, kHeight};
}

StickerRowDelegate::StickerRowDelegate(Kind kind, QObject *parent) : QStyledItemDelegate(parent), m_kind(kind) {}

QString StickerRowDelegate::subtitle(Kind kind, const StorePack &pack)
{
    if (kind == Kind::Recommended)
        return pack.description ? *pack.description : text::countOf(pack.stickerCount);
    if (pack.status == QLatin1String("draft"))
        return text::unreleasedPrefix() + text::countOf(pack.stickerCount);
    return storeWon(pack.priceKrw) + text::onSaleSuffix();
}

void StickerRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const StickerPackModel *>(index.model());
    if (!model || index.row() >= model->packs().size())
        return;
    const StorePack &pack = model->packs().at(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(8, 4, -8, -4);
    if (m_kind == Kind::Recommended)
        paintRowFrame(*p, option, card);
    const qreal side = m_kind == Kind::Recommended ? 64 : 56;
    const QRectF square(card.left() + 8, card.center().y() - side / 2, side, side);
    QString glyphs = pack.preview.mid(0, m_kind == Kind::Recommended ? 2 : 1).join(QString());
    if (glyphs.isEmpty())
        glyphs = text::defaultFace();
    paintGlyphSquare(*p, square, glyphs, m_kind == Kind::Recommended ? 26 : 24);
    qreal trailing = 0;
    const QPointF end(card.right() - 8, card.center().y());
    if (m_kind == Kind::Recommended) {
        if (pack.owned) {
            p->setFont(VeltoTextStyles::labelMd().font());
            p->setPen(veltoColors().textSecondary);
            trailing = p->fontMetrics().horizontalAdvance(text::owned()) + 8;
            p->drawText(QRectF(end.x() - trailing, card.top(), trailing, card.height()),
                        Qt::AlignRight | Qt::AlignVCenter, text::owned());
        } else {
            trailing = paintStoreChip(*p, end, stickerPriceChipText(pack), pack.priceKrw < 1);
        }
    } else if (pack.status == QLatin1String("draft")) {
        trailing = paintBadge(*p, end, text::statusDraft());
    }
    const QRectF textArea(square.right() + 12, card.top() + 8, card.right() - 16 - trailing - square.right() - 12,
                          card.height() - 16);
    paintTwoLines(*p, textArea, pack.name, subtitle(m_kind, pack));
    p->restore();
}

QSize StickerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kHeight};
}

OwnedPackDelegate::OwnedPackDelegate(StoreImageLoader *loader, QObject *parent)
    : QStyledItemDelegate(parent), m_loader(loader)
{}

void OwnedPackDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const OwnedPackModel *>(index.model());
    if (!model || index.row() >= model->packs().size())
        return;
    const OwnedPack &pack = model->packs().at(index.row());
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(option.rect).adjusted(16, 0, -16, 0);
    p->setPen(colors.textPrimary);
    p->setFont(VeltoTextStyles::titleSm().font());
    const QString caption = text::countOf(pack.stickers.size());
    const QRectF header(area.left(), area.top() + 12, area.width(), kHeader - 16);
    const int titleWidth = std::min(p->fontMetrics().horizontalAdvance(pack.name), int(area.width()) - 64);
    p->drawText(header, Qt::AlignLeft | Qt::AlignBottom,
                p->fontMetrics().elidedText(pack.name, Qt::ElideRight, std::max(0, titleWidth)));
    p->setPen(colors.textTertiary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(header.adjusted(titleWidth + 8, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom, caption);
    GlyphGrid::paintGrid(*p, QRectF(area.left(), area.top() + kHeader, area.width(), area.height() - kHeader),
                         pack.stickers, m_loader);
    p->restore();
}

QSize OwnedPackDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const OwnedPackModel *>(index.model());
    const qsizetype count =
        model && index.row() < model->packs().size() ? model->packs().at(index.row()).stickers.size() : 0;
    const int width = std::max(GlyphGrid::kCell, option.rect.width() - 32);
    return {option.rect.width(), kHeader + GlyphGrid::rowsFor(int(count), width) * GlyphGrid::kCell};
}

StoreListView::StoreListView(Shape shape, QWidget *parent) : QListView(parent), m_shape(shape)
{
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    if (m_shape == Shape::Strip) {
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Wheel, arrows and a drag move the strip; a bar would cover the cards.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(WeeklyCardDelegate::kHeight + 4);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

void StoreListView::fitToRows()
{
    if (m_shape == Shape::Strip || !model())
        return;
    int height = 0;
    for (int row = 0; row < model()->rowCount(); ++row)
        height += sizeHintForRow(row);
    setFixedHeight(height);
}

QSize StoreListView::sizeHint() const { return {QListView::sizeHint().width(), height()}; }
QSize StoreListView::minimumSizeHint() const { return {0, m_shape == Shape::Strip ? height() : 0}; }

void StoreListView::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    if (m_shape == Shape::Column)
        fitToRows();
}

} // namespace velto
