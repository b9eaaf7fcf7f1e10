#include "conversation/ui/conversation_delegate.h"

#include "conversation/ui/conversation_rows_model.h"
#include "ui/theme/velto_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace velto {

namespace {

// Bubble geometry: outer margins on the open and edge sides and above/below, inner
// padding, and the widest a bubble with its margins may be.
constexpr int kOpenSide = 40;
constexpr int kEdgeSide = 16;
constexpr int kOuterV = 3;
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kMaxOuter = 600;
constexpr int kDayLabelHeight = 16 + 2 * 24 - 24; // text with room above and below
constexpr int kTimeGap = 2;

QFont messageFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(15);
    return f;
}

QFont smallFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}

QRect textRect(const QFontMetrics &fm, const QString &text, int maxWidth)
{
    return fm.boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
}

} // namespace

ConversationDelegate::ConversationDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

int ConversationDelegate::bubbleOuterWidth(int width) { return std::min(kMaxOuter, int(width * 0.72)); }

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const QString day = index.data(ConversationRowsModel::DayLabelRole).toString();
    int h = day.isEmpty() ? 0 : kDayLabelHeight;
    if (index.data(ConversationRowsModel::KindRole).toInt() == ConversationRowsModel::Header)
        return QSize(width, kDayLabelHeight + 12 + QFontMetrics(smallFont()).height() + 8 + 12);
    const int inner = bubbleOuterWidth(width) - kOpenSide - kEdgeSide - 2 * kPadH;
    const QRect text = textRect(QFontMetrics(messageFont()), index.data(Qt::DisplayRole).toString(), inner);
    h += 2 * kOuterV + 2 * kPadV + text.height() + kTimeGap + QFontMetrics(smallFont()).height();
    return QSize(width, h);
}

void ConversationDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect;
    const QString day = index.data(ConversationRowsModel::DayLabelRole).toString();
    if (!day.isEmpty()) {
        p->setFont(smallFont());
        p->setPen(colors.textTertiary);
        p->drawText(QRect(r.left(), r.top(), r.width(), kDayLabelHeight), Qt::AlignCenter, day);
        r.setTop(r.top() + kDayLabelHeight);
    }
    if (index.data(ConversationRowsModel::KindRole).toInt() == ConversationRowsModel::Header) {
        // The system pill under the day label.
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics fm(smallFont());
        const QRect pill(r.center().x() - (fm.horizontalAdvance(text) + 32) / 2, r.top() + 12,
                         fm.horizontalAdvance(text) + 32, fm.height() + 8);
        p->setPen(Qt::NoPen);
        p->setBrush(colors.bubbleSystem);
        p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p->setFont(smallFont());
        p->setPen(colors.bubbleSystemText);
        p->drawText(pill, Qt::AlignCenter, text);
        p->restore();
        return;
    }
    const bool mine = index.data(ConversationRowsModel::MineRole).toBool();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString footer = index.data(Qt::ToolTipRole).toString();
    const int inner = bubbleOuterWidth(option.rect.width()) - kOpenSide - kEdgeSide - 2 * kPadH;
    const QFontMetrics fm(messageFont());
    const QFontMetrics small(smallFont());
    const QRect t = textRect(fm, text, inner);
    const int contentW = std::max(t.width(), small.horizontalAdvance(footer));
    const int bw = contentW + 2 * kPadH;
    const int bh = t.height() + kTimeGap + small.height() + 2 * kPadV;
    const int x = mine ? r.right() - kEdgeSide - bw + 1 : r.left() + kEdgeSide;
    const QRect bubble(x, r.top() + kOuterV, bw, bh);

    // Corners of 18 except the bottom one on the bubble's own side.
    QPainterPath path;
    const qreal big = 18, tail = 5;
    const QRectF b = QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal bl = mine ? big : tail, br = mine ? tail : big;
    path.moveTo(b.left() + big, b.top());
    path.lineTo(b.right() - big, b.top());
    path.arcTo(QRectF(b.right() - 2 * big, b.top(), 2 * big, 2 * big), 90, -90);
    path.lineTo(b.right(), b.bottom() - br);
    path.arcTo(QRectF(b.right() - 2 * br, b.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(b.left() + bl, b.bottom());
    path.arcTo(QRectF(b.left(), b.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(b.left(), b.top() + big);
    path.arcTo(QRectF(b.left(), b.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    if (mine) {
        p->setPen(Qt::NoPen);
        p->setBrush(colors.bubbleMine);
    } else {
        p->setPen(QPen(colors.border, 1));
        p->setBrush(colors.bubbleTheirs);
    }
    p->drawPath(path);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(colors.accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
    }
    const QColor textColor = mine ? colors.bubbleMineText : colors.bubbleTheirsText;
    p->setFont(messageFont());
    p->setPen(textColor);
    const QRect textArea(bubble.left() + kPadH, bubble.top() + kPadV, contentW, t.height());
    p->drawText(textArea, Qt::TextWordWrap | Qt::TextWrapAnywhere | (mine ? Qt::AlignRight : Qt::AlignLeft), text);
    QColor muted = textColor;
    muted.setAlphaF(0.6);
    p->setFont(smallFont());
    p->setPen(muted);
    p->drawText(QRect(textArea.left(), textArea.bottom() + 1 + kTimeGap, contentW, small.height()),
                mine ? Qt::AlignRight : Qt::AlignLeft, footer);
    p->restore();
}

} // namespace velto
