// The conversation's bubbles: the text rules (links, domains, mentions, spoilers),
// the bubble chosen for each kind of message, widths on wide and narrow windows,
// and clicks on painted parts through a plain list view.
#include "conversation/conversation_controller.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_row_state.h"
#include "conversation/ui/conversation_rows_model.h"
#include "conversation/ui/link_preview_card.h"
#include "conversation/ui/message_text.h"
#include "conversation/ui/row_content_painter.h"
#include "conversation/ui/media_bubble.h"
#include "conversation/ui/row_media_cache.h"
#include "conversation/ui/typing_indicator.h"
#include "conversation/ui/view_once_painter.h"
#include "conversation/ui/voice_row_painter.h"
#include "ui/theme/motion_settings.h"
#include "conversation/ui/conversation_screen.h"
#include "core/auth_service.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "core/core_providers.h"
#include "foundation/local_database.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_providers.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "conversation/ui/conversation_sheets.h"
#include "conversation/ui/row_paint.h"
#include "fake_link_pages.h"
#include "fake_service.h"
#include "hostile_http_server.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_container.h"
#include "test_accounts.h"
#include "conversation_devices.h"
#include "test_pictures.h"
#include "bubble_harness.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Builds a message with only its sequence, body, side and a fixed time set; every other field
// keeps ChatMessage's default, so content, reactions and reply fields stay as the type leaves them
// unless a test sets them.
ChatMessage text(qint64 seq, const QString &body, bool mine = false)
{
    ChatMessage m;
    m.seq = seq;
    m.text = body;
    m.isMine = mine;
    // The same time string goes into every row, so footers measure alike and width comparisons
    // between rows don't depend on the clock.
    m.time = QStringLiteral("오후 3:07");
    return m;
}

// A media reference with a fixed id and a size of 2048 bytes; only the mime type and the view-once
// flag vary between callers.
MediaRef media(const QString &mime, bool once = false)
{
    MediaRef r;
    r.mediaId = QStringLiteral("m1");
    r.mime = mime;
    // 2048 bytes is what the accessibility case later hears as "2 KB".
    r.size = 2048;
    r.viewOnce = once;
    return r;
}

// Draws a photo as a fixed box in the bubble and records presses.
class BoxPainter final : public RowContentPainter {
public:
    // Content from this painter sits inside the normal bubble frame, so the bubble and the footer
    // are still laid out around it.
    Frame frame() const override { return Frame::Bubble; }
    // Claims any message with media that is not voice, so the PNG photo in the click case goes to
    // it while a voice message would not.
    bool handles(const ChatMessage &m) const override { return mediaOf(m) && !mediaOf(m)->isVoice(); }
    // Width is 240 capped by the space offered and height is always 180, so on a 1000-pixel window
    // the content rectangle comes out at exactly 240 by 180.
    QSize measure(const ChatMessage &, int maxWidth) const override { return QSize(std::min(240, maxWidth), 180); }
    void paint(QPainter &p, const QRect &rect, const ChatMessage &, bool) const override { p.fillRect(rect, Qt::gray); }
    // Records the sequence of each pressed message and answers true every time, so a case can
    // check which row a click reached.
    bool press(const ChatMessage &m, const QRect &, const QPoint &) override
    {
        pressed.append(m.seq);
        return true;
    }
    // Sequences of pressed messages, in the order the presses arrived.
    QList<qint64> pressed;
};

} // namespace

// Each case pairs a text with the link expected from firstUrl: trailing punctuation, brackets and
// quotes are dropped, the scheme's case is kept, only the first of two links counts, non-ASCII
// hosts and paths stay whole, and ftp, bare www and empty text give no link.
TEST(MessageText, FirstUrlFindsTheFirstAddressWithoutTrailingPunctuation)
{
    // An empty url means the text must yield no link at all.
    struct Case {
        QString text;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {QStringLiteral("see https://a.example/x."), QStringLiteral("https://a.example/x")},
        {QStringLiteral("(https://a.example/p)."), QStringLiteral("https://a.example/p")},
        {QStringLiteral("HTTP://UPPER.example/A"), QStringLiteral("HTTP://UPPER.example/A")},
        {QStringLiteral("two http://one.example then https://two.example"), QStringLiteral("http://one.example")},
        {QStringLiteral("<https://x.example/a?b=1&c=2>"), QStringLiteral("https://x.example/a?b=1&c=2")},
        {QStringLiteral("\"https://q.example/'\""), QStringLiteral("https://q.example/")},
        {QStringLiteral("링크 https://한글.example/경로, 끝"), QStringLiteral("https://한글.example/경로")},
        {QStringLiteral("ftp://no.example www.no.example"), std::nullopt},
        {QStringLiteral("no link here"), std::nullopt},
        {QString(), std::nullopt},
    };
    // The text is streamed into each failure so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(firstUrl(c.text), c.url) << c.text.toStdString();
}

// linkDomain drops the scheme, port, path and query, lower-cases the host and strips only a
// leading www; an address with no host or with a space in it comes back unchanged.
TEST(MessageText, DomainIsTheHostWithoutALeadingWww)
{
    struct Case {
        QString address;
        QString domain;
    };
    const Case cases[] = {
        {QStringLiteral("https://www.example.com/a"), QStringLiteral("example.com")},
        {QStringLiteral("https://news.example.org:8443/x?y"), QStringLiteral("news.example.org")},
        {QStringLiteral("http://WWW.Example.com"), QStringLiteral("example.com")}, // hosts are lower-cased
        // Only a leading "www." goes; one inside the name stays.
        {QStringLiteral("https://awww.example/"), QStringLiteral("awww.example")},
        {QStringLiteral("https://a.www.example/"), QStringLiteral("a.www.example")},
        {QStringLiteral("http://"), QStringLiteral("http://")},
        {QStringLiteral("https://exa mple.com"), QStringLiteral("https://exa mple.com")},
    };
    // Each address is printed with its failure, since several cases look alike.
    for (const Case &c : cases)
        EXPECT_EQ(linkDomain(c.address), c.domain) << c.address.toStdString();
}

