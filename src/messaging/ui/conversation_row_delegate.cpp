/*
 * Paints one conversation row from model roles alone, reading them again on every paint. Its only
 * state is the fonts and the colour-blind flag. A row is painted in two layers. First the swipe
 * backdrop and its action chips are drawn at the row's own position. Then the row content is drawn
 * shifted by the swipe offset, covering the chips except for the strip it has moved away from.
 * moreButtonRect is static and also used by the list view for its focus button and its tap
 * hit-testing, so both always agree on where the button is.
 */
#include "messaging/ui/conversation_row_delegate.h"

#include "ui/widgets/velto_glyphs.h"
#include "messaging/ui/chat_list_texts.h"
#include "messaging/ui/conversation_list_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/widget_support.h"

#include <QPainter>
#include <QPainterPath>

namespace velto {

namespace {

// kInsetH is the left and right margin, kGap is the space between the avatar and the text, and
// kTrailingWidth is the column kept for the time or button and the badge.
constexpr int kInsetH = 16;
constexpr int kGap = 12;
constexpr int kTrailingWidth = 64;

// Each font is the body style's family with a pixel size and weight imposed, so all row text
// follows the theme's typeface.
QFont sized(int px, QFont::Weight weight)
{
    QFont f = VeltoTextStyles::bodyMd().font();
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

void drawChip(QPainter &p, const QRectF &area, VeltoGlyph icon, const QString &label, const QColor &color,
              const QFont &font)
{
    // The 22-px glyph runs from 18 px above the chip's centre to 4 px above it. The label starts 6
    // px below the centre, so the pair sits centred in the chip.
    paintVeltoGlyph(p, QRectF(area.center().x() - 11, area.center().y() - 18, 22, 22), icon, color, GlyphWeight::Bold);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(area.left(), area.center().y() + 6, area.width(), 16), Qt::AlignHCenter | Qt::AlignTop, label);
}

} // namespace

ConversationRowDelegate::ConversationRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    updateFonts();
    // Rebuilt on every theme change because the body style the fonts copy can change with the
    // theme.
    onThemeChanged(this, [this] { updateFonts(); });
}

void ConversationRowDelegate::updateFonts()
{
    m_title = sized(16, QFont::DemiBold);
    m_titleBold = sized(16, QFont::Bold);
    m_preview = sized(14, QFont::Normal);
    m_small = sized(12, QFont::Normal);
    m_badge = sized(11, QFont::DemiBold);
}

QSize ConversationRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Falls back to a width of 360 when the option has no width yet. The height is always
    // kRowHeight.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight);
}

QRect ConversationRowDelegate::moreButtonRect(const QRect &row)
{
    // For a row spanning x 0..399, the button spans 352..383, leaving 16 px to the right edge, and
    // it starts 12 px below the row's top.
    return QRect(row.right() - kInsetH - kMoreButtonSize + 1, row.top() + 12, kMoreButtonSize, kMoreButtonSize);
}

