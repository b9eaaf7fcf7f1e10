// Photo and voice content of the conversation list, and pictures dropped on the
// screen or pasted into the composer, against the fake service with the real native
// library: Alice's engine on one side, Bob's screen on the other.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_kinds.h"
#include "conversation/ui/conversation_screen.h"
#include "conversation/ui/image_drop.h"
#include "conversation/ui/media_bubble.h"
#include "conversation/ui/message_text.h"
#include "conversation/ui/row_media_cache.h"
#include "conversation/ui/voice_message_bubble.h"
#include "conversation/ui/voice_row_painter.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "foundation/local_database.h"
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/media_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/picture_decode.h"
#include "messaging/picture_probe.h"
#include "messaging/messaging_providers.h"
#include "messaging/web_target.h"
#include "platform/media/media_module.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "../crypto/native_lib_support.h"
#include "fake_account.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "gst_test_media.h"
#include "voice_media_fixture.h"
#include "run_task.h"
#include "test_container.h"
#include "conversation_devices.h"
#include "test_pictures.h"
#include "screen_pair.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <libheif/heif.h>

using namespace velto;
using namespace velto::test;

TEST(ConversationMediaParts, SizeLabelsAndPictureSizes)
{
    const std::pair<qint64, const char *> labels[] = {{0, "0 KB"},    {1, "1 KB"},    {1024, "1 KB"},
                                                      {1025, "2 KB"}, {2048, "2 KB"}, {1024 * 1024 + 1, "1025 KB"}};
    for (const auto &[bytes, label] : labels)
        EXPECT_EQ(mediaSizeLabel(bytes), QString::fromLatin1(label)) << bytes;

    struct Case {
        QSize image;
        int maxWidth;
        QSize place;
    };
    const Case cases[] = {
        {{}, 400, {180, 180}},          // not there yet: the placeholder
        {{800, 600}, 400, {280, 210}},  // wide: the widest a picture goes
        {{600, 1200}, 400, {180, 360}}, // tall: the highest
        {{4000, 100}, 400, {280, 96}},  // a strip keeps a usable height and is cropped
        {{800, 600}, 200, {200, 150}},  // a narrow list
        {{100, 100}, 400, {280, 280}},  // small pictures fill the place (scaled up)
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaBubble::pictureSize(c.image, c.maxWidth), c.place)
            << c.image.width() << "x" << c.image.height() << " in " << c.maxWidth;
}

TEST(ConversationMediaParts, DecodingUnderLimitsHeicAndBrokenBytes)
{
    // The rows' decode: the longer side comes out at most the edge asked for.
    const auto decodeMediaImage = [](const QByteArray &bytes, int maxEdge, int memoryMb = 128) {
        PictureLimits limits;
        limits.memoryMb = memoryMb;
        return decodePicture(bytes, PictureRequest{QSize(maxEdge, maxEdge), PictureRequest::Fit::Inside, 0}, limits)
            .image;
    };
    const QImage big = decodeMediaImage(pngOf({1600, 400}, Qt::blue), 800);
    EXPECT_EQ(big.size(), QSize(800, 200));
    EXPECT_TRUE(decodeMediaImage("not a picture at all", 800).isNull());
    EXPECT_TRUE(decodeMediaImage(pngOf({10, 10}, Qt::red).left(30), 800).isNull()); // cut short
    EXPECT_TRUE(decodeMediaImage({}, 800).isNull());
    // A header claiming a picture far past the allocation limit is refused, not allocated.
    QByteArray huge = pngOf({1, 1}, Qt::red);
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00; // width 65536
    huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x00, huge[23] = 0x00; // height 65536
    EXPECT_TRUE(decodeMediaImage(huge, 800, 64).isNull());

    const QByteArray heic = heicOf(128, 96);
    if (heic.isEmpty())
        GTEST_SKIP() << "this libheif has no HEVC encoder to make a sample with";
    EXPECT_TRUE(looksLikeHeif(heic));
    EXPECT_FALSE(looksLikeHeif(pngOf({4, 4}, Qt::red)));
    const QImage decoded = decodeMediaImage(heic, 64);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    const QColor centre = decoded.pixelColor(32, 24);
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 90);
    EXPECT_TRUE(decodeMediaImage(heic.left(heic.size() / 2), 64).isNull());
}

namespace {

class ConversationMediaTest : public ScreenPairTest {};

} // namespace

