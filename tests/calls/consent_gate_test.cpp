// The consent gate (what it lists per kind, when "시작하기" works, a consent that
// could not be kept) and the ended summary's duration and actions.
#include "calls/match_consent.h"
#include "calls/ui/consent_gate.h"
#include "calls/ui/match_ended_summary.h"
#include "foundation/errors.h"
#include "foundation/preference_store.h"
#include "ui/widgets/velto_busy_button.h"

#include "run_task.h"
#include "widget_texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// A store whose writes fail, as a full or read-only disk makes them.
class UnwritablePreferenceStore final : public InMemoryPreferenceStore {
protected:
    // Every write throws StateError, so any consent the gate tries to store fails; the last
    // consent test relies on this to see how the gate recovers.
    void put(const QString &, Json) override { throw StateError(QStringLiteral("disk full")); }
};

// Counts how often the gate's accept and cancel callbacks fire. The callbacks capture it by
// reference, so it must outlive the gate.
struct GateRun {
    int accepted = 0;
    int cancelled = 0;
};

// forVideo picks the video or the voice gate. The gate is shown so that visibleTexts and the
// failure label's isVisible see its children. The caller must keep run alive as long as the gate.
std::unique_ptr<ConsentGate> makeGate(std::shared_ptr<PreferenceStore> store, bool forVideo, GateRun &run)
{
    auto gate = std::make_unique<ConsentGate>(
        std::move(store), forVideo, [&run] { ++run.accepted; }, [&run] { ++run.cancelled; });
    gate->resize(420, 640);
    gate->show();
    return gate;
}

} // namespace

TEST(ConsentGateTest, StartWorksOnlyWhileTickedAndStoresTheConsentOfItsKindOnly)
{
    auto store = std::make_shared<InMemoryPreferenceStore>();
    GateRun run;
    auto gate = makeGate(store, true, run);
    EXPECT_EQ(gate->accessibleName(), QStringLiteral("영상통화 이용 동의"));
    // The start button begins disabled and follows the checkbox: tick, untick, tick turns it on,
    // off, on.
    EXPECT_FALSE(gate->startButton()->isEnabled());
    gate->confirmBox()->click();
    EXPECT_TRUE(gate->startButton()->isEnabled());
    gate->confirmBox()->click();
    EXPECT_FALSE(gate->startButton()->isEnabled());
    gate->confirmBox()->click();
    // One press calls accept once and leaves the gate saving with its button disabled. Only the
    // video key is written, so the voice consent stays absent.
    gate->startButton()->click();
    EXPECT_EQ(run.accepted, 1);
    EXPECT_TRUE(gate->saving());
    EXPECT_FALSE(gate->startButton()->isEnabled()); // one press only
    EXPECT_TRUE(hasConsented(*store, true));
    EXPECT_FALSE(hasConsented(*store, false));
    EXPECT_EQ(store->getBool(QStringLiteral("consent_video_match")), true);

    // Close, "돌아가기" and Escape cancel.
    gate->closeButton()->click();
    // Cancelling still works after start was pressed. Each of the three routes adds one, giving 3.
    gate->backButton()->click();
    QTest::keyClick(gate.get(), Qt::Key_Escape);
    EXPECT_EQ(run.cancelled, 3);
}

TEST(ConsentGateTest, TheVideoGateAloneNamesTheOnDeviceCheck)
{
    // Both kinds run through the same checks; SCOPED_TRACE tags any failure with the kind.
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video);
        GateRun run;
        auto gate = makeGate(std::make_shared<InMemoryPreferenceStore>(), video, run);
        int items = 0;
        // Texts that begin with the "▸ " marker count as listed items: five for video and four for
        // voice, the extra one being the on-device check.
        for (const QString &t : visibleTexts(gate.get()))
            items += t.startsWith(QStringLiteral("▸ "));
        EXPECT_EQ(items, video ? 5 : 4);
        EXPECT_TRUE(visibleTexts(gate.get())
                        .contains(video ? QStringLiteral("영상통화를 시작하기 전에")
                                        : QStringLiteral("음성통화를 시작하기 전에")));
    }
}

TEST(ConsentGateTest, AConsentThatCouldNotBeKeptLeavesTheGateUsableWithAFailureText)
{
    GateRun run;
    auto store = std::make_shared<UnwritablePreferenceStore>();
    auto gate = makeGate(store, false, run);
    gate->confirmBox()->click();
    // With the write throwing, accept is not called. Saving ends, the button is neither busy nor
    // disabled so the user can press again, and the failure text shows.
    gate->startButton()->click();
    EXPECT_EQ(run.accepted, 0);
    EXPECT_FALSE(gate->saving());
    EXPECT_FALSE(gate->startButton()->isBusy());
    EXPECT_TRUE(gate->startButton()->isEnabled());
    EXPECT_TRUE(gate->failureLabel()->isVisible());
    EXPECT_FALSE(hasConsented(*store, false));
}

TEST(ConsentGateTest, TheEndedSummaryShowsTheDurationAndCallsBack)
{
    struct Case {
        qint64 ms;
        const char *shown;
    };
    // Durations show as minutes:seconds. 61'000 ms gives 1:01, and 187'400 gives 3:07 because the
    // leftover 400 ms is dropped. 65 minutes shows 5:00, so the hour does not appear.
    for (const Case &c : {Case{0, "0:00"}, Case{59'000, "0:59"}, Case{61'000, "1:01"}, Case{187'400, "3:07"},
                          Case{65 * 60'000, "5:00"}})
        EXPECT_EQ(formatMatchDuration(c.ms), QString::fromLatin1(c.shown)) << c.ms;

    int reports = 0, restarts = 0, closes = 0;
    MatchEndedSummary summary(
        61'000, QStringLiteral("@익명"), [&] { ++reports; }, [&] { ++restarts; }, [&] { ++closes; });
    summary.show();
    const QStringList texts = visibleTexts(&summary);
    EXPECT_TRUE(texts.contains(QStringLiteral("통화 시간: 1:01")));
    EXPECT_TRUE(texts.contains(QStringLiteral("상대: @익명")));
    EXPECT_EQ(summary.reportCard()->accessibleName(), QStringLiteral("이 사용자 신고하기"));
    // The report card is cast to QPushButton to click it. Each of the three actions must fire
    // exactly once.
    qobject_cast<QPushButton *>(summary.reportCard())->click();
    summary.restartButton()->click();
    summary.closeButton()->click();
    EXPECT_EQ(std::tuple(reports, restarts, closes), std::tuple(1, 1, 1));
}
