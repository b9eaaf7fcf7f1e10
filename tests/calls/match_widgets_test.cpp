// The presence sheets and pause overlay, and the small widgets of the match views:
// the avatar blur, effect tray, trust panel, searching pulse, swipe hint and
// waveform, each on its own on the offscreen platform.
#include "calls/ui/avatar_blur_widget.h"
#include "calls/ui/effect_tray.h"
#include "calls/ui/match_trust_panel.h"
#include "calls/ui/presence_pause_overlay.h"
#include "calls/ui/presence_sheets.h"
#include "calls/ui/searching_pulse_animation.h"
#include "calls/ui/swipe_hint.h"
#include "calls/ui/voice_waveform.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_bottom_sheet.h"

#include "call_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture shared by every test. Each test gets a freshly shown 420x760 window to host sheets and
// overlays, and a navigator started at "/openchat". It also gets a ManualClock that tests advance
// by hand, so the avatar reveal and the swipe-hint hide run without waiting on real time.
class MatchWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Korean locale is installed because every expected label, title and accessible name
        // below is compared against the Korean strings.
        AppLocalizations::install(QStringLiteral("ko"));
        // Tests switch reduced motion on, so both SetUp and TearDown switch it back off to keep
        // one test's setting from leaking into the next.
        setAnimationsDisabled(false);
        window = std::make_unique<QWidget>();
        // The size matters: the extent test compares a sheet panel's height against its extent
        // fraction times this window height.
        window->resize(420, 760);
        window->show();
        // "/openchat" is the location that secondary buttons must leave unchanged, so each test
        // starts from it.
        nav.start(QStringLiteral("/openchat"));
    }
    void TearDown() override
    {
        // Any sheet still open on the window is dismissed before the window is destroyed.
        if (VeltoBottomSheet *s = VeltoBottomSheet::current(window.get()))
            s->dismiss();
        spin(5);
        window.reset();
        setAnimationsDisabled(false);
    }
    // Returns the current sheet's content as a PresenceSheet, or null when no sheet is open or its
    // content is another type, since qobject_cast yields null on a mismatch.
    PresenceSheet *openSheet() const
    {
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(window.get());
        return sheet ? qobject_cast<PresenceSheet *>(sheet->content()) : nullptr;
    }
    // Looks up a secondary button by exact text and returns null when none matches; it
    // dereferences openSheet() unchecked, so a presence sheet must already be open.
    QPushButton *secondary(const QString &label) const
    {
        for (QPushButton *b : openSheet()->secondaryButtons())
            if (b->text() == label)
                return b;
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    NavigatorModel nav;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

} // namespace

