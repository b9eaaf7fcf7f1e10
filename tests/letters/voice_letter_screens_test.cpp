// The voice-letter screens against the fake service, with the in-process microphone
// and audio output: recording and throwing a letter, waiting for the websocket's
// news, the inbox, hearing a letter once and answering it.
#include "calls/ui/report_sheet.h"
#include "conversation/ui/voice_recorder_button.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letters_texts.h"
#include "letters/ui/paper_boat_water.h"
#include "letters/ui/voice_letter_compose_screen.h"
#include "letters/ui/voice_letter_inbox_screen.h"
#include "letters/ui/voice_letter_reply_screen.h"
#include "letters/ui/voice_letter_view_screen.h"
#include "letters/ui/voice_letter_waiting_screen.h"
#include "messaging/media_api_service.h"
#include "platform/media/audio_player.h"
#include "platform/media/media_module.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_busy_button.h"
#include "fake_letters.h"
#include "fake_media.h"
#include "utf8.h"
#include "model_check.h"
#include "voice_letter_support.h"
#include "../messaging/screen_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace velto;
using namespace velto::test;

namespace {

// Drives the voice-letter screens against the fake service with an in-process microphone, a
// transcriber set to return 바다 소리, and a test audio output. SetUp registers a second account, and
// peerLetter uses its token to upload a real take and throw it; this is how letters for the inbox,
// view and reply screens reach the pool. The tests cover composing, sending and its failures, the
// waiting screen's reactions to letter events, the inbox, a single listen with pause and resume,
// address checks before playback, reporting, passing and replying. TearDown requires that no media
// pipeline outlives a test.
class VoiceLetterScreens : public ScreenHarness {
protected:
    void SetUp() override
    {
        VoiceLetterMedia::plugMicrophone();
        ScreenHarness::SetUp();
        // Needs the container, which exists only after ScreenHarness::SetUp; the phrase given here
        // is the transcript the record test expects.
        VoiceLetterMedia::equip(*container, QStringLiteral("바다 소리"));
        nav->start(QStringLiteral("/openchat"));
        // A second account, so thrown letters come from someone other than the harness user.
        peerToken = addAccountWithToken(service, QStringLiteral("peer"));
    }
    void TearDown() override
    {
        // Undoes any setAnimationsDisabled(true) from the test, so reduced motion does not carry
        // into the next test.
        setAnimationsDisabled(false);
        ScreenHarness::TearDown();
        spin(20);
        // Counted after the harness is torn down and spin(20) has run, so a recorder or player
        // that a screen left running fails the test here.
        EXPECT_EQ(liveMediaPipelines(), 0);
    }
    // A letter of the peer in the pool, its recording a real take.
    PoolVoiceLetter peerLetter(qint64 durationMs, QStringList tags = {})
    {
        const AuthSessionFacade peer(loginWithToken("peer", peerToken));
        // Upload and throw go through the real API clients as the peer, so the fake holds a
        // playable media object and a letter in the pool.
        const MediaInfo media = runTask(MediaApiService(peer, mediaRestOptions(service.apiBase()))
                                            .uploadMedia(VoiceLetterMedia::take(), false, QStringLiteral("audio/aac")));
        ThrowVoiceLetter draft;
        draft.mediaObjectId = media.mediaId;
        draft.durationMs = durationMs;
        draft.interestTags = tags;
        const VoiceLetter sent =
            runTask(VoiceLettersApiService(peer, voiceLettersRestOptions(service.apiBase())).throwLetter(draft));
        // Built locally: only the id comes from the service; the sender handle is a fixed literal,
        // and the duration and tags are the ones passed in.
        return PoolVoiceLetter{sent.letterId, QStringLiteral("별빛-07"), durationMs, tags};
    }
    // A take file the recorder might have handed over.
    QString takeFile(const QString &name)
    {
        QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file must exceed 1000 bytes, so it holds an actual take rather than a stub.
        EXPECT_GT(f.write(VoiceLetterMedia::take()), 1000);
        return path;
    }
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(22, 22)); }

    QString peerToken;
    QTemporaryDir files;
};

} // namespace

TEST_F(VoiceLetterScreens, LengthsReadAsMinutesAndTwoDigitSeconds)
{
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "0:00"}, {5000, "0:05"}, {12345, "0:12"}, {29999, "0:29"}, {30000, "0:30"}, {3'600'000, "0:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(letters_text::voiceLength(c.ms), QLatin1String(c.text)) << c.ms;
}

