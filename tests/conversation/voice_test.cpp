// Voice messages: the recorder button in both modes (on a driven clock, with a real
// in-process microphone), the bubble that fetches, decrypts and plays a message, and
// the transcriber that is never there.
#include "conversation/ui/voice_message_bubble.h"
#include "conversation/ui/voice_recorder_button.h"
#include "conversation/voice_letter_transcriber.h"
#include "foundation/task_helper.h"
#include "foundation/foundation_providers.h"
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"
#include "platform/media/audio_player.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"

#include "../crypto/native_lib_support.h"
#include "fake_account.h"
#include "fake_media.h"
#include "fake_service.h"
#include "gst_test_media.h"
#include "voice_media_fixture.h"
#include "run_task.h"
#include "scripted_transcriber.h"
#include "test_container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Lists the files directly in the fixture's folder. The tests use it to see exactly one temp file
// during a recording and none after a drop or a cancel.
QStringList filesIn(const QTemporaryDir &dir) { return QDir(dir.path()).entryList(QDir::Files); }

// One test microphone named mic with a 440 tone, and a container whose clock is a ManualClock.
// Recording time therefore moves only through elapse, while the microphone still runs in real
// time.
class VoiceRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestMediaDevices::install();
        // Unplugging everything first clears devices left by an earlier test. listedExactly then
        // waits until the monitor reports only mic.
        TestMediaDevices::unplugAll();
        TestMediaDevices::plugMicrophone(QStringLiteral("mic"), 440);
        runTask(testDeviceMonitor()->start());
        ASSERT_TRUE(runUntil([] { return TestMediaDevices::listedExactly({"mic"}); }));
        ASSERT_TRUE(service.start());
        TestContainerParts parts;
        parts.clock = clock;
        // The manual clock goes into the container, so the button's timing reads it and not wall
        // time.
        container = makeTestContainer(service, parts);
        window.resize(400, 400);
        window.show();
    }
    void TearDown() override
    {
        // Hiding and spinning let the pipelines shut down before the count of live pipelines is
        // checked.
        window.hide();
        spin(20);
        TestMediaDevices::unplugAll();
        EXPECT_EQ(liveMediaPipelines(), 0);
    }

    // Each call makes a new button parented to window and writing into the fixture's folder. Every
    // recorded hand-off is appended to handed as (path, length).
    VoiceRecorderButton *button(bool tapToToggle, bool transcribe = false)
    {
        VoiceRecorderButton::Options o;
        o.tapToToggle = tapToToggle;
        o.transcribe = transcribe;
        o.tempDir = dir.path();
        auto *b = new VoiceRecorderButton(*container, o, &window);
        b->move(150, 300);
        b->show();
        QObject::connect(b, &VoiceRecorderButton::recorded, b,
                         [this](const QString &path, qint64 ms) { handed << qMakePair(path, ms); });
        return b;
    }
    // Runs the clock forward in ticks, with real time for the microphone in between.
    void elapse(qint64 ms)
    {
        // Advances in steps of at most 50 ms, spinning 5 ms of real time after each. elapse(1250)
        // is 25 steps of 50.
        for (qint64 done = 0; done < ms; done += 50) {
            clock->advance(std::min<qint64>(50, ms - done));
            spin(5);
        }
    }
    // Clicks at (22, 22), a point inside the button.
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(22, 22)); }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppContainer> container;
    QTemporaryDir dir;
    QWidget window;
    QList<QPair<QString, qint64>> handed;
};

} // namespace

TEST_F(VoiceRecorderTest, TapToToggleHandsOverTheFileAndItsLengthByTheLastTick)
{
    VoiceRecorderButton *b = button(true);
    EXPECT_EQ(b->label(), QStringLiteral("음성 메시지 녹음"));
    EXPECT_EQ(b->toolTip(), b->label());
    tap(b);
    ASSERT_TRUE(runUntil([&] { return b->isRecording(); }));
    EXPECT_EQ(b->label(), QStringLiteral("녹음 중지"));
    EXPECT_EQ(b->pillText(), QStringLiteral("0:00"));
    // The temp file exists as soon as recording starts, with the voice_ prefix and the .m4a
    // suffix.
    EXPECT_EQ(filesIn(dir).size(), 1);
    EXPECT_TRUE(filesIn(dir).front().startsWith(QLatin1String("voice_")) &&
                filesIn(dir).front().endsWith(QLatin1String(".m4a")));
    elapse(1250);
    // 1200 and not 1250: the reported length is the one measured at the last tick, as the test
    // name says.
    EXPECT_EQ(b->elapsedMs(), 1200);
    EXPECT_EQ(b->pillText(), QStringLiteral("0:01"));
    tap(b);
    ASSERT_TRUE(runUntil([&] { return handed.size() == 1; }, 5000));
    // The length handed over is the last tick's value, not the clock's final time.
    EXPECT_EQ(handed.front().second, 1200);
    EXPECT_TRUE(QFile::exists(handed.front().first));
    EXPECT_GT(QFile(handed.front().first).size(), 1000);
    EXPECT_FALSE(b->isRecording());
    EXPECT_TRUE(b->pillText().isEmpty());
}

