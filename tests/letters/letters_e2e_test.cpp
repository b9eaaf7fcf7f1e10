// Two accounts on one fake service, each with its own container, navigator and
// screens built by the letters' own screen registry: a glass letter floats, is
// read behind frost and answered, and both sides reach the same conversation; a
// second daily thought of the same day is refused.
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "foundation/ws_client.h"
#include "letters/daily_thoughts_api_service.h"
#include "letters/letter_events.h"
#include "letters/letters_module.h"
#include "letters/letters_providers.h"
#include "letters/ui/glass_letter_compose_screen.h"
#include "letters/ui/glass_letter_inbox_screen.h"
#include "letters/ui/glass_letter_reply_screen.h"
#include "letters/ui/glass_letter_view_screen.h"
#include "letters/ui/glass_letter_waiting_screen.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/sent_letters_screen.h"
#include "letters/ui/voice_letter_compose_screen.h"
#include "letters/ui/voice_letter_inbox_screen.h"
#include "letters/ui/voice_letter_reply_screen.h"
#include "letters/ui/voice_letter_view_screen.h"
#include "letters/ui/voice_letter_waiting_screen.h"
#include "conversation/ui/voice_recorder_button.h"
#include "platform/media/audio_player.h"
#include "ui/theme/motion_settings.h"
#include "voice_letter_support.h"
#include "router/screen_registry.h"
#include "ui/widgets/velto_busy_button.h"
#include "../messaging/screen_harness.h"

#include <QDir>
#include <QListView>
#include <QTest>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

// Alice takes over the harness's own container, navigator and window. Bob gets a second container
// on the same fake service and registers his own account, so both sides run the full app stack.
class LettersE2eTest : public ScreenHarness {
protected:
    // screen is a QPointer, so it reads as null once the window deletes it, and deleting it again
    // does nothing.
    struct Side {
        std::unique_ptr<AppContainer> container;
        std::unique_ptr<NavigatorModel> nav;
        std::unique_ptr<QWidget> window;
        QPointer<QWidget> screen;
    };

    void SetUp() override
    {
        ScreenHarness::SetUp();
        // Screens created in current() come from this registry, so the letters routes must be
        // registered before any push.
        registerLettersScreens(registry);
        alice.nav = std::move(nav);
        alice.window = std::move(window);
        alice.container = std::move(container);
        // Bob's container talks to the same service as Alice's, which lets letters pass between
        // them.
        bob.container = makeTestContainer(service);
        runTask(ffiKeypairServiceProvider(*bob.container)->generateKeypair());
        bobSession = runTask(authServiceProvider(*bob.container)->registerAccount());
        bob.nav = std::make_unique<NavigatorModel>();
        bob.window = std::make_unique<QWidget>();
        for (Side *s : {&alice, &bob}) {
            s->window->resize(480, 860);
            // current() adds each screen to the window's layout, so one is made when the window
            // has none.
            if (!s->window->layout())
                new QVBoxLayout(s->window.get());
            s->window->show();
            // Both navigators start at /openchat, and each test pushes its letters routes on top
            // of it.
            s->nav->start(QStringLiteral("/openchat"));
        }
    }
    void TearDown() override
    {
        // Resetting each window destroys the screens parented to it. processEvents then runs the
        // deletions and events those widgets queued.
        for (Side *s : {&alice, &bob})
            s->window.reset();
        QCoreApplication::processEvents();
    }
    // Shows the screen the side's navigator has on top, as the app's navigator does.
    template <class S>
    S *current(Side &side)
    {
        // Only one screen is kept per side. The previous one is deleted before the top page is
        // rebuilt, and a screen the window already deleted is null here.
        delete side.screen;
        // The screen is built from the route match on top of the side's navigator, so a push only
        // shows up after current() is called.
        side.screen = registry.create(*side.container, *side.nav, side.nav->currentPage()->match);
        side.window->layout()->addWidget(side.screen);
        side.screen->show();
        auto *typed = qobject_cast<S *>(side.screen.data());
        // On a type mismatch the failure names the location actually on top, and the caller gets
        // null.
        EXPECT_TRUE(typed) << side.nav->currentLocation().toStdString();
        return typed;
    }

    // A picture of the side's window for review, beside the test executable (under build/).
    static void picture(Side &side, const char *name)
    {
        // Saved beside the test executable; a failed save fails the test and prints the path.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(side.window->grab().save(path)) << path.toStdString();
    }

    ScreenRegistry registry;
    Side alice;
    Side bob;
    AuthSession bobSession;
};

} // namespace