TEST(MessageText, MentionsAndSpoilersSplitTheText)
{
    using K = TextRun::Kind;
    struct Case {
        QString text;
        QString shown;
        QList<TextRun> runs;
    };
    // Bars that never close, or close around nothing as in "||||", stay as typed text in a single
    // plain run.
    const Case cases[] = {
        {QStringLiteral("@all 모여"), QStringLiteral("@all 모여"), {{K::Mention, 0, 4}, {K::Plain, 4, 3}}},
        {QStringLiteral("@전체 확인"), QStringLiteral("@전체 확인"), {{K::Mention, 0, 3}, {K::Plain, 3, 3}}},
        {QStringLiteral("hi @민수야!"), QStringLiteral("hi @민수야!"), {{K::Plain, 0, 3}, {K::Mention, 3, 5}}},
        // An at sign inside a word starts a mention there.
        {QStringLiteral("mail@host.kr"), QStringLiteral("mail@host.kr"), {{K::Plain, 0, 4}, {K::Mention, 4, 8}}},
        // An at sign followed by a space stays plain, so the text's spoilers count.
        {QStringLiteral("@ ||x||"), QStringLiteral("@ x"), {{K::Plain, 0, 2}, {K::Spoiler, 2, 1, 0}}},
        // A mention and a spoiler: the bars stay as typed.
        {QStringLiteral("@a ||b||"), QStringLiteral("@a ||b||"), {{K::Mention, 0, 2}, {K::Plain, 2, 6}}},
        {QStringLiteral("답은 ||비밀|| 이야"),
         QStringLiteral("답은 비밀 이야"),
         {{K::Plain, 0, 3}, {K::Spoiler, 3, 2, 0}, {K::Plain, 5, 3}}},
        {QStringLiteral("||a||||b||"), QStringLiteral("ab"), {{K::Spoiler, 0, 1, 0}, {K::Spoiler, 1, 1, 1}}},
        {QStringLiteral("||줄\n바꿈||"), QStringLiteral("줄\n바꿈"), {{K::Spoiler, 0, 4, 0}}},
        {QStringLiteral("||열림만"), QStringLiteral("||열림만"), {{K::Plain, 0, 5}}},
        {QStringLiteral("||||"), QStringLiteral("||||"), {{K::Plain, 0, 4}}},
    };
    // Both the shown text and its runs are checked, because a run list can be right while the
    // shown text still carries the bars.
    for (const Case &c : cases) {
        const MessageText parsed = parseMessageText(c.text);
        EXPECT_EQ(parsed.shown, c.shown) << c.text.toStdString();
        EXPECT_EQ(parsed.runs, c.runs) << c.text.toStdString();
    }
}

// parseBubbleText caps what a bubble shows at kBubbleTextLimit characters and sets cut when more
// was sent; each case gives the shown length, the cut flag, how many covered runs remain and a
// string that must never appear.
TEST(MessageText, BubblesShowABoundedStartAndNeverASpoilersWordsUncovered)
{
    using K = TextRun::Kind;
    // The limit is read from the code rather than written out, so the cases follow it if it
    // changes.
    const int limit = kBubbleTextLimit;
    struct Case {
        const char *name;
        QString text;
        int shown;      // characters shown
        bool cut;       // more than that was sent
        int spoilers;   // covered runs shown
        QString absent; // never in what is shown
    };
    // The secret is far longer than the limit, so its closing bars lie well past the cut and the
    // text before them must not leak.
    const QString secret = QString(QLatin1Char('x')).repeated(limit * 5 + 100);
    // In the surrogates case, limit minus one letters put the emoji's two code units at positions
    // limit minus one and limit; taking limit units would split the pair, so only limit minus one
    // are shown. The "spoilers" case has one spoiler per shown letter, so the covered count equals
    // the limit.
    const Case cases[] = {
        {"short", QStringLiteral("답은 ||비밀|| 이야"), 8, false, 1, QStringLiteral("||")},
        {"spoilers", QStringLiteral("||a||").repeated(4000), limit, true, limit, QStringLiteral("|")},
        {"one word", QString(512000, QLatin1Char('w')), limit, true, 0, {}},
        // A spoiler that closes only past what is read: neither bars nor words show.
        {"unclosed at the cut", QStringLiteral("앞 ||") + secret + QStringLiteral("||"), 2, true, 0,
         QStringLiteral("x")},
        // A pair of surrogates at the limit is left out whole.
        {"surrogates", QString(limit - 1, QLatin1Char('a')) + QStringLiteral("😀끝"), limit - 1, true, 0, {}},
        {"mentions", QStringLiteral("@민지 ").repeated(2000), limit, true, 0, {}},
    };
    // Every case checks the same invariants, whichever rule cut it.
    for (const Case &c : cases) {
        const MessageText parsed = parseBubbleText(c.text);
        EXPECT_EQ(parsed.shown.size(), c.shown) << c.name;
        EXPECT_EQ(parsed.cut, c.cut) << c.name;
        EXPECT_EQ(parsed.spoilerCount, c.spoilers) << c.name;
        // An empty absent string means the case has nothing that must stay hidden.
        if (!c.absent.isEmpty())
            EXPECT_FALSE(parsed.shown.contains(c.absent)) << c.name;
        // The runs still cover what is shown, in order and within it.
        int at = 0, spoilers = 0;
        // Runs must tile the shown text: each starts where the last ended, none is empty, and
        // together they reach exactly its end.
        for (const TextRun &run : parsed.runs) {
            EXPECT_EQ(run.start, at) << c.name;
            EXPECT_GT(run.length, 0) << c.name;
            at += run.length;
            spoilers += run.kind == K::Spoiler;
        }
        EXPECT_EQ(at, parsed.shown.size()) << c.name;
        EXPECT_EQ(spoilers, c.spoilers) << c.name;
    }
    // Within the limit a bubble shows what the text rules say.
    EXPECT_EQ(parseBubbleText(QStringLiteral("@a ||b||")).runs, parseMessageText(QStringLiteral("@a ||b||")).runs);
}

// readerParagraphs splits text into paragraphs no longer than the given bound, here 5, with
// covered letters replaced by a shade mark. For "답은 ||비밀 말||" the shown "답은 비밀 말" is 6 long; its
// last space within the first 5 is at 2, giving "답은", and the rest, "비밀 말", fits and is shaded
// letter by letter with its space kept.
TEST(MessageText, TheFullTextReaderCoversSpoilersInBoundedParagraphs)
{
    struct Case {
        const char *name;
        QString text;
        QStringList paragraphs;
    };
    // One shade mark stands in for each covered letter, so the reader keeps a spoiler's length and
    // its spaces while hiding its words.
    const QString shade(QChar(0x2591));
    const Case cases[] = {
        {"lines", QStringLiteral("하나\n둘"), {QStringLiteral("하나"), QStringLiteral("둘")}},
        {"spoiler",
         QStringLiteral("답은 ||비밀 말||"),
         {QStringLiteral("답은"), shade.repeated(2) + QLatin1Char(' ') + shade}},
        // Long lines break at their last space within the bound, else at the bound.
        {"words", QStringLiteral("abc defg hi"), {QStringLiteral("abc"), QStringLiteral("defg"), QStringLiteral("hi")}},
        {"one word", QStringLiteral("abcdefghij"), {QStringLiteral("abcde"), QStringLiteral("fghij")}},
        {"surrogates", QStringLiteral("abcd😀e"), {QStringLiteral("abcd"), QStringLiteral("😀e")}},
    };
    // With no space in "abcdefghij" the break falls at the bound; in "abcd😀e" a break at 5 would
    // split the emoji's pair, so it falls at 4.
    for (const Case &c : cases)
        EXPECT_EQ(readerParagraphs(c.text, 5), c.paragraphs) << c.name;
}