QString ConversationRowDelegate::badgeText(qint64 count)
{
    // Any count above 99 is shown as "99+", so 99 reads "99" and 100 reads "99+".
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void ConversationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // Non-zero only while the list view is swiping this row. Positive means dragged right.
    const qreal offset = index.data(ConversationListModel::SwipeOffsetRole).toDouble();
    const bool pinned = index.data(ConversationListModel::PinnedRole).toBool();
    const bool muted = index.data(ConversationListModel::MutedRole).toBool();

    // What a swipe reveals behind the row.
    if (offset > 0) {
        // A rightward swipe uncovers two 80-px chips from the left edge. Their labels show the
        // action a toggle would take, so a pinned row offers unpin.
        p.fillRect(row, c.accentSubtle);
        const QRectF pinChip(row.left(), row.top(), 80, row.height());
        drawChip(p, pinChip, pinned ? VeltoGlyph::PinFilled : VeltoGlyph::PinOutlined,
                 pinned ? chat_list_text::unpin() : chat_list_text::pin(), c.accentText, m_small);
        drawChip(p, pinChip.translated(80, 0), muted ? VeltoGlyph::MuteFilled : VeltoGlyph::MuteOutlined,
                 muted ? chat_list_text::unmute() : chat_list_text::mute(), c.accentText, m_small);
    } else if (offset < 0) {
        // A leftward swipe uncovers a single archive chip at the right end.
        p.fillRect(row, c.surfaceMuted);
        drawChip(p, QRectF(row.right() - 80, row.top(), 80, row.height()), VeltoGlyph::Archive,
                 chat_list_text::archive(), c.textSecondary, m_small);
    }
    // Everything painted from here on moves by the offset. The opaque fill below hides the chips
    // wherever the row still covers them.
    p.translate(offset, 0);
    QColor background = c.background;
    // Selection takes precedence over hover for the background.
    if (option.state & QStyle::State_Selected)
        background = c.surfaceMuted;
    else if (option.state & QStyle::State_MouseOver)
        background = c.surfaceInset;
    p.fillRect(row, background);
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(row).adjusted(1, 1, -1, -1));
    }

    const QString id = index.data(ConversationListModel::IdRole).toString();
    const QString label = index.data(ConversationListModel::LabelRole).toString();
    const bool unread = index.data(ConversationListModel::UnreadMarkRole).toBool();
    const QVariant count = index.data(ConversationListModel::UnreadCountRole);
    const bool hovered = index.data(ConversationListModel::HoveredRole).toBool();

    const int top = row.top();
    VeltoAvatar::paint(
        p, QRectF(row.left() + kInsetH, top + (row.height() - kAvatarSize) / 2.0, kAvatarSize, kAvatarSize), id, label);

    // On a row spanning x 0..399, textLeft = 16 + 48 + 12 = 76, trailingLeft = 400 − 16 − 64 =
    // 320, and textRight = 312.
    const qreal textLeft = row.left() + kInsetH + kAvatarSize + kGap;
    const qreal trailingLeft = row.right() + 1 - kInsetH - kTrailingWidth;
    const qreal textRight = trailingLeft - 8;
    const QRectF titleLine(textLeft, top + 14, textRight - textLeft, 24);

    // The title line: secure dot ("E2E" too in colour-blind mode), pin, label.
    qreal x = textLeft;
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    // The 6-px dot is always drawn. Each later mark advances x past it.
    p.drawEllipse(QRectF(x, titleLine.center().y() - 3, 6, 6));
    x += 6;
    if (m_colorblind) {
        x += 3;
        p.setFont(m_small);
        p.setPen(c.accent);
        const int w = QFontMetrics(m_small).horizontalAdvance(chat_list_text::e2e());
        p.drawText(QRectF(x, titleLine.top(), w, titleLine.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   chat_list_text::e2e());
        x += w;
    }
    x += 4;
    if (pinned) {
        paintVeltoGlyph(p, QRectF(x, titleLine.center().y() - 6, 12, 12), VeltoGlyph::PinFilled, c.accent,
                        GlyphWeight::Bold);
        x += 12 + 2;
    }
    const QFont &titleFont = unread ? m_titleBold : m_title;
    p.setFont(titleFont);
    p.setPen(c.textPrimary);
    // The width is clamped at zero so that, on a very narrow row, the marks before the label
    // cannot yield a negative width. The label is elided to whatever room is left.
    const QRectF labelRect(x, titleLine.top(), std::max<qreal>(0, textRight - x), titleLine.height());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(label, Qt::ElideRight, int(labelRect.width())));

    const QRectF previewRect(textLeft, titleLine.bottom() + 2, textRight - textLeft, 20);
    p.setFont(m_preview);
    p.setPen(c.textSecondary);
    p.drawText(previewRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(m_preview).elidedText(index.data(ConversationListModel::PreviewRole).toString(),
                                                  Qt::ElideRight, int(previewRect.width())));

    // Trailing column.
    const qreal right = row.right() + 1 - kInsetH;
    // trailingBottom tracks the bottom of whatever sits in the top of the trailing column, so the
    // badge can be drawn 4 px below it.
    qreal trailingBottom = top + 12;
    // While hovered, the button replaces the time and muted mark. With the button at
    // top+12..top+43, trailingBottom becomes top+44.
    if (hovered) {
        const QRect more = moreButtonRect(row);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceMuted);
        p.drawEllipse(QRectF(more));
        paintVeltoGlyph(p, QRectF(more.center().x() - 8, more.center().y() - 8, 18, 18), VeltoGlyph::MoreHorizontal,
                        c.textSecondary, GlyphWeight::Bold);
        trailingBottom = more.bottom() + 1;
    } else {
        const QString time = index.data(ConversationListModel::TimeRole).toString();
        p.setFont(m_small);
        p.setPen(c.textTertiary);
        const qreal tw = QFontMetrics(m_small).horizontalAdvance(time);
        const QRectF timeRect(right - tw, top + 14, tw, 18);
        p.drawText(timeRect, Qt::AlignVCenter | Qt::AlignRight, time);
        if (muted)
            paintVeltoGlyph(p, QRectF(timeRect.left() - (time.isEmpty() ? 12 : 16), timeRect.center().y() - 6, 12, 12),
                            VeltoGlyph::MuteFilled, c.textTertiary, GlyphWeight::Bold);
        // Without hover, the badge therefore starts at top + 14 + 18 + 4 = top + 36.
        trailingBottom = timeRect.bottom();
    }
    if (unread) {
        const qreal y = trailingBottom + 4;
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        // A row with an unread mark but no count gets a plain 8-px dot instead of a pill.
        if (count.isValid()) {
            const QString text = badgeText(count.toLongLong());
            // The pill is the text width plus 12 px of padding, and never narrower than 20 px. A
            // radius of 9 on an 18-px height makes both ends fully round.
            const qreal w = std::max<qreal>(20, QFontMetrics(m_badge).horizontalAdvance(text) + 12);
            const QRectF pill(right - w, y, w, 18);
            p.drawRoundedRect(pill, 9, 9);
            p.setFont(m_badge);
            p.setPen(c.onAccent);
            p.drawText(pill, Qt::AlignCenter, text);
        } else {
            p.drawEllipse(QRectF(right - 8, y + 4, 8, 8));
        }
    }
    // Undoes the translation, pens and hints, so the next row starts clean.
    p.restore();
}

} // namespace velto