TEST_F(LettersE2eTest, GlassLetterAnsweredOpensOneConversationForBoth)
{
    // Alice listens on her websocket.
    letterEventsProvider(*alice.container);
    // Alice's letter events are created before waiting for her socket. Bob's answer must arrive
    // over it while her waiting screen is open.
    const std::shared_ptr<WsClient> aliceSocket = wsClientProvider(*alice.container);
    ASSERT_TRUE(runUntil([&] { return aliceSocket->isConnected(); }, 5000));

    alice.nav->push(QStringLiteral("/openchat/letter/compose"));
    auto *compose = current<GlassLetterComposeScreen>(alice);
    compose->field()->insertPlainText(QStringLiteral("오늘 바다가 참 잔잔했어요"));
    // Selects the fourth tag chip before sending.
    compose->tagChips()[3]->click();
    picture(alice, "letters_compose.png");
    compose->sendButton()->click();
    // Sending is asynchronous; the compose screen moves to waiting only after the service accepts
    // the letter.
    ASSERT_TRUE(runUntil([&] { return alice.nav->currentLocation() == QStringLiteral("/openchat/letter/waiting"); }));
    auto *waiting = current<GlassLetterWaitingScreen>(alice);
    // The conversation button stays hidden until an answer arrives.
    EXPECT_FALSE(waiting->conversationButton()->isVisibleTo(waiting));

    bob.nav->push(QStringLiteral("/openchat/letter/inbox"));
    auto *inbox = current<GlassLetterInboxScreen>(bob);
    // The inbox loads asynchronously and shows its list view once the pool has arrived.
    ASSERT_TRUE(runUntil([&] { return inbox->view() == GlassLetterInboxScreen::View::List; }));
    ASSERT_EQ(inbox->model()->letters().size(), 1);
    // A letter not yet read is drawn frosted in the list.
    EXPECT_FALSE(inbox->model()->letters().first().isRead); // shown frosted
    picture(bob, "letters_inbox.png");
    inbox->open(inbox->model()->index(0, 0));
    auto *view = current<GlassLetterViewScreen>(bob);
    // Reply is disabled while the letter is still behind frost.
    EXPECT_FALSE(view->replyButton()->isEnabled());
    // Waits 250 ms so the picture catches the frost partway through, then allows up to 3000 ms for
    // the reveal.
    QTest::qWait(250);
    picture(bob, "letters_view_frost.png");
    ASSERT_TRUE(runUntil([&] { return view->isRevealed(); }, 3000));
    view->replyButton()->click();
    auto *reply = current<GlassLetterReplyScreen>(bob);
    reply->field()->insertPlainText(QStringLiteral("저도 그랬어요"));
    reply->sendButton()->click();
    // Sending the reply navigates Bob into the new conversation, whose location is kept to compare
    // with Alice's.
    ASSERT_TRUE(runUntil([&] { return bob.nav->currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
    const QString bobsConversation = bob.nav->currentLocation();

    // The answer reaches Alice's waiting screen over the websocket.
    ASSERT_TRUE(runUntil([&] { return waiting->conversationButton()->isVisibleTo(waiting); }));
    // Alice's button leads to the same chat location Bob reached.
    waiting->conversationButton()->click();
    EXPECT_EQ(alice.nav->currentLocation(), bobsConversation);
    const QList<GlassLetter> mine = runTask(glassLettersApiServiceProvider(*alice.container)->fetchMine());
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.first().status, GlassLetterStatus::replied);
    // The service's record of Alice's letter names the conversation both sides opened.
    EXPECT_EQ(QStringLiteral("/messages/chat/") + *mine.first().conversationId, bobsConversation);
}

TEST_F(LettersE2eTest, VoiceLetterHeardOnceAndAnsweredReachesItsSender)
{
    // A microphone is plugged in for the recorder. Alice's container is equipped with a transcript
    // and Bob's without one.
    VoiceLetterMedia::plugMicrophone();
    VoiceLetterMedia::equip(*alice.container, QStringLiteral("파도 소리"));
    VoiceLetterMedia::equip(*bob.container, std::nullopt);
    letterEventsProvider(*alice.container);
    const std::shared_ptr<WsClient> aliceSocket = wsClientProvider(*alice.container);
    ASSERT_TRUE(runUntil([&] { return aliceSocket->isConnected(); }, 5000));

    // Alice records from the microphone, with her transcript, and lets it drift.
    alice.nav->push(QStringLiteral("/openchat/voice-letter/compose"));
    auto *compose = current<VoiceLetterComposeScreen>(alice);
    // The compose screen checks its setup first, and the recorder is used only once that check is
    // done.
    ASSERT_TRUE(runUntil([&] { return !compose->isChecking(); }));
    compose->recorderButton()->setFocus();
    // Space on the focused recorder button starts recording and a second Space stops it, about
    // 1500 ms later.
    QTest::keyClick(compose->recorderButton(), Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return compose->recorderButton()->isRecording(); }));
    QTest::qWait(1500);
    QTest::keyClick(compose->recorderButton(), Qt::Key_Space);
    // The recording becomes available only after the recorder stops, so this allows up to 5000 ms.
    ASSERT_TRUE(runUntil([&] { return compose->recording().has_value(); }, 5000));
    compose->tagChips()[2]->click();
    picture(alice, "letters_voice_compose.png");
    compose->sendButton()->click();
    ASSERT_TRUE(runUntil(
        [&] { return alice.nav->currentLocation() == QStringLiteral("/openchat/voice-letter/waiting"); }, 5000));
    auto *waiting = current<VoiceLetterWaitingScreen>(alice);
    EXPECT_FALSE(waiting->conversationButton()->isVisibleTo(waiting));

    // Bob hears it once, to the end.
    bob.nav->push(QStringLiteral("/openchat/voice-letter/inbox"));
    auto *inbox = current<VoiceLetterInboxScreen>(bob);
    ASSERT_TRUE(runUntil([&] { return inbox->view() == VoiceLetterInboxScreen::View::List; }));
    inbox->open(inbox->model()->index(0, 0));
    auto *view = current<VoiceLetterViewScreen>(bob);
    view->openButton()->click();
    // The letter is opened before playback; the play button is pressed only once the view reports
    // ready.
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::ready; }));
    view->playButton()->click();
    ASSERT_TRUE(runUntil([&] { return view->positionMs() > 500; }, 5000));
    picture(bob, "letters_voice_player.png");
    // Playing to the end moves the view to alreadyPlayed, with up to 8000 ms allowed for the whole
    // clip.
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::alreadyPlayed; }, 8000));
    // Sound really reached the test audio output, not just the view's state.
    EXPECT_GT(TestAudioOutputs::samplesPlayed(QLatin1String(VoiceLetterMedia::kOutput)), 0);
    // The letter argument of the current page is kept so the view can be pushed again after
    // returning to the inbox.
    const QVariant letter = bob.nav->currentPage()->match.leaf().args.value(QStringLiteral("letter"));

    // A second listen finds it already heard.
    bob.nav->pop();
    // After pop the inbox is on top, and its location with "inbox" replaced by "view/again" opens
    // a second view of the same letter.
    bob.nav->push(bob.nav->currentLocation().replace(QStringLiteral("inbox"), QStringLiteral("view/again")), letter);
    auto *again = current<VoiceLetterViewScreen>(bob);
    again->openButton()->click();
    // Opening again reaches alreadyPlayed without any playback, since the one listen was used.
    ASSERT_TRUE(runUntil([&] { return again->phase() == VoiceLetterViewScreen::Phase::alreadyPlayed; }));

    // Bob answers; Alice's waiting screen shows it and her sent box says so.
    again->replyButton()->click();
    auto *reply = current<VoiceLetterReplyScreen>(bob);
    reply->replyButton()->click();
    // Bob's reply lands him in a chat, and the answer then reaches Alice's waiting screen.
    ASSERT_TRUE(runUntil([&] { return bob.nav->currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
    ASSERT_TRUE(runUntil([&] { return waiting->conversationButton()->isVisibleTo(waiting); }));
    waiting->conversationButton()->click();
    // Both sides end on the same conversation location.
    EXPECT_EQ(alice.nav->currentLocation(), bob.nav->currentLocation());
    alice.nav->push(QStringLiteral("/openchat/letter/sent"));
    auto *sent = current<SentLettersScreen>(alice);
    ASSERT_TRUE(runUntil([&] { return sent->view() == SentLettersScreen::View::List; }));
    // The first row of Alice's sent box is read through its accessible text, which names a voice
    // letter and the reply that arrived.
    EXPECT_EQ(sent->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("음성 편지. 회신 도착"));
    picture(alice, "letters_sent_box.png");
}

TEST_F(LettersE2eTest, SecondDailyThoughtOfTheDayIsRefused)
{
    // Uses Alice's container straight through its provider, with no screens involved.
    const auto thoughts = dailyThoughtsApiServiceProvider(*alice.container);
    runTask(thoughts->send(QStringLiteral("첫 한마디"), QStringLiteral("#일상")));
    try {
        runTask(thoughts->send(QStringLiteral("두 번째"), QStringLiteral("#일상")));
        ADD_FAILURE() << "a second thought went through";
    } catch (const ApiException &e) {
        // The refusal must come as an ApiException with status 429. A second send that goes
        // through is reported by the line above.
        EXPECT_EQ(e.status(), 429);
    }
    // Bob's pool holds only the first thought, so the refused one was not stored.
    EXPECT_EQ(runTask(dailyThoughtsApiServiceProvider(*bob.container)->fetchPool()).size(), 1);
}
