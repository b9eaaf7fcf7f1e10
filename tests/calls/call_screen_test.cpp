// The call screen and the incoming-call listener over a scripted engine: what each
// phase shows, the caller seal of voice calls, the camera picker, locations, the
// device error texts, and the back key.
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "calls/ui/call_seal_demo_screen.h"
#include "calls/ui/call_seal_widget.h"
#include "foundation/task_helper.h"
#include "platform/media/media_providers.h"
#include "platform/media/video_view.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_bottom_sheet.h"

#include "call_test_support.h"
#include "page_host.h"
#include "scripted_media.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class CallScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        container = signedInContainer(service, QStringLiteral("alice"));
        for (const QString &chat : {QStringLiteral("chat-1"), QStringLiteral("chat/&x=1?y")})
            addCallConversation(service, chat, {QStringLiteral("alice"), QStringLiteral("bob")});
        container->override(mediaEngineProviderKey, engine);
        ASSERT_TRUE(connectWebsocket(*container, service, QStringLiteral("alice")));
        calls = callServiceProvider(*container);
        host = std::make_unique<PageHost>(*container, nav);
        nav.start(QStringLiteral("/messages"));
        spin(10);
    }
    void TearDown() override
    {
        calls->hangUp();
        runUntil([&] { return !activeAuthSessionProvider(*container).value().isLoading(); });
        spin(30);
        host.reset();
        calls.reset();
        container.reset();
        spin(20);
    }

    CallScreen *screen() const { return host->callScreen(); }
    void ring(const QString &id, const QString &type = QStringLiteral("voice"),
              const QString &chat = QStringLiteral("chat-1"))
    {
        calls->onSignal(
            CallSignalEvent{QStringLiteral("offer"), id, ScriptedPeerConnection::offerSdp, std::nullopt, type, chat});
    }
    QStringList visibleControls() const
    {
        QStringList out;
        for (QAbstractButton *b : screen()->controlButtons())
            out << b->objectName();
        return out;
    }
    // The shown controls' middle lies in the screen's middle.
    void expectControlsCentred() const
    {
        QRect shown;
        for (QAbstractButton *b : screen()->controlButtons())
            shown |= QRect(b->mapTo(screen(), QPoint(0, 0)), b->size());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_NEAR(shown.center().x(), screen()->width() / 2, 2) << shown.left() << ".." << shown.right();
    }
    void verified(const QString &status, std::optional<QString> institution = std::nullopt)
    {
        CallVerifiedEvent e;
        e.callId = *calls->current().callId;
        e.sealStatus = status;
        e.institutionName = std::move(institution);
        calls->onVerified(e);
    }

    FakeService service;
    std::shared_ptr<ScriptedMediaEngine> engine = std::make_shared<ScriptedMediaEngine>();
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<CallService> calls;
    NavigatorModel nav;
    std::unique_ptr<PageHost> host;
};

} // namespace

// Pushing a call location is the only thing that places this call: the screen parses chat id, type
// and the percent-encoded `ik` value from the location and hands them to the call service.
TEST_F(CallScreenTest, AnOutgoingVideoLocationPlacesTheCallAndStaysOpenWhileItRings)
{
    engine->devices = {{QStringLiteral("c1"), QStringLiteral("Front"), MediaDeviceKind::VideoInput}};
    // The `ik` value carries "%2B", which must arrive decoded as "+", so the expected peer key
    // reads "abc+def" below.
    nav.push(QStringLiteral("/call/chat-9?type=video&ik=abc%2Bdef"));
    ASSERT_TRUE(screen());
    // The screen opens at once, but the call reaches outgoingRinging only after the scripted
    // engine has answered each media step, so the test waits for it.
    ASSERT_TRUE(runUntil([&] { return calls->current().phase == CallPhase::outgoingRinging; }));
    spin(30);
    ASSERT_TRUE(screen()); // the close scheduled by the first frame found a ringing call
    EXPECT_EQ(calls->current().chatId, QStringLiteral("chat-9"));
    EXPECT_EQ(calls->current().type, QStringLiteral("video"));
    EXPECT_EQ(calls->expectedPeerIk(), QStringLiteral("abc+def"));
    EXPECT_TRUE(screen()->videoLayout()->isVisible());
    EXPECT_FALSE(screen()->voiceLayout()->isVisible());
    // While the call rings out, only mute and hang-up are shown, in that order.
    EXPECT_EQ(visibleControls(), QStringList({"muteButton", "hangUpButton"}));
    expectControlsCentred();
    // One camera: no picker; the device list was asked for.
    ASSERT_TRUE(runUntil([&] { return calls->videoDevices().value().size() == 1; }));
    EXPECT_FALSE(screen()->cameraPicker()->isVisible());
    // Plugging a second camera updates the listed devices without a new request, and two entries
    // are enough to show the picker.
    engine->plug({QStringLiteral("c2"), QStringLiteral("A camera with a very long name that needs cutting off"),
                  MediaDeviceKind::VideoInput});
    ASSERT_TRUE(runUntil([&] { return screen()->cameraPicker()->isVisible(); }));
    EXPECT_EQ(screen()->cameraPicker()->toolTip(), QStringLiteral("카메라 선택"));
    QList<QAction *> items = screen()->cameraPicker()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    // The long camera name is elided, so its menu text ends with the ellipsis character U+2026
    // rather than the full name.
    EXPECT_TRUE(items[1]->text().endsWith(QChar(0x2026)));
    // No camera has been chosen yet, so neither menu entry starts out checked.
    EXPECT_FALSE(items[0]->isChecked() || items[1]->isChecked());
    items[1]->trigger();
    EXPECT_EQ(calls->selectedDeviceId(), QStringLiteral("c2"));
    // The menu is rebuilt after the choice, so the check mark is read from the current actions;
    // value(1) returns null instead of failing while the rebuilt menu has fewer than two actions.
    ASSERT_TRUE(runUntil([&] {
        return screen()->cameraPicker()->menu()->actions().value(1) &&
               screen()->cameraPicker()->menu()->actions()[1]->isChecked();
    }));
    // The choice waits for the next media: the running call asked for none.
    EXPECT_EQ(engine->asked.back().videoDeviceId, std::nullopt);

    // The back key keeps the screen while the call goes on; ending closes it.
    QTest::keyClick(screen(), Qt::Key_Escape);
    // Escape must not close the screen while the call is running.
    EXPECT_TRUE(screen());
    // Hang-up ends the call; the ended phase closes the screen and pops back to the /messages page
    // set up by the fixture.
    QTest::mouseClick(screen()->findChild<QAbstractButton *>(QStringLiteral("hangUpButton")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !screen(); }));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));
}

