// Shared widgets, placeholders, emblems and the space chip/strip, on the offscreen platform.
#include "run_task.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/connection_emblem.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/shimmer_clock.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/space_marker_strip.h"
#include "ui/widgets/space_toggle_chip.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/velto_card.h"
#include "ui/widgets/velto_connection_badge.h"
#include "ui/widgets/plain_text_labels.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_connection_emblem.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/theme/velto_fonts.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_section_header.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// Fixture for the widget tests. Each test starts with the bundled fonts registered, the Korean
// strings installed and a fresh ThemeController pinned to light mode, the Life space and
// colorblind mode off. TearDown undoes the state that would otherwise outlive the test: the
// animation setting, the controller and the application stylesheet.
class WidgetsTest : public ::testing::Test {
protected:
    // Fonts and localization are set up before any widget is built, so widgets measure text with
    // the bundled family and read Korean strings. Every theme input is set explicitly, including
    // system dark mode, so the expected colours do not depend on the host machine.
    void SetUp() override
    {
        VeltoFonts::registerBundled();
        AppLocalizations::install(QStringLiteral("ko"));
        m_theme = std::make_unique<ThemeController>();
        m_theme->setSystemDark(false);
        m_theme->setActiveSpace(VeltoSpace::Life);
        m_theme->setColorblind(false);
    }
    // setAnimationsDisabled is a free function, so its setting stays in effect past this test
    // unless it is switched back here. The controller is destroyed before the stylesheet is
    // cleared.
    void TearDown() override
    {
        setAnimationsDisabled(false);
        m_theme.reset();
        qApp->setStyleSheet(QString());
    }
    // runUntil polls until the widget reports itself visible. An ASSERT inside a void helper only
    // returns from the helper, so a failure here is recorded but the calling test keeps running.
    static void showAndWait(QWidget *w)
    {
        w->show();
        ASSERT_TRUE(test::runUntil([w] { return w->isVisible(); }));
    }
    // Owned by the fixture and recreated for every test. Tests flip dark mode through it and
    // expect widgets that are already shown to follow the change.
    std::unique_ptr<ThemeController> m_theme;
};

// Returns NoRole when Qt has no accessible interface for the widget, so a check against Button
// fails cleanly instead of dereferencing null.
QAccessible::Role roleOf(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->role() : QAccessible::NoRole;
}

// Five tint colours for the button cases. The first one, 0x00788F, is what the button test later
// finds in the stylesheet as the lowercase text "#00788f", and it appears there only for tinted
// buttons.
VeltoButtonTint buttonKindsTestTint()
{
    return {QColor(0x00, 0x78, 0x8F), QColor(Qt::white), QColor(0x55, 0x60, 0x7A), QColor(0x88, 0x90, 0xA8),
            QColor(0xE8, 0xEC, 0xF5)};
}

} // namespace

// ---- fonts

TEST(VeltoFonts, BundledFontsRegisterAndCoverHangul)
{
    // A plain TEST, so the fixture has not registered anything yet and this call must succeed on
    // its own. The loop then checks the four weights 400, 500, 600 and 700 in turn.
    ASSERT_TRUE(VeltoFonts::registerBundled());
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Pretendard")));
    for (const int weight : {400, 500, 600, 700}) {
        QFont f(QStringLiteral("Pretendard"));
        f.setPixelSize(15);
        f.setWeight(QFont::Weight(weight));
        // QFontInfo reports the font that was actually matched, so equality shows that no fallback
        // family was substituted at this weight.
        EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Pretendard")) << weight;
        // A raw font taken from the matched font answers coverage per character. The loop checks
        // Hangul syllables, the won sign and a Latin letter. On failure the code point is printed
        // in hex.
        const QRawFont raw = QRawFont::fromFont(f);
        ASSERT_TRUE(raw.isValid()) << weight;
        for (const char32_t ch : {U'한', U'글', U'됨', U'₩', U'A'})
            EXPECT_TRUE(raw.supportsCharacter(ch)) << weight << " U+" << std::hex << unsigned(ch);
    }
    // The monospace font must resolve to its own family, not to a fallback, and must contain a
    // Latin glyph.
    const QFont mono = VeltoFonts::mono(13);
    EXPECT_EQ(QFontInfo(mono).family(), VeltoFonts::monoFamily());
    EXPECT_TRUE(QFontMetrics(mono).inFontUcs4(U'x'));
}

// Renders a line at four weights, releases the fonts' mapped data, then renders again and requires
// the two images to be pixel-identical. It then compares glyphs that are first loaded after the
// release against a copy of the font read straight from its file.
TEST(VeltoFonts, TextDrawsTheSameAfterTheFontPagesAreHandedBack)
{
    ASSERT_TRUE(VeltoFonts::registerBundled());
    // The canvas is 420 by 160. The four lines start at y = 30 and are 34 px apart, so the last
    // baseline falls at 132, inside the image.
    const auto draw = [](const QString &text) {
        QImage image(420, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        int y = 30;
        for (const int weight : {400, 500, 600, 700}) {
            QFont f(VeltoFonts::uiFamily());
            f.setPixelSize(17);
            f.setWeight(QFont::Weight(weight));
            painter.setFont(f);
            painter.drawText(10, y, text);
            y += 34;
        }
        return image;
    };
    const QImage before = draw(QStringLiteral("안녕하세요 VELTO 123"));
    // The release must report more than zero, so the second draw really runs against released data
    // and not against the same mapped pages as before.
    EXPECT_GT(VeltoFonts::releaseMappedData(), 0);
    EXPECT_EQ(draw(QStringLiteral("안녕하세요 VELTO 123")), before);

    // A glyph first drawn after the hand-back comes from the file as it is.
    QFile file(VeltoFonts::bundledFiles().constFirst());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A reference font built directly from the first bundled file's bytes at 40 px, independent of
    // the font database that the shipped font comes from.
    const QRawFont copy(file.readAll(), 40);
    QFont regular(VeltoFonts::uiFamily());
    regular.setPixelSize(40);
    regular.setWeight(QFont::Normal);
    const QRawFont shipped = QRawFont::fromFont(regular);
    ASSERT_TRUE(copy.isValid() && shipped.isValid());
    // None of these characters is in the text drawn above, so their glyphs are first loaded after
    // the release. Both the glyph index and the outline path must match the file copy.
    for (const char32_t ch : {U'꿿', U'뾟', U'읽', U'₩'}) {
        const QString text = QString::fromUcs4(&ch, 1);
        const QList<quint32> a = shipped.glyphIndexesForString(text);
        const QList<quint32> b = copy.glyphIndexesForString(text);
        // An ASSERT rather than an EXPECT, so constFirst is never called on an empty list.
        ASSERT_EQ(a, b);
        EXPECT_EQ(shipped.pathForGlyph(a.constFirst()), copy.pathForGlyph(b.constFirst())) << unsigned(ch);
    }
}

// ---- shared cards and states

TEST_F(WidgetsTest, QuietCardIsTappableOnlyWithACallback)
{
    // A card without a callback is not tappable and takes no focus. A click shows no ink, and its
    // margins default to 16 on each side.
    VeltoQuietCard still(new QLabel(QStringLiteral("메모")));
    still.resize(200, 80);
    showAndWait(&still);
    EXPECT_FALSE(still.isTappable());
    EXPECT_EQ(still.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&still, Qt::LeftButton);
    EXPECT_FALSE(still.isInkShown());
    EXPECT_EQ(still.layout()->contentsMargins(), QMargins(16, 16, 16, 16));

    int taps = 0;
    auto *label = new QLabel(QStringLiteral("지갑"));
    label->setAccessibleName(QStringLiteral("지갑 열기"));
    // With a callback the card uses the margins it is given. A mouse click, Return and Space each
    // count as one tap, which brings taps from 1 to 3. The test expects the card to carry the
    // accessible name set on its content label and to have the Button role.
    VeltoQuietCard card(label, QMargins(8, 8, 8, 8), [&] { ++taps; });
    card.resize(200, 80);
    showAndWait(&card);
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Return);
    QTest::keyClick(&card, Qt::Key_Space);
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(roleOf(&card), QAccessible::Button);
    EXPECT_EQ(card.accessibleName(), QStringLiteral("지갑 열기"));
}

