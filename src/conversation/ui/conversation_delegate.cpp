/*
 * Lays out, paints and handles input for each row of a conversation list: a day label, a system
 * header pill, or a message bubble with its quote, text, covered spoilers, read-full link, link
 * card, footer and reaction chips. Everything starts in layout(), which builds a Layout of rects
 * and shaped text from the model index and the option rect; sizeHint, geometry, paint and
 * editorEvent each call it afresh, so hit areas match what was painted for the same rect. Content
 * messages go to the first registered RowContentPainter that handles them, and its frame decides
 * the shape around the content. Shared state is the static text cache, the optional row state for
 * revealed spoilers and the entrance scale, and the optional link previews.
 */
#include "conversation/ui/conversation_delegate.h"

#include "conversation/ui/conversation_row_state.h"
#include "conversation/ui/conversation_rows_model.h"
#include "conversation/ui/conversation_texts.h"
#include "conversation/ui/link_preview_card.h"
#include "conversation/ui/row_content_painter.h"
#include "conversation/ui/row_paint.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_toast.h"

#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <chrono>
#include <cmath>
#include <memory>

namespace velto {

namespace {

// Text bubbles: outer margins on the open and edge sides and above/below, inner
// padding, and the widest a bubble with its margins may be.
constexpr int kOpenSide = 40;
constexpr int kEdgeSide = 16;
constexpr int kOuterV = 3;
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kMaxOuter = 600;
// Also the room a header row always keeps above its pill, whether or not a day label is shown.
constexpr int kDayLabelHeight = 16 + 2 * 24 - 24; // text with room above and below
constexpr int kTimeGap = 2;
constexpr int kQuotePadH = 12, kQuotePadV = 4, kQuoteGap = 8;
constexpr int kLinkGap = 6, kLinkPad = 10;
constexpr int kChipGap = 4, kChipPadH = 8, kChipPadV = 2;
// Margin above and below the deleted box, in place of kOuterV.
constexpr int kBoxOuterV = 4;
constexpr int kMediaPad = 4;
constexpr int kCardPad = 16;
// kBesideBelow is the room under a picture drawn with the time beside it.
constexpr int kBesideGap = 4, kBesideBelow = 12;
constexpr int kMoreGap = 4;
constexpr int kCoveredPiece = 64; // characters of side-by-side covered spoilers laid out as one piece

// The application font at 11 pixels; layout and paint both call it for header rows, so the
// measured height and the drawn pill agree.
QFont smallFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
}

// Built once on first use; chipSize and paint share it, so a chip's measured width fits the emoji
// drawn in it.
const VeltoTextStyle &chipEmojiStyle()
{
    static const VeltoTextStyle s = VeltoTextStyles::bodyMd().withSize(13).withHeight(1.2);
    return s;
}

// A message's text laid out in the chat style; a text that wraps takes the whole
// width. Rows are measured and painted again and again while the text stays the
// same, so the shaped lines are kept for the texts seen last, within a bound on
// their bytes, with the boxes of the spoilers still covered (found once per layout,
// not per paint).
RowText messagePara(const QString &shown, int width, const QList<QTextLayout::FormatRange> &formats,
                    const QList<MarkedRange> &covered)
{
    RowTextCache &cache = ConversationDelegate::textCache();
    const VeltoTextStyle &style = VeltoTextStyles::chatMessage();
    const QFont font = style.font();
    // The key holds everything the result depends on: font, width, each format's start, length and
    // colour, each covered spoiler's number and span, and the text last. Two equal texts that
    // differ only in their spans therefore never share an entry.
    QString key = font.key() + QLatin1Char('|') + QString::number(width) + QLatin1Char('|');
    // Roughly 16 characters per range, so the appends below seldom reallocate.
    key.reserve(key.size() + shown.size() + 16 * (formats.size() + covered.size()) + 2);
    const auto addNumber = [&key](qint64 n, char after) {
        key += QString::number(n);
        key += QLatin1Char(after);
    };
    for (const QTextLayout::FormatRange &f : formats) {
        addNumber(f.start, ':');
        addNumber(f.length, ':');
        addNumber(f.format.foreground().color().rgba(), ';');
    }
    key += QLatin1Char('|');
    for (const MarkedRange &r : covered) {
        addNumber(r.number, ':');
        addNumber(r.start, ':');
        addNumber(r.length, ';');
    }
    key += QLatin1Char('|') + shown;
    // A hit skips both shaping and the search for spoiler boxes.
    if (std::optional<RowText> kept = cache.find(key))
        return *kept;
    RowText p = layoutRowText(shown, font, style.lineHeight(), width, 0, formats);
    // A wrapped text reports the full width, so its lines align within the bubble; e.g. at width
    // 400 a two-line text reports 400 even if its longest line is 380.
    if (p.layout->lineCount() > 1)
        p.width = width;
    // Boxes are searched only when some spoiler is still covered; with every spoiler revealed the
    // result has no boxes, and paint draws no covers.
    if (!covered.isEmpty())
        p.boxes = std::make_shared<const TextBoxes>(boxesOf(p, covered));
    // Stored after the boxes are set, so a later hit carries them too.
    cache.insert(key, p);
    return p;
}

// The filled path of a text bubble: corners of 18 except the bottom one on its own
// side, which is 5.
QPainterPath bubblePath(const QRect &bubble, bool mine)
{
    QPainterPath path;
    const qreal big = 18, tail = 5;
    // Inset by half a pixel so a 1-pixel stroke along the path stays inside the bubble's rect.
    const QRectF b = QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capped at half the height, so a bubble 30 high gets corners of 15 and becomes a pill instead
    // of overlapping arcs.
    const qreal r = std::min<qreal>(big, b.height() / 2);
    // The small corner is bottom right for own messages and bottom left for others'.
    const qreal bl = mine ? r : tail, br = mine ? tail : r;
    path.moveTo(b.left() + r, b.top());
    path.lineTo(b.right() - r, b.top());
    // Each negative sweep runs clockwise on screen, so the arcs trace the top-right, bottom-right,
    // bottom-left and top-left corners in turn.
    path.arcTo(QRectF(b.right() - 2 * r, b.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(b.right(), b.bottom() - br);
    path.arcTo(QRectF(b.right() - 2 * br, b.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(b.left() + bl, b.bottom());
    path.arcTo(QRectF(b.left(), b.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(b.left(), b.top() + r);
    path.arcTo(QRectF(b.left(), b.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

void fillBubble(QPainter *p, const QRect &bubble, bool mine)
{
    const VeltoColors &c = veltoColors();
    const QPainterPath path = bubblePath(bubble, mine);
    // Own bubbles get a flat fill, with no shadow or border.
    if (mine) {
        p->fillPath(path, c.bubbleMine);
        return;
    }
    // A soft shadow one pixel down, fading over a few pixels.
    QColor shadow = c.shadow;
    // Three layers from widest to narrowest, each shifted one pixel down: i = 3 widens the path 2
    // on each side and 3 at the bottom at 6 % of the shadow's alpha, i = 2 widens by 1 at 12 %,
    // and i = 1 is the path moved down at 18 %. The shadow is therefore darkest nearest the
    // bubble.
    for (int i = 3; i >= 1; --i) {
        shadow.setAlphaF(c.shadow.alphaF() * 0.06f * float(4 - i));
        p->fillPath(bubblePath(bubble.adjusted(-i + 1, 1, i - 1, i), mine), shadow);
    }
    // One drawPath fills the bubble over the shadow and strokes its 1-pixel border.
    p->setPen(QPen(c.border, 1));
    p->setBrush(c.bubbleTheirs);
    p->drawPath(path);
}

// The deleted mark: a circle struck through, on a 24 × 24 grid.
void drawDeletedIcon(QPainter *p, const QRectF &rect, const QColor &color)
{
    drawLineIcon(p, rect, color, [](QPainter &q) {
        q.drawEllipse(QPointF(12, 12), 9, 9);
        q.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
    });
}

// What the list shows for a message no painter draws: its kind's stand-in, else its
// preview, else its text.
QString standInText(const ChatMessage &m)
{
    if (const MessageKind *kind = m.content.kind()) {
        if (kind->standIn)
            return kind->standIn(m);
        return lastMessagePreview(m);
    }
    return m.text;
}

} // namespace

// Everything one row paints and answers clicks with.
struct ConversationDelegate::Layout {
    // Rects in row coordinates plus the row's height; geometry() returns only this part.
    RowGeometry g;
    ChatMessage m;
    // Header rows carry only day and headerText; layout returns before any message field is set.
    bool header = false;
    // False for header rows and for rows whose data holds no ChatMessage; paint and editorEvent
    // stop early on it.
    bool hasMessage = false;
    QString day;
    QString headerText;
    // Its shown string is what gets laid out, and its cut flag asks for the read-full link.
    MessageText parsed;
    RowText text;
    RowText quote;
    // As returned by the link previews for the message's first URL; null when there is none.
    const LinkCardState *card = nullptr;
    RowText cardTitle, cardDescription, cardDomain;
    RowText box;  // the deleted label
    RowText more; // "전체 보기" under a text cut short
    QString footerTime;
    // Left empty when the mark is not shown; paint tests for emptiness.
    QRect footerEdited, footerRead;
    QRect chipRow;
};

ConversationDelegate::ConversationDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

ConversationDelegate::~ConversationDelegate() = default;

// Replaces the whole list. Order matters, because painterFor takes the first painter that handles
// a message; the entries are held as QPointer, so a destroyed painter is skipped.
void ConversationDelegate::setContentPainters(QList<RowContentPainter *> painters)
{
    m_painters.clear();
    for (RowContentPainter *p : painters)
        m_painters.append(p);
}

// Optional; without it every spoiler stays covered, a tap reveals nothing, and sent bubbles play
// no entrance scale.
void ConversationDelegate::setRowState(ConversationRowState *state) { m_state = state; }

void ConversationDelegate::setLinkPreviews(LinkPreviewCards *cards) { m_links = cards; }

// One cache shared by every delegate, bounded by kTextCacheBytes and built on first use.
RowTextCache &ConversationDelegate::textCache()
{
    static RowTextCache cache(kTextCacheBytes);
    return cache;
}

// 72 % of the list, capped at 600; e.g. a list 1000 wide gives 600, and one 500 wide gives 360.
int ConversationDelegate::bubbleOuterWidth(int width) { return std::min(kMaxOuter, int(width * 0.72)); }

// Card frames use the same fraction without the 600 cap.
int ConversationDelegate::cardOuterWidth(int width) { return int(width * 0.72); }

// Width is the padding on both sides, a 1-pixel border on each side and the emoji; a count over
// one adds a 2-pixel gap and the number. Height is the emoji line height rounded up plus padding
// and border. paint insets the chip by the same amounts before drawing.
QSize ConversationDelegate::chipSize(const ReactionSummary &reaction)
{
    const QFontMetrics emoji(chipEmojiStyle().font());
    int w = 2 * kChipPadH + 2 + emoji.horizontalAdvance(reaction.emoji);
    if (reaction.count > 1)
        w += 2 + QFontMetrics(VeltoTextStyles::labelSm().font()).horizontalAdvance(QString::number(reaction.count));
    return QSize(w, int(std::ceil(chipEmojiStyle().lineHeight())) + 2 * kChipPadV + 2);
}

// First match wins; entries already destroyed are skipped, and null means the message is laid out
// as text.
RowContentPainter *ConversationDelegate::painterFor(const ChatMessage &message) const
{
    for (const QPointer<RowContentPainter> &p : m_painters)
        if (p && p->handles(message))
            return p.data();
    return nullptr;
}

// Rows stack top down: an optional day label, then the bubble for the message's kind, then the
// reaction chips. The height is the bottom reached minus the row's top. Nothing is kept between
// calls except the shaped main text in the cache.
ConversationDelegate::Layout ConversationDelegate::layout(const QStyleOptionViewItem &option,
                                                          const QModelIndex &index) const
{
    Layout l;
    // A zero width, as before the view has laid itself out, falls back to 400 so a height can
    // still be measured; sizeHint uses the same fallback.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const QRect r(option.rect.left(), option.rect.top(), width, 0);
    l.day = index.data(ConversationRowsModel::DayLabelRole).toString();
    // The bubble starts below the day label when one is shown.
    int top = r.top() + (l.day.isEmpty() ? 0 : kDayLabelHeight);
    if (index.data(ConversationRowsModel::KindRole).toInt() == ConversationRowsModel::Header) {
        l.header = true;
        l.headerText = index.data(Qt::DisplayRole).toString();
        // Day-label room, 12 above the pill, the pill at font height plus 8, and 12 below; paint
        // places the pill at the same offsets.
        l.g.height = kDayLabelHeight + 12 + QFontMetrics(smallFont()).height() + 8 + 12;
        return l;
    }
    const QVariant value = index.data(ConversationRowsModel::MessageRole);
    // A row with no message still keeps the room of its day label.
    if (!value.canConvert<ChatMessage>()) {
        l.g.height = top - r.top();
        return l;
    }
    l.hasMessage = true;
    l.m = value.value<ChatMessage>();
    const ChatMessage &m = l.m;
    RowGeometry &g = l.g;
    g.kind = bubbleKind(m);
    const bool mine = m.isMine;
    const int outer = bubbleOuterWidth(width);
    // Text room inside the bubble, never below 40; e.g. a list 500 wide gives outer 360, and 360 −
    // 40 − 16 − 32 = 272.
    const int maxInner = std::max(40, outer - kOpenSide - kEdgeSide - 2 * kPadH);
    // Own bubbles sit kEdgeSide in from the right edge, others kEdgeSide in from the left; the
    // width limits keep kOpenSide free on the other side.
    const auto place = [&](int w) { return mine ? r.left() + width - kEdgeSide - w : r.left() + kEdgeSide; };
    const QFont stamp = VeltoTextStyles::chatTimestamp().font();
    const QFontMetrics stampFm(stamp);
    l.footerTime = m.time;

    // The footer of text and media bubbles: time, then "수정됨" and "읽음" 4 apart.
    const auto layoutFooter = [&](int left, int y, int innerWidth) {
        const int h = stampFm.height();
        int w = stampFm.horizontalAdvance(m.time);
        int editedW = m.isEdited ? stampFm.horizontalAdvance(QStringLiteral("수정됨")) : 0;
        int readW = mine && m.isRead ? stampFm.horizontalAdvance(QStringLiteral("읽음")) : 0;
        const int total = w + (editedW ? 4 + editedW : 0) + (readW ? 4 + readW : 0);
        const int x = mine ? left + innerWidth - total : left;
        g.footer = QRect(x, y, total, h);
        int at = x + w;
        if (editedW) {
            l.footerEdited = QRect(at + 4, y, editedW, h);
            at += 4 + editedW;
        }
        if (readW)
            l.footerRead = QRect(at + 4, y, readW, h);
    };
    // The same total that layoutFooter computes, needed before any position is known so the bubble
    // can widen to fit the footer.
    const auto footerWidth = [&] {
        int w = stampFm.horizontalAdvance(m.time);
        if (m.isEdited)
            w += 4 + stampFm.horizontalAdvance(QStringLiteral("수정됨"));
        if (mine && m.isRead)
            w += 4 + stampFm.horizontalAdvance(QStringLiteral("읽음"));
        return w;
    };

    int bottom = top;
    // Only content messages look for a painter.
    RowContentPainter *painter = g.kind == BubbleKind::Content ? painterFor(m) : nullptr;
    g.painter = painter;

    switch (g.kind) {
    case BubbleKind::Deleted: {
        // A fixed box: 12 of padding across and 8 down, a 14-pixel icon and an 8-pixel gap before
        // the one-line label.
        const int padH = 12, padV = 8, icon = 14;
        QFont font = VeltoTextStyles::bodySm().font();
        font.setItalic(true);
        l.box =
            layoutRowText(QStringLiteral("삭제된 메시지"), font, VeltoTextStyles::bodySm().lineHeight(), maxInner, 1);
        const int h = std::max(icon, l.box.height) + 2 * padV;
        const int w = 2 * padH + icon + 8 + l.box.width;
        g.bubble = QRect(place(w), top + kBoxOuterV, w, h);
        // The label is centred vertically in the box.
        g.text = QRect(g.bubble.left() + padH + icon + 8, g.bubble.top() + (h - l.box.height) / 2, l.box.width,
                       l.box.height);
        bottom = g.bubble.bottom() + 1 + kBoxOuterV;
        break;
    }
    case BubbleKind::Content:
        if (painter) {
            const int timeW = stampFm.horizontalAdvance(m.time);
            switch (painter->frame()) {
            case RowContentPainter::Frame::Beside: {
                // No bubble: the picture with the time beside it, at the bottom.
                const QSize s = painter->measure(m, std::max(40, outer - kOpenSide - kEdgeSide - timeW - kBesideGap));
                const int w = s.width() + kBesideGap + timeW;
                const int x = place(w);
                // Own messages put the time on the picture's left, others on its right.
                g.content = QRect(mine ? x + timeW + kBesideGap : x, top + kOuterV, s.width(), s.height());
                // The time's bottom lines up with the picture's bottom.
                g.footer = QRect(mine ? x : g.content.right() + 1 + kBesideGap,
                                 g.content.bottom() + 1 - stampFm.height(), timeW, stampFm.height());
                g.bubble = g.content;
                bottom = g.content.bottom() + 1 + kBesideBelow;
                break;
            }
            case RowContentPainter::Frame::Bare: {
                // The content draws its own box and time.
                const QSize s = painter->measure(m, outer - kOpenSide - kEdgeSide);
                g.content = QRect(place(s.width()), top + kOuterV, s.width(), s.height());
                g.bubble = g.content;
                bottom = g.content.bottom() + 1 + kOuterV;
                break;
            }
            case RowContentPainter::Frame::Card: {
                // A quiet card as wide as its content, up to 72 % of the list with no further cap.
                const int cardMax = std::max(80, cardOuterWidth(width) - 2 * kEdgeSide) - 2 * kCardPad;
                const QSize s = painter->measure(m, cardMax);
                const int w = s.width() + 2 * kCardPad;
                g.bubble = QRect(place(w), top + kOuterV, w, s.height() + 2 * kCardPad);
                g.content = g.bubble.adjusted(kCardPad, kCardPad, -kCardPad, -kCardPad);
                bottom = g.bubble.bottom() + 1 + kOuterV;
                break;
            }
            case RowContentPainter::Frame::Bubble: {
                // A photo or file in the bubble's look, the time under it.
                const int maxContent = outer - kOpenSide - kEdgeSide - 2 * kMediaPad;
                const QSize s = painter->measure(m, std::max(40, maxContent));
                // The bubble is as wide as the wider of the media and the footer.
                const int inner = std::max(s.width(), footerWidth());
                const int w = inner + 2 * kMediaPad;
                // Top padding, the media, the gap, one footer line, and 6 under it.
                const int h = kMediaPad + s.height() + kTimeGap + stampFm.height() + 6;
                g.bubble = QRect(place(w), top + kOuterV, w, h);
                g.content = QRect(mine ? g.bubble.right() + 1 - kMediaPad - s.width() : g.bubble.left() + kMediaPad,
                                  g.bubble.top() + kMediaPad, s.width(), s.height());
                // The footer sits 10 in from each side of the bubble, not at the media padding.
                layoutFooter(g.bubble.left() + 10, g.content.bottom() + 1 + kTimeGap, w - 20);
                bottom = g.bubble.bottom() + 1 + kOuterV;
                break;
            }
            }
            break;
        }
        [[fallthrough]];
    case BubbleKind::SentText:
    case BubbleKind::ReceivedText: {
        // False only in that fall-through case, so such rows get no reply quote, mentions,
        // spoilers or link card.
        const bool plain = g.kind == BubbleKind::SentText || g.kind == BubbleKind::ReceivedText;
        const VeltoColors &c = veltoColors();
        int y = top + kOuterV + kPadV;
        int inner = 0;
        if (plain && m.replyPreview) {
            // The reply preview takes at most 2 lines within the room left after its padding.
            l.quote = layoutRowText(*m.replyPreview, VeltoTextStyles::bodySm(), maxInner - 2 * kQuotePadH, 2);
            inner = std::max(inner, l.quote.width + 2 * kQuotePadH);
        }
        QList<QTextLayout::FormatRange> formats;
        QList<MarkedRange> covered;
        if (plain) {
            l.parsed = parseBubbleText(m.text);
            for (const TextRun &run : l.parsed.runs) {
                QTextLayout::FormatRange f;
                f.start = run.start;
                f.length = run.length;
                if (run.kind == TextRun::Mention) {
                    f.format.setFontWeight(QFont::Bold);
                    f.format.setForeground(mine ? c.bubbleMineText : c.accent);
                } else if (run.kind == TextRun::Spoiler && !(m_state && m_state->isRevealed(m.seq, run.spoiler))) {
                    covered.append({run.spoiler, run.start, run.length});
                    // Covered words are laid out unseen, so painting needs no
                    // pass per spoiler; covered runs side by side share one range,
                    // up to a short length. Each range is shaped as a piece of its
                    // own, and finding an x inside a piece walks it from its start:
                    // short pieces keep the boxes of thousands of spoilers linear.
                    if (!formats.isEmpty() && formats.back().start + formats.back().length == run.start &&
                        formats.back().length < kCoveredPiece &&
                        formats.back().format.foreground().color() == Qt::transparent) {
                        formats.back().length += run.length;
                        continue;
                    }
                    f.format.setForeground(Qt::transparent);
                } else {
                    continue;
                }
                formats.append(f);
            }
        } else {
            l.parsed = parseBubbleText(QString());
            l.parsed.shown = standInText(m);
            // A kind's stand-in is short by nature; a bound keeps it so.
            l.parsed.shown.truncate(kBubbleTextLimit);
            l.parsed.runs = {{TextRun::Plain, 0, int(l.parsed.shown.size())}};
        }
        // Laid out at the full inner width; a text that wraps then reports that width.
        l.text = messagePara(l.parsed.shown, maxInner, formats, covered);
        inner = std::max(inner, l.text.width);
        if (plain && m_links) {
            // Only the first URL in the raw text gets a card.
            if (const auto url = firstUrl(m.text))
                l.card = m_links->card(m.seq, *url);
        }
        int cardW = 0;
        if (l.card) {
            // The preview's maximum width or the inner width, whichever is smaller; the card's
            // text is inset by kLinkPad on both sides.
            cardW = std::min(LinkPreviewCards::kMaxWidth, maxInner);
            const int textW = cardW - 2 * kLinkPad;
            // The title falls back to the domain, and the title and the description take up to 2
            // lines each; the domain is elided to a single line.
            l.cardTitle = layoutRowText(l.card->preview.title.value_or(l.card->domain).trimmed(),
                                        VeltoTextStyles::bodySm().withWeight(600), textW, 2);
            const QString description = l.card->preview.description.value_or(QString()).trimmed();
            if (!description.isEmpty())
                l.cardDescription = layoutRowText(description, VeltoTextStyles::bodyXs(), textW, 2);
            l.cardDomain = layoutRowText(
                QFontMetrics(VeltoTextStyles::bodyXs().font()).elidedText(l.card->domain, Qt::ElideRight, textW),
                VeltoTextStyles::bodyXs(), textW, 1);
            inner = std::max(inner, cardW);
        }
        // Counted last, so even a short message leaves room for its time and marks.
        inner = std::max(inner, footerWidth());
        const int w = inner + 2 * kPadH;
        const int x = place(w);
        const int left = x + kPadH;
        // Own bubbles right-align every part within inner; others left-align.
        const auto alignX = [&](int itemW) { return mine ? left + inner - itemW : left; };
        if (l.quote.layout) {
            const int qw = l.quote.width + 2 * kQuotePadH;
            g.quote = QRect(alignX(qw), y, qw, l.quote.height + 2 * kQuotePadV);
            y = g.quote.bottom() + 1 + kQuoteGap;
        }
        g.text = QRect(alignX(l.text.width), y, l.text.width, l.text.height);
        y = g.text.bottom() + 1;
        // cut marks a text the parser shortened; the read-full label sits kMoreGap under it, and a
        // tap on it requests the full text.
        if (l.parsed.cut) {
            l.more = layoutRowText(conversation_text::readFullText(), VeltoTextStyles::bodySm().withWeight(600),
                                   maxInner, 1);
            g.more = QRect(alignX(l.more.width), y + kMoreGap, l.more.width, l.more.height);
            y = g.more.bottom() + 1;
        }
        if (l.card) {
            y += kLinkGap;
            int h = kLinkPad;
            // With a picture, the picture's height (cardW over kPictureAspect) plus 8 replaces the
            // top padding, which is where paint starts the title.
            if (l.card->preview.imageUrl)
                h = int(cardW / LinkPreviewCards::kPictureAspect) + 8;
            h += l.cardTitle.height + (l.cardDescription.layout ? 2 + l.cardDescription.height : 0) + 2 +
                 l.cardDomain.height + kLinkPad;
            g.link = QRect(alignX(cardW), y, cardW, h);
            if (l.card->preview.imageUrl)
                g.picture = QRect(g.link.left(), g.link.top(), cardW, int(cardW / LinkPreviewCards::kPictureAspect));
            y = g.link.bottom() + 1;
        }
        y += kTimeGap;
        layoutFooter(left, y, inner);
        y = g.footer.bottom() + 1 + kPadV;
        // The bubble runs from its top margin down to kPadV below the footer.
        g.bubble = QRect(x, top + kOuterV, w, y - (top + kOuterV));
        bottom = g.bubble.bottom() + 1 + kOuterV;
        // Spoilers still covered, as boxes over their words (one per line they take),
        // found when the text was laid out.
        if (l.text.boxes) {
            g.hiddenSpoilers.reserve(l.text.boxes->each.size());
            for (const auto &[spoiler, box] : l.text.boxes->each)
                g.hiddenSpoilers.append({spoiler, box.translated(g.text.topLeft()).toAlignedRect()});
        }
        break;
    }
    }

    // Reactions under the bubble, wrapping, 16 in from the bubble's side.
    if (g.kind != BubbleKind::Deleted) {
        // Chips wrap at the outer width less the edge margin; a chip wider than that still takes a
        // line of its own, because wrapping requires lineX > 0.
        const int wrap = std::max(40, outer - kEdgeSide);
        int lineX = 0, y = bottom, rowH = 0;
        QList<QRect> local;
        for (const ReactionSummary &reaction : m.reactions) {
            // Reactions with no count are skipped in both lists together, so chips and
            // chipReactions stay index-aligned for paint and activate.
            if (reaction.count <= 0)
                continue;
            const QSize s = chipSize(reaction);
            if (lineX > 0 && lineX + s.width() > wrap) {
                y += rowH + kChipGap;
                lineX = 0;
                rowH = 0;
            }
            local.append(QRect(lineX, y, s.width(), s.height()));
            g.chipReactions.append(reaction);
            lineX += s.width() + kChipGap;
            rowH = std::max(rowH, s.height());
        }
        for (QRect rect : local) {
            // Own messages lay their chips out from the right edge leftwards.
            rect.moveLeft(mine ? r.left() + width - kEdgeSide - rect.left() - rect.width()
                               : r.left() + kEdgeSide + rect.left());
            g.chips.append(rect);
        }
        if (!local.isEmpty())
            bottom = y + rowH + 4;
    }
    g.height = bottom - r.top();
    return l;
}

// The rects and height without the shaped text, from a full layout.
ConversationDelegate::RowGeometry ConversationDelegate::geometry(const QStyleOptionViewItem &option,
                                                                 const QModelIndex &index) const
{
    return layout(option, index).g;
}

// Height from a full layout, with the same width fallback that layout uses.
QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return QSize(width, layout(option, index).g.height);
}

// Recomputes the layout rather than keeping one from sizeHint; the main text's shaping comes from
// the text cache.
void ConversationDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    const Layout l = layout(option, index);
    // Restored on every return path, so transforms, pens and fonts set here never carry over to
    // other rows.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (!l.day.isEmpty()) {
        p->setFont(VeltoTextStyles::bodyXs().font());
        p->setPen(c.textTertiary);
        p->drawText(QRect(r.left(), r.top(), r.width(), kDayLabelHeight), Qt::AlignCenter, l.day);
    }
    if (l.header) {
        // The system pill under the day label.
        const QFontMetrics fm(smallFont());
        const int top = r.top() + kDayLabelHeight;
        // A pill 32 wider and 8 taller than its text, centred across the row.
        const QRect pill(r.center().x() - (fm.horizontalAdvance(l.headerText) + 32) / 2, top + 12,
                         fm.horizontalAdvance(l.headerText) + 32, fm.height() + 8);
        p->setPen(Qt::NoPen);
        p->setBrush(c.bubbleSystem);
        p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p->setFont(smallFont());
        p->setPen(c.bubbleSystemText);
        p->drawText(pill, Qt::AlignCenter, l.headerText);
        p->restore();
        return;
    }
    if (!l.hasMessage) {
        p->restore();
        return;
    }
    const RowGeometry &g = l.g;
    const ChatMessage &m = l.m;
    const bool mine = m.isMine;
    const bool focused = option.state & QStyle::State_HasFocus;

    // The entrance of a just-sent bubble scales it up from 0.9 about its centre.
    if (m_state && g.kind == BubbleKind::SentText) {
        // Only sent text bubbles animate. The scale is about the bubble's centre, so it grows in
        // place, and it stays on the painter for the rest of the row, reaction chips included.
        const double scale = m_state->springScale(m.seq, const_cast<QWidget *>(option.widget));
        if (scale != 1.0) {
            const QPointF centre = QRectF(g.bubble).center();
            p->translate(centre);
            p->scale(scale, scale);
            p->translate(-centre);
        }
    }

    const QColor ink = mine ? c.bubbleMineText : c.bubbleTheirsText;
    QColor stampColor = mine ? c.bubbleMineText : c.textTertiary;
    // Own timestamps are the bubble's text colour at 60 % alpha.
    if (mine)
        stampColor.setAlphaF(0.6);
    // Draws into the rects laid out earlier. The time gets its own advance width at the footer's
    // left, so a right-aligned footer starts there. The read mark switches the pen last, so the
    // success colour touches only that mark.
    const auto drawFooter = [&] {
        p->setFont(VeltoTextStyles::chatTimestamp().font());
        p->setPen(stampColor);
        const QFontMetrics fm(p->font());
        p->drawText(QRect(g.footer.left(), g.footer.top(), fm.horizontalAdvance(m.time), g.footer.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, m.time);
        if (!l.footerEdited.isEmpty())
            p->drawText(l.footerEdited, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("수정됨"));
        if (!l.footerRead.isEmpty()) {
            p->setPen(c.success);
            p->drawText(l.footerRead, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("읽음"));
        }
    };
    // Strokes the given outline over everything drawn before, and only when the row has keyboard
    // focus.
    const auto focusRing = [&](const QPainterPath &path) {
        if (!focused)
            return;
        p->setPen(QPen(c.accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
    };

    switch (g.kind) {
    case BubbleKind::Deleted: {
        QPainterPath path;
        // A quarter-pixel inset keeps the half-pixel border inside the box.
        path.addRoundedRect(QRectF(g.bubble).adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
        p->fillPath(path, c.surface);
        p->setPen(QPen(c.border, 0.5));
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
        const int icon = 14;
        // The icon sits 12 in from the left, centred vertically with a 1-pixel nudge down.
        drawDeletedIcon(p, QRectF(g.bubble.left() + 12, g.bubble.center().y() + 1 - icon / 2.0, icon, icon),
                        c.textTertiary);
        drawRowText(p, l.box, g.text.topLeft(), c.textTertiary);
        focusRing(path);
        break;
    }
    case BubbleKind::Content:
        if (g.painter) {
            // Each painter draws inside its own save and restore, so its state changes stay inside
            // it.
            const auto paintContent = [&] {
                p->save();
                g.painter->paint(*p, g.content, m, mine);
                p->restore();
            };
            switch (g.painter->frame()) {
            case RowContentPainter::Frame::Bubble:
                fillBubble(p, g.bubble, mine);
                paintContent();
                drawFooter();
                focusRing(bubblePath(g.bubble, mine));
                break;
            case RowContentPainter::Frame::Card: {
                QPainterPath path;
                path.addRoundedRect(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                p->fillPath(path, c.surface);
                p->setPen(QPen(c.border, 1));
                p->drawPath(path);
                paintContent();
                focusRing(path);
                break;
            }
            case RowContentPainter::Frame::Beside:
                paintContent();
                drawFooter();
                // Frames with no bubble of their own get the ring on the painter's outline of its
                // content.
                focusRing(g.painter->outline(g.content));
                break;
            case RowContentPainter::Frame::Bare:
                paintContent();
                focusRing(g.painter->outline(g.content));
                break;
            }
            break;
        }
        [[fallthrough]];
    case BubbleKind::SentText:
    case BubbleKind::ReceivedText: {
        fillBubble(p, g.bubble, mine);
        if (!g.quote.isEmpty()) {
            QPainterPath quote;
            quote.addRoundedRect(QRectF(g.quote), 8, 8);
            // The quote's background is its ink at 8 % alpha.
            QColor back = mine ? c.bubbleMineText : c.textPrimary;
            back.setAlphaF(0.08);
            p->fillPath(quote, back);
            p->save();
            // Clipped to the rounded quote so the 2-pixel accent bar on its left follows the
            // corners.
            p->setClipPath(quote);
            p->fillRect(QRect(g.quote.left(), g.quote.top(), 2, g.quote.height()), c.accent);
            p->restore();
            QColor muted = mine ? c.bubbleMineText : c.textTertiary;
            if (mine)
                muted.setAlphaF(0.75);
            drawRowText(p, l.quote, g.quote.topLeft() + QPoint(kQuotePadH, kQuotePadV), muted);
        }
        p->setFont(VeltoTextStyles::chatMessage().font());
        drawRowText(p, l.text, g.text.topLeft(), ink);
        if (!g.more.isEmpty())
            drawRowText(p, l.more, g.more.topLeft(), mine ? c.bubbleMineText : c.accent);
        // Covers go over the text after it is drawn, because the covered words were laid out
        // transparent. There is one rounded rect per joined box, in the ink at alpha 64 of 255.
        if (l.text.boxes) {
            QColor cover = ink;
            cover.setAlpha(64);
            p->setPen(Qt::NoPen);
            p->setBrush(cover);
            const QPointF origin = g.text.topLeft();
            for (const QRectF &box : l.text.boxes->joined)
                p->drawRoundedRect(box.translated(origin).toAlignedRect(), 3, 3);
        }
        if (l.card) {
            QPainterPath card;
            card.addRoundedRect(QRectF(g.link).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p->fillPath(card, c.surface);
            if (!g.picture.isEmpty()) {
                p->save();
                p->setClipPath(card);
                // A ready picture is drawn scaled into its rect, and a loading picture or one with
                // none gets a muted fill. Any other state leaves the card's surface showing.
                if (l.card->picture == LinkCardState::Picture::Ready)
                    p->drawImage(g.picture, l.card->image);
                else if (l.card->picture == LinkCardState::Picture::Loading ||
                         l.card->picture == LinkCardState::Picture::None)
                    p->fillRect(g.picture, c.surfaceMuted);
                p->restore();
            }
            p->setPen(QPen(c.border, 1));
            p->setBrush(Qt::NoBrush);
            p->drawPath(card);
            // The title starts kLinkPad below the card's top, or 8 below the picture, as layout
            // reserved.
            int y = (g.picture.isEmpty() ? g.link.top() + kLinkPad : g.picture.bottom() + 1 + 8);
            const int x = g.link.left() + kLinkPad;
            drawRowText(p, l.cardTitle, QPoint(x, y), c.textPrimary);
            y += l.cardTitle.height;
            if (l.cardDescription.layout) {
                drawRowText(p, l.cardDescription, QPoint(x, y + 2), c.textSecondary);
                y += 2 + l.cardDescription.height;
            }
            drawRowText(p, l.cardDomain, QPoint(x, y + 2), c.textTertiary);
        }
        drawFooter();
        focusRing(bubblePath(g.bubble, mine));
        break;
    }
    }

    // Reaction chips: the user's own in the accent tint.
    const QFont emoji = chipEmojiStyle().font();
    const QFont count = VeltoTextStyles::labelSm().font();
    for (int i = 0; i < g.chips.size(); ++i) {
        const QRect chip = g.chips[i];
        const ReactionSummary &reaction = g.chipReactions[i];
        const QRectF pill = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(reaction.mine ? c.accent : c.border, 1));
        p->setBrush(reaction.mine ? c.accentSubtle : c.surface);
        p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p->setFont(emoji);
        p->setPen(c.textPrimary);
        const int emojiW = QFontMetrics(emoji).horizontalAdvance(reaction.emoji);
        // Inset by the padding plus the 1-pixel border, the same amounts chipSize added.
        const QRect inner = chip.adjusted(kChipPadH + 1, kChipPadV + 1, -kChipPadH - 1, -kChipPadV - 1);
        p->drawText(QRect(inner.left(), inner.top(), emojiW, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    reaction.emoji);
        if (reaction.count > 1) {
            p->setFont(count);
            p->setPen(c.textSecondary);
            p->drawText(QRect(inner.left() + emojiW + 2, inner.top(), inner.width() - emojiW - 2, inner.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, QString::number(reaction.count));
        }
    }
    p->restore();
}

// Hit-tests pos against the row's parts in a fixed order, the first hit winning: chips, painter
// content, covered spoilers, the read-full label, the quote, the link card. Returns true when the
// press was taken, which editorEvent passes on as handled.
bool ConversationDelegate::activate(const Layout &l, const ChatMessage &m, const QPoint &pos,
                                    const QStyleOptionViewItem &option)
{
    const RowGeometry &g = l.g;
    for (int i = 0; i < g.chips.size(); ++i) {
        if (!g.chips[i].contains(pos))
            continue;
        // Only the user's own reaction is taken back from its chip.
        if (g.chipReactions[i].mine)
            emit reactionChipActivated(m.seq, g.chipReactions[i].emoji);
        return true;
    }
    // The painter decides whether it takes the press.
    if (!g.content.isEmpty() && g.content.contains(pos) && g.painter)
        return g.painter->press(m, g.content, pos);
    for (const auto &spoiler : g.hiddenSpoilers) {
        if (spoiler.second.contains(pos)) {
            // The reveal is recorded in the row state; the next layout then leaves that spoiler
            // uncovered and drops its hit box.
            if (m_state)
                m_state->reveal(m.seq, spoiler.first);
            return true;
        }
    }
    if (!g.more.isEmpty() && g.more.contains(pos)) {
        emit fullTextRequested(m.seq);
        return true;
    }
    if (!g.quote.isEmpty() && g.quote.contains(pos)) {
        // A quote with no reply seq is still taken but does nothing.
        if (m.replySeq)
            emit quoteActivated(*m.replySeq);
        return true;
    }
    if (!g.link.isEmpty() && g.link.contains(pos) && l.card) {
        // A tap copies the address; the card never opens it.
        QApplication::clipboard()->setText(l.card->url);
        // The toast needs the option's widget; the copy and the signal happen either way.
        if (option.widget)
            VeltoToast::show(const_cast<QWidget *>(option.widget), QStringLiteral("링크를 복사했어요"),
                             std::chrono::milliseconds(2000));
        emit linkCopied(l.card->url);
        return true;
    }
    return false;
}

bool ConversationDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only left-button releases act; presses and other buttons are not taken.
        if (e->button() != Qt::LeftButton)
            return false;
        const Layout l = layout(option, index);
        if (!l.hasMessage)
            return false;
        // The event position and the laid-out rects share the view's coordinates, the same ones
        // option.rect uses.
        return activate(l, l.m, e->position().toPoint(), option);
    }
    if (event->type() == QEvent::KeyPress) {
        // The keyboard path to a row's first interactive part: content that takes
        // the key (a view-once photo), then the next covered spoiler, the quote, the
        // link card.
        auto *e = static_cast<QKeyEvent *>(event);
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter && e->key() != Qt::Key_Space)
            return false;
        const Layout l = layout(option, index);
        if (!l.hasMessage)
            return false;
        const RowGeometry &g = l.g;
        // Each key goes through activate at the centre of the chosen part, so keyboard and mouse
        // share one path and activate's order still applies. Each press reveals only the first
        // covered spoiler.
        if (g.painter && g.painter->activatesByKey(l.m))
            return activate(l, l.m, g.content.center(), option);
        if (!g.hiddenSpoilers.isEmpty())
            return activate(l, l.m, g.hiddenSpoilers.first().second.center(), option);
        if (!g.quote.isEmpty())
            return activate(l, l.m, g.quote.center(), option);
        if (!g.link.isEmpty())
            return activate(l, l.m, g.link.center(), option);
        if (!g.more.isEmpty())
            return activate(l, l.m, g.more.center(), option);
        return false;
    }
    // Every other event goes to the base delegate unchanged.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velto
