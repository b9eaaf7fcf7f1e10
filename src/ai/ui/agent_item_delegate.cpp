/*
 * Sizes and paints the rows of the agent thread list by their kind role. Approval rows take their
 * height from a callback, and paint draws nothing for them. Message rows draw a rounded card with
 * a glyph and wrapped text. Every other kind draws a one-line progress row with a glyph, an
 * optional percent and elided text. Message glyphs come from the render role and progress glyphs
 * from the state role. sizeHint and paint share the padding and icon constants, so measured and
 * drawn layouts agree.
 */
#include "ai/ui/agent_item_delegate.h"

#include "ai/ui/agent_thread_model.h"
#include "ai/ui/ai_glyphs.h"
#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QPainter>

namespace velto {

namespace {

struct AgentProgressLook {
    AiGlyph glyph;
    QColor colour;
};

// Any state not listed, including empty, gets the teal sync glyph.
AgentProgressLook agentProgressLook(const QString &state)
{
    if (state == QLatin1String("done"))
        return {AiGlyph::CheckCircle, wp::green()};
    if (state == QLatin1String("error"))
        return {AiGlyph::ErrorCircle, wp::red()};
    if (state == QLatin1String("cancelled"))
        return {AiGlyph::CancelCircle, wp::secondaryText()};
    if (state == QLatin1String("needs_approval"))
        return {AiGlyph::PersonCheck, wp::amber()};
    if (state == QLatin1String("queued"))
        return {AiGlyph::Clock, wp::secondaryText()};
    return {AiGlyph::Sync, wp::teal()};
}

// Only "error" and "result" get their own look; any other render value shows the robot glyph.
AgentProgressLook agentMessageLook(const QString &render)
{
    if (render == QLatin1String("error"))
        return {AiGlyph::ErrorCircle, wp::red()};
    if (render == QLatin1String("result"))
        return {AiGlyph::CheckCircle, wp::green()};
    return {AiGlyph::Robot, wp::secondaryText()};
}

constexpr int kAgentCardPadding = 14;
constexpr int kAgentIcon = 20;
constexpr int kAgentGap = 8;

} // namespace

AgentItemDelegate::AgentItemDelegate(ApprovalHeight approvalHeight, QObject *parent)
    : QStyledItemDelegate(parent), m_approvalHeight(std::move(approvalHeight))
{}

int AgentItemDelegate::messageHeight(const QModelIndex &index, int width) const
{
    // The width left for text after the insets, both paddings, the icon and a 10 px gap, matching
    // the text rect in paint; never below 40. With width 480 it is 480 − 2·kInset − 58.
    const int textWidth = std::max(40, width - 2 * kInset - 2 * kAgentCardPadding - kAgentIcon - 10);
    const QFontMetrics fm(VeltoTextStyles::bodyMd().font());
    // A very tall rect lets the text wrap freely, so only its height is measured.
    const QRect bounds =
        fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    // At least the icon's height, plus padding above and below and the gap left under the card.
    return std::max(kAgentIcon, bounds.height()) + 2 * kAgentCardPadding + kAgentGap;
}

QSize AgentItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString kind = index.data(AgentThreadModel::KindRole).toString();
    // Before the view has given the row a width, 480 is used so heights can still be measured.
    const int width = option.rect.width() > 0 ? option.rect.width() : 480;
    if (kind == QLatin1String("approval"))
        return {width, m_approvalHeight ? m_approvalHeight(index, width) : 0};
    if (kind == QLatin1String("message"))
        return {width, messageHeight(index, width)};
    return {width, kProgressHeight};
}

void AgentItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString kind = index.data(AgentThreadModel::KindRole).toString();
    if (kind == QLatin1String("approval"))
        return;
    // The painter state is saved so the pen, brush and font set here do not carry over to other
    // rows.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(kInset, 0, -kInset, 0);
    const bool focused = option.state & QStyle::State_HasFocus;
    if (kind == QLatin1String("message")) {
        // The gap counted in messageHeight stays empty under the card.
        const QRect card = row.adjusted(0, 0, 0, -kAgentGap);
        p->setPen(focused ? QPen(wp::teal(), 2) : Qt::NoPen);
        p->setBrush(wp::surface());
        p->drawRoundedRect(card, 12, 12);
        const AgentProgressLook look = agentMessageLook(index.data(AgentThreadModel::RenderRole).toString());
        paintAiGlyph(*p,
                     QRectF(card.left() + kAgentCardPadding, card.top() + kAgentCardPadding, kAgentIcon, kAgentIcon),
                     look.glyph, look.colour);
        p->setPen(wp::primaryText());
        p->setFont(VeltoTextStyles::bodyMd().font());
        // The same left offset as in messageHeight, so the text wraps here as it was measured.
        const QRect text = card.adjusted(kAgentCardPadding + kAgentIcon + 10, kAgentCardPadding, -kAgentCardPadding,
                                         -kAgentCardPadding);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    } else {
        if (focused) {
            p->setPen(QPen(wp::teal(), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 8, 8);
        }
        const QString state = index.data(AgentThreadModel::StateRole).toString();
        const AgentProgressLook look = agentProgressLook(state);
        const int iconTop = row.top() + (row.height() - kAgentIcon) / 2;
        paintAiGlyph(*p, QRectF(row.left() + 4, iconTop, kAgentIcon, kAgentIcon), look.glyph, look.colour);
        const QModelIndex i = index;
        // If the model is not an AgentThreadModel, the row shows its glyph with no percent or
        // text.
        const auto *model = qobject_cast<const AgentThreadModel *>(i.model());
        const QString percent = model ? AgentThreadModel::percentText(model->item(i.row())) : QString();
        const QString text = model ? AgentThreadModel::progressText(model->item(i.row())) : QString();
        p->setFont(VeltoTextStyles::bodyMd().font());
        const QFontMetrics fm(p->font());
        int right = row.right() - 4;
        // The percent is drawn first against the right edge; the text gets what is left, less a 12
        // px gap.
        if (!percent.isEmpty()) {
            const int w = fm.horizontalAdvance(percent);
            p->setPen(look.colour);
            p->drawText(QRect(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, percent);
            right -= w + 12;
        }
        p->setPen(wp::lightText());
        const QRect textRect(row.left() + kAgentIcon + 16, row.top(), right - (row.left() + kAgentIcon + 16),
                             row.height());
        // The text is elided to one line because progress rows have a fixed height.
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    p->restore();
}

} // namespace velto