// Checks both bubbleKind and which of three painters, asked in a fixed order, claims each message,
// then lays every kind out through the delegate.
TEST(BubbleChoice, EachMessagePicksItsLookAndItsKindsPainterInOrder)
{
    // A voice clip marked view-once: the voice painter comes first in the order below, so it wins
    // over the view-once painter.
    ChatMessage voiceOnce = text(6, QString());
    voiceOnce.content = mediaContent(media(QStringLiteral("audio/ogg"), true)); // a voice message marked once
    // A copy of the voice message that is deleted; the deleted kind must win over its content.
    ChatMessage deleted = voiceOnce;
    deleted.isDeleted = true;
    ChatMessage once = text(7, QString());
    once.content = mediaContent(media(QStringLiteral("image/jpeg"), true));
    ChatMessage photo = text(8, QString());
    photo.content = mediaContent(media(QStringLiteral("image/jpeg")));
    ChatMessage file = text(9, QStringLiteral("caption"));
    file.content = mediaContent(media(QStringLiteral("application/pdf")));
    // These painters get no media services; voice and photos are only asked which messages they
    // handle, and only the view-once painter is later installed on a delegate.
    RowMediaCache cache(nullptr);
    VoiceRowPainter voice(nullptr, MediaSettings{});
    ViewOncePainter viewOnce;
    MediaBubble photos(&cache);
    struct Case {
        const char *name;
        ChatMessage message;
        BubbleKind kind;
        RowContentPainter *painter;
    };
    const Case cases[] = {
        {"deleted wins", deleted, BubbleKind::Deleted, nullptr},
        {"voice once", voiceOnce, BubbleKind::Content, &voice},
        {"view once", once, BubbleKind::Content, &viewOnce},
        {"photo", photo, BubbleKind::Content, &photos},
        {"file", file, BubbleKind::Content, &photos},
        {"own text", text(10, QStringLiteral("hi"), true), BubbleKind::SentText, nullptr},
        {"received text", text(11, QStringLiteral("hi")), BubbleKind::ReceivedText, nullptr},
    };
    // The first painter in this order that handles a message is the expected one.
    const QList<RowContentPainter *> painters{&voice, &viewOnce, &photos};
    for (const Case &c : cases) {
        EXPECT_EQ(bubbleKind(c.message), c.kind) << c.name;
        RowContentPainter *first = nullptr;
        for (RowContentPainter *p : painters)
            if (!first && p->handles(c.message))
                first = p;
        // For kinds other than Content none of the three may claim the message, so the deleted
        // voice message must be refused by the voice painter as well.
        EXPECT_EQ(first, c.kind == BubbleKind::Content ? c.painter : nullptr) << c.name;
    }

    // The delegate lays every kind out as chosen, and with no content painter a
    // photo shows its stand-in text instead of nothing.
    QList<ChatMessage> all;
    for (const Case &c : cases)
        all.append(c.message);
    // Row 0 of the harness is the day header, so case i sits at row i plus one.
    Harness h(all);
    for (int i = 0; i < all.size(); ++i) {
        const auto g = h.geometry(i + 1);
        EXPECT_EQ(g.kind, cases[i].kind) << cases[i].name;
        // Every kind, including those drawn with no painter, must still get a bubble with area.
        EXPECT_FALSE(g.bubble.isEmpty()) << cases[i].name;
        // A row is taller than its bubble, leaving room around it.
        EXPECT_GT(g.height, g.bubble.height()) << cases[i].name;
    }
    h.paint(); // every kind paints without a painter set
    h.delegate->setContentPainters({&viewOnce});
    EXPECT_EQ(h.geometry(3).painter, &viewOnce);
    EXPECT_EQ(h.geometry(4).painter, nullptr);
    h.paint();
}

// Long sent and received texts must fill the same bubble width, 544 pixels on a 1000-pixel window
// and 304 on a 500-pixel one, and sit 16 pixels from their own edge; a short text stays narrow.
TEST(BubbleLayout, WidthsOnWideAndNarrowWindows)
{
    // Fourteen syllables repeated twenty times, 280 characters, is enough to reach the widest
    // bubble on both windows.
    const QString longText = QString(QStringLiteral("가나다라마바사아자차카타파하")).repeated(20);
    ChatMessage own = text(1, longText, true);
    ChatMessage theirs = text(2, longText);
    ChatMessage shortOne = text(3, QStringLiteral("네"));
    ChatMessage reactions = text(5, QStringLiteral("반응"), true);
    // Twelve chips of count 2 and one of count 0; the zero chip is not drawn, so 12 are expected.
    for (int i = 0; i < 12; ++i)
        reactions.reactions.append({QStringLiteral("👍"), 2, false});
    reactions.reactions.append({QStringLiteral("😀"), 0, false});

    struct Case {
        int window;
        int filled; // a long text's bubble
    };
    // The same four messages are laid out on each window width.
    for (const Case c : {Case{1000, 544}, Case{500, 304}}) {
        Harness h({own, theirs, shortOne, reactions}, c.window);
        const auto mine = h.geometry(1), other = h.geometry(2), small = h.geometry(3), chips = h.geometry(4);
        EXPECT_EQ(mine.bubble.width(), c.filled) << c.window;
        // QRect::right is left plus width minus one, hence the extra one pixel when comparing
        // against the window width less the 16-pixel margin.
        EXPECT_EQ(mine.bubble.right(), c.window - 16 - 1) << c.window; // sent: 16 from the right edge
        EXPECT_EQ(other.bubble.width(), c.filled) << c.window;
        EXPECT_EQ(other.bubble.left(), 16) << c.window;
        EXPECT_LT(small.bubble.width(), 120) << c.window;

        // A chip of count 0 shows nothing; the rest wrap within the bubble's width.
        ASSERT_EQ(chips.chips.size(), 12) << c.window;
        QSet<int> rows;
        for (const QRect &chip : chips.chips) {
            rows.insert(chip.top());
            EXPECT_LE(chip.right(), c.window - 16 - 1) << c.window;
            // No chip may start further left than the widest sent bubble reaches from the right
            // edge.
            EXPECT_GE(chip.left(), c.window - ConversationDelegate::bubbleOuterWidth(c.window)) << c.window;
            EXPECT_EQ(chip.size(), ConversationDelegate::chipSize({QStringLiteral("👍"), 2, false}));
        }
        // As many chips per row as fit in the bubble's width less its 16-pixel inset.
        const int chipW = ConversationDelegate::chipSize({QStringLiteral("👍"), 2, false}).width();
        // n chips with 4-pixel gaps need n times chip width plus (n minus 1) times 4 pixels, so n
        // is at most (space + 4) / (chip width + 4). For example, with 300 pixels of space and
        // 60-pixel chips: 304 / 64 gives 4, since 4 chips take 252 pixels and 5 would take 316.
        const int perRow = (ConversationDelegate::bubbleOuterWidth(c.window) - 16 + 4) / (chipW + 4);
        // Rows are the ceiling of 12 over the chips per row; with 5 per row that is (12 + 4) / 5,
        // three rows.
        EXPECT_EQ(rows.size(), (12 + perRow - 1) / perRow) << c.window;
    }
    // A count of 1 shows the emoji alone; 2 adds the count.
    EXPECT_LT(ConversationDelegate::chipSize({QStringLiteral("👍"), 1, true}).width(),
              ConversationDelegate::chipSize({QStringLiteral("👍"), 2, true}).width());
}