// Alice's photo reaches Bob's screen and is fetched and decrypted once however often
// its row is painted; undecodable picture bytes and a failed fetch show the broken
// placeholder, other types the file chip; the cache stays within its bound.
TEST_F(ConversationMediaTest, PhotosAreFetchedOnceAndBadOnesShowThePlaceholder)
{
    openBoth();
    auto *photos = screen->findChild<MediaBubble *>();
    ASSERT_TRUE(photos);
    QSignalSpy changed(photos, &RowContentPainter::contentChanged);
    // Counted from before the photo arrives: the list may paint its row (and so
    // start the fetch) as soon as it lands.
    const int before = downloads();
    runTask(a->attachImageBytes(pngOf({640, 480}, QColor(30, 160, 90)), QStringLiteral("image/png")));
    ASSERT_TRUE(runUntil([&] { return lastOnBobsScreen() && mediaOf(*lastOnBobsScreen()); }, 15000));
    const ChatMessage photo = *lastOnBobsScreen();
    ASSERT_TRUE(photos->handles(photo));
    for (int i = 0; i < 20; ++i)
        paintContent(*photos, photo);
    // The picture is in the media service's cache (and so measured) a turn of the
    // event loop before the fetch that filled it tells the painter.
    ASSERT_TRUE(runUntil([&] { return photos->measure(photo, 400) == QSize(280, 210) && !changed.isEmpty(); }, 10000));
    for (int i = 0; i < 20; ++i)
        paintContent(*photos, photo);
    EXPECT_EQ(downloads() - before, 1);
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toLongLong(), photo.seq);
    EXPECT_TRUE(changed.last().at(1).toBool()); // the size came with the picture
    const QImage drawn = paintContent(*photos, photo);
    EXPECT_EQ(drawn.pixelColor(drawn.rect().center()), QColor(30, 160, 90));
    // A click opens the decoded photo large; Escape closes it.
    EXPECT_TRUE(photos->press(photo, QRect(0, 0, 280, 210), QPoint(5, 5)));
    QPointer<QDialog> viewer = screen->findChild<QDialog *>(QStringLiteral("photoViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->accessibleName(), QStringLiteral("사진"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !viewer; }, 2000)); // closed and gone

    // Bob's own engine's media service stands in for what the screen's cache uses.
    auto crypto = mediaCryptoServiceProvider(*bob.container);
    MediaContentSettings small;
    small.cacheBytes = 1024 * 1024; // one decoded 400 x 400 picture, not two
    auto content = std::make_shared<MediaContentService>(crypto, small);
    RowMediaCache cache(content);
    MediaBubble bubble(&cache);
    auto message = [&](qint64 seq, const MediaRef &ref) {
        ChatMessage m;
        m.seq = seq;
        m.content = mediaContent(ref);
        return m;
    };
    const ChatMessage broken =
        message(1, runTask(crypto->encryptAndUpload("\xff\xd8 not really a jpeg", QStringLiteral("image/jpeg"))));
    const ChatMessage file =
        message(2, runTask(crypto->encryptAndUpload(QByteArray(1500, 'x'), QStringLiteral("application/pdf"))));
    MediaRef missingRef = *mediaOf(broken);
    missingRef.mediaId = QStringLiteral("no-such-media");
    const ChatMessage missing = message(3, missingRef);
    for (const ChatMessage *m : {&broken, &file, &missing})
        paintContent(bubble, *m);
    ASSERT_TRUE(runUntil(
        [&] {
            return cache.content(1, *mediaOf(broken)).state == RowMediaCache::State::Broken &&
                   cache.content(2, *mediaOf(file)).state == RowMediaCache::State::File &&
                   cache.content(3, missingRef).state == RowMediaCache::State::Broken;
        },
        10000));
    EXPECT_EQ(bubble.measure(broken, 400), QSize(180, 180));
    EXPECT_EQ(bubble.measure(file, 400), QSize(240, 48));
    EXPECT_FALSE(bubble.press(broken, QRect(0, 0, 180, 180), QPoint(90, 90))); // nothing to open

    // Two large pictures do not both fit the small bound: the older one goes.
    const ChatMessage first =
        message(4, runTask(crypto->encryptAndUpload(pngOf({400, 400}, Qt::red), QStringLiteral("image/png"))));
    const ChatMessage second =
        message(5, runTask(crypto->encryptAndUpload(pngOf({400, 400}, Qt::blue), QStringLiteral("image/png"))));
    paintContent(bubble, first);
    ASSERT_TRUE(
        runUntil([&] { return cache.content(4, *mediaOf(first)).state == RowMediaCache::State::Image; }, 10000));
    paintContent(bubble, second);
    ASSERT_TRUE(
        runUntil([&] { return cache.content(5, *mediaOf(second)).state == RowMediaCache::State::Image; }, 10000));
    EXPECT_LE(content->heldBytes(), small.cacheBytes);
    EXPECT_FALSE(content->cachedPicture(*mediaOf(first), cache.request()));
    EXPECT_TRUE(content->cachedPicture(*mediaOf(second), cache.request()));
    QSignalSpy open(&bubble, &MediaBubble::openRequested);
    EXPECT_TRUE(bubble.press(second, QRect(0, 0, 280, 280), QPoint(10, 10)));
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().at(0).toLongLong(), 5);
}