TEST_F(CallScreenTest, TheListenerOpensEachIncomingCallOnceAndItsScreenNeverPlacesOne)
{
    // Values with "&", "=", "?" and "/" arrive unchanged.
    const QString chat = QStringLiteral("chat/&x=1?y");
    // The call type also carries "&" and "=", so both arguments test how locations are encoded.
    const QString type = QStringLiteral("voice&b=c");
    ring(QStringLiteral("in-1"), type, chat);
    // The test never pushes a location here: the incoming-call listener opens the screen on its
    // own when the offer rings.
    ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
    EXPECT_EQ(screen()->args().chatId, chat);
    EXPECT_EQ(screen()->args().type, type);
    // The listener's location marks the call as incoming, and the screen reads that flag back from
    // its arguments.
    EXPECT_TRUE(screen()->args().incoming);
    spin(30);
    // An incoming screen asks for no media and sends no offer; media waits until the user accepts.
    EXPECT_TRUE(engine->asked.isEmpty());
    EXPECT_TRUE(sentSignals(service, QStringLiteral("offer")).isEmpty());
    EXPECT_EQ(screen()->statusText(), QStringLiteral("수신 전화"));
    // While the call rings in, only decline and accept are shown, decline first.
    EXPECT_EQ(visibleControls(), QStringList({"declineButton", "acceptButton"}));
    expectControlsCentred();
    EXPECT_EQ(screen()->findChild<QAbstractButton *>(QStringLiteral("acceptButton"))->accessibleName(),
              QStringLiteral("수락"));

    // The same call changing state opens nothing more.
    const int pages = int(nav.rootStack().size());
    verified(QStringLiteral("amber"));
    spin(20);
    EXPECT_EQ(int(nav.rootStack().size()), pages);

    // The caller hangs up while it rings: the screen closes.
    calls->onSignal(CallSignalEvent{QStringLiteral("ended"), QStringLiteral("in-1"), std::nullopt, std::nullopt,
                                    std::nullopt, chat});
    ASSERT_TRUE(runUntil([&] { return !screen(); }));
    // After the first call's screen has closed, a new call id opens a new screen, so the listener
    // keeps no memory of the ended call.
    ring(QStringLiteral("in-2"));
    ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
    // incomingLocation encodes the space as "%20" and appends the type and incoming=1, which is
    // the form the screen parses.
    EXPECT_EQ(CallListener::incomingLocation(QStringLiteral("a b"), QStringLiteral("video")),
              QStringLiteral("/call/a%20b?type=video&incoming=1"));
}