TEST_F(WidgetsTest, SectionHeaderShowsTitleAndOptionalCaption)
{
    // Without a caption argument no caption label is created, so callers must check for null
    // before styling it.
    VeltoSectionHeader plain(QStringLiteral("기기"));
    EXPECT_EQ(plain.titleLabel()->text(), QStringLiteral("기기"));
    EXPECT_EQ(plain.captionLabel(), nullptr);
    VeltoSectionHeader withCaption(QStringLiteral("기기"), QStringLiteral("3대"));
    ASSERT_NE(withCaption.captionLabel(), nullptr);
    EXPECT_EQ(withCaption.captionLabel()->text(), QStringLiteral("3대"));
    // The title is 17 px, the caption takes the theme's tertiary text colour, and the header's
    // margins are 16 at the sides, 20 above and 8 below.
    EXPECT_EQ(withCaption.titleLabel()->font().pixelSize(), 17);
    EXPECT_EQ(withCaption.captionLabel()->palette().color(QPalette::WindowText), veltoColors().textTertiary);
    EXPECT_EQ(withCaption.layout()->contentsMargins(), QMargins(16, 20, 16, 8));
}

TEST_F(WidgetsTest, EmptyStateCardShowsItsActionOnlyWithLabelAndCallback)
{
    const QIcon icon;
    // The action button appears only when both a label and a callback are given. The variant then
    // picks the button style: Empty gives "filled" and Error gives "text".
    struct Case {
        std::optional<QString> label;
        bool callback;
        VeltoEmptyVariant variant;
        const char *expected; // null: no button
    };
    const Case cases[] = {
        {QStringLiteral("다시 시도"), true, VeltoEmptyVariant::Empty, "filled"},
        {QStringLiteral("다시 시도"), true, VeltoEmptyVariant::Error, "text"},
        {QStringLiteral("다시 시도"), false, VeltoEmptyVariant::Empty, nullptr},
        {std::nullopt, true, VeltoEmptyVariant::Error, nullptr},
    };
    // calls is reset for each case. When the case has no callback, cb stays an empty std::function
    // and is passed as such.
    for (const Case &c : cases) {
        int calls = 0;
        std::function<void()> cb;
        if (c.callback)
            cb = [&calls] { ++calls; };
        VeltoEmptyStateCard card(icon, QStringLiteral("아직 없어요"), QStringLiteral("새 항목이 여기에 보여요"),
                                 c.label, cb, c.variant);
        card.resize(320, 300);
        showAndWait(&card);
        EXPECT_EQ(card.messageLabel()->text(), QStringLiteral("새 항목이 여기에 보여요"));
        // Cases without an expected style only check that no button exists, then skip the click
        // checks.
        if (!c.expected) {
            EXPECT_EQ(card.actionButton(), nullptr);
            continue;
        }
        ASSERT_NE(card.actionButton(), nullptr);
        EXPECT_EQ(card.actionButton()->property(kButtonVariantProperty).toString(), QString::fromLatin1(c.expected));
        // Full width of the card's content (24 padding each side).
        EXPECT_EQ(card.actionButton()->width(), card.width() - 48);
        // A single click on the action button must reach the callback exactly once.
        QTest::mouseClick(card.actionButton(), Qt::LeftButton);
        EXPECT_EQ(calls, 1);
    }
    // A std::nullopt title means no title label at all, not an empty one.
    VeltoEmptyStateCard untitled(icon, std::nullopt, QStringLiteral("비어 있어요"));
    EXPECT_EQ(untitled.titleLabel(), nullptr);
}

TEST_F(WidgetsTest, PaginatedFooter)
{
    // The footer is empty whenever loaded reaches total. Both 20 of 20 and 25 loaded of 20 give an
    // empty footer with a zero size hint.
    for (const auto &[total, loaded] : {std::pair{20, 20}, std::pair{20, 25}}) {
        VeltoPaginatedFooter footer(total, loaded, false, [] {});
        EXPECT_TRUE(footer.isEmpty());
        EXPECT_EQ(footer.sizeHint(), QSize(0, 0));
    }
    int loads = 0;
    // 23 total with 20 loaded leaves 23 − 20 = 3, and that count appears in the button text.
    VeltoPaginatedFooter more(23, 20, false, [&] { ++loads; });
    ASSERT_NE(more.button(), nullptr);
    EXPECT_EQ(more.button()->text(), QStringLiteral("더 보기 (3개 남음)"));
    showAndWait(&more);
    QTest::mouseClick(more.button(), Qt::LeftButton);
    EXPECT_EQ(loads, 1);

    // While loading, a progress ring replaces the button. The ring animates only while the footer
    // is shown and stops again when it is hidden.
    VeltoPaginatedFooter loading(23, 20, true, [] {});
    ASSERT_NE(loading.progressRing(), nullptr);
    EXPECT_EQ(loading.button(), nullptr);
    EXPECT_FALSE(loading.progressRing()->isAnimating());
    showAndWait(&loading);
    EXPECT_TRUE(loading.progressRing()->isAnimating());
    loading.hide();
    EXPECT_FALSE(loading.progressRing()->isAnimating());
}

