/*
 * Checks the lossless reduction of images to a palette of at most 256 colours, and the PNG files
 * written through ImageLoader at optimization levels 0 to 9. Written files are read back with Qt
 * and compared pixel by pixel, and their bytes or size are held against Qt's own encoding of the
 * same image. That reference has to be encoded from the reduced image whenever the writer is
 * expected to reduce, or the two would not be comparable. The remaining tests cover images that
 * already have a palette, the refusal to read, and writes that fail part way.
 */
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/GTo8BitLossless.h"
#include "qel_tools/image/ImageLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

// The colour type byte of a PNG file's IHDR chunk (3: palette).
int pngColorType(const QByteArray& png)
{
    // The signature takes 8 bytes, the chunk's length and type 8, width and height 8 and the bit
    // depth 1, so the colour type is at offset 25. Shorter data gives -1.
    return png.size() > 25 ? uchar(png[25]) : -1;
}

// Encodes in memory as the reference for size and content. Some levels are compared byte for byte,
// so the compression set here has to give the same stream as the writer's.
QByteArray qtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setCompression(100);
    writer.write(image);
    return bytes;
}

QImage readBack(const QString& path)
{
    QImageReader reader(path);
    // Keeps the pixels as stored, so orientation metadata cannot turn the image before the
    // comparison.
    reader.setAutoTransform(false);
    return reader.read();
}

TEST(GTo8BitLossless, ColourCountDecidesTheReduction)
{
    for (const int colors : {1, 2, 255, 256, 257, 4000}) {
        QImage image(64, 64, QImage::Format_ARGB32);
        // qRgba keeps the low 8 bits of each part, so red alone would repeat after 256 values; the
        // rest goes into green. Value 256 becomes red 0, green 1. The 4096 pixels are enough for
        // all 4000 colours to occur.
        for (int i = 0; i < 64 * 64; ++i)
            image.setPixel(i % 64, i / 64, qRgba(i % colors, (i % colors) >> 8, 7, 200));
        image.setDotsPerMeterX(1234);
        image.setDotsPerMeterY(4321);
        const QImage reduced = GTo8BitLossless().convertTo8BitLossLess(image);
        // One colour more than a palette holds, 257, already has to leave the image exactly as it
        // was.
        if (colors > 256) {
            EXPECT_EQ(reduced.format(), QImage::Format_ARGB32) << colors;
            EXPECT_EQ(reduced, image);
            continue;
        }
        EXPECT_EQ(reduced.format(), QImage::Format_Indexed8) << colors;
        EXPECT_EQ(reduced.colorCount(), colors);
        EXPECT_EQ(reduced.dotsPerMeterX(), 1234);
        EXPECT_EQ(reduced.dotsPerMeterY(), 4321);
        // The pixels are compared because QImage's equality also looks at the format, which has
        // changed here.
        EXPECT_EQ(imagetest::pixels(reduced), imagetest::pixels(image)) << colors;
    }
}

TEST(GTo8BitLossless, PaletteIsSortedByColourValue)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    const QRgb blue = 0xff0000ff;
    const QRgb clearWhite = 0x00ffffff;
    const QRgb halfBlack = 0x80000000;
    const QRgb clearBlack = 0x00000000; // differs from clearWhite only in colour
    image.setPixel(0, 0, blue);
    image.setPixel(1, 0, clearWhite);
    image.setPixel(2, 0, halfBlack);
    image.setPixel(0, 1, blue);
    image.setPixel(1, 1, clearBlack);
    image.setPixel(2, 1, halfBlack);
    const QImage reduced = GTo8BitLossless().convertTo8BitLossLess(image);
    // The order is that of the unsigned 32 bit value, with alpha in the top byte, so clear colours
    // come first and opaque ones last. A signed comparison would put halfBlack and blue in front.
    // Repeated pixels share one entry.
    EXPECT_EQ(reduced.colorTable(), (QList<QRgb>{clearBlack, clearWhite, halfBlack, blue}));
    EXPECT_EQ(imagetest::pixels(reduced), imagetest::pixels(image));
}

TEST(GTo8BitLossless, PremultipliedAndEmptyImages)
{
    QImage transparent(5, 5, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    const QImage reduced = GTo8BitLossless().convertTo8BitLossLess(transparent);
    EXPECT_EQ(reduced.format(), QImage::Format_Indexed8);
    // A fully transparent premultiplied image has the single colour 0.
    EXPECT_EQ(reduced.colorTable(), QList<QRgb>{0u});

    EXPECT_TRUE(GTo8BitLossless().convertTo8BitLossLess(QImage()).isNull());
    EXPECT_TRUE(GTo8BitLossless().buildColorHash256(QImage()).isEmpty());
}

class PngLevel : public ::testing::TestWithParam<int>
{
};

// Bands 7 pixels wide that take the colours in turn, with blue alternating by row. At 300 pixels
// and 30 colours there are 43 bands, so each colour occurs, and the two blues make 60 distinct
// values, few enough for a palette.
QImage stripes(int width, int height, int colors)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(40 * ((x / 7) % colors), 255 - 3 * ((x / 7) % colors), y % 2 ? 0 : 255, 180));
    return image;
}

