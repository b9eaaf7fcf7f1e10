// The media pipeline: hostile pictures made in the test against the decode limits
// (a progressive JPEG whose header claims a canvas its coefficients fill, a HEIC and
// an AVIF whose containers claim 16 x 16 over a larger coded picture, a PNG past
// the pixel bound, a decode past its time bound), and the media content service
// against the fake service with the real native library: its cache by media id and
// shape within its bytes, shared loads, what it remembers, and temporary files that
// go with their last holder.
#include "crypto/bridge/native_errors.h"
#include "messaging/heif_library.h"
#include "messaging/media_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/picture_decode.h"
#include "messaging/picture_probe.h"
#include "fake_service.h"
#include "media_account.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_pictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

PictureRequest inside(int edge) { return PictureRequest{QSize(edge, edge), PictureRequest::Fit::Inside, 0}; }

PictureLimits limitsOf(qint64 maxPixels, int memoryMb, int timeMs = 10000)
{
    PictureLimits l;
    l.maxPixels = maxPixels;
    l.memoryMb = memoryMb;
    l.timeMs = timeMs;
    return l;
}

} // namespace

// Each hostile file is refused under limits that its honest twin passes: the bound
// holds for what the decoder works on and produces, not for what a header claims.
TEST(PictureDecode, HostileFilesAreRefusedWhereTheirHonestTwinsDecode)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        PictureLimits limits;
        PictureOutcome outcome;
        QSize decoded; // when decoded
    };
    const QByteArray progressive = jpegOf({64, 64}, Qt::darkGreen, true);
    const QByteArray baseline = jpegOf({2000, 2000}, Qt::darkGreen);
    std::vector<Case> cases{
        // A baseline JPEG decodes scaled, row by row: small whatever its size.
        {"baseline 2000x2000 in 8 MiB", baseline, limitsOf(50'000'000, 8), PictureOutcome::Decoded, {160, 160}},
        // A progressive one keeps every coefficient of the canvas its header claims.
        {"progressive claiming 2000x2000 in 8 MiB",
         withJpegFrameSize(progressive, {2000, 2000}),
         limitsOf(50'000'000, 8),
         PictureOutcome::OverLimit,
         {}},
        {"progressive 64x64", progressive, limitsOf(50'000'000, 8), PictureOutcome::Decoded, {64, 64}},
        {"JPEG over the pixel bound",
         withJpegFrameSize(progressive, {4000, 3000}),
         limitsOf(10'000'000, 512),
         PictureOutcome::OverLimit,
         {}},
        {"PNG over the pixel bound",
         pngOf({1200, 1000}, Qt::red),
         limitsOf(1'000'000, 512),
         PictureOutcome::OverLimit,
         {}},
        {"PNG within it", pngOf({1000, 1000}, Qt::red), limitsOf(1'000'000, 512), PictureOutcome::Decoded, {160, 160}},
        {"not a picture",
         QByteArray("GIF89a but nothing after"),
         limitsOf(1'000'000, 512),
         PictureOutcome::NotAPicture,
         {}},
        {"a picture cut short",
         pngOf({10, 10}, Qt::red).left(30),
         limitsOf(1'000'000, 512),
         PictureOutcome::NotAPicture,
         {}},
        {"a vector drawing",
         QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"),
         limitsOf(1'000'000, 512),
         PictureOutcome::NotAPicture,
         {}},
    };
    for (bool av1 : {false, true}) {
        const QByteArray honest = heicOf(512, 384, av1);
        if (honest.isEmpty())
            continue;
        const char *name = av1 ? "AVIF" : "HEIC";
        // Its containers say 16 x 16; its coded stream says 512 x 384.
        cases.push_back(
            {name, withHeifClaimedSize(honest, {16, 16}), limitsOf(100'000, 512), PictureOutcome::OverLimit, {}});
        cases.push_back({name, honest, limitsOf(100'000, 512), PictureOutcome::OverLimit, {}});
        cases.push_back({name, honest, limitsOf(1'000'000, 512), PictureOutcome::Decoded, {160, 120}});
    }
    for (const Case &c : cases) {
        const MediaPicture p = decodePicture(c.bytes, inside(160), c.limits);
        EXPECT_EQ(pictureOutcomeName(p.outcome), pictureOutcomeName(c.outcome)) << c.what;
        EXPECT_EQ(p.image.isNull() ? QSize() : p.image.size(), c.decoded) << c.what;
    }
}

TEST(PictureDecode, TheProbeReadsTheCodedSizeNotTheContainers)
{
    const QByteArray heic = heicOf(320, 192); // whole coding blocks: the coded size is the picture's
    if (heic.isEmpty())
        GTEST_SKIP() << "this libheif has no HEVC encoder to make a sample with";
    const HeifProbe lying = probeHeif(withHeifClaimedSize(heic, {16, 16}));
    EXPECT_EQ(lying.largest, QSize(320, 192));
    EXPECT_EQ(lying.codedImages, 1);
    // Structure that is broken where it is read is a format error, never a guess.
    for (qsizetype cut : {qsizetype(20), heic.size() / 2})
        EXPECT_THROW(probeHeif(heic.left(cut)), FormatError) << cut;
    const JpegProbe jpeg = probeJpeg(jpegOf({40, 30}, Qt::red, true));
    EXPECT_EQ(jpeg.size, QSize(40, 30));
    EXPECT_TRUE(jpeg.progressive);
    EXPECT_GT(jpeg.scans, 1);
    EXPECT_FALSE(probeJpeg(jpegOf({40, 30}, Qt::red)).progressive);
}

// The HEIF decoder is opened on first use: where it cannot be, its pictures are
// still known for what they are and come out unavailable, with the file named.
TEST(PictureDecode, AHeifDecoderThatCannotBeOpenedMakesItsPicturesUnavailable)
{
    const QByteArray heic = heicOf(320, 192);
    if (heic.isEmpty())
        GTEST_SKIP() << "this libheif has no HEVC encoder to make a sample with";
    const QString missing = QStringLiteral("/nonexistent/velto/libheif.so.1");
    // A file that is not there, and a library that is not the decoder.
    for (const QString &file : {missing, QStringLiteral("libz.so.1")}) {
        try {
            HeifLibrary::open(file);
            ADD_FAILURE() << file.toStdString();
        } catch (const LibraryLoadError &e) {
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
    HeifLibrary::setFile(missing);
    const auto restore = qScopeGuard([] { HeifLibrary::setFile(HeifLibrary::defaultFile()); });
    EXPECT_THROW(HeifLibrary::shared(), LibraryLoadError);
    EXPECT_EQ(sniffPictureFormat(heic), PictureFormat::Heif);
    const MediaPicture p = decodePicture(heic, inside(160), limitsOf(1'000'000, 512));
    EXPECT_EQ(pictureOutcomeName(p.outcome), pictureOutcomeName(PictureOutcome::Unavailable));
    EXPECT_TRUE(p.image.isNull());
    HeifLibrary::setFile(HeifLibrary::defaultFile());
    EXPECT_TRUE(decodePicture(heic, inside(160), limitsOf(1'000'000, 512)).ok());
}

// The reader gets no input once the bound has passed: a slow decode ends near its
// bound as "timed out", where the same bytes decode in full without one.
TEST(PictureDecode, ADecodePastItsTimeBoundStopsAtItsNextRead)
{
    const QByteArray slow = noisePng({2400, 2400});
    QElapsedTimer t;
    t.start();
    const MediaPicture full = decodePicture(slow, inside(160), limitsOf(50'000'000, 512, 0));
    const qint64 unbounded = t.elapsed();
    ASSERT_TRUE(full.ok());

    t.restart();
    const MediaPicture cut = decodePicture(slow, inside(160), limitsOf(50'000'000, 512, 20));
    const qint64 bounded = t.elapsed();
    EXPECT_EQ(pictureOutcomeName(cut.outcome), pictureOutcomeName(PictureOutcome::TimedOut));
    EXPECT_TRUE(cut.image.isNull());
    EXPECT_LT(bounded, unbounded / 2) << "bounded " << bounded << " ms, unbounded " << unbounded << " ms";

    std::atomic_bool cancel = true;
    EXPECT_EQ(decodePicture(slow, inside(160), limitsOf(50'000'000, 512, 0), &cancel).outcome,
              PictureOutcome::Cancelled);
}

TEST(PictureDecode, ShapesCoverInsideAndRoundedCorners)
{
    const QByteArray wide = pngOf({400, 100}, Qt::red);
    EXPECT_EQ(decodePicture(wide, {QSize(191, 100), PictureRequest::Fit::Cover, 0}, {}).image.size(), QSize(191, 100));
    EXPECT_EQ(decodePicture(wide, inside(200), {}).image.size(), QSize(200, 50));
    EXPECT_EQ(decodePicture(wide, {}, {}).image.size(), QSize(400, 100)); // no box: as decoded
    EXPECT_EQ(decodePicture(pngOf({20, 10}, Qt::red), inside(200), {}).image.size(), QSize(20, 10)); // never enlarged
    const QImage cell = decodePicture(wide, {QSize(64, 64), PictureRequest::Fit::Cover, 8}, {}).image;
    ASSERT_EQ(cell.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(cell.pixel(0, 0)), 0); // a rounded corner
    EXPECT_EQ(cell.pixelColor(32, 32), QColor(Qt::red));
}

namespace {

class MediaContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        crypto = mediaCryptoForNewAccount(service);
    }
    std::unique_ptr<MediaContentService> content(qint64 cacheBytes = 64 * 1024 * 1024)
    {
        MediaContentSettings settings;
        settings.cacheBytes = cacheBytes;
        settings.tempDir = dir.path();
        return std::make_unique<MediaContentService>(crypto, settings);
    }
    MediaRef upload(const QByteArray &bytes, const char *mime = "image/png")
    {
        return runTask(crypto->encryptAndUpload(bytes, QString::fromLatin1(mime)));
    }
    int downloads() const { return service.countTo("GET", QStringLiteral("/storage/:id")); }

    FakeService service;
    QTemporaryDir dir;
    std::shared_ptr<MediaCryptoService> crypto;
};

} // namespace

// Pictures are kept by media id and shape, least recently used first out, within
// the cache's bytes; one id in two shapes is two pictures.
TEST_F(MediaContentTest, TheCacheKeepsPicturesByIdAndShapeWithinItsBytes)
{
    const PictureRequest cell{QSize(100, 100), PictureRequest::Fit::Cover, 0}; // 40,000 bytes
    const PictureRequest small = inside(50);                                   // 10,000 bytes
    auto media = content(100'000);
    const MediaRef a = upload(pngOf({300, 300}, Qt::red));
    const MediaRef b = upload(pngOf({300, 300}, Qt::blue));
    const MediaRef c = upload(pngOf({300, 300}, Qt::green));

    const MediaPicture aCell = runTask(media->picture(a, cell));
    ASSERT_TRUE(aCell.ok());
    EXPECT_EQ(aCell.image.size(), QSize(100, 100));
    EXPECT_EQ(aCell.image.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(runTask(media->picture(a, small)).image.size(), QSize(50, 50));
    EXPECT_EQ(downloads(), 2);
    // Asked again: from the cache, no download.
    EXPECT_TRUE(runTask(media->picture(a, cell)).ok());
    EXPECT_EQ(downloads(), 2);
    EXPECT_EQ(media->heldBytes(), 50'000);

    // B in: 90,000. A's cell is used again, so C pushes out the small A, then B.
    EXPECT_TRUE(runTask(media->picture(b, cell)).ok());
    EXPECT_TRUE(media->cachedPicture(a, cell));
    EXPECT_TRUE(runTask(media->picture(c, cell)).ok());
    EXPECT_LE(media->heldBytes(), 100'000);
    EXPECT_TRUE(media->cachedPicture(a, cell));
    EXPECT_TRUE(media->cachedPicture(c, cell));
    EXPECT_FALSE(media->cachedPicture(a, small));
    EXPECT_FALSE(media->cachedPicture(b, cell));

    // A picture larger than the whole cache is handed out, never kept.
    const MediaPicture whole = runTask(media->picture(a, inside(300)));
    EXPECT_EQ(whole.image.size(), QSize(300, 300));
    EXPECT_FALSE(media->cachedPicture(a, inside(300)));
    EXPECT_LE(media->heldBytes(), 100'000);
}

// Asks that overlap share one download and one decode; what the bytes are (no
// picture) is remembered, a failed fetch is not.
TEST_F(MediaContentTest, OverlappingAsksShareOneLoadAndOnlyLastingOutcomesAreKept)
{
    auto media = content();
    const MediaRef photo = upload(pngOf({200, 100}, Qt::red));
    std::vector<QCoro::Task<MediaPicture>> asks;
    asks.reserve(4);
    for (int i = 0; i < 4; ++i)
        asks.push_back(media->picture(photo, inside(64)));
    for (auto &ask : asks)
        EXPECT_EQ(runTask(std::move(ask)).image.size(), QSize(64, 32));
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(media->decodesStarted(), 1);

    const MediaRef junk = upload(QByteArray("\x89PNG but not really"));
    EXPECT_EQ(runTask(media->picture(junk, inside(64))).outcome, PictureOutcome::NotAPicture);
    EXPECT_EQ(runTask(media->picture(junk, inside(64))).outcome, PictureOutcome::NotAPicture);
    EXPECT_EQ(downloads(), 2);

    MediaRef missing = photo;
    missing.mediaId = QStringLiteral("no-such-media");
    EXPECT_EQ(runTask(media->picture(missing, inside(64))).outcome, PictureOutcome::Unavailable);
    EXPECT_EQ(runTask(media->picture(missing, inside(64))).outcome, PictureOutcome::Unavailable);
    EXPECT_EQ(media->fetchesStarted(), 4); // the photo, the junk, and the missing one twice

    // A reference with another key is another picture: it does not open, and the one
    // kept under the same media id is not handed out for it.
    MediaRef wrongKey = photo;
    wrongKey.key[0] = char(wrongKey.key[0] ^ 1);
    EXPECT_FALSE(media->cachedPicture(wrongKey, inside(64)));
    EXPECT_EQ(runTask(media->picture(wrongKey, inside(64))).outcome, PictureOutcome::Unavailable);
}

// One file per audio object however many play it; it goes with the last holder,
// and a fetch that fails writes nothing and is tried again next time.
TEST_F(MediaContentTest, TemporaryFilesAreSharedAndGoWithTheirLastHolder)
{
    auto media = content();
    const MediaRef voice = upload(QByteArray("OggS voice bytes"), "audio/ogg; codecs=opus");
    std::shared_ptr<const MediaTempFile> first = runTask(media->tempFile(voice));
    std::shared_ptr<const MediaTempFile> second = runTask(media->tempFile(voice));
    EXPECT_EQ(first, second);
    EXPECT_EQ(downloads(), 1);
    const QString path = first->path();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("voice_play_") + voice.mediaId + QStringLiteral(".opus"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("OggS voice bytes"));
    file.close();
    first.reset();
    EXPECT_TRUE(QFile::exists(path)); // the other holder still plays it
    second.reset();
    EXPECT_FALSE(QFile::exists(path));

    service.failNext("GET", QStringLiteral("/v1/media/:id"), 500);
    EXPECT_THROW(runTask(media->tempFile(voice)), ApiException);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    const std::shared_ptr<const MediaTempFile> again = runTask(media->tempFile(voice));
    EXPECT_TRUE(QFile::exists(again->path()));
    EXPECT_EQ(downloads(), 2);
}
