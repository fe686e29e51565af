/*
 * Writes images through WebPWrapper to files and buffers, reads them back, and checks the size
 * limits, lossless round trips and exact error texts. imagetest::errorText runs a call and gives
 * its error message, which is empty on success. Messages from the path overloads name the file,
 * those from the device overloads do not. The last tests feed in damaged data and make writes
 * fail, to check that a broken input is reported and an existing file survives.
 */
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"
#include "qel_tools/image/WebPWrapper.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vx;

namespace {

struct SizeCase
{
    int width;
    int height;
    bool fits;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its size
// instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class WebPSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(WebPSize, SidesFrom1To16383)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("size.webp"));
    QImage image(GetParam().width, GetParam().height, QImage::Format_RGB32);
    image.fill(0xff336699);
    const QString error = imagetest::errorText([&] { WebPWrapper::write(path, image, 50); });
    if (GetParam().fits) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(WebPWrapper::read(path).size(), image.size());
    } else {
        EXPECT_EQ(error, QStringLiteral("Failed to encode webp data: %1").arg(path));
        EXPECT_FALSE(QFile::exists(path)) << "nothing is written for an image that cannot be encoded";
        // The device overload gives the actual reason, where the path overload above reports a
        // general failure with the file name.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(imagetest::errorText([&] { WebPWrapper::write(&buffer, image, 50); }),
                  QStringLiteral("Image does not fit size constraints for Webp (1..16383px)"));
    }
}

// Both sides are tried at the limit and one past it, as the check must cover width and height
// separately.
INSTANTIATE_TEST_SUITE_P(Sizes, WebPSize,
                         ::testing::Values(SizeCase{16383, 1, true}, SizeCase{1, 16383, true},
                                           SizeCase{16384, 1, false}, SizeCase{1, 16384, false},
                                           SizeCase{0, 0, false}));

TEST(WebP, QualityAbove100IsLosslessAndKeepsHiddenColours)
{
    QImage image = imagetest::randomImage(37, 21, 40, 5);
    image.setPixel(0, 0, 0x00123456); // colour under a fully transparent pixel
    // 100 is still lossy; the first lossless value is 101.
    for (const uint quality : {100u, 101u}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        WebPWrapper::write(&buffer, image, quality);
        // VP8L is the lossless bitstream, VP8 (with an ALPH chunk) the lossy one.
        EXPECT_EQ(bytes.contains("VP8L"), quality > 100) << quality;
        // Reopening puts the buffer back at position 0; after writing it stands at the end.
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        const QImage back = WebPWrapper::read(&buffer);
        EXPECT_EQ(back.format(), QImage::Format_ARGB32);
        // Lossy data may differ in its pixels, so only the format is checked for it.
        if (quality > 100) {
            EXPECT_EQ(imagetest::pixels(back), imagetest::pixels(image));
        }
    }
}

TEST(WebP, OpaqueImagesStayOpaque)
{
    QImage image = imagetest::randomImage(9, 9, 20, 6).convertToFormat(QImage::Format_RGB32);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rgb.webp"));
    ASSERT_TRUE(QtUniversalImageLoader::saveImage(image, path, QStringLiteral("webp"), 101));
    QtUniversalImageLoader::FileDetails details;
    const QImage back = QtUniversalImageLoader::ImageLoader::instance()->read(
        path, QtUniversalImageLoader::ReadOptions(), &details);
    EXPECT_EQ(details.fileFormat, QStringLiteral("webp"));
    EXPECT_EQ(back.format(), QImage::Format_RGB32);
    EXPECT_EQ(imagetest::pixels(back), imagetest::pixels(image));
    // Three bytes per pixel, as an image without alpha gets no fourth channel.
    EXPECT_EQ(WebPWrapper::imageToRGBA(image).size(), 9 * 9 * 3);
}

TEST(WebP, ReadErrorsNameTheFile)
{
    QTemporaryDir dir;
    const QString notWebP = dir.filePath(QStringLiteral("fake.webp"));
    QFile file(notWebP);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the text contains zero bytes. The RIFF size field says 16, which
    // with the 8 bytes before it matches the 24 written, so the container looks right and only the
    // image data is junk.
    file.write("RIFF\x10\0\0\0WEBPVP8 junk-junk", 24);
    // Closing flushes the data, so the read below sees the whole file.
    file.close();
    EXPECT_EQ(imagetest::errorText([&] { WebPWrapper::read(notWebP); }),
              QStringLiteral("Failed to decode webp data: %1").arg(notWebP));
    const QString missing = dir.filePath(QStringLiteral("missing.webp"));
    EXPECT_EQ(imagetest::errorText([&] { WebPWrapper::read(missing); }),
              QStringLiteral("Failed to open file %1: No such file or directory").arg(missing));
}

TEST(WebP, EveryTruncationFailsCleanly)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WebPWrapper::write(&out, imagetest::randomImage(20, 20, 30, 8), 101);
    // Starts with empty input and stops one byte short of the complete image.
    for (int size = 0; size < bytes.size(); ++size) {
        QByteArray cut = bytes.left(size);
        QBuffer in(&cut);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(imagetest::errorText([&] { WebPWrapper::read(&in); }), QStringLiteral("Failed to decode webp data"))
            << size;
    }
}

TEST(WebP, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.webp"));
    const QImage small = imagetest::randomImage(4, 4, 3, 9);
    WebPWrapper::write(path, small, 101);
    const QByteArray before = imagetest::fileBytes(path);
    {
        // The limit holds for this block only; the comparison and the second failing write below
        // run without it.
        imagetest::FileSizeLimit diskFull(200);
        EXPECT_EQ(
            imagetest::errorText([&] { WebPWrapper::write(path, imagetest::randomImage(200, 200, 5000, 10), 101); }),
            QStringLiteral("%1: Failed to write file: File too large").arg(path));
    }
    EXPECT_EQ(imagetest::fileBytes(path), before);
    // A regular file stands where a folder is needed, so nothing can be created there. Only the
    // start of the message is compared, since the system's reason follows it.
    const QString noFolder = dir.filePath(QStringLiteral("old.webp/inside.webp"));
    EXPECT_TRUE(imagetest::errorText([&] {
                    WebPWrapper::write(noFolder, small, 101);
                }).startsWith(QStringLiteral("%1: Failed to write file: ").arg(noFolder)));
}

} // namespace