// Texts built to be costly to lay out: thousands of spoilers, one endless word, mixed
// right-to-left and left-to-right text, about 900 KB of text, and invalid UTF-8 that fromUtf8
// turns into replacement characters. Each must lay out within a bounded height and, when cut,
// offer a link to the whole text.
TEST(BubbleLayout, HostileTextsLayOutBoundedAndLongOnesOfferTheWholeText)
{
    struct Case {
        const char *name;
        QString body;
        bool cut;
        int covered; // spoiler boxes
    };
    const Case cases[] = {
        {"short", QStringLiteral("정답은 ||첫째||"), false, 1},
        {"spoilers", QStringLiteral("||a||").repeated(4000), true, kBubbleTextLimit},
        {"one word", QString(512000, QLatin1Char('w')), true, 0},
        {"mixed directions", QStringLiteral("שלוםab").repeated(128000 / 6), true, 0},
        {"900 KB", QStringLiteral("긴 메시지 long text ").repeated(900000 / 17), true, 0},
        {"bad bytes", QString::fromUtf8(QByteArray(100000, char(0xC3)) + QByteArray(100000, char(0xFF))), true, 0},
    };
    for (const Case &c : cases) {
        Harness h({text(1, c.body)});
        // The spy is made before any click, so it counts only this row's request.
        QSignalSpy full(h.delegate, &ConversationDelegate::fullTextRequested);
        // Geometry is read after scrolling to the bottom, so its rectangles match where the tall
        // row now sits in the viewport and the click below lands on the more link.
        h.view->scrollToBottom();
        // A single message is at row 1, after the header.
        const auto g = h.geometry(1);
        EXPECT_EQ(!g.more.isEmpty(), c.cut) << c.name;
        // In the "spoilers" case each shown letter is its own covered box, so the box count equals
        // the limit.
        EXPECT_EQ(g.hiddenSpoilers.size(), c.covered) << c.name;
        // What is laid out is bounded: the longest of these would take thousands of lines.
        EXPECT_LT(g.text.height(), 120 * QFontMetrics(VeltoTextStyles::chatMessage().font()).lineSpacing()) << c.name;
        // Painting runs for every case, even ones with no more link, so drawing the bounded layout
        // is exercised too.
        h.paint();
        if (c.cut) {
            h.click(g.more.center());
            ASSERT_EQ(full.size(), 1) << c.name;
            // The request carries the message's sequence, here 1.
            EXPECT_EQ(full.at(0).at(0).toLongLong(), 1) << c.name;
            // The more link sits inside the bubble, above its bottom edge.
            EXPECT_GT(g.bubble.bottom(), g.more.bottom()) << c.name;
        }
    }
}

// Covered spoilers are found once with their layout: a box per spoiler and line for
// clicks, and boxes that meet on a line joined for painting, never across lines or
// over the words between two spoilers.
TEST(BubbleLayout, CoveredSpoilerBoxesJoinOnlyWhereTheyMeetOnALine)
{
    // Each case lays text out at a given width and marks ranges given as number, start and length;
    // each and joined are the expected box counts, with -1 meaning one per laid-out line.
    struct Case {
        const char *name;
        QString text;
        int width;
        QList<MarkedRange> ranges;
        int each;
        int joined; // -1: one per line
    };
    // Four hundred one-letter ranges, one per letter, numbered by their position.
    QList<MarkedRange> letters;
    for (int i = 0; i < 400; ++i)
        letters.append({i, i, 1});
    // "side by side" marks touching ranges 0..2 and 2..4, which join into one box; in "a word
    // between" the ranges are separated by "cd", so they stay two.
    const Case cases[] = {
        {"side by side", QStringLiteral("abcd"), 400, {{0, 0, 2}, {1, 2, 2}}, 2, 1},
        {"a word between", QStringLiteral("ab cd ef"), 400, {{0, 0, 2}, {1, 6, 2}}, 2, 2},
        {"one run over lines", QString(400, QLatin1Char('a')), 120, {{0, 0, 400}}, -1, -1},
        {"400 letters over lines", QString(400, QLatin1Char('a')), 120, letters, 400, -1},
    };
    const VeltoTextStyle &style = VeltoTextStyles::chatMessage();
    for (const Case &c : cases) {
        // Layout uses the chat style's font and line height at the case's width.
        const RowText text = layoutRowText(c.text, style.font(), style.lineHeight(), c.width);
        const int lines = text.layout->lineCount();
        const TextBoxes boxes = boxesOf(text, c.ranges);
        EXPECT_EQ(boxes.each.size(), c.each < 0 ? lines : c.each) << c.name;
        EXPECT_EQ(boxes.joined.size(), c.joined < 0 ? lines : c.joined) << c.name;
        // Every box lies inside a joined one on its own line.
        for (const auto &[number, box] : boxes.each) {
            const auto inside = std::count_if(boxes.joined.cbegin(), boxes.joined.cend(), [&](const QRectF &j) {
                return j.top() == box.top() && j.left() <= box.left() + 0.01 && j.right() >= box.right() - 0.01;
            });
            EXPECT_EQ(inside, 1) << c.name << " " << number;
        }
    }
    // This guards the line-spanning cases: 400 letters at 120 pixels must really wrap onto more
    // than three lines.
    EXPECT_GT(layoutRowText(QString(400, QLatin1Char('a')), style.font(), style.lineHeight(), 120).layout->lineCount(),
              3);
}