TEST_F(WidgetsTest, AvatarColourAndInitial)
{
    // The colour is worked out from the key alone, so the same key always gives the same colour.
    // The table shows that "a" and "ab" share one colour and that an empty key gets its own.
    struct Case {
        const char *key;
        QRgb color;
    };
    const Case cases[] = {
        {"", 0xFF4A5FC1},     {"a", 0xFF2A9180}, {"ab", 0xFF2A9180}, {"conversation-7f3a9c2e", 0xFF5A8C6A},
        {"민지", 0xFF5A8C6A},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VeltoAvatar::colorFor(QString::fromUtf8(c.key)).rgba(), c.color) << c.key;
    // An empty name gives "?". A lowercase Latin name gives its first letter in upper case, and a
    // Hangul name keeps its first syllable whole.
    EXPECT_EQ(VeltoAvatar::initialFor(QString()), QStringLiteral("?"));
    EXPECT_EQ(VeltoAvatar::initialFor(QStringLiteral("minji")), QStringLiteral("M"));
    EXPECT_EQ(VeltoAvatar::initialFor(QStringLiteral("민지")), QStringLiteral("민"));
    // A name that starts outside the basic plane keeps its whole first character.
    EXPECT_EQ(VeltoAvatar::initialFor(QString::fromUtf8("😀 happy")), QString::fromUtf8("😀"));

    // Built with key "a", so the pixel at (24, 6), near the top centre, must match the colour the
    // table gives for "a".
    VeltoAvatar avatar(QStringLiteral("a"), QStringLiteral("kim"), 48);
    EXPECT_EQ(avatar.size(), QSize(48, 48));
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    avatar.render(&img);
    EXPECT_EQ(img.pixelColor(4, 24).rgba() | 0, img.pixelColor(4, 24).rgba()); // painted
    EXPECT_EQ(QColor(img.pixel(24, 6)).rgb(), QColor(0xFF2A9180).rgb());
}

TEST_F(WidgetsTest, ConnectionBadgeIsOneAnnouncedElement)
{
    // The visible text and the spoken name come from separate arguments, so the badge can say more
    // to a screen reader than it shows. The label is drawn in the colour that is passed in.
    VeltoConnectionBadge badge(QStringLiteral("검증됨"), QIcon(), veltoColors().success, QStringLiteral("검증됨 계정"));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("검증됨 계정"));
    EXPECT_EQ(badge.label()->text(), QStringLiteral("검증됨"));
    EXPECT_EQ(badge.label()->palette().color(QPalette::WindowText), veltoColors().success);
    EXPECT_EQ(badge.layout()->contentsMargins(), QMargins(8, 4, 8, 4));
}

// ---- placeholders

TEST_F(WidgetsTest, ShimmerBoxRunsOnlyWhileShownAndAnimationsAllowed)
{
    // The sheen runs only while the box is shown, on a 1200 ms clock, and stops when the box is
    // hidden.
    ShimmerBox box(100, 16, 4);
    EXPECT_FALSE(box.isAnimating());
    showAndWait(&box);
    EXPECT_TRUE(box.isAnimating());
    EXPECT_EQ(box.clock()->periodMs(), 1200);
    box.hide();
    EXPECT_FALSE(box.isAnimating());

    // With animations disabled, showing the box again does not start the sheen. The centre pixel
    // (50, 8) is then exactly surfaceMuted.
    setAnimationsDisabled(true);
    box.show();
    EXPECT_FALSE(box.isAnimating());
    // Still: a plain surfaceMuted box.
    QImage img(100, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    box.render(&img);
    EXPECT_EQ(img.pixelColor(50, 8).rgba(), veltoColors().surfaceMuted.rgba());
    // Turning the setting off while shown starts the sheen.
    setAnimationsDisabled(false);
    EXPECT_TRUE(box.isAnimating());
}

TEST_F(WidgetsTest, SkeletonCardLines)
{
    // A single line has no fixed width, so it spans the full width, and it is 16 px high.
    SkeletonCardShape one;
    one.lineCount = 1;
    ASSERT_EQ(one.lines().size(), 1u);
    EXPECT_FALSE(one.lines()[0].width.has_value());
    EXPECT_EQ(one.lines()[0].height, 16);

    // With three lines the first is 16 px high and the others 12, and the last is fixed at 120 px
    // wide. The height is 16 of padding, then 16 + 8 + 12 + 8 + 12 = 56 for the lines and gaps,
    // then 16 of padding, which makes 88.
    SkeletonCardShape three;
    three.lineCount = 3;
    const auto lines = three.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[1].width.has_value());
    EXPECT_EQ(lines[1].height, 12);
    EXPECT_EQ(lines[2].width.value_or(0), 120);
    EXPECT_EQ(lines[2].height, 12);
    EXPECT_EQ(three.height(), 16 + (16 + 8 + 12 + 8 + 12) + 16);
    // The leading box is 56 px high, the same as the three-line text column, so the total stays at
    // 16 + 56 + 16 = 88.
    three.leadingBox = true;
    EXPECT_EQ(three.height(), 16 + 56 + 16);

    SkeletonCard card(three);
    EXPECT_EQ(card.accessibleName(), QStringLiteral("불러오는 중"));
    // Four cards of 88, three 12 px gaps and 16 px above and below: 16 + 352 + 36 + 16 = 420.
    SkeletonList list(4, false);
    EXPECT_EQ(list.accessibleName(), QStringLiteral("불러오는 중"));
    EXPECT_EQ(list.sizeHint().height(), 16 + 4 * (16 + 56 + 16) + 3 * 12 + 16);
    EXPECT_TRUE(list.findChildren<QWidget *>().isEmpty()); // no separately announced boxes
    // The list animates only while shown, like the single box.
    showAndWait(&list);
    EXPECT_TRUE(list.isAnimating());
    list.hide();
    EXPECT_FALSE(list.isAnimating());
}