TEST_F(VoiceLetterScreens, WithoutATranscriberOnlyTheNotAvailableViewIsShown)
{
    // The provider now builds only UnavailableVoiceLetterTranscriber, so the composer's check ends
    // in the unsupported state.
    container->override(voiceLetterTranscriberProviderKey, std::make_shared<VoiceLetterTranscriberFactory>([] {
                            return std::make_unique<UnavailableVoiceLetterTranscriber>();
                        }));
    const QString take = takeFile(QStringLiteral("kept.m4a"));
    for (const char *language : {"en", "ko"}) {
        AppLocalizations::install(QLatin1String(language));
        const bool korean = QLatin1String(language) == QLatin1String("ko");
        nav->push(QStringLiteral("/openchat/voice-letter/compose"));
        // Built after the translations for this round are installed, so its texts come out in that
        // language.
        auto *screen = host(new VoiceLetterComposeScreen(*container, *nav, false));
        ASSERT_TRUE(runUntil([&] { return !screen->isChecking(); }));
        EXPECT_TRUE(screen->isUnsupported());
        EXPECT_TRUE(screen->unsupportedView()->isVisible());
        EXPECT_EQ(screen->unsupportedTitle()->text(), letters_text::sttUnsupportedTitle(korean));
        // Checked through letters_text and against literal text, so a change to either side shows
        // up.
        EXPECT_EQ(screen->unsupportedTitle()->text(),
                  korean ? QStringLiteral("이 기기에서는 음성 편지를 보낼 수 없어요")
                         : QStringLiteral("Voice letters aren't available on this device"));
        if (korean) // for review, beside the test executable (under build/)
            window->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("letters_voice_unavailable.png"));
        // Key events reach the focused button only when its window is active.
        QApplication::setActiveWindow(window.get());
        QWidget *cancel = screen->unsupportedView()->findChild<QPushButton *>();
        ASSERT_TRUE(cancel);
        cancel->setFocus();
        // Escape on the unsupported view's cancel button leaves the composer and returns to
        // /openchat.
        QTest::keyClick(cancel, Qt::Key_Escape);
        EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat"));
        // Deleted each round, so the next language gets a fresh screen.
        delete screen;
    }
    EXPECT_TRUE(QFile::exists(take)); // leaving touched no file
}

TEST_F(VoiceLetterScreens, RecordsWithItsTranscriptAndThrowsWithTheChosenAudience)
{
    setAnimationsDisabled(true);
    nav->push(QStringLiteral("/openchat/voice-letter/compose"));
    auto *screen = host(new VoiceLetterComposeScreen(*container, *nav, false));
    ASSERT_TRUE(runUntil([&] { return !screen->isChecking(); }));
    EXPECT_FALSE(screen->isUnsupported());
    // There is nothing to send before a take exists.
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    EXPECT_EQ(screen->recorderButton()->accessibleName(),
              QStringLiteral("음성 편지 녹음 버튼, 클릭하여 시작하고 다시 클릭하여 중지"));

    tap(screen->recorderButton());
    ASSERT_TRUE(runUntil([&] { return screen->recorderButton()->isRecording(); }));
    // Records for more than a second, so the length label below reads 0:01.
    QTest::qWait(1200);
    tap(screen->recorderButton());
    // The take's path is set only after the recorder stops, so the wait allows up to five seconds.
    ASSERT_TRUE(runUntil([&] { return screen->recording().has_value(); }, 5000));
    const QString path = *screen->recording();
    EXPECT_EQ(screen->transcript(), QStringLiteral("바다 소리"));
    EXPECT_GE(screen->durationMs(), 1000);
    EXPECT_TRUE(screen->durationLabel()->text().endsWith(QStringLiteral("0:01")));

    // The preview plays the take and can be paused.
    screen->previewButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->previewPlayer()->isPlaying(); }));
    EXPECT_EQ(screen->previewButton()->accessibleName(), QStringLiteral("미리 듣기 일시정지"));
    screen->previewButton()->click();
    EXPECT_FALSE(screen->previewPlayer()->isPlaying());

    // Two tags at most, in the order chosen.
    const QList<QPushButton *> chips = screen->tagChips();
    // Chips 0 and 2 are taken and 1 is refused as a third. Clicking 0 again drops it, leaving 2,
    // and then 1 is added. The order is therefore chip 2, chip 1, which the expected tags show as
    // #음악 then #고민.
    for (int i : {0, 2, 1})
        chips[i]->click();
    chips[0]->click();
    chips[1]->click();
    EXPECT_EQ(screen->selectedTags(), (QStringList{"#음악", "#고민"}));
    // The expected body below shows these indices as gender_filter F and age_group_filter 40대+.
    screen->genderBox()->setCurrentIndex(2);
    screen->ageBox()->setCurrentIndex(4);
    screen->sendButton()->click();
    // Called directly while the first send is still running; only one POST may reach the service.
    screen->send(); // a second tap while sending does nothing
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/openchat/voice-letter/waiting"); }));
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::VoiceLetterWaitingScreen);
    EXPECT_EQ(nav->branchStack(1).size(), 2u); // the composer left the history

    // Exactly one throw, whose JSON body must match field for field, including the transcript and
    // the measured duration.
    const QList<FakeRequest> thrown = service.requestsTo("POST", "/v1/voice-letters");
    ASSERT_EQ(thrown.size(), 1);
    const Json body = thrown.first().json();
    const QString mediaId = qs(body["media_object_id"].get<std::string>());
    EXPECT_EQ(body.dump(), Json::parse(QStringLiteral(R"({"media_object_id":"%1","duration_ms":%2,)"
                                                      R"("interest_tags":["#음악","#고민"],"gender_filter":"F",)"
                                                      R"("age_group_filter":"40대+","transcript":"바다 소리"})")
                                           .arg(mediaId)
                                           .arg(screen->durationMs())
                                           .toStdString())
                               .dump());
    // The take was uploaded as audio/aac and not end-to-end encrypted.
    const FakeMediaObject &media = service.state<FakeMedia>().objects[mediaId];
    EXPECT_EQ(media.mime, QStringLiteral("audio/aac"));
    EXPECT_FALSE(media.isE2e);
    EXPECT_FALSE(QFile::exists(path)); // sent: the take is gone
}