// Every level writes a file that decodes to exactly the pixels given, and from level 2 on is no
// larger than Qt's own encoding of what was written.
TEST_P(PngLevel, WritesLosslesslyAndNoLargerThanQt)
{
    const int level = GetParam();
    QTemporaryDir dir;
    // How the file from level 2 on must compare in size with Qt's: strictly smaller, strictly
    // smaller from level 3 and no larger at level 2, byte for byte the same, or just no larger.
    enum class Recompressed
    {
        Smaller,
        SmallerFromLevel3,
        NotSmaller,
        Either
    };
    struct Source
    {
        QImage image;
        // Whether the file must have a palette from level 1 on. At level 0 none of these sources
        // is reduced.
        bool paletteAtLevel1;
        Recompressed recompressed;
    };
    const QList<Source> sources = {
        // Palette noise: ZopfliPNG (which must keep the palette) gains nothing; Qt's bytes are written.
        {imagetest::randomImage(61, 33, 100, 1), true, Recompressed::NotSmaller},
        {imagetest::randomImage(40, 40, 2000, 2), false, Recompressed::Smaller},
        {imagetest::randomImage(1, 1, 1, 3), true, Recompressed::NotSmaller},
        {stripes(300, 40, 30), true, Recompressed::SmallerFromLevel3},
        {stripes(300, 40, 30).convertToFormat(QImage::Format_RGB32), true, Recompressed::Either}};
    int index = 0;
    for (const Source& source : sources) {
        // The index is raised here, so the failure messages below count from 1: image0.png is
        // reported as 1.
        const QString path = dir.filePath(QStringLiteral("image%1.png").arg(index++));
        WriteOptions options;
        options.pngOptimizationLevel = level;
        ImageLoader::instance()->write(path, QStringLiteral("png"), source.image, options);
        const QByteArray bytes = imagetest::fileBytes(path);
        EXPECT_EQ(imagetest::pixels(readBack(path)), imagetest::pixels(source.image)) << index;
        const bool palette = level >= 1 && source.paletteAtLevel1;
        if (palette) {
            EXPECT_EQ(pngColorType(bytes), 3) << index << ": a palette image stays one";
        } else {
            EXPECT_NE(pngColorType(bytes), 3) << index;
        }
        // Qt has to encode the same form that was written; a truecolour reference for a palette
        // file would make the size check meaningless.
        const QByteArray qt = qtPng(palette ? GTo8BitLossless().convertTo8BitLossLess(source.image) : source.image);
        // Levels 0 and 1 must give exactly Qt's bytes, and so must the higher levels for sources
        // where recompression gains nothing.
        if (level <= 1 || source.recompressed == Recompressed::NotSmaller) {
            EXPECT_EQ(bytes, qt) << index;
        } else if (source.recompressed == Recompressed::Smaller
                   || (source.recompressed == Recompressed::SmallerFromLevel3 && level >= 3)) {
            EXPECT_LT(bytes.size(), qt.size()) << index;
        } else {
            EXPECT_LE(bytes.size(), qt.size()) << index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PngLevel, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));

TEST(PngWriter, IndexedImagesAreWrittenAsTheyAre)
{
    QImage indexed(16, 16, QImage::Format_Indexed8);
    // One entry is half transparent, so the palette's alpha has to survive as well. The products
    // modulo 3 below use all three entries.
    indexed.setColorTable({0xff102030, 0x80ffffff, 0xff000000});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            indexed.setPixel(x, y, uint((x * y) % 3));
    QTemporaryDir dir;
    for (const int level : {0, 1, 2, 4}) {
        const QString path = dir.filePath(QStringLiteral("indexed%1.png").arg(level));
        WriteOptions options;
        options.pngOptimizationLevel = level;
        ImageLoader::instance()->write(path, QStringLiteral("PNG"), indexed, options);
        // Unlike the truecolour sources above, this image must have a palette even at level 0.
        EXPECT_EQ(pngColorType(imagetest::fileBytes(path)), 3) << level;
        EXPECT_EQ(imagetest::pixels(readBack(path)), imagetest::pixels(indexed)) << level;
    }
}

TEST(PngWriter, ReadingThroughThePluginFails)
{
    ImageLoaderPlugin* plugin = ImageLoader::instance()->pluginForFileName(QStringLiteral("x.png"), false, true);
    ASSERT_EQ(plugin->formatName(), QStringLiteral("PNG"));
    FileDetails details;
    try {
        // The test creates no such file; the message expected below is about the plugin being
        // write-only, not about a file that cannot be opened.
        plugin->read(QStringLiteral("x.png"), ReadOptions(), details);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("This plugin only supports writing PNG files."));
    }
}

TEST(PngWriter, FailedWritesAreReportedAndLeaveNoFile)
{
    QTemporaryDir dir;
    const QImage image = imagetest::randomImage(300, 300, 5000, 4);
    // Levels 0 and 1 are expected to fail with one message and level 3 with another, so both ways
    // of writing are covered.
    for (const int level : {0, 1, 3}) {
        const QString path = dir.filePath(QStringLiteral("full%1.png").arg(level));
        WriteOptions options;
        options.pngOptimizationLevel = level;
        {
            // Lives only in this block, around the write and the check of its message, and is gone
            // before the folder is examined. The image has to encode to more than 1000 bytes for
            // the write to fail.
            imagetest::FileSizeLimit diskFull(1000);
            const QString error = imagetest::errorText(
                [&] { ImageLoader::instance()->write(path, QStringLiteral("png"), image, options); });
            // From level 2 on the file is written by FileTools::writeAll, with its own text and reason.
            EXPECT_TRUE(level >= 2
                            ? error == QStringLiteral("Failed to write ") + path + QStringLiteral(": File too large")
                            : error == path + QStringLiteral(": Failed to write file: File too large"))
                << error.toStdString();
        }
        EXPECT_FALSE(QFile::exists(path)) << level;
        // The folder is shared by the three levels, so a leftover under another name, from this
        // write or an earlier one, shows up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "no temporary file left";
    }
}

} // namespace