TEST_F(VoiceRecorderTest, ShortRecordingsAreDroppedAndLeaveNoFile)
{
    VoiceRecorderButton *b = button(true);
    // Both lengths are dropped: recorded is never emitted, and the temp file is removed before the
    // next round.
    for (qint64 length : {300, 550}) {
        SCOPED_TRACE(length);
        tap(b);
        ASSERT_TRUE(runUntil([&] { return b->isRecording(); }));
        elapse(length); // 0.55 s: the last tick measured 0.4 s
        tap(b);
        ASSERT_TRUE(runUntil([&] { return !b->isRecording() && filesIn(dir).isEmpty(); }, 5000));
    }
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(VoiceRecorderTest, PressAndHoldDiscardsWhenSlidUpFarEnough)
{
    VoiceRecorderButton *b = button(false);
    EXPECT_EQ(b->label(), QStringLiteral("음성 메시지 녹음, 길게 눌러 시작"));
    struct Case {
        int up;
        bool back;
        bool kept;
    };
    // The cancel zone starts above 80 px of upward slide. 81 arms cancel and discards. Sliding
    // back to 79 before release disarms and keeps. 40 never arms.
    for (const Case &c : {Case{81, false, false}, Case{81, true, true}, Case{40, false, true}}) {
        SCOPED_TRACE(c.up);
        handed.clear();
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(22, 22));
        ASSERT_TRUE(runUntil([&] { return b->isRecording(); }, 3000));
        EXPECT_EQ(b->label(), QStringLiteral("녹음 중, 손을 떼면 종료"));
        EXPECT_TRUE(b->pillText().endsWith(QStringLiteral("↑ 취소")));
        elapse(800);
        QTest::mouseMove(b, QPoint(22, 22 - c.up));
        EXPECT_EQ(b->isCancelArmed(), c.up > 80);
        if (c.up > 80) {
            EXPECT_EQ(b->pillText(), QStringLiteral("취소하려면 놓으세요"));
        }
        if (c.back)
            QTest::mouseMove(b, QPoint(22, 22 - 79));
        // The release happens at the last position moved to, so the back case releases 79 px up,
        // just inside the kept zone.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(22, 22 - (c.back ? 79 : c.up)));
        ASSERT_TRUE(runUntil(
            [&] { return !b->isRecording() && (c.kept ? handed.size() == 1 : filesIn(dir).isEmpty()); }, 5000));
        EXPECT_EQ(handed.size(), c.kept ? 1 : 0);
        // Kept recordings are deleted here, so the next case's empty-folder check is not affected.
        for (const auto &[path, ms] : handed)
            QFile::remove(path);
    }
}

// No transcriber is installed. Each tap emits transcriptionUnavailable and does not start
// recording. The default provider's transcriber fails initialize and returns an empty outcome from
// stop.
TEST_F(VoiceRecorderTest, WithTranscriptionOnItNeverRecords)
{
    VoiceRecorderButton *b = button(true, true);
    QSignalSpy unavailable(b, &VoiceRecorderButton::transcriptionUnavailable);
    for (int i = 0; i < 2; ++i) {
        tap(b);
        ASSERT_TRUE(runUntil([&] { return unavailable.count() == i + 1; }));
        EXPECT_FALSE(b->isRecording());
    }
    EXPECT_TRUE(filesIn(dir).isEmpty());
    const std::unique_ptr<VoiceLetterTranscriber> transcriber = voiceLetterTranscriberProvider(*container)();
    EXPECT_FALSE(runTask(transcriber->initialize()));
    EXPECT_EQ(runTask(transcriber->stop()), VoiceTranscriptOutcome{});
}

