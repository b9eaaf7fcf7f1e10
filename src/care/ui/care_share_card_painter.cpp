/*
 * Lays out, measures and paints a shared care day in a conversation row, and turns a press on it
 * into a route to the answer screen. shareCardTexts decides what the card says from the message: a
 * sent or received title, the label, kind and date, the answer prompt, or the unreadable note.
 * layoutShareCard fits those texts to a width, and both measure and paint call it, so paint, given
 * the measured rect, draws the same lines that measure counted. height() and paint walk the same
 * rows and gaps in the same order, so they must change together.
 */
#include "care/ui/care_share_card_painter.h"

#include "care/care_share_card.h"
#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "conversation/ui/row_paint.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"

#include <QPainter>

namespace velto {

namespace {

// What the card says, before it is laid out.
struct ShareCardTexts {
    bool readable = false;
    bool answer = false;
    CareEventKind kind = CareEventKind::Custom;
    QString title, label, when, action, note;
};

ShareCardTexts shareCardTexts(const ChatMessage &m)
{
    ShareCardTexts t;
    const CareShareCard *card = careShareCardOf(m);
    // Only the sender's own readable card gets the sent title; an unreadable body gets the general
    // title whoever sent it.
    t.title = m.isMine && card ? care_text::kShareCardSentTitle : care_text::kShareCardTitle;
    t.readable = card != nullptr;
    // Without a card, only the title and the unreadable note are shown, and kind stays Custom, so
    // a star is drawn as the icon.
    if (!card) {
        t.note = care_text::kShareCardUnreadable;
        return t;
    }
    t.kind = card->kind;
    t.label = card->label;
    const QString kind = careShareKindText(*card);
    // The kind and date are joined with " · ", or the date stands alone when the kind has no text.
    t.when = kind.isEmpty() ? careShareDateText(*card) : kind + QStringLiteral(" · ") + careShareDateText(*card);
    t.answer = CareShareCardPainter::offersAnswer(m);
    if (t.answer)
        t.action = care_text::kShareCardRespond;
    return t;
}

constexpr int kShareIcon = 16;
constexpr int kShareGap = 8;

// The card's texts laid out at most `maxWidth` wide, and the width they take. The
// peer's texts arrive bounded; the label still takes two lines at most.
struct ShareCardLayout {
    ShareCardTexts texts;
    RowText title, label, when, action, note, time;
    int width = 0;

