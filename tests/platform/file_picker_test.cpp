// Picked files: the name shown, and the bytes sent (a JPEG re-encoded at quality 85).
#include "foundation/errors.h"
#include "platform/file_picker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;

namespace {

QByteArray encodedPicture(const char *format, int quality)
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 255));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(FilePicker, SendsJpegAtQuality85AndOtherFilesAsTheyAre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray jpeg = encodedPicture("jpeg", 100);
    const QByteArray png = encodedPicture("png", -1);
    writeFile(dir.filePath(QStringLiteral("사진.JPG")), jpeg);
    writeFile(dir.filePath(QStringLiteral("page")), png);
    writeFile(dir.filePath(QStringLiteral("broken.jpeg")), QByteArrayLiteral("not a picture"));

    const PickedFile photo = pickedFileAt(dir.filePath(QStringLiteral("사진.JPG")));
    EXPECT_EQ(photo.label, QStringLiteral("사진.JPG"));
    const QByteArray sent = photo.read();
    EXPECT_EQ(sent, reencodeJpeg(jpeg));
    EXPECT_LT(sent.size(), jpeg.size());
    QBuffer readBack;
    readBack.setData(sent);
    EXPECT_EQ(QImageReader(&readBack).size(), QSize(64, 48));

    const PickedFile page = pickedFileAt(dir.filePath(QStringLiteral("page")));
    EXPECT_EQ(page.label, QStringLiteral("page"));
    EXPECT_EQ(page.read(), png);

    EXPECT_THROW(pickedFileAt(dir.filePath(QStringLiteral("broken.jpeg"))).read(), FormatError);
    const PickedFile gone = pickedFileAt(dir.filePath(QStringLiteral("gone.png")));
    EXPECT_EQ(gone.label, QStringLiteral("gone.png"));
    EXPECT_THROW(gone.read(), StateError);
}