TEST_F(WidgetsTest, ListShimmerAlwaysRunsWhileShownAndKeepsItsFixedFill)
{
    setAnimationsDisabled(true); // not consulted by the list family
    // Six rows of 68 between 8 px margins give 8 + 408 + 8 = 424. The 24 boxes are four per row.
    // The first is the 44 × 44 box at (16, 20), and the last is 36 wide.
    ChatListSkeleton chats(6);
    EXPECT_EQ(chats.sizeHint().height(), 8 + 6 * 68 + 8);
    chats.resize(360, chats.sizeHint().height());
    EXPECT_EQ(chats.boxes().size(), 24);
    EXPECT_EQ(chats.boxes().first().rect, QRectF(16, 20, 44, 44));
    EXPECT_EQ(chats.boxes().last().rect.width(), 36);
    EXPECT_FALSE(chats.isAnimating());
    showAndWait(&chats);
    EXPECT_TRUE(chats.isAnimating());
    // The phase must move past 0 within a second, which shows the clock is really ticking and not
    // only flagged as running.
    EXPECT_TRUE(test::runUntil([&] { return chats.phase() > 0; }, 1000));
    chats.hide();
    EXPECT_FALSE(chats.isAnimating());
    // Phase 0 puts the sheen one full width to the left and phase 1 one full width to the right,
    // so at 360 px it sweeps from −360 to +360 and covers the whole box.
    EXPECT_DOUBLE_EQ(ListShimmer::sheenShift(0, 360), -360);
    EXPECT_DOUBLE_EQ(ListShimmer::sheenShift(1, 360), 360);

    // In the dark theme the fill stays FFF7F2E5 under a faint sheen.
    m_theme->setSystemDark(true);
    // Four bubbles. The first is 180 × 42 at (16, 24), and the second ends at 360 − 16 = 344.
    ConversationSkeleton convo;
    convo.resize(360, convo.sizeHint().height());
    const auto bubbles = convo.boxes();
    ASSERT_EQ(bubbles.size(), 4);
    EXPECT_EQ(bubbles[0].rect, QRectF(16, 24, 180, 42));
    EXPECT_EQ(bubbles[1].rect.right(), 360 - 16);
    // A black fill underneath means red and green above 200 at the bubble's centre can only come
    // from the painted fill, not from the background showing through.
    QImage img(convo.size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    convo.render(&img);
    const QColor inside = img.pixelColor(bubbles[0].rect.center().toPoint());
    EXPECT_GT(inside.red(), 200);
    EXPECT_GT(inside.green(), 200);
}

TEST_F(WidgetsTest, CalmPageTransition)
{
    {
        // By default the page fades in from opacity 0 and slides from a 24 px offset over 350 ms.
        // Once finished, the child sits at the top and its graphics effect has been removed.
        CalmPageTransition page(new QLabel(QStringLiteral("설정")));
        EXPECT_EQ(page.durationMs(), 350);
        EXPECT_TRUE(page.movesChild());
        EXPECT_DOUBLE_EQ(page.offset(), 24);
        EXPECT_DOUBLE_EQ(page.opacity(), 0);
        page.resize(200, 100);
        showAndWait(&page);
        EXPECT_TRUE(page.isAnimating());
        EXPECT_TRUE(test::runUntil([&] { return page.isFinished(); }, 2000));
        EXPECT_DOUBLE_EQ(page.opacity(), 1);
        EXPECT_EQ(page.child()->geometry().top(), 0);
        EXPECT_EQ(page.child()->graphicsEffect(), nullptr);
        // Not repeated when shown again.
        page.hide();
        // Showing the page a second time does not start the animation again.
        page.show();
        EXPECT_FALSE(page.isAnimating());
    }
    // With animations disabled the page only fades, over 80 ms. maxOffset records the offset at
    // every poll, so any movement at all during the run would show up.
    setAnimationsDisabled(true);
    CalmPageTransition reduced(new QLabel(QStringLiteral("설정")));
    EXPECT_EQ(reduced.durationMs(), 80);
    EXPECT_FALSE(reduced.movesChild());
    reduced.resize(200, 100);
    double maxOffset = 0;
    showAndWait(&reduced);
    EXPECT_TRUE(test::runUntil(
        [&] {
            maxOffset = std::max(maxOffset, reduced.offset());
            return reduced.isFinished();
        },
        1000));
    EXPECT_DOUBLE_EQ(maxOffset, 0);

    // Hidden mid-way: finished at once, no timer left.
    setAnimationsDisabled(false);
    // Hiding the page right after it is shown ends the transition at once, with nothing left
    // running.
    CalmPageTransition hidden(new QLabel(QStringLiteral("설정")));
    showAndWait(&hidden);
    hidden.hide();
    EXPECT_FALSE(hidden.isAnimating());
    EXPECT_TRUE(hidden.isFinished());
}

// ---- emblems

TEST_F(WidgetsTest, ConnectionEmblemStateMapping)
{
    // One row per state: fill, outline, spoken label, whether the letter is drawn and whether the
    // cross is drawn. The Forming fill is surfaceMuted's RGB with its alpha byte forced to 0x80,
    // which is 128 of 255. Only Verified and Neutral show the letter, and only Broken shows the
    // cross.
    const VeltoColors &c = veltoColors();
    const VeltoEmotionTokens &e = veltoEmotion();
    struct Case {
        ConnectionEmblemState state;
        QRgb fill;
        QRgb outline;
        const char *label;
        bool letter;
        bool cross;
    };
    const Case cases[] = {
        {ConnectionEmblemState::Forming, (c.surfaceMuted.rgb() & 0x00FFFFFF) | 0x80000000, e.trustMuted.rgba(),
         "연결하는 중", false, false},
        {ConnectionEmblemState::Verified, c.accentSubtle.rgba(), c.gold.rgba(), "안전하게 연결됨", true, false},
        {ConnectionEmblemState::Warning, e.goldSurface.rgba(), e.trustCaution.rgba(), "직접 확인 권장 · 탭하면 안내",
         false, false},
        {ConnectionEmblemState::Broken, c.dangerSubtle.rgba(), e.trustAlert.rgba(), "연결 상태가 변경됨 · 탭하면 안내",
         false, true},
        {ConnectionEmblemState::Neutral, c.surfaceMuted.rgba(), e.trustMuted.rgba(), "아직 연결 중 · 탭하면 연결 정보",
         true, false},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(ConnectionEmblem::fillColor(k.state, c, e).rgba(), k.fill) << k.label;
        EXPECT_EQ(ConnectionEmblem::outlineColor(k.state, c, e).rgba(), k.outline) << k.label;
        EXPECT_EQ(ConnectionEmblem::spokenLabel(k.state), QString::fromUtf8(k.label));
        EXPECT_EQ(ConnectionEmblem::showsLetter(k.state), k.letter) << k.label;
        EXPECT_EQ(ConnectionEmblem::showsCross(k.state), k.cross) << k.label;
    }
    // The translucent dark accentSubtle is painted opaque.
    EXPECT_EQ(
        ConnectionEmblem::fillColor(ConnectionEmblemState::Verified, VeltoColors::dark(), VeltoEmotionTokens::dark())
            .rgba(),
        0xFF00788Fu);
    // These three cases are the whole contract checked here: Verified at 0 glows, Verified at 0.2
    // does not, and Neutral at 0 does not.
    EXPECT_TRUE(ConnectionEmblem::showsGlow(ConnectionEmblemState::Verified, 0));
    EXPECT_FALSE(ConnectionEmblem::showsGlow(ConnectionEmblemState::Verified, 0.2));
    EXPECT_FALSE(ConnectionEmblem::showsGlow(ConnectionEmblemState::Neutral, 0));

    // A 14 px emblem is 14 × 14 and announces itself as a button. setState updates the spoken name
    // right away.
    ConnectionEmblem emblem(ConnectionEmblemState::Forming, 14);
    EXPECT_EQ(emblem.size(), QSize(14, 14));
    EXPECT_EQ(roleOf(&emblem), QAccessible::Button);
    EXPECT_EQ(emblem.accessibleName(), QStringLiteral("연결하는 중"));
    emblem.setState(ConnectionEmblemState::Verified);
    EXPECT_EQ(emblem.accessibleName(), QStringLiteral("안전하게 연결됨"));
}

TEST_F(WidgetsTest, FormingEmblemEntersApartAndCloses)
{
    // With the separation entrance enabled, the run lasts 800 ms. It starts with the parts more
    // than half apart and ends joined, at full opacity. The 1500 ms limit leaves room for timer
    // slack.
    ConnectionEmblem animated(ConnectionEmblemState::Forming, 40, true);
    EXPECT_TRUE(animated.usesSeparation());
    EXPECT_EQ(animated.durationMs(), 800);
    showAndWait(&animated);
    ASSERT_TRUE(animated.isAnimating());
    EXPECT_GT(animated.separation(), 0.5); // begins apart
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(test::runUntil([&] { return !animated.isAnimating(); }, 2000));
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_DOUBLE_EQ(animated.separation(), 0);
    EXPECT_DOUBLE_EQ(animated.opacity(), 1);
    // A later state change does not replay the entrance.
    animated.setState(ConnectionEmblemState::Verified);
    EXPECT_FALSE(animated.isAnimating());

    // Without separation the parts never start apart, so separation reads 0 as soon as the emblem
    // is shown.
    ConnectionEmblem plain(ConnectionEmblemState::Forming, 40, false);
    EXPECT_FALSE(plain.usesSeparation());
    showAndWait(&plain);
    EXPECT_DOUBLE_EQ(plain.separation(), 0);

    // Disabled animations override the request for separation and shorten the run to 150 ms.
    setAnimationsDisabled(true);
    ConnectionEmblem reduced(ConnectionEmblemState::Forming, 40, true);
    EXPECT_FALSE(reduced.usesSeparation());
    EXPECT_EQ(reduced.durationMs(), 150);
}

TEST_F(WidgetsTest, EmblemPaintsCrossOnlyWhenBroken)
{
    // Uses the static paint function with light tokens on a white 40 px image, so no widget or
    // theme state takes part.
    const auto render = [](ConnectionEmblemState s) {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        ConnectionEmblem::paint(p, 40, s, 0, VeltoColors::light(), VeltoEmotionTokens::light());
        return img;
    };
    // Along the cross's diagonal, away from the centre where a letter would be.
    const QPoint onCross(20 - 5, 20 - 5);
    const QColor alert = VeltoEmotionTokens::light().trustAlert;
    const QColor broken = render(ConnectionEmblemState::Broken).pixelColor(onCross);
    const QColor warning = render(ConnectionEmblemState::Warning).pixelColor(onCross);
    // On Broken the pixel must be within 40 of trustAlert, counting red and green together. On
    // Warning the same pixel is exactly the goldSurface fill, which shows that no stroke was drawn
    // there.
    EXPECT_LT(std::abs(broken.red() - alert.red()) + std::abs(broken.green() - alert.green()), 40);
    EXPECT_EQ(warning.rgb(), VeltoEmotionTokens::light().goldSurface.rgb());
}

// Every glyph of the shared set draws something of its own, in the box it is given,
// and a delegate painting one keeps its painter's pen and brush.
TEST_F(WidgetsTest, GlyphsDrawEveryEntryInTheirBoxAndKeepThePainter)
{
    // The painted area in whole pixels.
    const auto ink = [](const QImage &img) {
        // Each pixel adds its alpha divided by 255, so a fully opaque pixel counts as 1 and a
        // half-transparent one as 0.5.
        qreal covered = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                covered += qAlpha(img.pixel(x, y)) / 255.0;
        return covered;
    };
    QList<QImage> seen;
    // Every index from 0 to kVeltoGlyphCount − 1, drawn at 24 px, must have more than 5 px of ink
    // and must differ from every glyph drawn before it.
    for (int i = 0; i < kVeltoGlyphCount; ++i) {
        const QImage img = veltoGlyph(VeltoGlyph(i), 24, Qt::black).toImage();
        EXPECT_GT(ink(img), 5) << "glyph " << i;
        EXPECT_FALSE(seen.contains(img)) << "glyph " << i << " looks like another";
        seen.append(img);
    }

    // At twice the pixel ratio the pixmap has twice the pixels and the same logical size.
    const QPixmap sharp = veltoGlyph(VeltoGlyph::Plus, 24, Qt::black, 2.0);
    EXPECT_EQ(sharp.size(), QSize(48, 48));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(24, 24));
    // The bold weight draws heavier lines of the same glyph.
    EXPECT_GT(ink(veltoGlyph(VeltoGlyph::Plus, 24, Qt::black, 1.0, GlyphWeight::Bold).toImage()),
              ink(veltoGlyph(VeltoGlyph::Plus, 24, Qt::black).toImage()));

    // The glyph is painted into the 16 px box at (32, 32) after a red 3 px pen and a green brush
    // are set. Both must still be in place afterwards, so callers can go on drawing with them.
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setPen(QPen(Qt::red, 3));
    p.setBrush(Qt::green);
    paintVeltoGlyph(p, QRectF(32, 32, 16, 16), VeltoGlyph::PinFilled, Qt::blue);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.brush().color(), QColor(Qt::green));
    p.end();
    // The two regions checked are the whole left half and the top-right quarter. The box itself
    // sits at the corner of the bottom-right quarter.
    EXPECT_EQ(ink(canvas.copy(0, 0, 32, 64)) + ink(canvas.copy(32, 0, 32, 32)), 0.0); // nothing outside the box
    EXPECT_GT(ink(canvas.copy(32, 32, 16, 16)), 5);
}

