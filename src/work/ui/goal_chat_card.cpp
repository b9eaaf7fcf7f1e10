/*
 * Measures and paints the goal card shown in chat directly with a QPainter. `measure` finds the
 * height of each block above the divider, and both `goalChatCardHeight` and `paintGoalChatCard`
 * use it, so the drawn layout fills exactly the height that was reserved. `goalCardAction` chooses
 * what goes below the divider. `goalChatCardButton` gives the co-sign button's rect, measured from
 * the card's bottom, for both painting and hit testing.
 */
#include "work/ui/goal_chat_card.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_glyphs.h"
#include "work/ui/work_palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace velto {

namespace {

constexpr int kInset = 16;
constexpr int kRule = 3;
const QString kQuestion = QStringLiteral("이 목표를 공유했습니다. 함께 지지하기로 하시겠습니까?");
const QString kCoSign = QStringLiteral("함께 지지하기");
const QString kSigned = QStringLiteral("함께 지지하기로 함");
const QString kIncentive = QStringLiteral("incentive_eligible: 활성");

// At most the first three key results; a shorter list comes back whole.
QStringList shownResults(const GoalChatCardData &card) { return card.keyResults.mid(0, 3); }

int textHeight(const QFont &font, const QString &text, int width)
{
    // The 10000 px box makes the width the only limit on wrapping, so the result is the full
    // wrapped height.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

// The heights of each block above the divider, in order.
struct Blocks {
    int stateRow = 0, title = 0, results = 0, footnote = 0, action = 0;
};

Blocks measure(const GoalChatCardData &card, int inner)
{
    Blocks b;
    // At least 16 px, so the 16 px glyph fits even with a small label font.
    b.stateRow = std::max(16, QFontMetrics(VeltoTextStyles::labelSm().font()).height());
    b.title = 8 + textHeight(VeltoTextStyles::titleSm().font(), card.title, inner);
    const QStringList results = shownResults(card);
    if (!results.isEmpty()) {
        // 8 px above the list, then each line's height plus 2, with the final 2 taken off: two 18
        // px lines give 8+20+20-2 = 46.
        b.results = 8;
        for (const QString &r : results)
            b.results += textHeight(VeltoTextStyles::bodySm().font(), QStringLiteral("· ") + r, inner) + 2;
        b.results -= 2;
    }
    if (card.footnote)
        b.footnote = 8 + textHeight(VeltoTextStyles::bodyXs().font(), *card.footnote, inner);
    switch (goalCardAction(card)) {
    case GoalCardAction::Signed:
        b.action = 20;
        break;
    case GoalCardAction::CoSign:
        // The question text, a 12 px gap, and the 44 px button.
        b.action = textHeight(VeltoTextStyles::bodySm().font(), kQuestion, inner) + 12 + 44;
        break;
    case GoalCardAction::Incentive:
        b.action = 16;
        break;
    case GoalCardAction::None:
        break;
    }
    return b;
}

} // namespace

QString goalStateLabel(const QString &wire)
{
    static const std::pair<const char *, const char *> labels[] = {{"co_signed", "함께 지지중"},
                                                                   {"in_progress", "진행중"},
                                                                   {"self_reported", "완료 보고"},
                                                                   {"acknowledged", "확인됨"},
                                                                   {"settled", "정산됨"}};
    // An unknown state, "draft" included, falls back to the plain goal label.
    for (const auto &[key, label] : labels)
        if (wire == QLatin1String(key))
            return QString::fromUtf8(label);
    return QStringLiteral("목표");
}

QString goalChatCardSpoken(const GoalChatCardData &card)
{
    return QStringLiteral("목표 카드: ") + card.title + QStringLiteral(", 상태: ") + goalStateLabel(card.state);
}

QString coSignButtonSpoken(const QString &title)
{
    return kCoSign + QStringLiteral(" — ") + title + QStringLiteral(" 목표 공동서명");
}

GoalCardAction goalCardAction(const GoalChatCardData &card)
{
    // The order decides: an in_progress goal that is also incentive-eligible still shows Signed,
    // and a draft shows the button only when `canCoSign` is set, otherwise it falls through to the
    // incentive check.
    if (card.state == QLatin1String("co_signed") || card.state == QLatin1String("in_progress"))
        return GoalCardAction::Signed;
    if (card.state == QLatin1String("draft") && card.canCoSign)
        return GoalCardAction::CoSign;
    if (card.incentiveEligible)
        return GoalCardAction::Incentive;
    return GoalCardAction::None;
}

int goalChatCardHeight(const GoalChatCardData &card, int width)
{
    // The text width is the card width less both insets and the rule: 320 px gives 320-32-3 = 285,
    // and it never drops below 1.
    const Blocks b = measure(card, std::max(1, width - 2 * kInset - kRule));
    // The fixed 24 is the band that holds the divider line.
    return kInset + b.stateRow + b.title + b.results + b.footnote + 24 + b.action + kInset;
}

QRectF goalChatCardButton(const GoalChatCardData &card, const QRectF &cardRect)
{
    if (goalCardAction(card) != GoalCardAction::CoSign)
        return {};
    const int inner = std::max(1, int(cardRect.width()) - 2 * kInset - kRule);
    // Anchored 44 px above the bottom inset, so it lands under the question only when the card is
    // as tall as `goalChatCardHeight` gave.
    return {cardRect.left() + kRule + kInset, cardRect.bottom() - kInset - 44, double(inner), 44};
}

void paintGoalChatCard(QPainter &p, const QRectF &r, const GoalChatCardData &card, bool focused)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(focused ? QPen(wp::teal(), 1.5) : Qt::NoPen);
    p.setBrush(wp::raisedSurface());
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(card.state == QLatin1String("draft") ? wp::muted() : wp::teal());
    // The left rule stops 6 px short of the top and bottom, and is muted for drafts, teal
    // otherwise.
    p.drawRoundedRect(QRectF(r.left(), r.top() + 6, kRule, r.height() - 12), 1.5, 1.5);