TEST_F(VoiceRecorderTest, AnInstalledTranscriberAnnouncesTheTranscriptBeforeItsTake)
{
    // Runs once with a transcript and once with nothing heard. A new transcriber is installed and
    // a new button made in each round.
    for (const std::optional<QString> &heard :
         {std::optional<QString>(QStringLiteral("안녕하세요")), std::optional<QString>()}) {
        installScriptedTranscriber(*container, heard);
        VoiceRecorderButton *b = button(true, true);
        QStringList order;
        QObject::connect(b, &VoiceRecorderButton::transcribed, b,
                         [&](const QString &text) { order << QStringLiteral("transcribed ") + text; });
        QObject::connect(b, &VoiceRecorderButton::recorded, b, [&] { order << QStringLiteral("recorded"); });
        QObject::connect(b, &VoiceRecorderButton::transcriptionUnavailable, b,
                         [&] { order << QStringLiteral("unavailable"); });
        tap(b);
        ASSERT_TRUE(runUntil([&] { return b->isRecording(); }));
        elapse(1000);
        tap(b);
        ASSERT_TRUE(runUntil([&] { return !order.isEmpty() && !b->isRecording(); }, 5000));
        // Gives any late signals time to arrive before order is compared.
        spin(20);
        if (heard) {
            EXPECT_EQ(order, (QStringList{"transcribed 안녕하세요", "recorded"}));
            ASSERT_EQ(handed.size(), 1);
            QFile::remove(handed.takeFirst().first);
        } else {
            EXPECT_EQ(order, QStringList{"unavailable"}); // a take that could not be checked is dropped
        }
        EXPECT_TRUE(filesIn(dir).isEmpty());
        // Deleting the button stops its connections, so the lambdas that capture this round's
        // order do not fire in the next round.
        delete b;
    }
}

TEST_F(VoiceRecorderTest, AMicrophoneThatMayNotBeUsedRecordsNothing)
{
    TestMediaDevices::unplugAll();
    // The microphone is listed but fails with a permission error when opened.
    TestMediaDevices::plugMicrophone(QStringLiteral("locked"), 440, TestDeviceFailure::PermissionDenied);
    ASSERT_TRUE(runUntil([] { return TestMediaDevices::listedExactly({"locked"}); }));
    VoiceRecorderButton *b = button(true);
    QSignalSpy denied(b, &VoiceRecorderButton::permissionDenied);
    tap(b);
    ASSERT_TRUE(runUntil([&] { return denied.count() == 1; }, 3000));
    EXPECT_FALSE(b->isRecording());
    EXPECT_TRUE(filesIn(dir).isEmpty());
}

TEST_F(VoiceRecorderTest, ClosingTheButtonWhileRecordingDeletesTheRecording)
{
    VoiceRecorderButton *b = button(true);
    tap(b);
    ASSERT_TRUE(runUntil([&] { return b->isRecording(); }));
    EXPECT_EQ(filesIn(dir).size(), 1);
    // The checks follow the delete with no spinning, so the temp file and the pipeline are both
    // gone before delete returns.
    delete b;
    EXPECT_TRUE(filesIn(dir).isEmpty());
    EXPECT_EQ(liveMediaPipelines(), 0);
}

namespace {

// Plays to the test audio output named bubble. Its level is measured to prove that sound came out.
class VoiceBubbleTest : public VoiceMediaFixture {
protected:
    VoiceBubbleTest() : VoiceMediaFixture(QStringLiteral("bubble")) {}
    std::unique_ptr<VoiceMessageBubble> bubble(const MediaRef &ref)
    {
        auto b = std::make_unique<VoiceMessageBubble>(ref, content, 900, QStringLiteral("오후 3:07"), true, settings);
        b->resize(500, 60);
        b->show();
        return b;
    }
    // Counts GETs to the storage route; the tests use it to show that audio is fetched only once.
    int downloads() const { return service.countTo("GET", QStringLiteral("/storage/:id")); }
};

} // namespace

TEST_F(VoiceBubbleTest, TheFirstTapFetchesOnceAndLaterTapsPlayTheKeptFile)
{
    const MediaRef ref = upload(QStringLiteral("audio/ogg; codecs=opus"));
    auto b = bubble(ref);
    EXPECT_EQ(b->remainingText(), QStringLiteral("0:00"));
    EXPECT_EQ(b->playedBars(), 0);
    // detach lets the test see the loading state while the fetch is still running.
    detach(b->toggle());
    EXPECT_TRUE(b->isLoading());
    ASSERT_TRUE(runUntil([&] { return b->isPlaying(); }, 5000));
    ASSERT_TRUE(b->decryptedFile());
    // The decrypted file is named voice_play_ plus the media id, with the suffix chosen from the
    // Opus mime type.
    EXPECT_EQ(QFileInfo(*b->decryptedFile()).fileName(), QStringLiteral("voice_play_") + ref.mediaId + ".opus");
    // A level above -30 dB over 300 ms shows the tone actually reached the output.
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("bubble"), 300) > -30; }, 3000));
    // It plays to its end, then a tap plays the kept file again without fetching.
    ASSERT_TRUE(runUntil([&] { return !b->isPlaying(); }, 5000));
    // After the end is reached, the position returns to 0 and the file is kept for later taps.
    EXPECT_EQ(b->positionMs(), 0);
    EXPECT_EQ(downloads(), 1);
    detach(b->toggle());
    ASSERT_TRUE(runUntil([&] { return b->isPlaying(); }, 3000));
    // The first position reports can fall short of one bar's share of the audio.
    ASSERT_TRUE(runUntil([&] { return b->playedBars() > 0 || !b->isPlaying(); }, 3000));
    EXPECT_GT(b->playedBars(), 0);
    // Awaiting the toggle while it plays pauses it synchronously, so the next check needs no
    // waiting.
    runTask(b->toggle()); // pauses
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(downloads(), 1);
    const QString file = *b->decryptedFile();
    b.reset();
    EXPECT_FALSE(QFile::exists(file)); // gone with its bubble
}