// RowTextCache keeps laid-out texts under a byte bound, dropping entries to make room, and keeps
// nothing that alone exceeds it.
TEST(BubbleLayout, LaidOutTextsStayWithinTheirByteBound)
{
    // Directly: many texts under a small bound, and one larger than all of it.
    RowTextCache small(256 * 1024);
    const QFont font = VeltoTextStyles::chatMessage().font();
    for (int i = 0; i < 200; ++i) {
        // The number in front makes each of the 200 keys distinct, so every insert adds a new
        // entry.
        const QString body = QString::number(i) + QString(1000, QLatin1Char('a'));
        small.insert(body, layoutRowText(body, font, 20, 300));
        // The bound must hold after every insert, not only at the end.
        EXPECT_LE(small.bytes(), small.maxBytes()) << i;
    }
    // More than one entry kept but fewer than 200 shows entries were dropped to stay within 256
    // KiB.
    EXPECT_GT(small.count(), 1);
    EXPECT_LT(small.count(), 200);
    const QString huge(10000, QLatin1Char('b'));
    small.insert(huge, layoutRowText(huge, font, 20, 300));
    // The huge text is not found after insertion, so an entry over the bound is not stored.
    EXPECT_FALSE(small.find(huge));

    // Through the rows: long distinct messages at several widths stay within the
    // delegate's bound while the newest stay kept.
    ConversationDelegate::textCache().clear();
    QList<ChatMessage> messages;
    for (int i = 0; i < 150; ++i)
        messages.append(text(i + 1, QString::number(i) + QStringLiteral("긴 메시지 long text ").repeated(130)));
    // Each width gives each message a different layout, so up to 300 entries could be made for 150
    // messages.
    for (const int width : {600, 1000}) {
        Harness h(messages, width);
        for (int row = 1; row <= messages.size(); ++row) {
            h.geometry(row);
            // ASSERT stops at the first row that pushes the cache over its bound.
            ASSERT_LE(ConversationDelegate::textCache().bytes(), ConversationDelegate::kTextCacheBytes) << row;
        }
    }
    EXPECT_GT(ConversationDelegate::textCache().count(), 0);
    // Fewer than 300 entries, the most two widths could give, shows older layouts were dropped.
    EXPECT_LT(ConversationDelegate::textCache().count(), 300);
}

// openFullText opens a sheet whose read-only reader holds the whole text; the body has a spoiler,
// one 5,000-letter word and a closing word.
TEST(BubbleLayout, TheFullTextSheetHoldsEveryWordInParagraphsWithSpoilersCovered)
{
    QWidget window;
    window.resize(800, 900);
    window.show();
    const QString body = QStringLiteral("시작 ||비밀|| ") + QString(5000, QLatin1Char('w')) + QStringLiteral(" 끝");
    VeltoBottomSheet *sheet = openFullText(&window, body);
    // The reader is found by its object name, so that name must stay on the widget.
    auto *reader = sheet->findChild<QPlainTextEdit *>(QStringLiteral("fullText"));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isReadOnly());
    EXPECT_FALSE(reader->accessibleName().isEmpty());
    const QString shown = reader->toPlainText();
    // The spoiler's words must be covered in the reader too.
    EXPECT_FALSE(shown.contains(QStringLiteral("비밀")));
    EXPECT_EQ(shown.count(QLatin1Char('w')), 5000);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("끝")));
    // QTextBlock::length counts the block's separator, so 1001 means at most 1,000 characters per
    // paragraph; the 5,000-letter word therefore spans several blocks.
    for (QTextBlock b = reader->document()->begin(); b.isValid(); b = b.next())
        EXPECT_LE(b.length(), 1001);
    QSignalSpy closed(sheet, &VeltoBottomSheet::finished);
    // Escape on the reader must close the sheet, emitting finished once.
    QTest::keyClick(reader, Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 1);
}

// One list holds two spoilers, a reacted message, a reply, and view-once photos from each side;
// clicks and the keyboard must reach the right part of each row.
TEST(BubbleClicks, SpoilersStayRevealedAndChipsQuotesAndViewOnceSignal)
{
    ChatMessage spoilers = text(10, QStringLiteral("정답은 ||첫째|| 그리고 ||둘째||"));
    ChatMessage reacted = text(11, QStringLiteral("좋아요"), true);
    // A reaction is given as emoji, count and whether it is the user's own: the heart is the
    // user's, the laughing face is not.
    reacted.reactions = {{QStringLiteral("❤️"), 1, true}, {QStringLiteral("😂"), 3, false}};
    ChatMessage reply = text(12, QStringLiteral("답장이야"));
    // The reply points at sequence 10, the spoiler message, and its preview carries the spoiler
    // bars as typed.
    reply.replySeq = 10;
    reply.replyPreview = QStringLiteral("정답은 ||첫째||");
    ChatMessage onceTheirs = text(13, QString());
    onceTheirs.content = mediaContent(media(QStringLiteral("image/jpeg"), true));
    // A copy of the received view-once photo as the sender's own, with its own sequence.
    ChatMessage onceMine = onceTheirs;
    onceMine.seq = 14;
    onceMine.isMine = true;

    auto h = std::make_unique<Harness>(QList<ChatMessage>{spoilers, reacted, reply, onceTheirs, onceMine});
    ViewOncePainter oncePainter;
    // Only the view-once painter is installed, so photos that are not view-once would have no
    // painter here.
    h->delegate->setContentPainters({&oncePainter});
    QSignalSpy chips(h->delegate, &ConversationDelegate::reactionChipActivated);
    QSignalSpy quotes(h->delegate, &ConversationDelegate::quoteActivated);
    QSignalSpy viewOnce(&oncePainter, &ViewOncePainter::openRequested);

    // Two covered runs, uncovered one at a time.
    auto g = h->geometry(1);
    // Hidden spoilers come as pairs of spoiler number and box, in order of the text.
    ASSERT_EQ(g.hiddenSpoilers.size(), 2);
    EXPECT_EQ(g.hiddenSpoilers[0].first, 0);
    // Clicking the second box reveals spoiler 1 of message 10 in the shared row state and leaves
    // spoiler 0 covered.
    h->click(g.hiddenSpoilers[1].second.center());
    EXPECT_TRUE(h->state.isRevealed(10, 1));
    EXPECT_FALSE(h->state.isRevealed(10, 0));
    // Geometry is read again because a revealed spoiler drops out of the list, leaving only
    // spoiler 0.
    g = h->geometry(1);
    ASSERT_EQ(g.hiddenSpoilers.size(), 1);
    EXPECT_EQ(g.hiddenSpoilers[0].first, 0);

    // Only the user's own chip takes the reaction back.
    g = h->geometry(2);
    ASSERT_EQ(g.chips.size(), 2);
    // Clicking the chip that is not the user's emits nothing.
    h->click(g.chips[1].center());
    EXPECT_EQ(chips.count(), 0);
    h->click(g.chips[0].center());
    ASSERT_EQ(chips.count(), 1);
    // The signal carries the message's sequence first, then the emoji.
    EXPECT_EQ(chips[0][0].toLongLong(), 11);
    EXPECT_EQ(chips[0][1].toString(), QStringLiteral("❤️"));

    // The quote goes to the quoted message; the text beside it does nothing.
    g = h->geometry(3);
    ASSERT_FALSE(g.quote.isEmpty());
    // The quote sits above the reply's text.
    EXPECT_LT(g.quote.bottom(), g.text.top());
    // A click on the text beside a quote must not act as a quote click.
    h->click(g.text.center());
    EXPECT_EQ(quotes.count(), 0);
    h->click(g.quote.center());
    ASSERT_EQ(quotes.count(), 1);
    EXPECT_EQ(quotes[0][0].toLongLong(), 10);

    // A received view-once photo opens; the sender's own does nothing.
    h->click(h->geometry(5).bubble.center());
    EXPECT_EQ(viewOnce.count(), 0);
    h->click(h->geometry(4).bubble.center());
    ASSERT_EQ(viewOnce.count(), 1);
    EXPECT_EQ(viewOnce[0][0].toLongLong(), 13);

    // The keyboard path: Space on a focused row uses its first interactive part.
    h->view->setFocus();
    // Model row 4 is the received view-once photo, so Space opens it and the count goes to 2.
    h->view->setCurrentIndex(h->model->index(4, 0));
    QTest::keyClick(h->view, Qt::Key_Space);
    EXPECT_EQ(viewOnce.count(), 2);
    // Model row 3 is the reply; its first interactive part is the quote, so Space emits
    // quoteActivated again.
    h->view->setCurrentIndex(h->model->index(3, 0));
    QTest::keyClick(h->view, Qt::Key_Space);
    EXPECT_EQ(quotes.count(), 2);

    // The revealed spoiler belongs to the screen's state, not to the delegate: a new
    // delegate over the same state still shows it uncovered.
    auto *fresh = new ConversationDelegate(h->view);
    fresh->setRowState(&h->state);
    h->view->setItemDelegate(fresh);
    // The harness reads geometry through its delegate field, so it must point at the new one.
    h->delegate = fresh;
    // Spoiler 1 stays revealed because the state lives in ConversationRowState, not in a delegate.
    EXPECT_EQ(h->geometry(1).hiddenSpoilers.size(), 1);
}

