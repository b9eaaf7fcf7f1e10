// Photo, sticker and voice content of the conversation list, and pictures dropped on
// the screen or pasted into the composer, against the fake service with the real
// native library: Alice's engine on one side, Bob's screen on the other.
#include "commerce/stickers_api_service.h"
#include "conversation/conversation_controller.h"
#include "conversation/ui/conversation_screen.h"
#include "conversation/ui/image_drop.h"
#include "conversation/ui/media_bubble.h"
#include "conversation/ui/message_text.h"
#include "conversation/ui/row_media_cache.h"
#include "conversation/ui/sticker_message.h"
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
#include "platform/media/gst_support.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "wallet/wallet_service.h"
#include "../crypto/native_lib_support.h"
#include "fake_account.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "fake_stickers.h"
#include "gst_test_media.h"
#include "voice_media_fixture.h"
#include "run_task.h"
#include "test_container.h"
#include "conversation_devices.h"
#include "test_pictures.h"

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

namespace {

// Measures and paints a row's content the way the delegate does.
QImage paintContent(RowContentPainter &painter, const ChatMessage &m, int maxWidth = 400)
{
    const QSize size = painter.measure(m, maxWidth);
    QImage canvas(std::max(1, size.width()), std::max(1, size.height()), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    painter.paint(p, canvas.rect(), m, m.isMine);
    return canvas;
}

} // namespace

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

TEST(ConversationMediaParts, StickerKindsAndAssets)
{
    ChatMessage glyph;
    glyph.sticker = QStringLiteral("👍");
    ChatMessage asset;
    asset.stickerAsset = QStringLiteral("heart_pulse");
    ChatMessage image;
    image.stickerId = QStringLiteral("s1");
    ChatMessage emptyGlyph; // an empty glyph falls through to the image form
    emptyGlyph.sticker = QString();
    ChatMessage both = glyph; // a glyph wins over an asset
    both.stickerAsset = QStringLiteral("star_spin");
    EXPECT_EQ(StickerMessagePainter::kindOf(glyph), StickerMessagePainter::Kind::Glyph);
    EXPECT_EQ(StickerMessagePainter::kindOf(asset), StickerMessagePainter::Kind::Asset);
    EXPECT_EQ(StickerMessagePainter::kindOf(image), StickerMessagePainter::Kind::Image);
    EXPECT_EQ(StickerMessagePainter::kindOf(emptyGlyph), StickerMessagePainter::Kind::Image);
    EXPECT_EQ(StickerMessagePainter::kindOf(both), StickerMessagePainter::Kind::Glyph);
    EXPECT_EQ(StickerMessagePainter::kindOf(ChatMessage{}), StickerMessagePainter::Kind::None);

    // The four built-in stickers are resources with several frames; other names are none.
    for (const QString &name : builtInStickerAssets()) {
        const QString path = StickerMessagePainter::assetPath(name);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(StickerMessagePainter::assetFallbackGlyph(name).isEmpty());
    }
    for (const char *hostile : {"../velto_icons", "heart_pulse/../x", "", "HEART_PULSE"})
        EXPECT_TRUE(StickerMessagePainter::assetPath(QString::fromLatin1(hostile)).isEmpty()) << hostile;
}

namespace {

class ConversationMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
    }

    // Alice's engine and Bob's screen on one conversation.
    void openBoth()
    {
        conv = registerPair(service, alice, bob);
        a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
        runTask(a->start(), 30000);
        ASSERT_TRUE(a->e2eReady());
        screen = showConversationScreen(window, QSize(480, 800), *bob.container, nav, conv);
        ASSERT_TRUE(runUntil([&] { return screen->controller().e2eReady(); }, 30000));
    }

    int downloads() const { return service.countTo("GET", QStringLiteral("/storage/:id")); }
    const ChatMessage *lastOnBobsScreen() const
    {
        const int rows = screen->rowsModel()->rowCount();
        return rows > 1 ? screen->rowsModel()->messageAt(rows - 1) : nullptr;
    }
    // Alice's newest received message once it carries media.
    std::optional<ChatMessage> aliceReceivedMedia(int count)
    {
        int seen = 0;
        for (const ChatMessage &m : a->messages())
            if (!m.isMine && m.media && ++seen == count)
                return m;
        return std::nullopt;
    }