    // For example, title 18, label 22, when 16, action 20 and time 14 give max(16,18)+8 + 22+2 +
    // 16+8 + 20+8 + 14 = 116.
    int height() const
    {
        int h = std::max(kShareIcon, title.height) + kShareGap;
        if (texts.readable) {
            if (!texts.label.isEmpty())
                h += label.height + 2;
            h += when.height + kShareGap;
        } else {
            h += note.height + kShareGap;
        }
        if (texts.answer)
            h += action.height + kShareGap;
        return h + time.height;
    }
};

ShareCardLayout layoutShareCard(const ChatMessage &m, int maxWidth)
{
    ShareCardLayout card;
    card.texts = shareCardTexts(m);
    const ShareCardTexts &t = card.texts;
    // The title is held to one line in the width left after the icon and gap.
    card.title = layoutRowText(t.title, VeltoTextStyles::labelSm(), maxWidth - kShareIcon - kShareGap, 1);
    // The natural width is at least 200 so a short title does not make a narrow card; the widest
    // label, date or action line can widen it further.
    int natural = std::max(kShareIcon + kShareGap + card.title.width, 200);
    if (t.readable) {
        if (!t.label.isEmpty())
            card.label = layoutRowText(t.label, VeltoTextStyles::titleMd(), maxWidth, 2);
        card.when = layoutRowText(t.when, VeltoTextStyles::bodySm(), maxWidth, 2);
        natural = std::max({natural, card.label.width, card.when.width});
    }
    if (t.answer) {
        card.action = layoutRowText(t.action, VeltoTextStyles::labelLg(), maxWidth, 1);
        natural = std::max(natural, card.action.width);
    }
    // The note and time are laid out only after the card width is fixed, so they wrap inside the
    // card instead of widening it.
    card.width = std::min(maxWidth, natural);
    if (!t.readable)
        card.note = layoutRowText(t.note, VeltoTextStyles::bodyXs(), card.width);
    card.time = layoutRowText(m.time, VeltoTextStyles::chatTimestamp(), card.width, 1);
    return card;
}

} // namespace

QStringList CareShareCardPainter::shownTexts(const ChatMessage &message)
{
    const ShareCardTexts t = shareCardTexts(message);
    QStringList out{t.title};
    if (t.readable) {
        if (!t.label.isEmpty())
            out << t.label;
        out << t.when;
    } else {
        out << t.note;
    }
    if (t.answer)
        out << t.action;
    return out;
}

bool CareShareCardPainter::offersAnswer(const ChatMessage &message)
{
    return !message.isMine && !message.isDeleted && careShareCardOf(message) != nullptr;
}

bool CareShareCardPainter::handles(const ChatMessage &message) const
{
    return !message.isDeleted && (careShareCardOf(message) || isUnreadableCareShare(message));
}

QSize CareShareCardPainter::measure(const ChatMessage &message, int maxWidth) const
{
    const ShareCardLayout card = layoutShareCard(message, maxWidth);
    return {card.width, card.height()};
}

void CareShareCardPainter::paint(QPainter &p, const QRect &rect, const ChatMessage &message, bool) const
{
    const VeltoColors &c = veltoColors();
    // Laid out at the width measured: the same lines as measured.
    const ShareCardLayout card = layoutShareCard(message, rect.width());
    const ShareCardTexts &t = card.texts;
    const int x = rect.left();
    int y = rect.top();
    // The save/restore keeps the antialiasing change from reaching the text drawn after the icon.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintCareKindIcon(p, QRectF(x, y, kShareIcon, kShareIcon), t.kind, c.textSecondary);
    p.restore();
    // The title is centred on the 16-pixel icon: a 12-high title sits 2 lower, and a title taller
    // than 16 starts above the icon's top.
    drawRowText(&p, card.title, QPoint(x + kShareIcon + kShareGap, y + (kShareIcon - card.title.height) / 2),
                c.textSecondary);
    y += std::max(kShareIcon, card.title.height) + kShareGap;
    if (t.readable) {
        if (!t.label.isEmpty()) {
            drawRowText(&p, card.label, QPoint(x, y), c.textPrimary);
            y += card.label.height + 2;
        }
        drawRowText(&p, card.when, QPoint(x, y), c.textSecondary);
        y += card.when.height + kShareGap;
    } else {
        drawRowText(&p, card.note, QPoint(x, y), c.textSecondary);
        y += card.note.height + kShareGap;
    }
    if (t.answer) {
        drawRowText(&p, card.action, QPoint(x, y), c.accentText);
        y += card.action.height + kShareGap;
    }
    drawRowText(&p, card.time, QPoint(x, y), c.textTertiary);
}

bool CareShareCardPainter::press(const ChatMessage &message, const QRect &rect, const QPoint &pos)
{
    // A press outside the rect, or on a card that offers no answer, returns false and leaves the
    // press unclaimed.
    if (!rect.contains(pos) || !offersAnswer(message))
        return false;
    // The share id came from the peer: it goes into the route as one path segment.
    emit locationRequested(careShareRespondLocation(careShareCardOf(message)->shareId));
    return true;
}

std::shared_ptr<const MessageKindView> careShareKindView()
{
    // The view is built once on the first call and shared by every later caller; each painters
    // call makes a new painter for the context's owner.
    static const std::shared_ptr<const MessageKindView> view = [] {
        auto v = std::make_shared<MessageKindView>();
        v->painters = [](const RowPainterContext &context) {
            return QList<RowContentPainter *>{new CareShareCardPainter(context.owner)};
        };
        return v;
    }();
    return view;
}

} // namespace velto
