/*
 * Checks the TGA decoder and encoder, and the conversions between UilImage and QImage, against
 * pixels and bytes worked out in the tests themselves. The parameterised tests load sample files,
 * decode them, cut them short and damage them, with the file name choosing the expected picture.
 * The remaining tests build images in memory and check round trips, exact output bytes, progress
 * shares, output in bands and refused input. Random data comes from fixed seeds, so a failure can
 * be repeated.
 */
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"
#include "qel_tools/image/TgaCodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

// The picture of tests/qel_image/data/make_tga_variants.py.
const QRgb palette[8] = {0xff000000, 0xffff0000, 0xff00ff00, 0xff0000ff,
                         0xffffff00, 0xff00ffff, 0xffff00ff, 0xffffffff};
const int greys[4] = {0, 85, 170, 255};

// The name prefix selects the picture, so a new sample file must keep to these prefixes. Grey
// files step diagonally through four levels: (3, 2) gives 5 % 4 = 1, level 85.
QRgb expectedPixel(const QString& name, int x, int y)
{
    if (name.startsWith(QLatin1String("grey")))
        return qRgb(greys[(x + y) % 4], greys[(x + y) % 4], greys[(x + y) % 4]);
    // Row 2 is solid white, while rows 0 and 1 start at red and blue, so an upside-down decode
    // cannot match. For (4, 1) the index is 4 + 2 + 1 = 7. Palette channels are only 0 or 255,
    // which survive storage at fewer bits per channel.
    const QRgb colour = palette[y == 2 ? 7 : (x + 2 * y + 1) % 8];
    // The palette's full alpha is masked off and replaced by one that varies with position, such
    // as 4 * 50 + 2 * 20 = 240 at (4, 2).
    if (name.startsWith(QLatin1String("rgba32")))
        return (colour & 0xffffff) | (uint((x * 50 + y * 20) % 256) << 24);
    return colour;
}

struct TgaCase
{
    const char* file;
    bool alpha;
};

// GoogleTest finds this by argument-dependent lookup and shows the file name instead of the
// struct's raw bytes.
void PrintTo(const TgaCase& c, std::ostream* os)
{
    *os << c.file;
}

class TgaVariant : public ::testing::TestWithParam<TgaCase>
{
};