TEST_F(MatchWidgetsTest, EachRefusalCodeHasItsSheetAndOnlyTheMainButtonVerifies)
{
    // An empty title marks a code for which no sheet may appear; footnote covers both the model
    // value and the QLabel named presenceFootnote.
    struct Case {
        std::optional<QString> code;
        QString title; // empty: no sheet
        bool footnote = false;
        QStringList secondaries;
    };
    // Three codes produce sheets, while an unrecognised code and no code at all are both expected
    // to show nothing.
    const std::vector<Case> cases{
        {QStringLiteral("age_reverification_required"),
         QStringLiteral("새 기기에서는 본인인증이 한 번 더 필요해요"),
         false,
         {QStringLiteral("나중에")}},
        {QStringLiteral("presence_check_required"),
         QStringLiteral("한 번 더 확인이 필요해요"),
         true,
         {QStringLiteral("다음에 하기")}},
        {QStringLiteral("presence_check_failed"),
         QStringLiteral("지금은 연결할 수 없어요"),
         true,
         {QStringLiteral("오픈채팅 둘러보기"), QStringLiteral("닫기")}},
        {QStringLiteral("region_blocked"), {}},
        {std::nullopt, {}},
    };
    for (const Case &c : cases) {
        // A missing code is traced as "(none)", so each failure names the case it came from.
        SCOPED_TRACE(c.code.value_or(QStringLiteral("(none)")).toStdString());
        int browsed = 0;
        // The browse callback only counts its calls, and the returned flag must agree with whether
        // a title is expected.
        const bool shown = showPresenceGateSheet(window.get(), &nav, c.code, [&] { ++browsed; });
        EXPECT_EQ(shown, !c.title.isEmpty());
        if (!shown) {
            EXPECT_FALSE(VeltoBottomSheet::current(window.get()));
            continue;
        }
        PresenceSheet *sheet = openSheet();
        ASSERT_TRUE(sheet);
        // The outer bottom sheet carries the same accessible name whichever code opened it.
        EXPECT_EQ(VeltoBottomSheet::current(window.get())->accessibleName(), QStringLiteral("성인 확인 안내"));
        EXPECT_EQ(sheet->title(), c.title);
        EXPECT_EQ(sheet->footnote().has_value(), c.footnote);
        EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("presenceFootnote")) != nullptr, c.footnote);
        QStringList labels;
        for (QPushButton *b : sheet->secondaryButtons())
            labels << b->text();
        EXPECT_EQ(labels, c.secondaries);
        // The secondary buttons close; only "오픈채팅 둘러보기" also moves on.
        for (const QString &label : c.secondaries) {
            // Each secondary click closes the sheet, so for presence_check_failed, with two
            // buttons, the sheet is reopened before the second click.
            if (!VeltoBottomSheet::current(window.get()))
                showPresenceGateSheet(window.get(), &nav, c.code, [&] { ++browsed; });
            secondary(label)->click();
            EXPECT_FALSE(VeltoBottomSheet::current(window.get()));
            EXPECT_EQ(nav.currentPage()->location, QStringLiteral("/openchat"));
        }
        // Worked case: over presence_check_failed's two buttons the count ends at 1, because only
        // the browse button invokes the callback and the close button does not; every other code
        // leaves it at 0.
        EXPECT_EQ(browsed, c.code == QLatin1String("presence_check_failed") ? 1 : 0);
        // The main button always opens the verification over the caller.
        showPresenceGateSheet(window.get(), &nav, c.code, {});
        openSheet()->primaryButton()->click();
        EXPECT_FALSE(VeltoBottomSheet::current(window.get()));
        EXPECT_EQ(nav.currentPage()->location, QStringLiteral("/profile/verify"));
        // The navigator is reset so the next case again starts on "/openchat" rather than on the
        // verify page.
        nav.start(QStringLiteral("/openchat"));
    }

    int guardian = 0;
    // The callback checks that the sheet is already gone when it runs, so dismissal must come
    // before the callback.
    showPresenceDenyRepeatSheet(window.get(), &nav, [&] {
        EXPECT_FALSE(VeltoBottomSheet::current(window.get())); // closed first
        ++guardian;
    });
    PresenceSheet *repeat = openSheet();
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->body(), QStringLiteral("기기 안 자동 확인이 성인 여부를 확인하지 못했어요. 자동 확인은 완벽하지 "
                                             "않아서, 실제 성인도 확인에 실패할 수 있어요.\n\n반복해서 확인에 실패한 "
                                             "경우, 보호자 동의를 등록하면 다른 기능을 계속 이용할 수 있어요."));
    EXPECT_EQ(repeat->footnote(), QStringLiteral("얼굴 정보는 기기 밖으로 나가지 않았습니다"));
    secondary(QStringLiteral("보호자 동의 알아보기"))->click();
    EXPECT_EQ(guardian, 1);
}