// With no content painter a photo gets no content rectangle; once a painter claims it, the photo
// is measured, drawn inside the bubble, and its clicks go to that painter.
TEST(BubbleClicks, ContentPaintersDrawPhotosInsideTheBubbleAndTakeTheirClicks)
{
    ChatMessage photo = text(20, QString(), true);
    photo.content = mediaContent(media(QStringLiteral("image/png")));
    Harness h({photo});
    const auto standIn = h.geometry(1);
    EXPECT_TRUE(standIn.content.isEmpty());
    BoxPainter painter;
    h.delegate->setContentPainters({&painter});
    const auto g = h.geometry(1);
    // 240 by 180 is exactly what BoxPainter measures when the bubble offers at least 240 pixels.
    ASSERT_EQ(g.content.size(), QSize(240, 180));
    EXPECT_TRUE(g.bubble.contains(g.content));
    EXPECT_GT(g.footer.top(), g.content.bottom()); // the time under the picture
    // The row's height changed when the painter was installed, so the view lays items out again
    // before painting and clicking.
    h.view->doItemsLayout();
    h.paint();
    // Geometry is read again after the new layout so the click lands on the content as now placed.
    h.click(h.geometry(1).content.center());
    EXPECT_EQ(painter.pressed, QList<qint64>{20});
}

// A spring noted for a sequence runs on the next paint and finishes, a later paint doesn't restart
// it, and with animations disabled it never starts; the typing dots animate only while visible and
// while motion is on.
TEST(BubbleMotion, SpringPlaysOnceWhenShownAndNeverUnderReducedMotion)
{
    Harness h({text(30, QStringLiteral("방금 보냄"), true)});
    // Marks sequence 30 for a spring; painting is what starts it.
    h.state.noteSpring(30);
    h.paint();
    EXPECT_TRUE(h.state.isSpringRunning());
    // Up to 2 seconds are allowed for the spring to finish.
    ASSERT_TRUE(runUntil([&] { return !h.state.isSpringRunning(); }, 2000));
    h.paint(); // a second paint does not play it again
    EXPECT_FALSE(h.state.isSpringRunning());

    // Animations stay disabled through the first checks on the typing dots below.
    setAnimationsDisabled(true);
    h.state.noteSpring(30);
    h.paint();
    EXPECT_FALSE(h.state.isSpringRunning());

    // The typing dots: no timer while hidden or under reduced motion.
    QWidget window;
    // The dots are created while motion is off, so they must not start a timer even once shown.
    auto *dots = new TypingIndicator(&window);
    window.show();
    EXPECT_FALSE(dots->isAnimating());
    // Turning motion back on starts the dots at once, and keeps motion on for the cases that
    // follow.
    setAnimationsDisabled(false);
    EXPECT_TRUE(dots->isAnimating());
    dots->hide();
    EXPECT_FALSE(dots->isAnimating());
    dots->show();
    EXPECT_TRUE(dots->isAnimating());
    // Hiding the parent window stops them too, not only hiding the dots themselves.
    window.hide();
    EXPECT_FALSE(dots->isAnimating());
}

// dotLift takes a position in the cycle and a phase: with phase 0 the lift is 1.5 at 0.2, peaks at
// 3 at 0.4, falls back to 1.5 at 0.6 and rests from about 0.8 on. The phase moves the cycle
// forward, so cycle 0.07 with phase 0.13 lifts like 0.2 with none, and 0.7 plus 0.13 is at rest.
TEST(BubbleMotion, TypingDotsRiseAndRestInTheirPhase)
{
    struct Case {
        double cycle, phase, lift;
    };
    const Case cases[] = {{0, 0, 0},      {0.2, 0, 1.5}, {0.4, 0, 3},       {0.6, 0, 1.5},
                          {0.79, 0, 0.0}, {0.9, 0, 0},   {0.07, 0.13, 1.5}, {0.7, 0.13, 0.0}};
    // A tolerance of 0.05 leaves room for rounding in the curve.
    for (const Case &c : cases)
        EXPECT_NEAR(TypingIndicator::dotLift(c.cycle, c.phase), c.lift, 0.05) << c.cycle << " " << c.phase;
}

