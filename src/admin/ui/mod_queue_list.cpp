#include "admin/ui/mod_queue_list.h"

#include "admin/admin_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"

#include <QMouseEvent>
#include <QPainter>

namespace velto {

namespace {

constexpr int kTitleLine = 22;
constexpr int kSubtitleLine = 20;
constexpr int kEvidenceLine = 18;

QString modEvidenceText() { return admin_text::kModEvidence; }

} // namespace

QList<ModButton> modButtons(ModQueueKind kind)
{
    switch (kind) {
    case ModQueueKind::stickerPack:
        return {{ModDecision::rejectPack, admin_text::kModReject, false, true},
                {ModDecision::approvePack, admin_text::kModApprove, true, false}};
    case ModQueueKind::stickerReport:
        return {{ModDecision::dismiss, admin_text::kModDismiss, false, true},
                {ModDecision::uphold, admin_text::kModUphold, true, false}};
    case ModQueueKind::messageReport:
    case ModQueueKind::matchReport:
        return {{ModDecision::dismiss, admin_text::kModDismiss, false, false},
                {ModDecision::review, admin_text::kModReview, false, false},
                {ModDecision::action, admin_text::kModAction, true, true}};
    case ModQueueKind::roomReport:
        return {{ModDecision::recordRoomAction, admin_text::kModRecordAction, true, false}};
    }
    return {};
}

int ModQueueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ModQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ModQueueRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole: {
        QStringList parts{row.title, row.subtitle, row.status};
        if (row.hasEvidence)
            parts << modEvidenceText();
        return parts.join(QStringLiteral(", "));
    }
    case Qt::ToolTipRole:
        return row.subtitle;
    case RowRole:
        return QVariant::fromValue(row);
    case BusyRole:
        return m_busy.contains(row.id);
    default:
        return {};
    }
}

void ModQueueModel::setRows(QList<ModQueueRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ModQueueModel::rowOf(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void ModQueueModel::setBusy(const QString &id, bool busy)
{
    if (busy == m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    const int row = rowOf(id);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {BusyRole});
}

int ModQueueCardDelegate::cardHeight(const ModQueueRow &row)
{
    int h = kPadding + kTitleLine + 2 + kSubtitleLine;
    if (row.hasEvidence)
        h += 8 + kEvidenceLine;
    return h + 12 + kButtonHeight + kPadding;
}

QRect ModQueueCardDelegate::buttonRect(const QRect &rect, const ModQueueRow &row, int i, int count)
{
    const QRect card = rect.adjusted(kSide, 0, -kSide, -kGap);
    const int top = card.top() + cardHeight(row) - kPadding - kButtonHeight;
    const int inner = card.width() - 2 * kPadding;
    const int width = (inner - (count - 1) * 8) / std::max(count, 1);
    return {card.left() + kPadding + i * (width + 8), top, width, kButtonHeight};
}

QSize ModQueueCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ModQueueRow row = index.data(ModQueueModel::RowRole).value<ModQueueRow>();
    return {option.rect.width(), cardHeight(row) + kGap};
}

void ModQueueCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ModQueueRow row = index.data(ModQueueModel::RowRole).value<ModQueueRow>();
    const bool busy = index.data(ModQueueModel::BusyRole).toBool();
    const VeltoColors &colors = veltoColors();
    const bool current = option.state & QStyle::State_HasFocus;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kSide, 0, -kSide, -kGap);
    p->setPen(QPen(current ? colors.accent : colors.border, current ? 2 : 1));
    p->setBrush(colors.surface);
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), VeltoTheme::kCardRadius, VeltoTheme::kCardRadius);
    const QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);

    // The status badge first: the title takes what is left of the line.
    p->setFont(VeltoTextStyles::labelSm().font());
    const QFontMetrics badgeMetrics(p->font());
    const QString status = badgeMetrics.elidedText(row.status, Qt::ElideRight, std::max(inner.width() / 2 - 16, 24));
    const int badgeWidth = badgeMetrics.horizontalAdvance(status) + 16;
    const QRect badge(inner.right() - badgeWidth + 1, inner.top() + (kTitleLine - badgeMetrics.height() - 4) / 2,
                      badgeWidth, badgeMetrics.height() + 4);
    p->setPen(Qt::NoPen);
    p->setBrush(colors.warningSurface);
    p->drawRoundedRect(badge, 4, 4);
    p->setPen(colors.warningText);
    p->drawText(badge, Qt::AlignCenter, status);

    p->setFont(VeltoTextStyles::titleSm().font());
    p->setPen(colors.textPrimary);
    const QRect title(inner.left(), inner.top(), inner.width() - badgeWidth - 8, kTitleLine);
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(row.title, Qt::ElideRight, title.width()));

    p->setFont(VeltoTextStyles::bodySm().font());
    p->setPen(colors.textSecondary);
    const QRect subtitle(inner.left(), title.bottom() + 1 + 2, inner.width(), kSubtitleLine);
    p->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(row.subtitle, Qt::ElideRight, subtitle.width()));

    if (row.hasEvidence) {
        const QRect evidence(inner.left(), subtitle.bottom() + 1 + 8, inner.width(), kEvidenceLine);
        paintVeltoGlyph(*p, QRectF(evidence.left(), evidence.center().y() - 7, 14, 14), VeltoGlyph::Link,
                        colors.textTertiary);
        p->setFont(VeltoTextStyles::labelSm().font());
        p->setPen(colors.textTertiary);
        p->drawText(evidence.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, modEvidenceText());
    }

    const QList<ModButton> buttons = modButtons(row.kind);
    if (busy) {
        const QRect area = buttonRect(option.rect, row, 0, 1);
        const QRectF ring(area.center().x() - 9, area.center().y() - 9, 18, 18);
        p->setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
        p->setBrush(Qt::NoBrush);
        p->drawArc(ring.adjusted(1, 1, -1, -1), -m_spin * 16, 270 * 16);
    } else {
        p->setFont(VeltoTextStyles::labelMd().font());
        for (int i = 0; i < buttons.size(); ++i) {
            const ModButton &b = buttons.at(i);
            const QRect r = buttonRect(option.rect, row, i, int(buttons.size()));
            const QColor tone = b.danger ? colors.danger : colors.accent;
            p->setPen(b.filled ? Qt::NoPen : QPen(b.danger ? colors.danger : colors.border, 1));
            p->setBrush(b.filled ? tone : Qt::transparent);
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            if (current && i == std::min(m_chosen, int(buttons.size()) - 1)) {
                p->setPen(QPen(colors.accent, 2));
                p->setBrush(Qt::NoBrush);
                p->drawRoundedRect(QRectF(r).adjusted(-2, -2, 2, 2), 10, 10);
            }
            p->setPen(b.filled ? colors.onAccent : b.danger ? colors.danger : colors.textPrimary);
            p->drawText(r, Qt::AlignCenter, b.label);
        }
    }
    p->restore();
}

bool ModQueueCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease && !index.data(ModQueueModel::BusyRole).toBool()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const ModQueueRow row = index.data(ModQueueModel::RowRole).value<ModQueueRow>();
        const int count = int(modButtons(row.kind).size());
        for (int i = 0; i < count; ++i)
            if (mouse->button() == Qt::LeftButton &&
                buttonRect(option.rect, row, i, count).contains(mouse->position().toPoint())) {
                m_chosen = i;
                emit triggered(index, i);
                return true;
            }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velto