TEST_F(MatchWidgetsTest, ThePauseOverlayFadesInUnlessMotionIsReducedAndCallsBack)
{
    QStringList called;
    // The called list accumulates across both passes, motion on and then reduced, so the final
    // expectation holds three entries per pass.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        setAnimationsDisabled(reduced);
        auto *overlay = new PresencePauseOverlay([&] { called << QStringLiteral("verify"); },
                                                 [&] { called << QStringLiteral("end"); }, window.get());
        overlay->show();
        EXPECT_EQ(overlay->accessibleName(), QStringLiteral("성인 확인 안내"));
        if (reduced) {
            EXPECT_EQ(overlay->opacity(), 1.0);
        } else {
            // With motion on, the overlay starts mostly transparent right after show() and must
            // reach full opacity before runUntil gives up.
            EXPECT_LT(overlay->opacity(), 0.5);
            EXPECT_TRUE(runUntil([&] { return overlay->opacity() == 1.0; }, 1000));
        }
        overlay->verifyButton()->click();
        overlay->endButton()->click();
        // Escape is expected to act like the end button: each pass records verify, end, end from
        // the two clicks and the key.
        QTest::keyClick(overlay, Qt::Key_Escape);
        // The overlay is deleted each pass so the reduced-motion pass builds a fresh one that
        // reads the new setting.
        delete overlay;
    }
    EXPECT_EQ(called, (QStringList{"verify", "end", "end", "verify", "end", "end"}));
}