// The preview fetch may reach the loopback fixture pages, but pictures use default fetch options;
// the preview must still arrive, its picture must fail without any request, and clicking the card
// copies the link and shows a toast.
TEST(LinkCards, ACardShowsOnceThePreviewArrivesCopiesOnClickAndFetchesPicturesOnlyThroughTheCheck)
{
    FakeLinkPages pages;
    ASSERT_TRUE(pages.start());
    LinkPreviewOptions options;
    options.fetch.policy.allowLoopback = true; // the fixture pages live on 127.0.0.1
    auto service = std::make_shared<LinkPreviewService>(options);
    // Pictures keep the standard policy: a loopback picture is refused before any request.
    WebFetchOptions pictures;
    // The cards object has no parent yet; it is given the view as parent below, which deletes it
    // with the view.
    auto *cards = new LinkPreviewCards(
        service, std::make_shared<MediaContentService>(std::shared_ptr<MediaCryptoService>()), pictures);

    const QString withPicture = pages.url(QStringLiteral("/relative-image"));
    const QString noPreview = pages.url(QStringLiteral("/description-only"));
    // The first text ends with ")." after the link; firstUrl drops them, so the card is keyed by
    // the link as served.
    Harness h({text(40, QStringLiteral("봐 ") + withPicture + QStringLiteral(").")),
               text(41, QStringLiteral("이것도 ") + noPreview)});
    cards->setParent(h.view);
    h.delegate->setLinkPreviews(cards);
    QSignalSpy changed(cards, &LinkPreviewCards::rowChanged);
    h.view->doItemsLayout();
    h.paint();
    // Before the preview arrives the row has no card rectangle.
    EXPECT_TRUE(h.geometry(1).link.isEmpty()); // nothing while loading
    // Both links must settle, with or without a preview, within 5 seconds.
    ASSERT_TRUE(runUntil([&] { return cards->isSettled(withPicture) && cards->isSettled(noPreview); }, 5000));
    // A card is found by the message's sequence and its link.
    const LinkCardState *card = cards->card(40, withPicture);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(runUntil([&] { return card->picture == LinkCardState::Picture::Failed; }, 5000));
    // No request reached the picture's path, so it was refused before fetching.
    EXPECT_EQ(pages.hits(QStringLiteral("/img/a.png")), 0);
    // The card's arrival asks for message 40's row to be redrawn.
    ASSERT_TRUE(runUntil([&] { return changed.count() >= 1; }, 2000)); // the row is asked to redraw
    EXPECT_EQ(changed[0][0].toLongLong(), 40);
    EXPECT_EQ(card->domain, QStringLiteral("127.0.0.1"));

    // The row grows once the card is known, so items are laid out again before geometry is read.
    h.view->doItemsLayout();
    const auto g = h.geometry(1);
    ASSERT_FALSE(g.link.isEmpty());
    EXPECT_LE(g.link.width(), LinkPreviewCards::kMaxWidth);
    EXPECT_GT(g.link.top(), g.text.bottom());
    // The picture's height is the card's width over kPictureAspect, truncated to an integer.
    EXPECT_EQ(g.picture.height(), int(g.link.width() / LinkPreviewCards::kPictureAspect));
    EXPECT_TRUE(h.geometry(2).link.isEmpty()); // a page without a preview leaves no card

    QSignalSpy copied(h.delegate, &ConversationDelegate::linkCopied);
    // The clipboard is cleared first, so its text can only come from this click.
    QApplication::clipboard()->clear();
    h.click(g.link.center());
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(QApplication::clipboard()->text(), withPicture);
    VeltoToast *toast = VeltoToast::current(h.view);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("링크를 복사했어요"));
    EXPECT_EQ(toast->duration(), std::chrono::milliseconds(2000));
}

// decodeCardPicture returns an image of exactly the requested size for a valid picture and a null
// image for bytes that are not one or for a canvas it refuses to decode.
TEST(LinkCards, PicturesDecodeUnderTheLimitAndCoverTheirArea)
{
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
    }
    // A 400 by 100 picture asked for as 191 by 100 comes back at exactly 191 by 100.
    EXPECT_EQ(decodeCardPicture(png, QSize(191, 100)).size(), QSize(191, 100));
    EXPECT_TRUE(decodeCardPicture(QByteArray("not a picture"), QSize(10, 10)).isNull());
    // A tiny file that claims a huge canvas is not decoded.
    QImage huge(9000, 10, QImage::Format_Mono);
    huge.fill(0);
    QByteArray hugePng;
    {
        QBuffer buffer(&hugePng);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "PNG");
    }
    EXPECT_TRUE(decodeCardPicture(hugePng, QSize(10, 10)).isNull());
}

// A card's picture is decoded off the UI thread and scaled to the card: a wide PNG of
// a few dozen kilobytes that decodes to 64 MB never holds up the event loop.
TEST(LinkCards, PicturesDecodeOffTheUiThreadScaledToTheCard)
{
    // 8,000 by 2,000 pixels at four bytes each is 64,000,000 bytes once decoded, while one flat
    // colour keeps the PNG small.
    QImage wide(8000, 2000, QImage::Format_RGB32);
    wide.fill(QColor(20, 120, 200));
    const QByteArray png = encodedImage(wide, "PNG");
    HostileHttpServer web;
    ASSERT_TRUE(web.listen());
    // /page serves HTML whose og:image points at /wide.png; any other request is answered with the
    // PNG.
    web.setBehaviour([&png](const HostileHttpServer::Request &r, QTcpSocket *s) {
        if (r.target == "/page")
            HostileHttpServer::respond(
                s, 200,
                "<html><head><title>Wide</title><meta property=\"og:image\" content=\"/wide.png\"></head></html>",
                {{"Content-Type", "text/html"}});
        else
            HostileHttpServer::respond(s, 200, png, {{"Content-Type", "image/png"}});
    });
    LinkPreviewOptions options;
    options.fetch.policy.allowLoopback = true;
    WebFetchOptions pictures;
    // Unlike the previous case, pictures here may use loopback, so the picture is fetched and
    // decoded.
    pictures.policy.allowLoopback = true;
    pictures.maxBytes = LinkPreviewCards::kMaxPictureBytes;
    LinkPreviewCards cards(std::make_shared<LinkPreviewService>(options),
                           std::make_shared<MediaContentService>(std::shared_ptr<MediaCryptoService>()), pictures);

    // A direct decode on this thread sets the baseline the event loop's turns are measured
    // against.
    QElapsedTimer t;
    t.start();
    ASSERT_FALSE(decodeCardPicture(png, QSize(560, 293)).isNull());
    const qint64 decodeMs = t.elapsed();

    const QString url = web.origin() + QStringLiteral("/page");
    // card() can return null until the preview arrives, so it is asked again on every turn.
    const LinkCardState *card = cards.card(1, url);
    qint64 longestTurn = 0;
    t.restart();
    // Events are handled in slices of at most 5 ms, for up to 20 seconds, until the picture leaves
    // Loading; the longest slice is recorded.
    while (t.elapsed() < 20000 && !(card && card->picture != LinkCardState::Picture::Loading)) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longestTurn = std::max(longestTurn, turn.elapsed());
        card = cards.card(1, url);
    }
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->picture, LinkCardState::Picture::Ready);
    // The picture is scaled to the card's 560 by 293, and the centre pixel keeps the source
    // colour.
    EXPECT_EQ(card->image.size(), QSize(560, 293));
    EXPECT_EQ(card->image.pixelColor(280, 146), QColor(20, 120, 200));
    // If the decode ran on the UI thread, one slice would take about as long as the direct decode;
    // the bound is half of it.
    EXPECT_LT(longestTurn, decodeMs / 2) << "the decode alone took " << decodeMs << " ms";
}