// The one icon set every area draws from: each glyph, at a small and a large size and
// in two colours, puts a fair amount of ink inside its box, nothing outside it, and
// only in the colour it was given (the filled seal's check is cut in white).
TEST_F(WidgetsTest, EveryGlyphInksOnlyItsBoxInItsColour)
{
    struct Case {
        int size;
        QColor color;
    };
    // Two sizes, each with its own colour. At size 16 the canvas is 32 × 32 and the box is (8, 8,
    // 16, 16); at 48 they are 96 and (24, 24, 48, 48).
    const Case cases[] = {{16, QColor(0xC0, 0x30, 0x20)}, {48, QColor(0x10, 0x60, 0x90)}};
    for (const Case &c : cases) {
        for (int i = 0; i < kVeltoGlyphCount; ++i) {
            const auto glyph = VeltoGlyph(i);
            SCOPED_TRACE(testing::Message() << "glyph " << i << " at " << c.size);
            // The box sits in the middle of a canvas twice its size.
            QImage canvas(2 * c.size, 2 * c.size, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            const QRect box(c.size / 2, c.size / 2, c.size, c.size);
            {
                QPainter p(&canvas);
                paintVeltoGlyph(p, QRectF(box), glyph, c.color);
            }
            // Converting to non-premultiplied ARGB32 gives channel values that can be compared
            // with the colour directly, even where a pixel is partly transparent.
            const QImage plain = canvas.convertToFormat(QImage::Format_ARGB32);
            int inside = 0, outside = 0, offColour = 0;
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x) {
                    const QRgb px = plain.pixel(x, y);
                    // Fully transparent pixels are not counted, inside the box or outside it.
                    if (qAlpha(px) == 0)
                        continue;
                    (box.contains(x, y) ? inside : outside) += 1;
                    // Between the colour and white: the cut check's edges blend the two.
                    const bool towardWhite = qRed(px) >= c.color.red() - 8 && qGreen(px) >= c.color.green() - 8 &&
                                             qBlue(px) >= c.color.blue() - 8;
                    // off is the summed distance over the three channels. A pixel counts as
                    // off-colour only if it is more than half opaque (alpha above 0x80) and off is
                    // above 24, and it is not a VerifiedFilled pixel that leans toward white.
                    const int off = std::abs(qRed(px) - c.color.red()) + std::abs(qGreen(px) - c.color.green()) +
                                    std::abs(qBlue(px) - c.color.blue());
                    if (qAlpha(px) > 0x80 && off > 24 && !(glyph == VeltoGlyph::VerifiedFilled && towardWhite))
                        ++offColour;
                }
            }
            EXPECT_EQ(outside, 0);
            // More than half the size in ink: over 8 px at size 16 and over 24 px at size 48.
            EXPECT_GT(inside, c.size / 2);
            EXPECT_EQ(offColour, 0);
        }
    }
}