TEST_F(MatchWidgetsTest, TheAvatarClearsAfterThirtySecondsOrAtOnceWhenAsked)
{
    // Wraps a 96x96 label in an AvatarBlurWidget sized to its hint; reveal true starts it already
    // clear.
    const auto avatar = [&](bool reveal) {
        auto *child = new QLabel(QStringLiteral("A"));
        child->setFixedSize(96, 96);
        auto *w = new AvatarBlurWidget(child, reveal, clock, window.get());
        w->resize(w->sizeHint());
        w->show();
        return w;
    };
    AvatarBlurWidget *atOnce = avatar(true);
    EXPECT_TRUE(atOnce->isClear());
    EXPECT_EQ(atOnce->blurSigma(), 0.0);
    EXPECT_EQ(atOnce->tintOpacity(), 0.0);
    EXPECT_FALSE(atOnce->captionShown());
    EXPECT_TRUE(atOnce->child()->isVisible());

    // Unrevealed, the avatar has a blur sigma of 10 and a tint of 0.3, shows a caption, and hides
    // the real child.
    AvatarBlurWidget *blurred = avatar(false);
    EXPECT_EQ(blurred->blurSigma(), 10.0);
    EXPECT_DOUBLE_EQ(blurred->tintOpacity(), 0.3);
    EXPECT_TRUE(blurred->captionShown());
    EXPECT_FALSE(blurred->child()->isVisible());
    EXPECT_FALSE(blurred->grab().isNull()); // painted from its cached, blurred picture
    EXPECT_GT(blurred->height(), 96 + 8);   // room for the caption under the child
    {
        // Counts pixels darker than grey 200 in the rows below the child (y from 104); more than
        // 20 is taken as evidence that caption text was painted there.
        const QImage shot = blurred->grab().toImage();
        int inked = 0;
        for (int y = 96 + 8; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                inked += qGray(shot.pixel(x, y)) < 200 ? 1 : 0;
        EXPECT_GT(inked, 20) << "the caption is drawn " << shot.width() << "x" << shot.height();
    }
    {
        // Blur and tint stay within the avatar's circle: even a square picture shows
        // round, its box's corners left as the ground beside it.
        QPixmap square(96, 96);
        // An all-red square shows whether blur and tint are clipped to a circle rather than
        // filling the child's box.
        square.fill(Qt::red);
        auto *picture = new QLabel;
        picture->setPixmap(square);
        picture->setFixedSize(96, 96);
        auto *round = new AvatarBlurWidget(picture, false, clock, window.get());
        round->resize(round->sizeHint());
        round->show();
        const QImage shot = round->grab().toImage();
        const QRect box = picture->geometry();
        // Asserting a positive left edge ensures pixel (0,0) lies outside the child's box and so
        // samples the surrounding ground.
        ASSERT_GT(box.left(), 0);
        // Points 3 px inside the box's corners must match that ground, while the centre must stay
        // clearly red, with red over twice green.
        EXPECT_EQ(shot.pixel(box.topLeft() + QPoint(3, 3)), shot.pixel(0, 0));
        EXPECT_EQ(shot.pixel(box.bottomRight() - QPoint(3, 3)), shot.pixel(0, 0));
        EXPECT_GT(qRed(shot.pixel(box.center())), 2 * qGreen(shot.pixel(box.center())));
        delete round;
    }
    // One millisecond short of kRevealAfterMs nothing happens; the final millisecond triggers the
    // reveal.
    advanceClock(*clock, AvatarBlurWidget::kRevealAfterMs - 1);
    EXPECT_FALSE(blurred->isRevealed());
    advanceClock(*clock, 1);
    EXPECT_TRUE(blurred->isRevealed());
    EXPECT_FALSE(blurred->captionShown()); // the caption goes as the clearing starts
    EXPECT_TRUE(blurred->isClearing());
    // The clearing animation itself runs on real time through runUntil, not on the manual clock.
    EXPECT_TRUE(runUntil([&] { return blurred->isClear(); }, 2000));
    EXPECT_TRUE(blurred->child()->isVisible());

    // Asked for during the thirty seconds: at once, and the timer is gone; asking
    // no more after the reveal blurs nothing again.
    AvatarBlurWidget *asked = avatar(false);
    EXPECT_TRUE(asked->revealPending());
    // Asking for the reveal mid-wait reveals at once and cancels the pending timer; withdrawing
    // the request afterwards does not blur again.
    asked->setRevealImmediately(true);
    EXPECT_TRUE(asked->isRevealed());
    EXPECT_FALSE(asked->revealPending());
    asked->setRevealImmediately(false);
    EXPECT_TRUE(runUntil([&] { return asked->isClear(); }, 2000));

    // With reduced motion the clearing starts nine tenths of the way in.
    setAnimationsDisabled(true);
    AvatarBlurWidget *reduced = avatar(false);
    advanceClock(*clock, AvatarBlurWidget::kRevealAfterMs);
    EXPECT_DOUBLE_EQ(reduced->progress(), 0.9);
    // Starting at 0.9, the remaining clearing is short, so a 300 budget is used instead of 2000.
    EXPECT_TRUE(runUntil([&] { return reduced->isClear(); }, 300));
}

TEST_F(MatchWidgetsTest, TheEffectTrayOpensOnFacesAndStaysOpenOnAChoice)
{
    QStringList chosen;
    // The callback records the id of each chosen effect.
    showEffectTray(window.get(), [&](const Effect &e) { chosen << e.id; });
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(window.get());
    ASSERT_TRUE(sheet);
    auto *tray = qobject_cast<EffectTray *>(sheet->content());
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->category(), EffectCategory::face);
    const auto ids = [&] {
        QStringList out;
        for (EffectCell *c : tray->cells())
            out << c->effect().id;
        return out;
    };
    // Collects the centre text of highlighted cells, so the checks read which cell is marked as
    // selected.
    const auto highlighted = [&] {
        QStringList out;
        for (EffectCell *c : tray->cells())
            if (c->isHighlighted())
                out << c->centreText();
        return out;
    };
    EXPECT_EQ(ids(), (QStringList{"none", "smooth", "warm", "vivid", "cat_face"}));
    // Only the face tab's "none" cell starts highlighted; the mask and voice tabs show no
    // highlight even though their first cell carries the same label.
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("없음")});
    tray->tab(EffectCategory::mask)->click();
    EXPECT_EQ(ids(), (QStringList{"mask_none", "cat_mask", "bunny", "premium_mask", "party"}));
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_EQ(tray->cells().first()->effect().label, QStringLiteral("없음"));
    tray->tab(EffectCategory::voice)->click();
    EXPECT_EQ(ids(), (QStringList{"voice_none", "chipmunk", "robot"}));
    EXPECT_TRUE(highlighted().isEmpty());
    // Index 2 on the voice tab is "robot"; choosing it records the id and leaves the same sheet
    // open.
    tray->cells().at(2)->click();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("robot")});
    EXPECT_EQ(VeltoBottomSheet::current(window.get()), sheet);
    // Only the close button dismisses the tray.
    tray->closeButton()->click();
    EXPECT_FALSE(VeltoBottomSheet::current(window.get()));
}