// spokenMessageText puts reply, text, link domain and reactions into one sentence with spoilers
// replaced by a placeholder; voice gives its length, view-once gives a prompt, files give type and
// size.
TEST(BubbleAccessibility, RowsSpeakWhatTheyShow)
{
    ChatMessage spoiler = text(2, QStringLiteral("답은 ||비밀|| https://www.example.com/a"));
    spoiler.replyPreview = QStringLiteral("질문");
    spoiler.reactions = {{QStringLiteral("👍"), 2, false}};
    ChatMessage voice = text(3, QString());
    MediaRef voiceRef = media(QStringLiteral("audio/ogg"));
    // 65,000 ms is spoken as 1:05.
    voiceRef.durationMs = 65000;
    voice.content = mediaContent(voiceRef);
    ChatMessage once = text(4, QString());
    once.content = mediaContent(media(QStringLiteral("image/jpeg"), true));
    ChatMessage file = text(5, QString());
    file.content = mediaContent(media(QStringLiteral("application/pdf")));
    EXPECT_EQ(spokenMessageText(spoiler),
              QStringLiteral("답장: 질문, 답은 (가려진 내용) https://www.example.com/a, 링크 example.com, 반응 👍 2"));
    EXPECT_EQ(spokenMessageText(voice), QStringLiteral("음성 메시지 1:05"));
    EXPECT_EQ(spokenMessageText(once), QStringLiteral("1회보기 사진, 눌러서 보기"));
    EXPECT_EQ(spokenMessageText(file), QStringLiteral("파일 application/pdf, 2 KB"));
    // Sizes round up to whole kilobytes: 0 stays 0 KB, 1 and 1024 bytes give 1 KB, 1025 gives 2
    // KB.
    EXPECT_EQ(mediaSizeLabel(0), QStringLiteral("0 KB"));
    EXPECT_EQ(mediaSizeLabel(1), QStringLiteral("1 KB"));
    EXPECT_EQ(mediaSizeLabel(1024), QStringLiteral("1 KB"));
    EXPECT_EQ(mediaSizeLabel(1025), QStringLiteral("2 KB"));
}

namespace {

// Two accounts on the fake service, each with its own container and stores.
class BubblesScreenTest : public ::testing::Test {
protected:
    // Each account keeps an in-memory credential store and a temporary directory for its data;
    // QTemporaryDir removes that directory when the account is destroyed.
    struct Account {
        QString accountId{};
        QString token{};
        std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
        std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
        // Left empty until registerAccount builds it.
        std::unique_ptr<AppContainer> container{};
    };

    // Starts the fake service, registers both accounts, has Alice open a direct conversation with
    // Bob, and waits up to 5 seconds for each account's socket to connect.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
        for (Account *a : {&alice, &bob})
            registerAccount(*a);
        // runTask waits for the conversation to be created; only its id is kept.
        conv = runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob.accountId))
                   .conversationId;
        for (Account *a : {&alice, &bob})
            ASSERT_TRUE(runUntil([&] { return wsClientProvider(*a->container)->isConnected(); }, 5000));
    }

    // Builds the account's database and container over its own directory and credentials, installs
    // the crypto providers before registering, keeps the session's id and token, then publishes
    // the account's bundle.
    void registerAccount(Account &a)
    {
        auto database = std::make_shared<LocalDatabase>(clientDatabaseOptions(a.dir->path()), a.credentials);
        a.container = makeTestContainer(service, {.credentials = a.credentials,
                                                  .localDatabase = database,
                                                  .sodiumKeypairs = false,
                                                  .dataDir = a.dir->path()});
        installCryptoProviders(*a.container);
        const AuthSession session = registerNewAccount(*a.container);
        a.accountId = session.accountId;
        a.token = session.accessToken;
        publishLifeBundle(*a.container, session);
    }

    // Declared first so it is destroyed last, after both accounts' containers.
    FakeService service;
    QString conv;
    Account alice;
    Account bob;
};

} // namespace

// On the real screen: a click on a reply's quote brings the quoted message into
// view, and a click on Bob's own reaction chip takes his reaction back.
TEST_F(BubblesScreenTest, QuoteScrollsToTheQuotedMessageAndTheOwnChipTakesTheReactionBack)
{
    // Alice sends a question, 25 fillers and a reply to the question: 27 messages, which with the
    // header make the 28 rows Bob's screen waits for.
    auto a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
    runTask(a->start(), 30000);
    ASSERT_TRUE(a->e2eReady());
    runTask(a->sendMessage(QStringLiteral("질문")));
    const ChatMessage question = a->messages().last();
    for (int i = 0; i < 25; ++i)
        runTask(a->sendMessage(QStringLiteral("채우기 %1").arg(i)));
    a->setReplyTo(question);
    runTask(a->sendMessage(QStringLiteral("답")));

    NavigatorModel nav;
    QWidget window;
    // Bob's screen is 500 by 700, too short to show the question while the reply at the end is in
    // view.
    auto *screen = showConversationScreen(window, QSize(500, 700), *bob.container, nav, conv);
    ConversationRowsModel *rows = screen->rowsModel();
    ASSERT_TRUE(runUntil([&] { return screen->controller().e2eReady() && rows->rowCount() == 28; }, 30000));
    spin(50);
    MessageListView *view = screen->list();
    ASSERT_NE(view, nullptr);
    auto *delegate = qobject_cast<ConversationDelegate *>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Builds the same style option the harness builds, over the screen's own model and view.
    const auto geometryOf = [&](int row) {
        QStyleOptionViewItem option;
        option.rect = view->visualRect(rows->index(row));
        option.widget = view;
        return delegate->geometry(option, rows->index(row));
    };
    const auto inView = [&](int row) {
        return view->viewport()->rect().intersects(view->visualRect(rows->index(row)));
    };

    // The question's row is above 0 because row 0 is the header.
    const int questionRow = rows->rowOfSeq(question.seq);
    ASSERT_GT(questionRow, 0);
    // The question starts outside the viewport, so scrolling it into view below can only come from
    // the quote click.
    ASSERT_FALSE(inView(questionRow));
    // The reply was sent last, so it is the last row.
    const int replyRow = rows->rowCount() - 1;
    const QRect quote = geometryOf(replyRow).quote;
    ASSERT_FALSE(quote.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, quote.center());
    // The quote click has up to 3 seconds to bring the question into view.
    ASSERT_TRUE(runUntil([&] { return inView(questionRow); }, 3000));

    // Bob reacts from the menu's path; his chip then takes it back.
    const ChatMessage *shown = rows->messageAt(questionRow);
    ASSERT_NE(shown, nullptr);
    // Bob reacts through the controller, the same call the menu uses.
    runTask(screen->controller().handleReaction(*shown, QStringLiteral("❤")));
    // The row is looked up by sequence each time rather than kept, in case rows move as the model
    // updates.
    ASSERT_TRUE(runUntil([&] { return rows->messageAt(rows->rowOfSeq(question.seq))->reactions.size() == 1; }, 5000));
    spin(50);
    const int row = rows->rowOfSeq(question.seq);
    ASSERT_TRUE(inView(row));
    const auto g = geometryOf(row);
    ASSERT_EQ(g.chips.size(), 1);
    // The only chip is Bob's own reaction, so clicking it takes the reaction back.
    EXPECT_TRUE(g.chipReactions[0].mine);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g.chips[0].center());
    ASSERT_TRUE(runUntil(
        [&] {
            const int r = rows->rowOfSeq(question.seq);
            // A row above 0 is required before the row's message is read.
            return r > 0 && rows->messageAt(r)->reactions.isEmpty();
        },
        5000));
    // Alice's controller is closed before the test ends.
    a->close();
}
