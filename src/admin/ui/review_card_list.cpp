#include "admin/ui/review_card_list.h"

#include "admin/admin_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"

#include <QMouseEvent>
#include <QPainter>

namespace velto {

namespace {

constexpr int kNameLine = 22;
constexpr int kCodeLine = 18;
constexpr int kNoteLine = 20;
constexpr int kWrapInset = 8;

QString reviewPreviewNote(const ReviewPreview &preview)
{
    switch (preview.state) {
    case ReviewPreview::State::Loading:
        return admin_text::kReviewPreviewLoading;
    case ReviewPreview::State::Failed:
        return admin_text::kReviewPreviewFailed;
    case ReviewPreview::State::Ready:
        return preview.stickers.isEmpty() ? admin_text::kReviewNoStickers : QString();
    }
    return {};
}

int reviewColumns(int innerWidth) { return std::max(1, (innerWidth - 2 * kWrapInset) / ReviewCardDelegate::kCell); }

int reviewPreviewHeight(const ReviewPreview &preview, int innerWidth)
{
    if (preview.state != ReviewPreview::State::Ready || preview.stickers.isEmpty())
        return kNoteLine;
    const int columns = reviewColumns(innerWidth);
    const int rows = int((preview.stickers.size() + columns - 1) / columns);
    return rows * ReviewCardDelegate::kCell + 2 * kWrapInset;
}

} // namespace

int ReviewQueueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant ReviewQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const ReviewQueueItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.name;
    case Qt::AccessibleTextRole: {
        QStringList parts{item.name, item.code, admin_text::kReviewPending};
        const QString note = reviewPreviewNote(preview(item.packId));
        parts << (note.isEmpty() ? admin_text::kReviewStickerCount.arg(preview(item.packId).stickers.size()) : note);
        if (item.creatorAccountId)
            parts << admin_text::kReviewCreatorPrefix + *item.creatorAccountId;
        return parts.join(QStringLiteral(", "));
    }
    case PackIdRole:
        return item.packId;
    case BusyRole:
        return m_busy.contains(item.packId);
    default:
        return {};
    }
}

void ReviewQueueModel::setItems(QList<ReviewQueueItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int ReviewQueueModel::rowOf(const QString &packId) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).packId == packId)
            return i;
    return -1;
}

void ReviewQueueModel::touch(const QString &packId)
{
    const int row = rowOf(packId);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void ReviewQueueModel::setPreview(const QString &packId, ReviewPreview preview)
{
    m_previews[packId] = std::move(preview);
    touch(packId);
}

const ReviewPreview &ReviewQueueModel::preview(const QString &packId) const
{
    static const ReviewPreview loading;
    const auto it = m_previews.constFind(packId);
    return it == m_previews.constEnd() ? loading : *it;
}

void ReviewQueueModel::setBusy(const QString &packId, bool busy)
{
    if (busy == m_busy.contains(packId))
        return;
    if (busy)
        m_busy.insert(packId);
    else
        m_busy.remove(packId);
    touch(packId);
}

ReviewCardDelegate::ReviewCardDelegate(ImageLookup image, QObject *parent)
    : QStyledItemDelegate(parent), m_image(std::move(image))
{}

QRect ReviewCardDelegate::buttonRect(const QRect &card, int button)
{
    const int width = (card.width() - 2 * kPadding - 8) / 2;
    const int top = card.bottom() - kPadding - kButtonHeight + 1;
    return {card.left() + kPadding + button * (width + 8), top, width, kButtonHeight};
}

int ReviewCardDelegate::height(const QModelIndex &index, int width) const
{
    const auto *model = qobject_cast<const ReviewQueueModel *>(index.model());
    const ReviewQueueItem &item = model->items().at(index.row());
    int h =
        kPadding + kNameLine + kCodeLine + 12 + reviewPreviewHeight(model->preview(item.packId), width - 2 * kPadding);
    if (item.creatorAccountId)
        h += 8 + kNoteLine;
    return h + 12 + kButtonHeight + kPadding + 1; // and the divider
}

QSize ReviewCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return {width, height(index, width)};
}

void ReviewCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ReviewQueueModel *>(index.model());
    const ReviewQueueItem &item = model->items().at(index.row());
    const ReviewPreview &preview = model->preview(item.packId);
    const bool busy = model->isBusy(item.packId);
    const bool current = option.state & QStyle::State_HasFocus;
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -1);
    p->fillRect(card, colors.surface);
    p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), colors.border);
    if (current) {
        p->setPen(QPen(colors.accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(card).adjusted(1, 1, -1, -1));
    }
    const QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);

    // The header: name over code, the badge at the right.
    const QString badgeText = admin_text::kReviewPending;
    p->setFont(VeltoTextStyles::labelSm().font());
    const QFontMetrics badgeMetrics(p->font());
    const int badgeWidth = badgeMetrics.horizontalAdvance(badgeText) + 16;
    const QRect badge(inner.right() - badgeWidth + 1, inner.top() + 2, badgeWidth, badgeMetrics.height() + 4);
    p->setPen(Qt::NoPen);
    p->setBrush(colors.warningSurface);
    p->drawRoundedRect(badge, 4, 4);
    p->setPen(colors.warningText);
    p->drawText(badge, Qt::AlignCenter, badgeText);
    const int textWidth = inner.width() - badgeWidth - 8;
    p->setFont(VeltoTextStyles::titleSm().font());
    p->setPen(colors.textPrimary);
    p->drawText(QRect(inner.left(), inner.top(), textWidth, kNameLine), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(item.name, Qt::ElideRight, textWidth));
    p->setFont(VeltoTextStyles::bodySm().font());
    p->setPen(colors.textSecondary);
    p->drawText(QRect(inner.left(), inner.top() + kNameLine, textWidth, kCodeLine), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(item.code, Qt::ElideRight, textWidth));

    // The preview.
    int y = inner.top() + kNameLine + kCodeLine + 12;
    const int previewHeight = reviewPreviewHeight(preview, inner.width());
    const QString note = reviewPreviewNote(preview);
    if (!note.isEmpty()) {
        p->setPen(colors.textTertiary);
        p->drawText(QRect(inner.left(), y, inner.width(), kNoteLine), Qt::AlignLeft | Qt::AlignVCenter, note);
    } else {
        const QRect wrap(inner.left(), y, inner.width(), previewHeight);
        p->setPen(Qt::NoPen);
        p->setBrush(colors.surfaceMuted);
        p->drawRoundedRect(wrap, 14, 14);
        const int columns = reviewColumns(inner.width());
        QFont glyphFont = VeltoTextStyles::bodyMd().font();
        glyphFont.setPixelSize(28);
        for (int i = 0; i < preview.stickers.size(); ++i) {
            const ReviewSticker &s = preview.stickers.at(i);
            const QRect cell(wrap.left() + kWrapInset + (i % columns) * kCell,
                             wrap.top() + kWrapInset + (i / columns) * kCell, kCell, kCell);
            if (!s.glyph.isEmpty()) {
                p->setFont(glyphFont);
                p->setPen(colors.textPrimary);
                p->drawText(cell, Qt::AlignCenter, s.glyph);
                continue;
            }
            const QRect picture(cell.center().x() - 19, cell.center().y() - 19, 40, 40);
            bool failed = false;
            const QImage image = s.imageUrl.isEmpty() ? QImage() : m_image(s.imageUrl, &failed);
            if (!image.isNull()) {
                const QSize fitted = image.size().scaled(picture.size(), Qt::KeepAspectRatio);
                p->drawImage(QRect(QPoint(picture.center().x() - fitted.width() / 2 + 1,
                                          picture.center().y() - fitted.height() / 2 + 1),
                                   fitted),
                             image);
            } else {
                paintVeltoGlyph(*p, QRectF(cell.center().x() - 11, cell.center().y() - 11, 22, 22),
                                failed ? VeltoGlyph::BrokenImage : VeltoGlyph::Image, colors.textTertiary);
            }
        }
    }
    y += previewHeight;
    if (item.creatorAccountId) {
        y += 8;
        p->setFont(VeltoTextStyles::bodySm().font());
        p->setPen(colors.textSecondary);
        p->drawText(QRect(inner.left(), y, inner.width(), kNoteLine), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(admin_text::kReviewCreatorPrefix + *item.creatorAccountId,
                                                       Qt::ElideRight, inner.width()));
    }

    // The buttons: "반려" outlined in the danger colour, "승인" filled.
    p->setFont(VeltoTextStyles::labelLg().font());
    for (int b : {Reject, Approve}) {
        const QRect r = buttonRect(card, b);
        const bool filled = b == Approve;
        const QColor ink = busy ? colors.textDisabled : filled ? colors.onAccent : colors.danger;
        p->setPen(filled ? Qt::NoPen : QPen(busy ? colors.border : colors.danger, 1));
        p->setBrush(filled ? (busy ? colors.surfaceMuted : colors.accent) : Qt::transparent);
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), VeltoTheme::kButtonRadius,
                           VeltoTheme::kButtonRadius);
        if (current && !busy && b == m_chosen) {
            p->setPen(QPen(colors.accent, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(-2, -2, 2, 2), VeltoTheme::kButtonRadius + 2,
                               VeltoTheme::kButtonRadius + 2);
        }
        if (busy && filled) {
            const QRectF ring(r.center().x() - 9, r.center().y() - 9, 18, 18);
            p->setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
            p->drawArc(ring, -m_spin * 16, 270 * 16);
            continue;
        }
        p->setPen(ink);
        p->drawText(r, Qt::AlignCenter, filled ? admin_text::kModApprove : admin_text::kModReject);
    }
    p->restore();
}

bool ReviewCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease && !index.data(ReviewQueueModel::BusyRole).toBool()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QRect card = option.rect.adjusted(0, 0, 0, -1);
        for (int b : {Reject, Approve})
            if (mouse->button() == Qt::LeftButton && buttonRect(card, b).contains(mouse->position().toPoint())) {
                m_chosen = b;
                emit triggered(index, b);
                return true;
            }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velto