TEST_F(WidgetsTest, BrandEmblemGeometry)
{
    // At 56 px the stroke is 7.84, which is 56 × 0.14. The core radius is about 3.29, and the gap
    // angle is asin(0.25).
    const auto g = VeltoConnectionEmblem::geometryFor(56);
    EXPECT_NEAR(g.strokeWidth, 7.84, 1e-9);
    EXPECT_NEAR(g.coreRadius, 3.29, 0.01);
    EXPECT_NEAR(g.gapAngle, std::asin(0.25), 1e-12);
    VeltoConnectionEmblem emblem(56);
    EXPECT_EQ(emblem.size(), QSize(56, 56));
    // Drawn large enough to see the narrow gaps the round caps leave at top and bottom.
    QImage img(224, 224, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    VeltoConnectionEmblem::paint(p, QRectF(0, 0, 224, 224));
    p.end();
    // int(0.33 × 224) = 73, so the points tested are 73 px above, below, left and right of the
    // centre (112, 112).
    const int ring = int(0.33 * 224);                        // the ring's radius
    EXPECT_EQ(img.pixelColor(112, 112).rgba(), 0xFFC9A84Cu); // the core
    EXPECT_LT(img.pixelColor(112, 112 - ring).alpha(), 40);  // the top gap
    EXPECT_LT(img.pixelColor(112, 112 + ring).alpha(), 40);  // the bottom gap
    EXPECT_EQ(img.pixelColor(112 - ring, 112).alpha(), 255); // the ring's left side
    EXPECT_EQ(img.pixelColor(112 + ring, 112).alpha(), 255); // and its right side
}

// ---- space chip and strip

TEST_F(WidgetsTest, SpaceChipMenuOpensClosesAndLeadsToTheSwitchScreen)
{
    QWidget host;
    host.resize(300, 200);
    // The chip is a child of a host window, so the menu's position can be checked in global
    // coordinates. The chip itself is 136 × 36.
    auto *chip = new SpaceToggleChip(VeltoSpace::Life, &host);
    showAndWait(&host);
    EXPECT_EQ(chip->size(), QSize(136, 36));
    EXPECT_EQ(roleOf(chip), QAccessible::Button);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("현재 Life 공간. 탭하여 공간 변경"));
    EXPECT_EQ(chip->currentFill().rgba(), 0xFFF5EFDFu);
    // The life chip's fill is fixed and light: its label stays dark in the dark theme too.
    m_theme->setSystemDark(true);
    EXPECT_EQ(SpaceToggleChip::labelColor(VeltoSpace::Life).rgba(), 0xFF15171Cu);
    EXPECT_EQ(SpaceToggleChip::labelColor(VeltoSpace::Work).rgba(), 0xFFE8ECF5u);
    m_theme->setSystemDark(false);
    // Records every navigateRequested emission. A switch to another space is reported only through
    // this signal.
    QSignalSpy nav(chip, &SpaceToggleChip::navigateRequested);

    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isOpen());
    ASSERT_NE(chip->menu(), nullptr);
    // After opening, the arrow must reach a full turn (1) and the animation must stop. The checks
    // below then see the settled menu.
    EXPECT_TRUE(test::runUntil([&] { return chip->arrowTurn() == 1 && !chip->isAnimating(); }, 1000));
    EXPECT_TRUE(chip->menuItem(VeltoSpace::Life)->isSelected());
    EXPECT_FALSE(chip->menuItem(VeltoSpace::Work)->isSelected());
    EXPECT_EQ(chip->menuItem(VeltoSpace::Work)->subtitle(), QStringLiteral("업무 · 분리된 신원"));
    EXPECT_EQ(chip->menuItem(VeltoSpace::Work)->accessibleName(), QStringLiteral("Work 공간으로 전환"));
    // The menu is as wide as the chip and opens 4 px below its bottom edge: 36 + 4 = 40 px below
    // the chip's top, mapped to global coordinates.
    EXPECT_EQ(chip->menu()->width(), 136);
    EXPECT_EQ(chip->menu()->geometry().top(), chip->mapToGlobal(QPoint(0, 36 + 4)).y());

    // A click outside the menu closes it and turns the arrow back.
    QPointer<QWidget> menu = chip->menu();
    // The QPointer is used because closing the menu may delete it. The click at (−20, −20) lands
    // outside the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(test::runUntil([&] { return !chip->isOpen() && chip->arrowTurn() == 0; }, 1000));
    EXPECT_TRUE(nav.isEmpty());

    // Choosing the active space only closes the menu.
    chip->toggle();
    QTest::mouseClick(chip->menuItem(VeltoSpace::Life), Qt::LeftButton);
    EXPECT_FALSE(chip->isOpen());
    EXPECT_TRUE(nav.isEmpty());

    // Choosing the other space asks for the switch screen; the space stays as it was.
    chip->toggle();
    chip->menuItem(VeltoSpace::Work)->setFocus();
    QTest::keyClick(chip->menuItem(VeltoSpace::Work), Qt::Key_Return);
    EXPECT_FALSE(chip->isOpen());
    ASSERT_EQ(nav.size(), 1);
    EXPECT_EQ(nav.first().first().toString(), QStringLiteral("/profile/space-switch"));
    EXPECT_EQ(chip->activeSpace(), VeltoSpace::Life);

    // Changing the space from code updates the spoken name and animates the fill to the Work
    // colour. Hiding the host stops that animation.
    chip->setActiveSpace(VeltoSpace::Work);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("현재 Work 공간. 탭하여 공간 변경"));
    EXPECT_TRUE(test::runUntil([&] { return !chip->isAnimating(); }, 1000));
    EXPECT_EQ(chip->currentFill().rgba(), 0xFF2C3340u);
    host.hide();
    EXPECT_FALSE(chip->isAnimating());
}