// Two bubbles of one audio (the same message shown twice, a forwarded copy) share
// its decrypted file: the first to close leaves it to the other, the last takes it.
TEST_F(VoiceBubbleTest, TwoBubblesOfOneAudioShareItsFileUntilTheLastGoes)
{
    const MediaRef ref = upload(QStringLiteral("audio/ogg; codecs=opus"));
    auto first = bubble(ref);
    auto second = bubble(ref);
    // Each toggle is awaited in turn. The second bubble finds the first one's file and does not
    // download again.
    runTask(first->toggle());
    runTask(second->toggle());
    ASSERT_TRUE(first->decryptedFile() && second->decryptedFile());
    EXPECT_EQ(*first->decryptedFile(), *second->decryptedFile());
    EXPECT_EQ(downloads(), 1);
    const QString file = *second->decryptedFile();
    // Closing the first bubble leaves the file, because the second still holds it.
    first.reset();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(runUntil([&] { return second->positionMs() > 0 || !second->isPlaying(); }, 3000));
    second.reset();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(VoiceBubbleTest, FileNamesBarsAndFailedFetches)
{
    MediaRef ref;
    ref.mediaId = QStringLiteral("m-1_A");
    ref.mime = QStringLiteral("audio/mp4");
    // An mp4 type gives .m4a and an opus type gives .opus. A plain id like m-1_A is used as it is.
    EXPECT_EQ(VoiceMessageBubble::fileNameFor(ref), QStringLiteral("voice_play_m-1_A.m4a"));
    ref.mime = QStringLiteral("audio/opus");
    EXPECT_TRUE(VoiceMessageBubble::fileNameFor(ref).endsWith(QLatin1String(".opus")));
    // Ids with path separators or dot-dots, and the empty id, give a name free of all of them. The
    // id is replaced by 64 characters, so the length is always that of voice_play_.opus plus 64.
    for (const char *hostile : {"../../etc/passwd", "a/b", "x.m4a\\..", ""}) {
        ref.mediaId = QString::fromLatin1(hostile);
        const QString name = VoiceMessageBubble::fileNameFor(ref);
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                     name.contains(QLatin1String("..")))
            << name.toStdString();
        EXPECT_EQ(name.size(), QStringLiteral("voice_play_.opus").size() + 64);
    }
    // Bars depend only on the id: the same id gives the same bars, and different ids give
    // different bars. Every height is in [0.25, 1.0).
    EXPECT_EQ(VoiceMessageBubble::genBars(QStringLiteral("m1")), VoiceMessageBubble::genBars(QStringLiteral("m1")));
    EXPECT_NE(VoiceMessageBubble::genBars(QStringLiteral("m1")), VoiceMessageBubble::genBars(QStringLiteral("m2")));
    for (double h : VoiceMessageBubble::genBars(QStringLiteral("m1")))
        EXPECT_TRUE(h >= 0.25 && h < 1.0);

    // A fetch that fails clears the spinner, says nothing, and the next tap tries again.
    MediaRef missing = upload(QStringLiteral("audio/mp4"));
    // Only the next media GET fails with 500. The second toggle's fetch succeeds and produces the
    // file.
    service.failNext("GET", QStringLiteral("/v1/media/:id"), 500);
    auto b = bubble(missing);
    runTask(b->toggle());
    EXPECT_FALSE(b->isLoading());
    EXPECT_FALSE(b->isPlaying());
    EXPECT_FALSE(b->decryptedFile());
    runTask(b->toggle());
    EXPECT_TRUE(b->decryptedFile());
    b.reset();
}

TEST_F(VoiceBubbleTest, LeftoversOfAnEarlierRunAreDeleted)
{
    QTemporaryDir fresh;
    // Two files match the bubble's voice_play_ naming and one does not. Constructing a bubble over
    // that folder removes only the matching two, with no fetch or tap.
    for (const char *name : {"voice_play_old.m4a", "voice_play_x.opus", "keep.txt"}) {
        QFile f(fresh.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    MediaContentSettings media;
    media.tempDir = fresh.path();
    MediaRef ref;
    ref.mediaId = QStringLiteral("m");
    VoiceMessageBubble b(ref, std::make_shared<MediaContentService>(crypto, media), 0, {}, false, settings);
    EXPECT_EQ(QDir(fresh.path()).entryList(QDir::Files), QStringList({"keep.txt"}));
}