    const int inner = std::max(1, int(r.width()) - 2 * kInset - kRule);
    const Blocks b = measure(card, inner);
    const double left = r.left() + kRule + kInset;
    double y = r.top() + kInset;
    paintVeltoGlyph(p, QRectF(left, y, 16, 16), VeltoGlyph::Check, wp::gold());
    p.setFont(VeltoTextStyles::labelSm().font());
    p.setPen(wp::gold());
    p.drawText(QRectF(left + 20, y, inner - 20, b.stateRow), Qt::AlignVCenter | Qt::AlignLeft,
               goalStateLabel(card.state));
    // The title block's height includes its leading 8 px gap, so this 8 plus the `b.title - 8`
    // drawn next adds up to `b.title`.
    y += b.stateRow + 8;
    p.setFont(VeltoTextStyles::titleSm().font());
    p.setPen(wp::primaryText());
    p.drawText(QRectF(left, y, inner, b.title - 8), Qt::TextWordWrap, card.title);
    y += b.title - 8;
    if (b.results) {
        y += 8;
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(wp::lightText());
        for (const QString &result : shownResults(card)) {
            const QString line = QStringLiteral("· ") + result;
            const int h = textHeight(p.font(), line, inner);
            p.drawText(QRectF(left, y, inner, h), Qt::TextWordWrap, line);
            y += h + 2;
        }
        y -= 2;
    }
    if (card.footnote) {
        y += 8;
        p.setFont(VeltoTextStyles::bodyXs().font());
        p.setPen(wp::muted());
        p.drawText(QRectF(left, y, inner, b.footnote - 8), Qt::TextWordWrap, *card.footnote);
        y += b.footnote - 8;
    }
    // The 1 px divider sits in the middle of the 24 px band that follows.
    p.fillRect(QRectF(left, y + 11.5, inner, 1), wp::surface());
    y += 24;
    switch (goalCardAction(card)) {
    case GoalCardAction::Signed:
        paintVeltoGlyph(p, QRectF(left, y, 20, 20), VeltoGlyph::Check, wp::deepGold());
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(wp::secondaryText());
        p.drawText(QRectF(left + 28, y, inner - 28, 20), Qt::AlignVCenter | Qt::AlignLeft, kSigned);
        break;
    case GoalCardAction::CoSign: {
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(wp::tertiaryText());
        const int qh = textHeight(p.font(), kQuestion, inner);
        p.drawText(QRectF(left, y, inner, qh), Qt::TextWordWrap, kQuestion);
        const QRectF button = goalChatCardButton(card, r);
        p.setPen(Qt::NoPen);
        p.setBrush(wp::teal());
        p.drawRoundedRect(button, 8, 8);
        p.setFont(VeltoTextStyles::labelMd().font());
        p.setPen(Qt::white);
        p.drawText(button, Qt::AlignCenter, kCoSign);
        break;
    }
    case GoalCardAction::Incentive:
        paintVeltoGlyph(p, QRectF(left, y, 16, 16), VeltoGlyph::Check, wp::gold());
        p.setFont(VeltoTextStyles::labelSm().font());
        p.setPen(wp::gold());
        p.drawText(QRectF(left + 20, y, inner - 20, 16), Qt::AlignVCenter | Qt::AlignLeft, kIncentive);
        break;
    case GoalCardAction::None:
        break;
    }
    p.restore();
}

} // namespace velto