TEST_F(VoiceLetterScreens, TakeLimitsFailuresRetriesAndClosing)
{
    nav->push(QStringLiteral("/openchat/voice-letter/compose"));
    auto *screen = host(new VoiceLetterComposeScreen(*container, *nav, false));
    ASSERT_TRUE(runUntil([&] { return !screen->isChecking(); }));
    const QString first = takeFile(QStringLiteral("first.m4a"));
    // The transcript arrives before the recording it belongs to.
    screen->onTranscribed(QStringLiteral("첫 번째"));
    screen->onRecorded(first, 30000); // exactly 30 s is accepted
    EXPECT_EQ(screen->recording(), first);
    EXPECT_EQ(screen->transcript(), QStringLiteral("첫 번째"));
    EXPECT_TRUE(screen->durationLabel()->text().endsWith(QStringLiteral("0:30")));
    const QString tooLong = takeFile(QStringLiteral("long.m4a"));
    screen->onTranscribed(QStringLiteral("긴 것"));
    // One millisecond over the limit: the take is refused with a snack bar and its file deleted,
    // and the transcript given just before it is dropped along with it.
    screen->onRecorded(tooLong, 30001);
    EXPECT_EQ(toastText(), QStringLiteral("30초 이내로 담아 주세요."));
    EXPECT_FALSE(QFile::exists(tooLong));
    EXPECT_EQ(screen->recording(), first); // the earlier take stays, with its transcript
    EXPECT_EQ(screen->transcript(), QStringLiteral("첫 번째"));

    // Refused throws keep everything; the retry reuses the uploaded recording.
    const struct {
        int status;
        const char *text;
    } failures[] = {{429, "오늘 흘려보낼 수 있는 음성을 다 보냈어요."},
                    {500, "지금은 보내지 못했어요. 잠시 후 다시 시도해 주세요."}};
    // 429 gives the daily-limit message and 500 the generic one. In both cases the send button
    // comes back and the boat returns to its resting offset and full opacity.
    for (const auto &f : failures) {
        service.failNext("POST", QStringLiteral("/v1/voice-letters"), f.status);
        screen->sendButton()->click();
        // Read right after the click, while the throw is still pending.
        EXPECT_EQ(screen->emblem()->accessibleName(), QStringLiteral("음성을 흘려보내는 중"));
        ASSERT_TRUE(runUntil([&] { return toastText() == s(f.text); })) << toastText().toStdString();
        EXPECT_TRUE(screen->sendButton()->isEnabled());
        EXPECT_EQ(screen->emblem()->boatOffset(), QPointF()); // the boat is back in place
        EXPECT_EQ(screen->emblem()->boatOpacity(), 1.0);
        EXPECT_TRUE(QFile::exists(first));
    }
    // Two refused throws but a single upload: each retry reuses the uploaded media object.
    EXPECT_EQ(service.countTo("POST", "/v1/media"), 1);

    // A result for a closed screen changes nothing, and the take does not outlive it.
    service.delayNext("POST", QStringLiteral("/v1/voice-letters"), 200);
    screen->sendButton()->click();
    // Deleting the screen mid-send removes the take at once, before the delayed answer arrives.
    delete screen;
    EXPECT_FALSE(QFile::exists(first));
    // The third throw counts the two refused above plus this delayed one, which the service still
    // receives.
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", "/v1/voice-letters") == 3; }));
    // Gives the late answer time to land; the location must not change and no new upload may
    // start.
    QTest::qWait(100);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/compose"));
    EXPECT_EQ(service.countTo("POST", "/v1/media"), 1);

    // "다시 녹음" and "취소" delete the take too.
    auto *again = host(new VoiceLetterComposeScreen(*container, *nav, false));
    ASSERT_TRUE(runUntil([&] { return !again->isChecking(); }));
    const QString second = takeFile(QStringLiteral("second.m4a"));
    again->onRecorded(second, 2000);
    // Starting over deletes the take and clears the recording, so sending is disabled again.
    again->rerecordButton()->click();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(again->recording());
    EXPECT_FALSE(again->sendButton()->isEnabled());
}

