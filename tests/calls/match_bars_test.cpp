// The portal's mode switcher and the match status line on the offscreen platform.
#include "calls/ui/connection_status_bar.h"
#include "calls/ui/in_call_control_row.h"
#include "calls/ui/mode_switcher.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/velto_toast.h"

#include "run_task.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

QString toastText(QWidget *anchor)
{
    VeltoToast *toast = VeltoToast::current(anchor);
    if (!toast)
        return {};
    for (QLabel *l : toast->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            return l->text();
    return {};
}

} // namespace

TEST(MatchBarsTest, TheSwitcherShowsLabelsFrom320PxAndNeverSelectsADisabledVideoTab)
{
    AppLocalizations::install(QStringLiteral("ko"));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<OpenChatMode> changes;
    auto *switcher = new ModeSwitcher(OpenChatMode::video, true, [&](OpenChatMode m) { changes.push_back(m); });
    layout->addWidget(switcher);
    layout->addStretch(1);
    for (const auto &[width, labels] : {std::pair{319, false}, std::pair{320, true}}) {
        window.resize(width, 200);
        window.show();
        spin(5);
        EXPECT_EQ(switcher->labelsShown(), labels) << width;
        EXPECT_EQ(switcher->tab(OpenChatMode::chat)->text().isEmpty(), !labels) << width;
    }
    EXPECT_EQ(switcher->shownSelected(), std::nullopt);
    EXPECT_EQ(switcher->tab(OpenChatMode::video)->accessibleName(), QStringLiteral("영상통화 탭, 준비 중, 비활성"));
    EXPECT_EQ(switcher->tab(OpenChatMode::voice)->accessibleName(), QStringLiteral("음성통화 탭"));

    // The disabled tab changes nothing and says why; the others call back, the selected one too.
    switcher->tab(OpenChatMode::video)->click();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(toastText(&window),
              QStringLiteral("영상통화는 아직 준비 중입니다. 음성통화와 채팅은 이용하실 수 있어요."));
    switcher->setMode(OpenChatMode::chat);
    EXPECT_EQ(switcher->tab(OpenChatMode::chat)->accessibleName(), QStringLiteral("채팅 탭, 선택됨"));
    switcher->tab(OpenChatMode::chat)->click();
    switcher->tab(OpenChatMode::voice)->click();
    EXPECT_EQ(changes, (std::vector<OpenChatMode>{OpenChatMode::chat, OpenChatMode::voice}));
    switcher->setVideoDisabled(false);
    switcher->tab(OpenChatMode::video)->click();
    EXPECT_EQ(changes.back(), OpenChatMode::video);
}

TEST(MatchBarsTest, TheDisabledVideoTabSpeaksEnglishWhileTheTabLabelsStayKorean)
{
    AppLocalizations::install(QStringLiteral("en"));
    ModeSwitcher switcher(OpenChatMode::chat, true, nullptr);
    switcher.resize(400, 44);
    switcher.show();
    spin(5);
    EXPECT_EQ(switcher.tab(OpenChatMode::video)->accessibleName(),
              QStringLiteral("Video call tab, coming soon, disabled"));
    EXPECT_EQ(switcher.tab(OpenChatMode::voice)->text(), QStringLiteral("음성통화"));
    switcher.tab(OpenChatMode::video)->click();
    EXPECT_EQ(toastText(&switcher),
              QStringLiteral("Video call isn't ready yet. Voice call and chat are still available."));
    AppLocalizations::install(QStringLiteral("ko"));
}

TEST(MatchBarsTest, TheStatusLineNamesEachPhaseAndIdleTakesNoSpace)
{
    struct Case {
        MatchPhase phase;
        const char *label;
        QRgb dot;
    };
    const std::vector<Case> cases{
        {MatchPhase::entering, "상대를 찾는 중...", 0xFFC9A020},
        {MatchPhase::searching, "상대를 찾는 중...", 0xFFC9A020},
        {MatchPhase::waiting, "대기 중", 0xFF888888},
        {MatchPhase::matched, "협상 중...", 0xFFC9A020},
        {MatchPhase::connected, "연결됨", 0xFF3E8C5A},
        {MatchPhase::ended, "연결 끊김", 0xFFC0392B},
    };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new ConnectionStatusBar(MatchPhase::idle, false);
    layout->addWidget(bar);
    window.resize(360, 200);
    window.show();
    spin(5);
    EXPECT_FALSE(bar->isVisible());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        bar->setPhase(c.phase);
        spin(5);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->accessibleName(), QString::fromUtf8(c.label));
        const QImage shot = bar->grab().toImage();
        EXPECT_EQ(shot.pixelColor(16, bar->height() / 2).rgba(), c.dot);
    }
    bar->setPhase(MatchPhase::idle);
    EXPECT_FALSE(bar->isVisible());
}

TEST(MatchBarsTest, TheControlRowOffersACameraSwitchInVideoAndAReportInVoice)
{
    for (const InCallMode mode : {InCallMode::video, InCallMode::voice}) {
        SCOPED_TRACE(mode == InCallMode::video ? "video" : "voice");
        QStringList called;
        InCallControlRow::Actions actions;
        actions.onEffects = [&] { called << QStringLiteral("effects"); };
        actions.onToggleMic = [&] { called << QStringLiteral("mic"); };
        actions.onSwitchCamera = [&] { called << QStringLiteral("camera"); };
        actions.onReport = [&] { called << QStringLiteral("report"); };
        actions.onEnd = [&] { called << QStringLiteral("end"); };
        actions.onNext = [&] { called << QStringLiteral("next"); };
        InCallControlRow row(mode, false, actions);
        row.resize(420, 80);
        row.show();
        EXPECT_EQ(row.switchCameraButton() != nullptr, mode == InCallMode::video);
        EXPECT_EQ(row.reportButton() != nullptr, mode == InCallMode::voice);
        EXPECT_EQ(row.micButton()->accessibleName(), QStringLiteral("마이크 켜기"));
        row.setMicOn(true);
        EXPECT_EQ(row.micButton()->accessibleName(), QStringLiteral("마이크 끄기"));
        EXPECT_EQ(row.endButton()->accessibleName(), QStringLiteral("통화 종료"));
        row.effectsButton()->click();
        row.micButton()->click();
        (mode == InCallMode::video ? row.switchCameraButton() : row.reportButton())->click();
        row.nextButton()->click();
        row.endButton()->click();
        EXPECT_EQ(called, (QStringList{QStringLiteral("effects"), QStringLiteral("mic"),
                                       mode == InCallMode::video ? QStringLiteral("camera") : QStringLiteral("report"),
                                       QStringLiteral("next"), QStringLiteral("end")}));
    }
}