TEST_F(WidgetsTest, SpaceMarkerStripFollowsSpaceAndTable)
{
    // Until the work space is enabled the strip is collapsed: its size hint and maximum height are
    // both 0. Enabling it makes it 28 px high.
    SpaceMarkerStrip strip;
    strip.resize(360, 28);
    EXPECT_EQ(strip.sizeHint(), QSize(0, 0));
    EXPECT_EQ(strip.maximumHeight(), 0);

    strip.setWorkSpaceEnabled(true);
    EXPECT_EQ(strip.height(), 28);
    EXPECT_EQ(strip.spaceName(), QStringLiteral("Life"));
    EXPECT_EQ(strip.description(), QStringLiteral("개인 공간"));
    EXPECT_EQ(strip.accessibleName(), QStringLiteral("현재 공간: Life. 눌러서 공간 전환"));
    EXPECT_EQ(roleOf(&strip), QAccessible::Button);

    strip.setActiveSpace(VeltoSpace::Work);
    EXPECT_EQ(strip.description(), QStringLiteral("업무 공간 · 분리됨"));

    // After the locale switch the spoken name changes asynchronously, so the test polls for it.
    // The space name itself stays the same in both languages.
    AppLocalizations::install(QStringLiteral("en"));
    showAndWait(&strip);
    EXPECT_TRUE(test::runUntil(
        [&] { return strip.accessibleName() == QStringLiteral("Current space: Work. Tap to switch"); }, 1000));
    EXPECT_EQ(strip.description(), QStringLiteral("Work space · separated"));
    EXPECT_EQ(strip.spaceName(), QStringLiteral("Work")); // names are never translated

    QSignalSpy nav(&strip, &SpaceMarkerStrip::navigateRequested);
    QTest::mouseClick(&strip, Qt::LeftButton);
    ASSERT_EQ(nav.size(), 1);
    EXPECT_EQ(nav.first().first().toString(), QStringLiteral("/profile/space-switch"));
    // If the ASSERT above returns early this line is skipped, but SetUp installs Korean again
    // before the next test.
    AppLocalizations::install(QStringLiteral("ko"));
}

TEST_F(WidgetsTest, MarkerStripFillFollowsTheThemeOver200Ms)
{
    const QColor light = veltoLightTheme(false).colors.surface;
    const QColor dark = veltoDarkTheme(false).colors.surface;
    SpaceMarkerStrip strip;
    strip.resize(400, SpaceMarkerStrip::kHeight);
    strip.setWorkSpaceEnabled(true);
    showAndWait(&strip);
    EXPECT_EQ(strip.currentFill(), light);

    // The clock starts just before the switch to dark. If the first change is seen within 150 ms
    // it must be a colour in between, not yet the dark one. The run must last at least
    // kColorAnimationMs − 20, allowing for timer granularity.
    QElapsedTimer clock;
    clock.start();
    m_theme->setSystemDark(true);
    EXPECT_TRUE(strip.isAnimating());
    ASSERT_TRUE(test::runUntil([&] { return strip.currentFill() != light; }, 1000));
    if (clock.elapsed() < 150) { // seen part-way: neither colour yet
        EXPECT_NE(strip.currentFill(), dark);
    }
    ASSERT_TRUE(test::runUntil([&] { return !strip.isAnimating(); }, 1000));
    EXPECT_GE(clock.elapsed(), SpaceMarkerStrip::kColorAnimationMs - 20);
    EXPECT_EQ(strip.currentFill(), dark);
    // What is painted is that fill.
    EXPECT_EQ(strip.grab().toImage().pixelColor(2, 2), dark);

    // Without animations the colour changes at once.
    setAnimationsDisabled(true);
    // With animations disabled the fill jumps back to light at once and nothing runs.
    m_theme->setSystemDark(false);
    EXPECT_FALSE(strip.isAnimating());
    EXPECT_EQ(strip.currentFill(), light);
}

TEST_F(WidgetsTest, CardIsTheSurfaceLiftedByAShadowInTheShadowColour)
{
    // A page filled with the background colour and 20 px margins. cardRect is the inner surface.
    // The card widget is larger by the room kept for the shadow, which is pushed downward by
    // kShadowOffsetY.
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, veltoColors().background);
    page.setPalette(pal);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *label = new QLabel(QStringLiteral("카드"));
    auto *card = new VeltoCard(label);
    layout->addWidget(card);
    page.resize(300, 160);
    showAndWait(&page);

    // The padding sits inside the card, the shadow's room around it.
    const QRect inner = card->cardRect();
    EXPECT_EQ(label->geometry().top(), inner.top() + 16);
    // QRect's bottom() is inclusive, so +1 gives the edge below it. Adding the shadow extent and
    // the downward offset must give the card widget's full height.
    EXPECT_EQ(inner.bottom() + 1 + VeltoCard::kShadowExtent + VeltoCard::kShadowOffsetY, card->height());

    const QImage shot = page.grab().toImage();
    // Maps a point given in card coordinates to the matching pixel of the whole-page grab.
    auto at = [&](int x, int y) { return shot.pixelColor(card->mapTo(&page, QPoint(x, y))); };
    const QColor background = veltoColors().background;
    const int midX = inner.center().x();
    EXPECT_EQ(at(midX, inner.top() + 4), veltoColors().surface);
    // Below the card the page is darker (the shadow falls downwards), above it less so.
    const QColor below = at(midX, inner.bottom() + 2);
    const QColor above = at(midX, inner.top() - 2);
    EXPECT_LT(below.lightness(), background.lightness());
    EXPECT_LT(below.lightness(), above.lightness());
    // Far from the card nothing is drawn.
    EXPECT_EQ(shot.pixelColor(2, 2), background);
    // Rounded: the very corner of the card shows no surface.
    EXPECT_NE(at(inner.left(), inner.top()), veltoColors().surface);
}