TEST_F(VoiceLetterScreens, QuotaUsedShowsTheNoticeAndTakesNoInput)
{
    // The last argument puts the composer in its quota-used state from the start.
    auto *screen = host(new VoiceLetterComposeScreen(*container, *nav, true));
    ASSERT_TRUE(runUntil([&] { return !screen->isChecking(); }));
    ASSERT_TRUE(screen->quotaNotice());
    EXPECT_EQ(screen->quotaNotice()->text(),
              QStringLiteral("오늘 흘려보낼 수 있는 음성을 다 보냈어요. 내일 또 띄울 수 있어요."));
    EXPECT_TRUE(screen->recordHint()->text().isEmpty());
    // The recorder ignores the tap; after 300 ms it is still not recording.
    tap(screen->recorderButton());
    QTest::qWait(300);
    EXPECT_FALSE(screen->recorderButton()->isRecording());
    screen->tagChips()[0]->click();
    EXPECT_TRUE(screen->selectedTags().isEmpty());
    EXPECT_FALSE(screen->genderBox()->isEnabled());
    EXPECT_FALSE(screen->ageBox()->isEnabled());
    // Even a take handed over directly does not enable sending.
    screen->onRecorded(takeFile(QStringLiteral("q.m4a")), 2000);
    EXPECT_FALSE(screen->sendButton()->isEnabled());
}

TEST_F(VoiceLetterScreens, WaitingFollowsItsOwnLetterAndKeepsTheScreenWhenWithdrawingFails)
{
    const VoiceLetter mine{QStringLiteral("vl-mine"), VoiceLetterStatus::floating, {}, {}};
    nav->push(QStringLiteral("/openchat/voice-letter/inbox"));
    // The inbox sits below the waiting page, so the test can see where the expired page returns
    // to.
    nav->push(QStringLiteral("/openchat/voice-letter/waiting"), QVariant::fromValue(mine));
    auto *screen = host(new VoiceLetterWaitingScreen(*container, *nav, mine));
    EXPECT_TRUE(screen->isBobbing());
    // While bobbing, the boat stays at 0.94 scale until a reply arrives.
    EXPECT_EQ(screen->emblem()->scale(), 0.94);
    LetterEvents &events = *letterEventsProvider(*container);
    // A reply for another letter id is ignored.
    emit events.letterReplyArrivedStream({QStringLiteral("other"), QStringLiteral("c0"), QStringLiteral("별빛-01")});
    EXPECT_FALSE(screen->conversationButton()->isVisibleTo(screen));
    emit events.letterReplyArrivedStream(
        LetterReplyArrivedEvent::fromPayload(Json::parse(R"({"letter_id":"vl-mine","conversation_id":"c 9/x"})")));
    EXPECT_EQ(screen->conversationButton()->text(), QStringLiteral("별빛-00과의 연결방으로"));
    EXPECT_TRUE(screen->conversationButton()->isVisibleTo(screen));
    EXPECT_EQ(toastText(), QStringLiteral("회신이 왔어요."));
    ASSERT_TRUE(runUntil([&] { return screen->emblem()->scale() == 1.0; }, 2000)); // grows over 900 ms

    // A withdrawal the service refused keeps the screen and says so; a done one leaves.
    service.state<FakeLetters>().failAll = 503;
    screen->withdrawButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == letters_text::withdrawFailed(); }));
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/waiting"));
    // The busy state is cleared after the failure, so the button can be pressed again.
    EXPECT_FALSE(screen->withdrawButton()->isBusy());

    // The letter drifting away takes the screen's place.
    emit events.voiceLetterExpiredStream({QStringLiteral("other")});
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/waiting"));
    // Only the expiry of this screen's own letter replaces the waiting page with the expired page.
    // Popping that page returns to the inbox, so the waiting page is gone from history.
    emit events.voiceLetterExpiredStream({mine.letterId});
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/expired"));
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::VoiceLetterExpiredScreen);
    nav->pop();
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/inbox"));

    // Under reduced motion the boat stands still and grows at once.
    setAnimationsDisabled(true);
    // Created after animations are disabled, so it starts still.
    auto *still = host(new VoiceLetterWaitingScreen(*container, *nav, mine));
    EXPECT_FALSE(still->isBobbing());
    EXPECT_EQ(still->emblem()->boatOffset(), QPointF());
    emit events.letterReplyArrivedStream({mine.letterId, QStringLiteral("c 9/x"), QStringLiteral("별빛-02")});
    // Grows to full size as soon as the reply arrives, without the 900 ms animation.
    EXPECT_EQ(still->emblem()->scale(), 1.0);

    // A letter actually withdrawn leaves the screen.
    service.state<FakeLetters>().failAll = 0;
    // Seeded so that the withdrawal finds a letter of the account's own to change.
    FakeVoiceLetter own;
    own.id = mine.letterId;
    own.authorId = me.accountId;
    service.state<FakeLetters>().voice.push_back(own);
    // Pushed again, so the withdrawal has a waiting page to leave.
    nav->push(QStringLiteral("/openchat/voice-letter/waiting"), QVariant::fromValue(mine));
    still->withdrawButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation() == QStringLiteral("/openchat/voice-letter/inbox"); }));
    EXPECT_EQ(service.state<FakeLetters>().voiceById(mine.letterId)->status, QStringLiteral("withdrawn"));
    // The first screen still holds the conversation from its reply; the space and the slash in c
    // 9/x are percent-encoded into one path segment.
    screen->conversationButton()->click();
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/messages/chat/c%209%2Fx"));
}