TEST_F(CallScreenTest, AVoiceCallShowsItsSealAndAVideoCallShowsNone)
{
    ring(QStringLiteral("in-1"));
    ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
    EXPECT_TRUE(screen()->sealDotShown());
    // Before any verification event the dot is drawn white at alpha 137 out of 255.
    EXPECT_EQ(screen()->sealDotColour(), QColor(255, 255, 255, 137));
    verified(QStringLiteral("green"), QStringLiteral("한빛은행")); // no log sequence: amber
    EXPECT_EQ(screen()->sealDotColour(), QColor(0xC9, 0x78, 0x0C));
    EXPECT_TRUE(screen()->institutionLabel()->isVisible());
    // The label joins the institution name and a fixed suffix with " · ".
    EXPECT_EQ(screen()->institutionLabel()->text(), QStringLiteral("한빛은행 · 확인됨"));
    // The banner is reserved for red; amber shows the dot and the label only.
    EXPECT_FALSE(screen()->sealBanner()->isVisible());

    // The status row opens what the seal verifies.
    QTest::mouseClick(screen()->statusRow(), Qt::LeftButton);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen());
    ASSERT_TRUE(sheet);
    QStringList texts;
    // A label that has an accessible name is read by that name, otherwise by its text, so the list
    // matches what a screen reader would announce.
    for (QLabel *l : sheet->content()->findChildren<QLabel *>())
        texts << (l->accessibleName().isEmpty() ? l->text() : l->accessibleName());
    EXPECT_EQ(texts.front(), QStringLiteral("발신자 확인이란"));
    EXPECT_TRUE(texts.contains(QStringLiteral("· 통화하는 사람이 당신이 아는 그 사람인지\n· 통화 내용이 사실인지")));
    // The sheet's confirm button dismisses it; the wait is needed because closing is not
    // immediate.
    sheet->content()->findChild<QAbstractButton *>(QStringLiteral("sheetConfirm"))->click();
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen()); }));

    // Red: the banner, no dot, no icon, no institution, and the row opens nothing.
    verified(QStringLiteral("red"));
    EXPECT_TRUE(screen()->sealBanner()->isVisible());
    EXPECT_FALSE(screen()->sealDotShown());
    EXPECT_FALSE(screen()->institutionLabel()->isVisible());
    // With a red seal, clicking the status row opens no sheet.
    QTest::mouseClick(screen()->statusRow(), Qt::LeftButton);
    EXPECT_FALSE(VeltoBottomSheet::current(screen()));
    // The banner's end button hangs up, which closes the screen like any other end of the call.
    QTest::mouseClick(screen()->sealBanner()->findChild<QAbstractButton *>(QStringLiteral("sealBannerEnd")),
                      Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !screen(); }));

    // A video call with a red seal shows no seal at all.
    ring(QStringLiteral("in-2"), QStringLiteral("video"));
    ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
    verified(QStringLiteral("red"), QStringLiteral("한빛은행"));
    // The video layout replaces the voice layout, and the banner belongs only to the voice layout,
    // so even a red seal with an institution shows nothing.
    EXPECT_FALSE(screen()->sealBanner()->isVisible());
    EXPECT_FALSE(screen()->voiceLayout()->isVisible());
}

TEST_F(CallScreenTest, DeviceErrorsReadByKindAndSendEachPlatformToItsOwnSettings)
{
    const QString windowsDenied =
        QStringLiteral("카메라/마이크 접근이 거부되었습니다.\nWindows 설정 → 개인 정보 보호 → "
                       "카메라(또는 마이크)에서 VELTO를 허용해 주세요.");
    const QString linuxDenied =
        QStringLiteral("카메라/마이크 접근이 거부되었습니다.\n시스템 설정의 개인 정보 보호(카메라, "
                       "마이크)와 소리 설정에서 접근을 허용해 주세요.");
    // When a platform name is passed, mediaErrorText picks that platform's settings directions;
    // both texts share the same first line.
    EXPECT_EQ(CallScreen::mediaErrorText(MediaErrorKind::permissionDenied, QStringLiteral("windows")), windowsDenied);
    EXPECT_EQ(CallScreen::mediaErrorText(MediaErrorKind::permissionDenied, QStringLiteral("linux")), linuxDenied);
    // This build runs on Linux: nothing it shows sends the user to another system's settings.
    for (const MediaErrorKind kind :
         {MediaErrorKind::permissionDenied, MediaErrorKind::deviceNotFound, MediaErrorKind::unknown})
        EXPECT_FALSE(CallScreen::mediaErrorText(kind).contains(QLatin1String("Windows"))) << int(kind);
    // With no platform given, the text matches the Linux one, because these tests run on Linux.
    EXPECT_EQ(CallScreen::mediaErrorText(MediaErrorKind::permissionDenied), linuxDenied);
    EXPECT_EQ(CallScreen::mediaErrorText(MediaErrorKind::deviceNotFound),
              QStringLiteral("카메라 또는 마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요."));
    EXPECT_EQ(CallScreen::mediaErrorText(MediaErrorKind::unknown),
              QStringLiteral("미디어 장치를 열 수 없습니다. 잠시 후 다시 시도해 주세요."));
    // The scripted engine fails the media request with this text; its "NotFoundError" prefix is
    // sorted as deviceNotFound, which the dialog below then shows.
    engine->mediaFailure = QStringLiteral("NotFoundError: gone");
    nav.push(QStringLiteral("/call/chat-1?type=voice"));
    ASSERT_TRUE(runUntil([&] { return screen() && screen()->mediaErrorDialog(); }));
    EXPECT_TRUE(screen()
                    ->mediaErrorDialog()
                    ->findChild<QLabel *>(QStringLiteral("mediaErrorText"))
                    ->text()
                    .startsWith(QStringLiteral("카메라 또는 마이크를 찾을 수 없습니다.")));
    // Accepting the error dialog closes the call screen too, because the failed call has already
    // ended.
    screen()->mediaErrorDialog()->accept();
    ASSERT_TRUE(runUntil([&] { return !screen(); }));
}