TEST_F(MatchWidgetsTest, TheEffectTrayAndTheTrustPanelHoldTheirShareOfTheWindow)
{
    struct Case {
        const char *name;
        std::function<VeltoBottomSheet *()> open;
        // Fractions of window height: the extent the sheet opens at, and the two ends the drag and
        // keyboard can reach.
        qreal initial, min, max;
    };
    // The effect tray opens at its maximum of 0.5 and can only shrink to 0.4; the trust panel
    // opens at 0.6 between 0.5 and 0.8.
    const Case cases[] = {
        {"effects", [&] { return showEffectTray(window.get(), [](const Effect &) {}); }, 0.5, 0.4, 0.5},
        {"trust", [&] { return showMatchTrustPanel(window.get(), [] {}); }, 0.6, 0.5, 0.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VeltoBottomSheet *sheet = c.open();
        ASSERT_TRUE(sheet);
        EXPECT_DOUBLE_EQ(sheet->extent(), c.initial);
        // Worked numbers: the effects panel should be about 0.5 × 760 = 380 px tall and the trust
        // panel about 456 px, within 1 px.
        EXPECT_NEAR(sheet->panel()->height(), c.initial * window->height(), 1);
        // The keyboard's ends are the drag's ends.
        QTest::keyClick(sheet, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(sheet->extent(), c.min);
        QTest::keyClick(sheet, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(sheet->extent(), c.max);
        // Dismissed so the next case opens on a window with no sheet.
        sheet->dismiss();
    }
}

TEST_F(MatchWidgetsTest, TheTrustPanelClosesBeforeItsReportActionRuns)
{
    bool closedFirst = false;
    // Records whether the sheet was already gone when the report action ran.
    showMatchTrustPanel(window.get(), [&] { closedFirst = !VeltoBottomSheet::current(window.get()); });
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(window.get());
    ASSERT_TRUE(sheet);
    auto *panel = qobject_cast<MatchTrustPanel *>(sheet->content());
    ASSERT_TRUE(panel);
    panel->reportLink()->click();
    EXPECT_TRUE(closedFirst);
    // The second panel's report action fails the test if it runs, proving the close button never
    // triggers a report.
    showMatchTrustPanel(window.get(), [] { ADD_FAILURE() << "closing is no report"; });
    qobject_cast<MatchTrustPanel *>(VeltoBottomSheet::current(window.get())->content())->closeButton()->click();
    EXPECT_FALSE(VeltoBottomSheet::current(window.get()));
}

TEST_F(MatchWidgetsTest, ThePulseAndTheSwipeHintFollowTheirClocksAndTheMotionSetting)
{
    SearchingPulseAnimation pulse;
    EXPECT_TRUE(pulse.isAnimating());
    // ringsAt is static and time-based; at time 0 the first ring sits at radius 40 with opacity
    // 0.1.
    const auto rings = SearchingPulseAnimation::ringsAt(0);
    EXPECT_DOUBLE_EQ(rings[0].radius, 40);
    EXPECT_DOUBLE_EQ(rings[0].opacity, 0.1);
    EXPECT_GT(rings[1].radius, rings[2].radius); // two thirds of the way beats one third
    // isAnimating follows the global motion setting live in both directions, without recreating
    // the pulse.
    setAnimationsDisabled(true);
    EXPECT_FALSE(pulse.isAnimating());
    setAnimationsDisabled(false);
    EXPECT_TRUE(pulse.isAnimating());

    // A hint that starts visible stays fully opaque until the full kHideAfterMs has passed on the
    // manual clock, then fades out in real time.
    SwipeHint hint(true, clock, window.get());
    EXPECT_EQ(hint.opacity(), 1.0);
    advanceClock(*clock, SwipeHint::kHideAfterMs - 1);
    EXPECT_EQ(hint.opacity(), 1.0);
    advanceClock(*clock, 1);
    EXPECT_TRUE(runUntil([&] { return hint.opacity() == 0.0; }, 2000));
    // Made visible again later: in, then out again.
    hint.setHintVisible(false);
    hint.setHintVisible(true);
    EXPECT_TRUE(runUntil([&] { return hint.opacity() == 1.0; }, 2000));
    EXPECT_TRUE(hint.hideScheduled());
    advanceClock(*clock, SwipeHint::kHideAfterMs);
    EXPECT_TRUE(runUntil([&] { return hint.opacity() == 0.0; }, 2000));
    // A hint that starts hidden is transparent and schedules no hide.
    SwipeHint hidden(false, clock, window.get());
    EXPECT_EQ(hidden.opacity(), 0.0);
    EXPECT_FALSE(hidden.hideScheduled());
}

TEST_F(MatchWidgetsTest, TheWaveformDrawsOneBarPerLevelAtItsClampedHeight)
{
    struct Case {
        const char *what;
        QList<qreal> levels;
        WaveformSize size;
        int bars;
        qreal height; // of the first bar once settled
    };
    // Empty levels still yield 8 small or 16 large bars, while given levels yield one bar each;
    // 1.7 is expected at large's full 40 and −0.4 at small's floor of 4.
    const std::vector<Case> cases{
        {"no levels, small", {}, WaveformSize::small, 8, 4.6},
        {"no levels, large", {}, WaveformSize::large, 16, 5.8},
        {"sixteen levels on a small one", QList<qreal>(16, 0.05), WaveformSize::small, 16, 4.6},
        {"above one", {1.7, 0.5}, WaveformSize::large, 2, 40},
        {"below zero", {-0.4, 0.5}, WaveformSize::small, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VoiceWaveform wave(c.levels, true, c.size);
        wave.resize(300, wave.height());
        // Eighty ticks let the eased heights settle before they are measured.
        for (int i = 0; i < 80; ++i)
            wave.tick();
        const QList<QRectF> bars = wave.bars();
        ASSERT_EQ(bars.size(), c.bars);
        EXPECT_NEAR(bars.first().height(), c.height, 0.01);
        EXPECT_DOUBLE_EQ(bars.first().width(), 4);
        EXPECT_NEAR(bars.first().center().y(), wave.height() / 2.0, 0.01);
        if (bars.size() > 1) {
            // Bars are 4 wide with 4 px gaps; equal left and right margins across the 300 px width
            // show the row is centred.
            EXPECT_DOUBLE_EQ(bars[1].left() - bars[0].right(), 4);
            EXPECT_NEAR(bars.first().left(), 300 - bars.last().right(), 0.01); // centred
        }
    }
    // Easing: quickly while active, slowly while not; a new length is taken at once.
    VoiceWaveform active({1.0}, true, WaveformSize::small);
    VoiceWaveform idle({1.0}, false, WaveformSize::small);
    active.tick();
    idle.tick();
    // The first tick copies the levels straight in instead of easing toward them.
    EXPECT_EQ(active.shown(), QList<qreal>{1.0}); // the first frame copies
    active.setLevels({0.0});
    idle.setLevels({0.0});
    active.tick();
    idle.tick();
    // Worked case: easing from 1.0 toward 0.0 for one tick, the active waveform closes 30% of the
    // gap (0.7) and the idle one only 8% (0.92).
    EXPECT_NEAR(active.shown().first(), 0.7, 1e-9);
    EXPECT_NEAR(idle.shown().first(), 0.92, 1e-9);
    EXPECT_NE(active.barColour(), idle.barColour());
}