TEST_F(VoiceLetterScreens, InboxFetchesOnDeliveryAndShowsFailuresOverEarlierContent)
{
    auto *screen = host(new VoiceLetterInboxScreen(*container, *nav));
    checkModel(screen->model());
    ASSERT_TRUE(runUntil([&] { return screen->view() == VoiceLetterInboxScreen::View::Empty; }));
    const PoolVoiceLetter letter = peerLetter(12345, {QStringLiteral("#밤")});
    // The delivery event carries nothing here; the inbox reloads on it and picks up the peer's new
    // letter.
    emit letterEventsProvider(*container)->voiceLetterDeliveredStream({});
    ASSERT_TRUE(runUntil([&] { return screen->view() == VoiceLetterInboxScreen::View::List; }));
    const QModelIndex first = screen->model()->index(0, 0);
    // The spoken row is the model's own sender handle followed by a fixed suffix.
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
              first.data(PoolVoiceLetterModel::LetterRole).value<PoolVoiceLetter>().senderHandle +
                  QStringLiteral("의 음성 편지. 미청취, 열람 기한 있음"));
    EXPECT_EQ(first.data(PoolVoiceLetterModel::LetterRole).value<PoolVoiceLetter>().durationMs, 12345);

    screen->list()->setFocus();
    screen->list()->setCurrentIndex(first);
    // Return on the current row opens it like a tap, at a path ending in the letter's id.
    QTest::keyClick(screen->list(), Qt::Key_Return);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/view/") + letter.letterId);
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::VoiceLetterViewScreen);
    nav->pop();

    service.state<FakeLetters>().failAll = 500;
    // A failing reload shows Failed even though the list already had a row.
    runTask(screen->reload());
    EXPECT_EQ(screen->view(), VoiceLetterInboxScreen::View::Failed);

    // Without its letter the view's path shows the inbox.
    nav->push(QStringLiteral("/openchat/voice-letter/view/anything"));
    // Without a letter argument, the view and reply paths fall back to the inbox, and the waiting
    // path to the expired page.
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::VoiceLetterInboxScreen);
    nav->push(QStringLiteral("/openchat/voice-letter/reply/anything"));
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::VoiceLetterInboxScreen);
    nav->push(QStringLiteral("/openchat/voice-letter/waiting"));
    EXPECT_EQ(nav->currentPage()->match.screen(), ScreenId::VoiceLetterExpiredScreen);
}