TEST(CallSealWidgetTest, LabelsAndAnimationsByState)
{
    struct Case {
        CallSealState state;
        const char *label;
    };
    // Each state gets its own accessible name, so the state can be told apart without seeing the
    // colour.
    for (const Case &c : {Case{CallSealState::green, "발신자 확인됨 — 이 기기에서 발신"},
                          Case{CallSealState::amber, "주의 — 직접 확인 권장"},
                          Case{CallSealState::red, "발신자 확인 불가 — 통화 종료 권장"}})
        EXPECT_EQ(CallSealWidget(c.state).accessibleName(), QString::fromUtf8(c.label));
    // Green has a caption and amber has none; amber relies on its icon alone.
    EXPECT_EQ(CallSealWidget::caption(CallSealState::green), QStringLiteral("검증됨"));
    EXPECT_TRUE(CallSealWidget::caption(CallSealState::amber).isEmpty());

    CallSealWidget badge(CallSealState::green);
    EXPECT_EQ(badge.size(), QSize(64, 64));
    EXPECT_TRUE(badge.isAnimating());
    // Green pulses in scale: the test waits up to 3000 ms for a scale above 1.005, and the scale
    // must stay at most 1.02.
    ASSERT_TRUE(runUntil([&] { return badge.scale() > 1.005; }, 3000));
    EXPECT_LE(badge.scale(), 1.02);
    // Switching the same widget to amber changes the animation to rotation.
    badge.setState(CallSealState::amber);
    ASSERT_TRUE(runUntil([&] { return badge.rotationRadians() > 0.05; }, 3000));
    // Red is static: setting it stops the animation at once, with no wait.
    badge.setState(CallSealState::red);
    EXPECT_FALSE(badge.isAnimating());

    // Widgets built while animations are off stay at scale 1.0 and rotation 0 even after 300 ms;
    // switching animations back on starts the green badge without rebuilding it.
    setAnimationsDisabled(true);
    CallSealWidget still(CallSealState::green);
    CallSealWidget unturned(CallSealState::amber);
    spin(300);
    EXPECT_EQ(still.scale(), 1.0);
    EXPECT_EQ(unturned.rotationRadians(), 0.0);
    setAnimationsDisabled(false);
    EXPECT_TRUE(still.isAnimating());
}

TEST(CallSealDemoScreenTest, ShowsTheThreeSealsAndTheAmberNote)
{
    CallSealDemoScreen screen;
    screen.resize(400, 700);
    screen.show();
    // seal(0) to seal(2) show green, amber and red in that order.
    EXPECT_EQ(screen.seal(0)->state(), CallSealState::green);
    EXPECT_EQ(screen.seal(1)->state(), CallSealState::amber);
    EXPECT_EQ(screen.seal(2)->state(), CallSealState::red);
    QStringList texts;
    for (QLabel *l : screen.findChildren<QLabel *>())
        texts << l->text();
    // Each string must be the exact text of some label, so a change to any caption fails here by
    // name.
    for (const char *t : {"발신자 확인", "GREEN — 검증됨", "이 기기에서 발신 · 정상 통화", "AMBER — 확인 필요",
                          "텍스트 없음 · ⓘ 아이콘만", "RED — 발신자 확인 불가", "정적 · 애니메이션 없음",
                          "통화를 종료하고 직접 확인하세요."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    QWidget *info = screen.amberInfoButton();
    // The info button is 44 by 44 pixels, large enough to be a touch target.
    EXPECT_EQ(info->size(), QSize(44, 44));
    EXPECT_EQ(info->accessibleName(), QStringLiteral("발신자 정보 확인"));
    // The info button opens a sheet whose first label is its title; its confirm button closes it.
    QTest::mouseClick(info, Qt::LeftButton);
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(&screen);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->content()->findChildren<QLabel *>().front()->text() == QStringLiteral("확인이 필요합니다"));
    sheet->content()->findChild<QAbstractButton *>(QStringLiteral("sheetConfirm"))->click();
    EXPECT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&screen); }));
}