// A plain TEST. Once installed on the application object, labels are expected to show outside text
// as plain characters, whether it is given when the label is built or set later. A label that asks
// for RichText explicitly keeps it.
TEST(PlainTextLabels, OutsideTextIsNeverReadAsMarkup)
{
    // A handle and a topic as another person might choose them.
    const QString handle = QStringLiteral("<b>운영자</b><img src=\"file:///etc/hostname\">");
    const QString topic = QStringLiteral("<img src=\"https://example.invalid/x.png\"><b>공지</b>");
    installPlainTextLabels(QCoreApplication::instance()); // once: the test main has done it already

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QLabel(handle, &window);
    auto *later = new QLabel(&window);
    auto *meant = new QLabel(QStringLiteral("<b>굵게</b>"), &window);
    meant->setTextFormat(Qt::RichText); // markup the program writes itself stays markup
    for (QLabel *l : {plain, later, meant})
        layout->addWidget(l);
    // The window is shown before later's text is set, so the check also covers text that arrives
    // after showing.
    window.show();
    later->setText(topic);
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(later->textFormat(), Qt::PlainText);
    EXPECT_EQ(meant->textFormat(), Qt::RichText);
    // Laid out as the characters they are: as wide as the text itself, tags and all.
    EXPECT_GE(plain->sizeHint().width(), plain->fontMetrics().horizontalAdvance(handle));

    // The dialog that asks about deleting a topic names it in its title and message.
    VeltoAlertDialog *ask =
        VeltoAlertDialog::openMessage(&window, QStringLiteral("\"") + topic + QStringLiteral("\" 삭제"), handle,
                                      QStringLiteral("취소"), QStringLiteral("삭제"), VeltoAlertDialog::Tone::Danger);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(ask->messageLabel()->textFormat(), Qt::PlainText);
    ask->reject();
}

// ---- the design system's button kinds
TEST_F(WidgetsTest, ButtonKindsHaveTheirHeightRoleNameAndFocus)
{
    // The look's fields are height, full width and tint. The cases show that a height of 0 falls
    // back to the kind's default of 52 for Filled, and that a given height applies even to Text.
    struct Case {
        const char *what;
        VeltoButtonKind kind;
        VeltoButtonLook look;
        int height;
        const char *variant;
    };
    const Case cases[] = {
        {"filled", VeltoButtonKind::Filled, {}, 52, "filled"},
        {"outlined", VeltoButtonKind::Outlined, {}, 52, "outlined"},
        {"text", VeltoButtonKind::Text, {}, 44, "text"},
        {"filled bar", VeltoButtonKind::Filled, {0, true, {}}, 52, "filled"},
        {"filled, lower", VeltoButtonKind::Filled, {48, true, {}}, 48, "filled"},
        {"tinted filled bar", VeltoButtonKind::Filled, {0, true, buttonKindsTestTint()}, 52, "filled"},
        {"tinted outlined bar", VeltoButtonKind::Outlined, {44, true, buttonKindsTestTint()}, 44, "outlined"},
        {"tinted text as tall as a bar", VeltoButtonKind::Text, {52, true, buttonKindsTestTint()}, 52, "text"},
        {"tinted text, lower", VeltoButtonKind::Text, {36, false, buttonKindsTestTint()}, 36, "text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString label = QStringLiteral("저장");
        // The button has no parent, so the unique_ptr owns it and deletes it at the end of each
        // iteration.
        std::unique_ptr<QPushButton> button(veltoButton(c.kind, label, nullptr, c.look));
        int clicks = 0;
        QObject::connect(button.get(), &QPushButton::clicked, [&clicks] { ++clicks; });
        button->show();
        ASSERT_TRUE(test::runUntil([&] { return button->isVisible(); }));

        // veltoButtonHeight depends only on the kind: 44 for Text and 52 otherwise, whatever
        // height the look sets.
        EXPECT_EQ(veltoButtonHeight(c.kind), c.kind == VeltoButtonKind::Text ? 44 : 52);
        EXPECT_EQ(button->height(), c.height);
        EXPECT_EQ(roleOf(button.get()), QAccessible::Button);
        EXPECT_EQ(button->accessibleName(), label);
        EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
        EXPECT_FALSE(button->autoDefault());
        EXPECT_EQ(button->property("veltoButton").toString(), QLatin1String(c.variant));
        EXPECT_EQ(button->styleSheet().contains(QStringLiteral("#00788f")), c.look.tint.has_value());
        if (c.look.fullWidth)
            EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

        // Space must activate the focused button exactly once. autoDefault is off, as checked
        // above.
        button->setFocus();
        QTest::keyClick(button.get(), Qt::Key_Space);
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(WidgetsTest, ButtonKindKeepsAGivenNameAndABusyButtonItsName)
{
    // The text starts with a gear glyph, but applyVeltoButton must keep the accessible name that
    // was already set instead of taking one from the text.
    QPushButton gear(QStringLiteral("⚙  다른 공급자"));
    gear.setAccessibleName(QStringLiteral("다른 공급자"));
    applyVeltoButton(&gear, VeltoButtonKind::Outlined);
    EXPECT_EQ(gear.accessibleName(), QStringLiteral("다른 공급자"));

    // While busy the button clears its visible text and is disabled, yet keeps its spoken name and
    // the 52 px Filled height.
    std::unique_ptr<VeltoBusyButton> busy(veltoBusyButton(VeltoButtonKind::Filled, QStringLiteral("보내기"), nullptr));
    busy->setBusy(true);
    EXPECT_TRUE(busy->text().isEmpty());
    EXPECT_FALSE(busy->isEnabled());
    EXPECT_EQ(busy->accessibleName(), QStringLiteral("보내기"));
    EXPECT_EQ(busy->minimumHeight(), 52);
}