TEST_F(VoiceLetterScreens, AViewPlaysItsLetterOnceToTheEndWithPauseAndResume)
{
    // Zeroes the test output's sample counter, so samplesPlayed counts this test only.
    TestAudioOutputs::reset(QLatin1String(VoiceLetterMedia::kOutput));
    const PoolVoiceLetter letter = peerLetter(1500);
    auto *view = host(new VoiceLetterViewScreen(*container, *nav, letter));
    // 1500 ms reads 0:01 before opening.
    EXPECT_EQ(view->timeText(), QStringLiteral("0:01"));
    view->togglePlayback(); // nothing to play before opening
    EXPECT_FALSE(view->isPlaying());
    view->openButton()->click();
    // Opening asks the service for the letter; the open button stays disabled while loading.
    EXPECT_EQ(view->phase(), VoiceLetterViewScreen::Phase::loading);
    EXPECT_FALSE(view->openButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::ready; }));
    // The closed card fades out over the player as it clears in, and is gone at the end.
    EXPECT_LT(view->playerOpacity(), 0.5);
    EXPECT_GT(view->closedOpacity(), 0.0);
    EXPECT_EQ(view->card()->objectName(), QStringLiteral("playerCard"));
    ASSERT_TRUE(runUntil([&] { return view->playerOpacity() == 1.0; }, 2000));
    EXPECT_EQ(view->closedOpacity(), 0.0);
    EXPECT_FALSE(view->isPlaying()); // opening does not play

    view->playButton()->click();
    // Plays until past 300 ms, then pauses.
    ASSERT_TRUE(runUntil([&] { return view->positionMs() > 300; }, 5000));
    view->playButton()->click();
    EXPECT_FALSE(view->isPlaying());
    const qint64 pausedAt = view->positionMs();
    EXPECT_GT(pausedAt, 0);
    EXPECT_LT(QTime::fromString(view->timeText(), QStringLiteral("m:ss")), QTime(0, 0, 2)); // counts down
    QTest::qWait(300);
    // The paused position does not move over 300 ms.
    EXPECT_EQ(view->positionMs(), pausedAt);
    view->playButton()->click();
    EXPECT_TRUE(view->isPlaying());
    // Playing to the end uses up the single listen: the phase becomes alreadyPlayed and the
    // playback address is dropped.
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::alreadyPlayed; }, 8000));
    EXPECT_FALSE(view->hasPlaybackAddress());
    EXPECT_GT(TestAudioOutputs::samplesPlayed(QLatin1String(VoiceLetterMedia::kOutput)), 44100);
    // After the end, the toggle no longer plays.
    view->togglePlayback();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_TRUE(view->replyButton()->isEnabled());
    delete view;

    // Reduced motion swaps the closed card for the player at once.
    setAnimationsDisabled(true);
    // Under reduced motion the cross-fade is skipped.
    auto *still = host(new VoiceLetterViewScreen(*container, *nav, peerLetter(1000)));
    still->openLetter();
    ASSERT_TRUE(runUntil([&] { return still->phase() == VoiceLetterViewScreen::Phase::ready; }));
    EXPECT_EQ(still->closedOpacity(), 0.0);
    EXPECT_EQ(still->playerOpacity(), 1.0);
    delete still;

    // Heard once: the service answers 410 and the view says so at once.
    auto *again = host(new VoiceLetterViewScreen(*container, *nav, letter));
    again->openLetter();
    // The second listen ends straight in alreadyPlayed, with passing still possible.
    ASSERT_TRUE(runUntil([&] { return again->phase() == VoiceLetterViewScreen::Phase::alreadyPlayed; }));
    EXPECT_TRUE(again->passButton()->isEnabled());
}

TEST_F(VoiceLetterScreens, OpeningFailuresAndPlaybackAddresses)
{
    const struct {
        const char *address;
        bool dev, release;
    } addresses[] = {
        {"https://media.example/a.m4a", true, true}, {"http://127.0.0.1:9/a", true, false},
        {"file:///etc/passwd", false, false},        {"ftp://media.example/a", false, false},
        {"javascript:alert(1)", false, false},       {"", false, false},
        {"https:///no-host", false, false},          {"HTTPS://media.example/a", true, true},
    };
    // Parsed in StrictMode. With the development flag, plain http to loopback is allowed as well;
    // release accepts only https with a host. The scheme is matched without regard to case.
    for (const auto &a : addresses) {
        const QUrl url(QLatin1String(a.address), QUrl::StrictMode);
        EXPECT_EQ(VoiceLetterViewScreen::isPlayableAddress(url, true), a.dev) << a.address;
        EXPECT_EQ(VoiceLetterViewScreen::isPlayableAddress(url, false), a.release) << a.address;
    }

    setAnimationsDisabled(true);
    const PoolVoiceLetter letter = peerLetter(2000);
    auto *view = host(new VoiceLetterViewScreen(*container, *nav, letter));
    // Only the next listen call fails.
    service.failNext("POST", QStringLiteral("/v1/voice-letters/:id/listen"), 500);
    view->openLetter();
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::error; }));
    EXPECT_EQ(view->card()->objectName(), QStringLiteral("errorCard"));
    view->retryButton()->click();
    // Retry returns to the closed card rather than reopening; the next open is a new listen call.
    EXPECT_EQ(view->phase(), VoiceLetterViewScreen::Phase::closed);

    // A playback address that is not a web stream is never opened.
    service.failNext("POST", QStringLiteral("/v1/voice-letters/:id/listen"), 200,
                     QByteArrayLiteral(R"({"playback_url":"file:///tmp/a.m4a"})"));
    view->openLetter();
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::error; }));
    // The refused address leaves no address kept.
    EXPECT_FALSE(view->hasPlaybackAddress());

    // An answer for a closed view changes nothing.
    view->retryButton()->click();
    // The third listen call is delayed, and the view is deleted before its answer comes.
    service.delayNext("POST", QStringLiteral("/v1/voice-letters/:id/listen"), 200);
    view->openLetter();
    delete view;
    // Waits until all three listen calls have reached the fake, then leaves time for the late
    // answer to arrive with no view to receive it.
    ASSERT_TRUE(
        runUntil([&] { return service.countTo("POST", "/v1/voice-letters/" + letter.letterId + "/listen") == 3; }));
    QTest::qWait(50);
}