TEST_P(TgaVariant, DecodesThePictureTheRightWayUp)
{
    const QString name = QString::fromLatin1(GetParam().file);
    UilImage image;
    ASSERT_TRUE(TgaCodec::decode(imagetest::fileBytes(imagetest::dataPath(name)), image));
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(image.format, GetParam().alpha ? UilImage::Format::ARGB : UilImage::Format::RGB);
    const QImage converted = uilImageToQImage(image);
    EXPECT_EQ(converted.format(), GetParam().alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(converted.pixel(x, y), expectedPixel(name, x, y)) << x << "," << y;
}

// Cutting a file anywhere must fail cleanly: stb_image would fill missing pixels with zeros.
TEST_P(TgaVariant, EveryTruncationFails)
{
    const QByteArray bytes = imagetest::fileBytes(imagetest::dataPath(QString::fromLatin1(GetParam().file)));
    for (int size = 0; size < bytes.size(); ++size) {
        UilImage image;
        EXPECT_FALSE(TgaCodec::decode(bytes.left(size), image)) << size;
    }
}

// A damaged file may still decode, for instance when only colour bytes changed, so success is
// allowed. What must hold then is that the pixel count matches the reported size.
TEST_P(TgaVariant, SurvivesFlippedBytes)
{
    const QByteArray bytes = imagetest::fileBytes(imagetest::dataPath(QString::fromLatin1(GetParam().file)));
    // One generator runs through all the rounds, so each round damages different bytes yet every
    // run repeats the same sequence.
    std::mt19937 random(14);
    for (int round = 0; round < 400; ++round) {
        QByteArray broken = bytes;
        for (int flips = 0; flips < 3; ++flips)
            broken[int(random() % unsigned(broken.size()))] = char(random());
        UilImage image;
        if (TgaCodec::decode(broken, image)) {
            EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TgaVariant,
    ::testing::Values(TgaCase{"rgb24_bottom_left.tga", false}, TgaCase{"rgb24_top_left.tga", false},
                      TgaCase{"rgb24_rle_bottom_left.tga", false}, TgaCase{"rgba32_bottom_left.tga", true},
                      TgaCase{"rgba32_rle_top_left.tga", true}, TgaCase{"rgb16_bottom_left.tga", false},
                      TgaCase{"rgb16_rle_top_left.tga", false}, TgaCase{"grey8_top_left.tga", false},
                      TgaCase{"indexed8_rle_bottom_left.tga", false}));

TEST(TgaCodec, EncodedImagesDecodeToTheSamePixels)
{
    for (const bool alpha : {true, false}) {
        UilImage image;
        image.width = 7;
        image.height = 4;
        image.format = alpha ? UilImage::Format::ARGB : UilImage::Format::RGB;
        std::mt19937 random(7);
        // Opaque pixels need full alpha here, because the comparison below covers whole 32-bit
        // values and an RGB file has no alpha to restore.
        for (int i = 0; i < 28; ++i)
            image.pixels.push_back(alpha ? uint32_t(random()) : (uint32_t(random()) | 0xff000000u));
        const QByteArray bytes = TgaCodec::encode(uilImageToQImage(image));
        // The output is uncompressed: an 18-byte header plus 28 pixels, so 130 bytes with alpha
        // and 102 without.
        EXPECT_EQ(bytes.size(), 18 + 28 * (alpha ? 4 : 3));
        UilImage decoded;
        ASSERT_TRUE(TgaCodec::decode(bytes, decoded));
        EXPECT_EQ(decoded.format, image.format);
        EXPECT_EQ(decoded.pixels, image.pixels);
    }
}

// Whatever the image's format, the file holds its plain (not premultiplied) colours as BGR or BGRA, each
// row as it comes, and the share written rises with every row.
TEST(TgaCodec, WritesThePlainColoursOfEveryFormatRowByRow)
{
    const QImage source = imagetest::randomImage(37, 23, 40, 5);
    QImage indexed = source.convertToFormat(QImage::Format_Indexed8);
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
          QImage::Format_Grayscale8, QImage::Format_RGBA64, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(format));
        const QImage image = format == QImage::Format_Indexed8 ? indexed : source.convertToFormat(format);
        const bool alpha = image.hasAlphaChannel();
        // Derived from the converted image rather than the source, since conversion to grey,
        // indexed or premultiplied form may already have changed the colours.
        const QImage plain = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // The explicit length keeps the embedded zero bytes. Width and height are little-endian:
        // 0x25 is 37 and 0x17 is 23.
        QByteArray expected("\0\0\x02\0\0\0\0\0\0\0\0\0\x25\0\x17\0", 16);
        // Pixel depth, then the descriptor: 0x20 marks the top row as first, and the added 8
        // counts the alpha bits.
        expected += alpha ? QByteArray("\x20\x28", 2) : QByteArray("\x18\x20", 2);
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb pixel = plain.pixel(x, y);
                expected += char(qBlue(pixel));
                expected += char(qGreen(pixel));
                expected += char(qRed(pixel));
                if (alpha)
                    expected += char(qAlpha(pixel));
            }
        }
        QList<double> shares;
        EXPECT_EQ(TgaCodec::encode(image, nullptr, [&](double share) { shares.append(share); }), expected);
        ASSERT_EQ(shares.size(), image.height());
        for (int i = 0; i < shares.size(); ++i)
            EXPECT_DOUBLE_EQ(shares.at(i), double(i + 1) / image.height()) << i;
    }
}