    FakeService service;
    QString conv;
    Device alice{QStringLiteral("alice")};
    Device bob{QStringLiteral("bob")};
    std::unique_ptr<ConversationController> a;
    NavigatorModel nav;
    QWidget window;
    ConversationScreen *screen = nullptr;
};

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
    ASSERT_TRUE(runUntil([&] { return lastOnBobsScreen() && lastOnBobsScreen()->media; }, 15000));
    const ChatMessage photo = *lastOnBobsScreen();
    ASSERT_TRUE(photos->handles(photo));
    for (int i = 0; i < 20; ++i)
        paintContent(*photos, photo);
    ASSERT_TRUE(runUntil([&] { return photos->measure(photo, 400) == QSize(280, 210); }, 10000));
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
        m.media = ref;
        return m;
    };
    const ChatMessage broken =
        message(1, runTask(crypto->encryptAndUpload("\xff\xd8 not really a jpeg", QStringLiteral("image/jpeg"))));
    const ChatMessage file =
        message(2, runTask(crypto->encryptAndUpload(QByteArray(1500, 'x'), QStringLiteral("application/pdf"))));
    MediaRef missingRef = broken.media.value();
    missingRef.mediaId = QStringLiteral("no-such-media");
    const ChatMessage missing = message(3, missingRef);
    for (const ChatMessage *m : {&broken, &file, &missing})
        paintContent(bubble, *m);
    ASSERT_TRUE(runUntil(
        [&] {
            return cache.content(1, *broken.media).state == RowMediaCache::State::Broken &&
                   cache.content(2, *file.media).state == RowMediaCache::State::File &&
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
    ASSERT_TRUE(runUntil([&] { return cache.content(4, *first.media).state == RowMediaCache::State::Image; }, 10000));
    paintContent(bubble, second);
    ASSERT_TRUE(runUntil([&] { return cache.content(5, *second.media).state == RowMediaCache::State::Image; }, 10000));
    EXPECT_LE(content->heldBytes(), small.cacheBytes);
    EXPECT_FALSE(content->cachedPicture(*first.media, cache.request()));
    EXPECT_TRUE(content->cachedPicture(*second.media, cache.request()));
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
    const MediaRef dropped = aliceReceivedMedia(1)->media.value();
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
    const MediaRef png = aliceReceivedMedia(2)->media.value();
    EXPECT_EQ(png.mime, QStringLiteral("image/png"));
    const QImage arrived =
        QImage::fromData(runTask(mediaCryptoServiceProvider(*alice.container)->downloadAndDecrypt(png)), "PNG");
    EXPECT_EQ(arrived.size(), QSize(40, 30));
    EXPECT_EQ(arrived.pixelColor(5, 5), QColor(10, 20, 200));
    // Nothing else went: the refused drags sent nothing.
    spin(300);
    int media = 0;
    for (const ChatMessage &m : a->messages())
        media += m.media ? 1 : 0;
    EXPECT_EQ(media, 2);
}

// Glyph, animated and pack stickers: the animation runs only while its row draws
// and not under reduced motion; a pack sticker's address is looked up once for the
// run and its picture fetched through the checked fetch; an unknown id is broken.
TEST_F(ConversationMediaTest, StickersDrawGlyphsAnimationsAndLookedUpImages)
{
    openBoth();
    service.route("GET", QStringLiteral("/img/:name"), [](const FakeRequest &req) {
        if (req.params.value(QStringLiteral("name")) != QLatin1String("s1.png"))
            return FakeResponse::error(404, QStringLiteral("not found"));
        return FakeResponse::raw(200, pngOf({60, 60}, QColor(250, 120, 0)), "image/png");
    });
    FakeStickers &catalogue = service.state<FakeStickers>();
    catalogue.items.insert(
        QStringLiteral("s1"),
        Json{{"sticker_id", "s1"}, {"image_url", ss(service.origin() + QStringLiteral("/img/s1.png"))}});
    catalogue.items.insert(
        QStringLiteral("s2"),
        Json{{"sticker_id", "s2"}, {"image_url", ss(service.origin() + QStringLiteral("/img/gone.png"))}});
    // The fixture server is on the loopback address, which the checked fetch refuses.
    auto loopbackFetch = [](QUrl url) -> QCoro::Task<QByteArray> {
        WebFetchOptions options;
        options.policy.allowLoopback = true;
        const WebFetchResult result = co_await fetchWebResource(url, options);
        if (result.status != 200)
            throw StateError(QStringLiteral("status %1").arg(result.status));
        co_return QByteArray(result.body);
    };
    StickerMessagePainter::urlCache().clear();
    StickerMessagePainter stickers(*bob.container, loopbackFetch);

    ChatMessage glyph;
    glyph.seq = 1;
    glyph.sticker = QStringLiteral("👍");
    ASSERT_TRUE(stickers.handles(glyph));
    EXPECT_EQ(stickers.measure(glyph, 400).height(), 62);
    const QImage drawnGlyph = paintContent(stickers, glyph);
    bool inked = false;
    for (int y = 0; y < drawnGlyph.height() && !inked; ++y)
        for (int x = 0; x < drawnGlyph.width() && !inked; ++x)
            inked = drawnGlyph.pixelColor(x, y) != Qt::white;
    EXPECT_TRUE(inked);

    // Animated: plays once drawn, pauses when its row stops drawing.
    ChatMessage heart;
    heart.seq = 2;
    heart.stickerAsset = QStringLiteral("heart_pulse");
    EXPECT_EQ(stickers.measure(heart, 400), QSize(120, 120));
    QSignalSpy frames(&stickers, &RowContentPainter::contentChanged);
    paintContent(stickers, heart);
    EXPECT_TRUE(stickers.isAnimating(QStringLiteral("heart_pulse")));
    ASSERT_TRUE(runUntil([&] { return frames.count() >= 1; }, 3000));
    EXPECT_EQ(frames.first().at(0).toLongLong(), 2);
    ASSERT_TRUE(runUntil([&] { return !stickers.isAnimating(QStringLiteral("heart_pulse")); }, 3000));
    const int framesWhileHidden = int(frames.count());
    spin(300);
    EXPECT_EQ(frames.count(), framesWhileHidden); // idle: no more frames
    MotionSettings::instance().setDisableAnimations(true);
    const QImage still = paintContent(stickers, heart);
    EXPECT_FALSE(stickers.isAnimating(QStringLiteral("heart_pulse")));
    EXPECT_NE(still.pixelColor(60, 60), QColor(Qt::white)); // the first frame, drawn still
    MotionSettings::instance().setDisableAnimations(false);

    // Pack stickers: looked up once, then drawn from the run's address cache.
    const int lookups = service.countTo("GET", QStringLiteral("/v1/stickers/items/:id"));
    ChatMessage pack;
    pack.seq = 3;
    pack.stickerId = QStringLiteral("s1");
    ASSERT_TRUE(stickers.handles(pack));
    EXPECT_EQ(stickers.imageState(pack), StickerMessagePainter::ImageState::Loading);
    ASSERT_TRUE(runUntil([&] { return stickers.imageState(pack) == StickerMessagePainter::ImageState::Ready; }, 10000));
    EXPECT_EQ(StickerMessagePainter::urlCache().value(QStringLiteral("s1")), service.origin() + "/img/s1.png");
    const QImage drawnPack = paintContent(stickers, pack);
    EXPECT_EQ(drawnPack.pixelColor(60, 60), QColor(250, 120, 0));
    StickerMessagePainter again(*bob.container, loopbackFetch);
    ChatMessage samePack = pack;
    samePack.seq = 4;
    ASSERT_TRUE(
        runUntil([&] { return again.imageState(samePack) == StickerMessagePainter::ImageState::Ready; }, 10000));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/stickers/items/:id")) - lookups, 1);

    // An id the server does not know, and a picture that does not load: broken.
    ChatMessage unknown;
    unknown.seq = 5;
    unknown.stickerId = QStringLiteral("gone");
    ChatMessage unloadable;
    unloadable.seq = 6;
    unloadable.stickerId = QStringLiteral("s2");
    ChatMessage empty;
    empty.seq = 7;
    empty.sticker = QString();
    for (const ChatMessage *m : {&unknown, &unloadable})
        ASSERT_TRUE(
            runUntil([&] { return stickers.imageState(*m) == StickerMessagePainter::ImageState::Broken; }, 10000));
    EXPECT_EQ(stickers.imageState(empty), StickerMessagePainter::ImageState::Empty);

    // The default fetch refuses the loopback fixture outright: checked, not plain. (An
    // address no painter fetched before: pictures are shared through the media cache.)
    StickerMessagePainter checked(*bob.container);
    ChatMessage direct;
    direct.seq = 8;
    direct.stickerId = QStringLiteral("x");
    direct.stickerImageUrl = service.origin() + QStringLiteral("/img/s1.png?direct");
    ASSERT_TRUE(
        runUntil([&] { return checked.imageState(direct) == StickerMessagePainter::ImageState::Broken; }, 10000));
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
    voice.media = upload();
    ChatMessage photo;
    photo.media = MediaRef{};
    photo.media->mime = QStringLiteral("image/png");
    EXPECT_TRUE(painter->handles(voice));
    EXPECT_FALSE(painter->handles(photo));
    const QSize size = painter->measure(voice, 400);
    EXPECT_EQ(size, VoiceMessageState::contentSize());
    const QRect rect(QPoint(10, 10), size);
    paintContent(*painter, voice);
    VoiceMessageState *state = painter->existingState(7);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->remainingText(), QStringLiteral("0:00"));
    EXPECT_EQ(state->bars(), VoiceMessageBubble::genBars(voice.media->mediaId));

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

// Every kind of bubble on Bob's real screen, in Korean, saved as a picture for a
// reviewer's look: text with a mention, a spoiler and a link, a reply with its
// quote, a reaction, a photo, a glyph and an animated sticker, a voice message, a
// view-once photo, a payment request and a deleted message.
TEST_F(ConversationMediaTest, EveryKindOfBubbleIsDrawnOnTheScreen)
{
    openBoth();
    window.resize(520, 1400);
    runTask(a->sendMessage(QStringLiteral("안녕하세요 @민지 님, 내일 회의 자료 공유합니다.")));
    const ChatMessage question = a->messages().last();
    runTask(a->sendMessage(QStringLiteral("결말은 ||주인공이 돌아온다|| 입니다")));
    runTask(a->sendMessage(QStringLiteral("자료는 여기 있어요 https://example.com/meeting")));
    a->setReplyTo(question);
    runTask(a->sendMessage(QStringLiteral("네, 확인했습니다!")));
    runTask(a->attachImageBytes(pngOf({640, 480}, QColor(30, 160, 90)), QStringLiteral("image/png")));
    runTask(a->sendSticker(StickerItem{QString(), QStringLiteral("👍"), std::nullopt}));
    runTask(a->sendStickerAsset(QStringLiteral("heart_pulse")));
    QTemporaryDir dir;
    const QString voice = dir.filePath(QStringLiteral("voice.m4a"));
    {
        QFile file(voice);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("m4a bytes of a short voice message"));
    }
    runTask(a->sendVoice(voice, 3200));
    runTask(a->attachImageBytes(pngOf({320, 240}, QColor(200, 60, 60)), QStringLiteral("image/png"), true));
    runTask(walletServiceProvider(*alice.container)->createWallet(QStringLiteral("life")));
    runTask(a->startPaymentRequest([](QString address) -> QCoro::Task<std::optional<PaymentRequest>> {
        co_return PaymentRequest{address, QStringLiteral("0.5"), QStringLiteral("ETH"), 8453, std::nullopt};
    }));
    runTask(a->sendMessage(QStringLiteral("곧 지울 메시지")));
    runTask(a->handleDelete(a->messages().last()));
    ASSERT_EQ(a->messages().size(), 11) << a->error().value_or(QString()).toStdString();

    ConversationRowsModel *rows = screen->rowsModel();
    ASSERT_TRUE(runUntil([&] { return rows->rowCount() == 12 && rows->messageAt(11)->isDeleted; }, 20000))
        << rows->rowCount();
    runTask(screen->controller().handleReaction(*rows->messageAt(1), QStringLiteral("❤")));
    ASSERT_TRUE(runUntil([&] { return rows->messageAt(1)->reactions.size() == 1; }, 5000));

    // Every kind is on the list, each as the bubble its kind calls for.
    QSet<BubbleKind> kinds;
    for (int r = 1; r < rows->rowCount(); ++r)
        kinds.insert(bubbleKind(*rows->messageAt(r)));
    EXPECT_EQ(kinds, (QSet<BubbleKind>{BubbleKind::Deleted, BubbleKind::Payment, BubbleKind::Sticker, BubbleKind::Voice,
                                       BubbleKind::ViewOnce, BubbleKind::Media, BubbleKind::ReceivedText}));
    // The photo arrives decoded before the picture is taken.
    auto *photos = screen->findChild<MediaBubble *>();
    ASSERT_TRUE(photos);
    const ChatMessage photo = *rows->messageAt(5);
    ASSERT_TRUE(runUntil([&] { return photos->measure(photo, 400) != QSize(180, 180); }, 10000));
    screen->list()->scrollTo(rows->index(1), MessageListView::PositionAtTop);
    QTest::qWait(100);

    const QString out = QDir::current().absoluteFilePath(QStringLiteral("test_output"));
    QDir().mkpath(out);
    const QString path = out + QStringLiteral("/conversation_every_kind.png");
    ASSERT_TRUE(window.grab().save(path));
    std::printf("conversation with every kind of bubble: %s\n", qPrintable(path));
}