TEST_F(VoiceLetterScreens, PassLeavesAtOnceAndReportSendsTheReasonAlone)
{
    const PoolVoiceLetter letter = peerLetter(2000);
    nav->push(QStringLiteral("/openchat/voice-letter/inbox"));
    nav->push(QStringLiteral("/openchat/voice-letter/view/x"), QVariant::fromValue(letter));
    auto *view = host(new VoiceLetterViewScreen(*container, *nav, letter));
    const auto report = [&](int reason, const QString &typed) {
        view->reportButton()->click();
        // sheet() may be null, and qobject_cast yields null if the content is not a ReportSheet;
        // either case fails the check.
        auto *reportSheet = sheet() ? qobject_cast<ReportSheet *>(sheet()->content()) : nullptr;
        ASSERT_NE(reportSheet, nullptr);
        // Reporting a pool letter offers no block option.
        EXPECT_EQ(reportSheet->blockButton(), nullptr);
        reportSheet->reasonButton(reason)->click();
        if (!typed.isEmpty())
            reportSheet->otherField()->setText(typed);
        reportSheet->reportButton()->click();
    };
    FakeLetters &letters = service.state<FakeLetters>();
    // Reason 4 is the free-text choice here; the typed words are not sent, only
    // ReportSheet::otherReason().
    report(4, QStringLiteral("따로 적은 말"));
    ASSERT_TRUE(runUntil([&] { return letters.reports.size() == 1; }));
    EXPECT_EQ(letters.reports.first().reason, ReportSheet::otherReason());
    EXPECT_EQ(service.requestsTo("POST", "/v1/voice-letters/" + letter.letterId + "/report").first().body,
              QByteArray(R"({"reason":")" + ReportSheet::otherReason().toUtf8() + R"("})"));
    // The sheet closes after a successful report, before the next one opens.
    ASSERT_TRUE(runUntil([&] { return !sheet(); }, 2000));
    service.failNext("POST", QStringLiteral("/v1/voice-letters/:id/report"), 500);
    report(0, {});
    ASSERT_TRUE(
        runUntil([&] { return toastText() == QStringLiteral("신고하지 못했어요. 잠시 후 다시 시도해 주세요."); }));
    // A failed report leaves the view in place.
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/view/x"));

    letters.failAll = 503; // passing does not wait for the service
    view->passButton()->click();
    // Passing pops at once, even while the service is failing.
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/inbox"));
}