// A quarter-gigabyte atlas need not be gathered before it is written: an output gets the same bytes in
// bands of a few megabytes as they are made, and a failed write of one ends the encode with its reason.
TEST(TgaCodec, AnOutputGetsTheFileInBands)
{
    // At four bytes per pixel this is 4,480,000 bytes, more than the 4,194,304 allowed for the
    // first band.
    const QImage image = imagetest::randomImage(700, 1600, 50, 3);
    QList<QByteArray> bands;
    EXPECT_EQ(
        TgaCodec::encode(image, nullptr, {},
                         [&](const QByteArray& band) { bands.append(QByteArray(band.constData(), band.size())); }),
        QByteArray());
    EXPECT_GE(bands.size(), 2);
    EXPECT_LE(bands.constFirst().size(), 4 << 20);
    EXPECT_EQ(bands.join(), TgaCodec::encode(image));

    WriteOptions options;
    int written = 0;
    options.output = [&](const QByteArray&, QString* reason) {
        *reason = QStringLiteral("No space left on device");
        // The first band is accepted and the second refused. A final count of 2 shows that nothing
        // more is offered after the failure.
        return ++written < 2;
    };
    EXPECT_EQ(imagetest::errorText([&] {
                  ImageLoader::instance()->encode(QStringLiteral("atlas.tga"), QStringLiteral("tga"), image, options);
              }),
              QStringLiteral("atlas.tga: Failed to write file: No space left on device"));
    EXPECT_EQ(written, 2);
}

TEST(TgaCodec, RefusesImagesItCannotStore)
{
    EXPECT_TRUE(TgaCodec::encode(QImage()).isEmpty());
    // TGA stores the width in 16 bits, so 65535 is the limit.
    EXPECT_TRUE(TgaCodec::encode(QImage(70000, 1, QImage::Format_ARGB32)).isEmpty());
}

TEST(TgaCodec, HeaderAloneCannotAskForAHugeImage)
{
    // A run-length header for 65535 x 65535 pixels with a single packet of data.
    QByteArray bytes(18, '\0');
    bytes[2] = 10;
    bytes[12] = bytes[13] = bytes[14] = bytes[15] = char(0xff);
    bytes[16] = 32;
    // 0xff is a run packet of 127 + 1 = 128 pixels sharing the four bytes after it, against more
    // than four billion promised by the header.
    bytes.append(QByteArray("\xff\x01\x02\x03\x04", 5));
    UilImage image;
    EXPECT_FALSE(TgaCodec::decode(bytes, image));
}

TEST(UilImage, EmptyImageConvertsToOutOfMemoryError)
{
    UilImage image;
    image.width = 0;
    image.height = 4;
    try {
        uilImageToQImage(image);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Out of memory while loading tga file"));
    }
}

TEST(UilImage, OpaqueImagesGetFullAlphaBothWays)
{
    UilImage image;
    image.width = 2;
    image.height = 1;
    // The format is left at its default, which converts as opaque, so the alpha values 0x00 and
    // 0x80 must both become 0xff.
    image.pixels = {0x00112233, 0x80445566};
    const QImage converted = uilImageToQImage(image);
    EXPECT_EQ(converted.format(), QImage::Format_RGB32);
    EXPECT_EQ(converted.pixel(0, 0), 0xff112233u);
    EXPECT_EQ(converted.pixel(1, 0), 0xff445566u);

    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, 0xff010203);
    const UilImage back = QImageToUilImage(rgb);
    EXPECT_EQ(back.format, UilImage::Format::RGB);
    EXPECT_EQ(back.pixels, std::vector<uint32_t>{0xff010203u});

    // QImage::pixel returns the stored premultiplied value here; the codecs want the real colour.
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // setPixel stores the value as given in this format, so it is premultiplied first: red 255 at
    // alpha 128 is stored as 128 and must come back as 255.
    premultiplied.setPixel(0, 0, qPremultiply(0x80ff0000));
    EXPECT_EQ(QImageToUilImage(premultiplied).pixels.front(), 0x80ff0000u);
}

} // namespace