// Dropped image files and a pasted picture go one photo each and reach Alice's
// engine; a drag that holds no picture is not accepted and sends nothing.
TEST_F(ConversationMediaTest, DropsAndPastesSendPhotosAndOtherDragsAreRefused)
{
    openBoth();
    QTemporaryDir dir;
    const QString photoPath = dir.filePath(QStringLiteral("사진.jpg")); // named .jpg, holds a PNG
    QFile photoFile(photoPath);
    ASSERT_TRUE(photoFile.open(QIODevice::WriteOnly));
    const QByteArray photoBytes = pngOf({32, 24}, Qt::red);
    photoFile.write(photoBytes);
    photoFile.close();
    const QString textPath = dir.filePath(QStringLiteral("notes.png")); // named .png, holds text
    QFile textFile(textPath);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("just words");
    textFile.close();

    auto drag = [&](QMimeData &mime) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen, &drop);
        return drop.isAccepted();
    };
    QMimeData words;
    words.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drag(words));
    QMimeData notPicture;
    notPicture.setUrls({QUrl::fromLocalFile(textPath)});
    EXPECT_FALSE(drag(notPicture));
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(textPath), QUrl::fromLocalFile(photoPath)});
    EXPECT_TRUE(drag(picture));
    ASSERT_TRUE(runUntil([&] { return aliceReceivedMedia(1).has_value(); }, 15000));
    const MediaRef dropped = *mediaOf(*aliceReceivedMedia(1));
    EXPECT_EQ(runTask(mediaCryptoServiceProvider(*alice.container)->downloadAndDecrypt(dropped)), photoBytes);
    EXPECT_FALSE(dropped.viewOnce);

    // Pixels pasted into the composer go as a PNG and leave the text alone.
    ComposeEdit *composer = screen->composer();
    composer->setFocus();
    composer->replaceText(QStringLiteral("초안"));
    QImage pasted(40, 30, QImage::Format_RGB32);
    pasted.fill(QColor(10, 20, 200));
    auto *clip = new QMimeData;
    clip->setImageData(pasted);
    QApplication::clipboard()->setMimeData(clip);
    ASSERT_TRUE(composer->canPaste());
    composer->paste();
    EXPECT_EQ(composer->toPlainText(), QStringLiteral("초안"));
    ASSERT_TRUE(runUntil([&] { return aliceReceivedMedia(2).has_value(); }, 15000));
    const MediaRef png = *mediaOf(*aliceReceivedMedia(2));
    EXPECT_EQ(png.mime, QStringLiteral("image/png"));
    const QImage arrived =
        QImage::fromData(runTask(mediaCryptoServiceProvider(*alice.container)->downloadAndDecrypt(png)), "PNG");
    EXPECT_EQ(arrived.size(), QSize(40, 30));
    EXPECT_EQ(arrived.pixelColor(5, 5), QColor(10, 20, 200));
    // Nothing else went: the refused drags sent nothing.
    spin(300);
    int media = 0;
    for (const ChatMessage &m : a->messages())
        media += mediaOf(m) ? 1 : 0;
    EXPECT_EQ(media, 2);
}

namespace {

class VoiceRowTest : public VoiceMediaFixture {
protected:
    VoiceRowTest() : VoiceMediaFixture(QStringLiteral("row")) {}
};

} // namespace

// A voice row plays and pauses from a click on its control, repaints only while
// something changes, and its decrypted file goes with the painter.
TEST_F(VoiceRowTest, AClickOnTheControlTogglesPlayAndRepaintsOnlyWhilePlaying)
{
    auto painter = std::make_unique<VoiceRowPainter>(content, settings);
    ChatMessage voice;
    voice.seq = 7;
    voice.content = mediaContent(upload());
    ChatMessage photo;
    MediaRef photoRef;
    photoRef.mime = QStringLiteral("image/png");
    photo.content = mediaContent(photoRef);
    EXPECT_TRUE(painter->handles(voice));
    EXPECT_FALSE(painter->handles(photo));
    const QSize size = painter->measure(voice, 400);
    EXPECT_EQ(size, VoiceMessageState::contentSize());
    const QRect rect(QPoint(10, 10), size);
    paintContent(*painter, voice);
    VoiceMessageState *state = painter->existingState(7);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->remainingText(), QStringLiteral("0:00"));
    EXPECT_EQ(state->bars(), VoiceMessageBubble::genBars(mediaOf(voice)->mediaId));

    QSignalSpy repaints(painter.get(), &RowContentPainter::contentChanged);
    EXPECT_FALSE(painter->press(voice, rect, rect.bottomRight() - QPoint(2, 2))); // the bars, not the control
    EXPECT_TRUE(painter->press(voice, rect, VoiceMessageState::playRect(rect).center()));
    ASSERT_TRUE(runUntil([&] { return state->isPlaying(); }, 5000));
    ASSERT_TRUE(runUntil([&] { return state->positionMs() > 0; }, 3000));
    EXPECT_GE(repaints.count(), 2);
    EXPECT_EQ(repaints.first().at(0).toLongLong(), 7);
    paintContent(*painter, voice); // draws the played share
    EXPECT_TRUE(painter->press(voice, rect, VoiceMessageState::playRect(rect).center()));
    ASSERT_TRUE(runUntil([&] { return !state->isPlaying(); }, 3000));
    spin(200);
    const int paused = int(repaints.count());
    spin(300);
    EXPECT_EQ(repaints.count(), paused); // paused: no repaints
    ASSERT_TRUE(state->decryptedFile());
    const QString file = *state->decryptedFile();
    painter.reset();
    EXPECT_FALSE(QFile::exists(file));
}