TEST_F(VoiceLetterScreens, ReplySendsOnceOpensTheConversationAndRetriesAfterAFailure)
{
    const PoolVoiceLetter letter = peerLetter(2000);
    nav->push(QStringLiteral("/openchat/voice-letter/view/x"), QVariant::fromValue(letter));
    nav->push(QStringLiteral("/openchat/voice-letter/reply/x"), QVariant::fromValue(letter));
    auto *screen = host(new VoiceLetterReplyScreen(*container, *nav, letter));
    // Only the first reply fails.
    service.failNext("POST", QStringLiteral("/v1/voice-letters/:id/reply"), 500);
    screen->replyButton()->click();
    ASSERT_TRUE(runUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("회신을 보내지 못했어요. 잠시 후 다시 시도해 보세요."));
    // After a failure the button is enabled again for a retry.
    EXPECT_TRUE(screen->replyButton()->isEnabled());

    screen->replyButton()->click();
    screen->reply(); // a double tap sends once
    // The button is disabled while the reply is pending, and the direct reply() call adds no
    // request.
    EXPECT_FALSE(screen->replyButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return nav->currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
    // Two in total: the failed one and a single successful one.
    EXPECT_EQ(service.countTo("POST", "/v1/voice-letters/" + letter.letterId + "/reply"), 2);
    EXPECT_EQ(toastText(), QStringLiteral("연결방이 열렸습니다."));
    // The reply page left the history: back from the conversation is the view.
    EXPECT_EQ(nav->branchStack(1).back().location, QStringLiteral("/openchat/voice-letter/view/x"));
}

TEST_F(VoiceLetterScreens, PlaybackAddressesThatLeadInsideAreNeverOpened)
{
    // The link previews' guard: every address the host resolves to must be public.
    const struct {
        const char *address;
        bool playable, withLoopback; // as shipped; in a development build (fake service on loopback)
    } addresses[] = {
        {"https://93.184.216.34/a.m4a", true, true},
        {"https://10.0.0.8/a.m4a", false, false},
        {"https://192.168.1.20/a.m4a", false, false},
        {"https://172.16.0.1/a.m4a", false, false},
        {"https://100.64.0.1/a.m4a", false, false},
        {"https://169.254.169.254/latest/meta-data/", false, false},
        {"https://0.0.0.0/a.m4a", false, false},
        {"https://[fe80::1]/a.m4a", false, false},
        {"https://[::ffff:10.0.0.1]/a.m4a", false, false},
        {"https://[::ffff:169.254.169.254]/a.m4a", false, false},
        {"https://127.0.0.1/a.m4a", false, true},
        {"https://[::1]/a.m4a", false, true},
        {"https://localhost/a.m4a", false, true},   // a name that resolves inside
        {"https://2130706433/a.m4a", false, true},  // 127.0.0.1 in decimal
        {"https://2852039166/a.m4a", false, false}, // 169.254.169.254 in decimal
        {"https://0xa9fea9fe/a.m4a", false, false}, // and in hexadecimal
        {"file:///etc/passwd", false, false},
    };
    for (const auto &a : addresses) {
        const QUrl url(QLatin1String(a.address), QUrl::StrictMode);
        // The host is resolved asynchronously, hence runTask. With both flags false only the
        // public literal passes. With both true, loopback names and numbers pass as well, while
        // private, shared, link-local, unspecified and IPv4-mapped addresses fail either way.
        EXPECT_EQ(runTask(VoiceLetterViewScreen::checkPlaybackAddress(url, false, false)), a.playable) << a.address;
        EXPECT_EQ(runTask(VoiceLetterViewScreen::checkPlaybackAddress(url, true, true)), a.withLoopback) << a.address;
    }

    // The service names the metadata address: the view shows its failure and keeps nothing.
    setAnimationsDisabled(true);
    const PoolVoiceLetter letter = peerLetter(2000);
    auto *view = host(new VoiceLetterViewScreen(*container, *nav, letter));
    service.failNext("POST", QStringLiteral("/v1/voice-letters/:id/listen"), 200,
                     QByteArrayLiteral(R"({"playback_url":"https://169.254.169.254/latest/meta-data/"})"));
    // The service's own answer names a link-local address, and the check refuses it before any
    // player exists.
    view->openLetter();
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::error; }));
    EXPECT_FALSE(view->hasPlaybackAddress());
    EXPECT_FALSE(view->isPlaying());
}

TEST_F(VoiceLetterScreens, ThePlayerFollowsNoRedirect)
{
    // A checked address that answers with a redirect (which could lead anywhere,
    // inside the network too): the player does not follow it, and nothing plays.
    TestAudioOutputs::reset(QLatin1String(VoiceLetterMedia::kOutput));
    const PoolVoiceLetter letter = peerLetter(1500);
    // Registers the playback token moved for this letter; the redirecting path below uses it.
    service.state<FakeLetters>().playback.insert(QStringLiteral("moved"), letter.letterId);
    int followed = 0;
    // Counts hits on the redirecting path and answers each with a 302 to the fake's plain audio
    // path for the same token.
    service.route("GET", QStringLiteral("/moved-audio/:token"), [&](const FakeRequest &req) {
        ++followed;
        FakeResponse moved = FakeResponse::empty(302);
        moved.headers.append(
            {"Location",
             (service.origin() + QStringLiteral("/fake-audio/") + req.params.value(QStringLiteral("token"))).toUtf8()});
        return moved;
    });
    setAnimationsDisabled(true);
    auto *view = host(new VoiceLetterViewScreen(*container, *nav, letter));
    // The listen answer points the player at the redirecting path on the fake's own origin.
    service.failNext("POST", QStringLiteral("/v1/voice-letters/:id/listen"), 200,
                     QByteArray(R"({"playback_url":")") +
                         (service.origin() + QStringLiteral("/moved-audio/moved")).toUtf8() + QByteArray(R"("})"));
    view->openLetter();
    ASSERT_TRUE(runUntil([&] { return view->phase() == VoiceLetterViewScreen::Phase::ready; }));
    view->playButton()->click();
    // The player requests the checked address once.
    ASSERT_TRUE(runUntil([&] { return followed == 1; }));
    QTest::qWait(1500);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->positionMs(), 0);
    // The redirect target is never requested, so no samples reach the test output.
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/fake-audio/moved")), 0);
    EXPECT_EQ(TestAudioOutputs::samplesPlayed(QLatin1String(VoiceLetterMedia::kOutput)), 0);
}
