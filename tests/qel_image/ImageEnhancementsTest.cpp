/*
 * Checks static pixel operations on QImage: reduction to fewer levels, dithering, gradients,
 * quarter turns, premultiplying, clearing of transparent pixels, comparison and conversion to a
 * palette. Many tests use an image of one or a few pixels whose result can be worked out by hand;
 * others compare a random image with a second way to the same result. Error diffusion has no
 * simple exact answer, so there the share of white or opaque pixels is measured. One test lowers
 * the address space limit of the whole process to make an allocation fail, and has to raise it
 * again before anything else runs.
 */
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/GQImageEnhancements.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/resource.h>

using namespace vx;

using GE = GQImageEnhancements;
using PF = GQImageEnhancements::PixelFormat;

namespace {

TEST(QuantTables, MapToTheNearestOrTruncatedLevel)
{
    struct Case
    {
        const std::array<uchar, 256>& table;
        // Every input from `from` to `to`, both included, must give `level`.
        int from, to, level;
    };
    // The nn tables take the closest level, the linear ones cut off the low bits. With five bits 7
    // goes up to 8 in quant_nn5 but down to 0 in quant_linear5. The ranges test both sides of a
    // boundary, such as 8 to 0 and 9 to 17 in quant_nn4.
    const Case cases[] = {
        {GE::quant_nn1, 0, 127, 0},         {GE::quant_nn1, 128, 255, 255},     {GE::quant_nn4, 0, 8, 0},
        {GE::quant_nn4, 9, 25, 17},         {GE::quant_nn4, 247, 255, 255},     {GE::quant_nn5, 0, 4, 0},
        {GE::quant_nn5, 5, 12, 8},          {GE::quant_nn5, 13, 20, 16},        {GE::quant_nn5, 21, 28, 24},
        {GE::quant_nn5, 29, 37, 33},        {GE::quant_nn6, 0, 2, 0},           {GE::quant_nn6, 3, 6, 4},
        {GE::quant_nn6, 63, 67, 65},        {GE::quant_linear5, 0, 7, 0},       {GE::quant_linear5, 8, 15, 8},
        {GE::quant_linear5, 32, 39, 33},    {GE::quant_linear5, 248, 255, 255}, {GE::quant_linear4, 16, 31, 17},
        {GE::quant_linear6, 100, 103, 101},
    };
    for (const Case& c : cases)
        for (int v = c.from; v <= c.to; ++v)
            EXPECT_EQ(c.table[size_t(v)], c.level) << v;
}

// ARGB32 is not premultiplied, so the colour is stored as given whatever its alpha.
QImage onePixel(QRgb color)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, color);
    return image;
}

TEST(Quantizers, MapChannelsPerPixelFormat)
{
    // Five bits: 100 >> 3 = 12, and 12 * 255 / 31 gives 99. Six bits for green: 100 >> 2 = 25, and
    // 25 * 255 / 63 gives 101. A format without alpha makes the pixel opaque.
    EXPECT_EQ(GE::quantLinear(onePixel(qRgba(100, 100, 100, 10)), PF::RGB565, false).pixel(0, 0),
              qRgba(99, 101, 99, 255));
    // The one alpha bit is the top bit of 10, which is 0.
    EXPECT_EQ(GE::quantLinear(onePixel(qRgba(100, 100, 100, 10)), PF::ARGB1555, false).pixel(0, 0),
              qRgba(99, 99, 99, 0));
    // Levels lie 255 / 31 = 8.23 apart: 64 is nearest to level 8, which is 66, and alpha 130 to
    // level 16, which is 132.
    EXPECT_EQ(GE::quantNearestNeighbour(onePixel(qRgba(30, 64, 250, 130)), PF::ARGB5555, false).pixel(0, 0),
              qRgba(33, 66, 247, 132));
    EXPECT_EQ(GE::quantNearestNeighbour(onePixel(qRgba(30, 64, 250, 130)), PF::RGB888, false).pixel(0, 0),
              qRgba(30, 64, 250, 255));
    // Premultiplied first: 200 * 128 / 255 = 100.4 -> 100, then unchanged by ARGB8888.
    EXPECT_EQ(GE::quantNearestNeighbour(onePixel(qRgba(200, 100, 50, 128)), PF::ARGB8888, true).pixel(0, 0),
              qRgba(100, 50, 25, 128));
}

// PF(8) is a format neither function knows. Truncation refuses it, the nearest-level function
// returns the pixels unchanged.
TEST(Quantizers, UnknownFormatThrowsOnlyForTruncation)
{
    const QImage image = imagetest::randomImage(5, 4, 20, 3);
    EXPECT_EQ(imagetest::errorText([&] { GE::quantLinear(image, PF(8), false); }),
              QStringLiteral("Invalid pixel format for quant_linear"));
    EXPECT_EQ(imagetest::pixels(GE::quantNearestNeighbour(image, PF(8), false)), imagetest::pixels(image));
}

TEST(Dither, WithoutKernelEqualsNearestLevels)
{
    const QImage image = imagetest::randomImage(13, 9, 200, 11);
    // Includes 8, the unknown format, for which both ways leave the pixels as they are.
    for (int format = 0; format <= 8; ++format) {
        EXPECT_EQ(imagetest::pixels(GE::quantDither(GE::DitherNone, image, PF(format), false, false)),
                  imagetest::pixels(GE::quantNearestNeighbour(image, PF(format), false)))
            << format;
    }
}

// Share of white pixels after dithering flat grey 100 to one bit per channel.
double whiteShare(GE::DitherType type)
{
    QImage grey(64, 64, QImage::Format_ARGB32);
    grey.fill(qRgba(100, 100, 100, 255));
    const QImage result = GE::quantDither(type, grey, PF::ARGB1111, false, false);
    int white = 0;
    for (const QRgb pixel : imagetest::pixels(result)) {
        // The three channels start equal and carry equal errors, so they must switch together; any
        // colour would mean that the errors of the channels got mixed.
        EXPECT_TRUE(pixel == qRgba(0, 0, 0, 255) || pixel == qRgba(255, 255, 255, 255)) << pixel;
        white += qRed(pixel) == 255;
    }
    return double(white) / (64 * 64);
}

// The expected share is 100 / 255 = 0.392, about 1606 of 4096 pixels; the tolerance of 0.02 allows
// some 82 pixels either way.
TEST(Dither, KeepsTheMeanGreyLevel)
{
    // Nearest levels alone would make every pixel black; diffusion keeps 100 / 255 of them white.
    EXPECT_NEAR(whiteShare(GE::DitherFloydSteinberg), 100.0 / 255, 0.02);
    EXPECT_NEAR(whiteShare(GE::DitherFloydSteinbergSecond), 100.0 / 255, 0.02);
    EXPECT_NEAR(whiteShare(GE::DitherHalfRightHalfDown), 100.0 / 255, 0.02);
    // Atkinson drops a quarter of the error, so mid greys come out a little lighter or darker.
    EXPECT_NEAR(whiteShare(GE::DitherAtkinson), 100.0 / 255, 0.1);
    EXPECT_EQ(whiteShare(GE::DitherNone), 0.0);
}

// Alpha 100 lies below the middle, so without diffusion every pixel becomes fully transparent.
// With it, about 402 of the 1024 pixels must become opaque to keep the mean.
TEST(Dither, DiffusesAlphaOnlyWhenAsked)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 100));
    int visibleWith = 0;
    int visibleWithout = 0;
    for (const QRgb pixel :
         imagetest::pixels(GE::quantDither(GE::DitherFloydSteinberg, image, PF::ARGB1111, true, false)))
        visibleWith += qAlpha(pixel) == 255;
    for (const QRgb pixel :
         imagetest::pixels(GE::quantDither(GE::DitherFloydSteinberg, image, PF::ARGB1111, false, false)))
        visibleWithout += qAlpha(pixel) == 255;
    EXPECT_NEAR(visibleWith / 1024.0, 100.0 / 255, 0.03);
    EXPECT_EQ(visibleWithout, 0);
}

// With one bit a channel, red 200 goes to 255 while 100 and 50 go to 0; what is written is then
// scaled by the alpha after its own rounding, not by the original one.
TEST(Dither, PremultipliedWritesColourScaledByQuantisedAlpha)
{
    const QImage image = onePixel(qRgba(200, 100, 50, 200));
    // Alpha 200 -> 255 with one bit, so the colour stays; with RGB565 alpha is 255 as well.
    EXPECT_EQ(GE::quantDither(GE::DitherNone, image, PF::ARGB1111, false, true).pixel(0, 0), qRgba(255, 0, 0, 255));
    const QImage faint = onePixel(qRgba(200, 100, 50, 100));
    // Alpha 100 -> 0: the premultiplied colour is black.
    EXPECT_EQ(GE::quantDither(GE::DitherNone, faint, PF::ARGB1111, false, true).pixel(0, 0), qRgba(0, 0, 0, 0));
}

TEST(Gradient, StepsByColumnWithoutReachingTheEndColour)
{
    const QImage image = GE::createHorizontalGradient(QSize(4, 2), qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 255));
    ASSERT_EQ(image.size(), QSize(4, 2));
    // Column x gets x * 255 / 4: 0, 63.75, 127.5 and 191.25, rounded. The divisor is the width and
    // not the width less one, which is why the last column stays short of 255.
    const int expected[] = {0, 64, 128, 191};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(image.pixel(x, 0), qRgba(expected[x], expected[x], expected[x], 255));
        EXPECT_EQ(image.pixel(x, 1), image.pixel(x, 0));
    }
    EXPECT_EQ(GE::createHorizontalGradient(QSize(0, 3), 0, 0).width(), 0);
}

// 3 x 2: a b c / d e f
QImage sixPixels(QImage::Format format)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    // Colours that every tested format holds exactly.
    const QRgb colors[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff};
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, colors[i]);
    return image.convertToFormat(format);
}

TEST(Rotation, TurnsByQuarterTurnsAndKeepsTheFormat)
{
    // Four, three and two bytes a pixel. QImage pads rows to four bytes, so three RGB888 pixels
    // take 12 bytes and not 9; a rotation has to step by the stored row length.
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_RGB16}) {
        const QImage image = sixPixels(format);
        // Clockwise the rows become d a / e b / f c, anticlockwise c f / b e / a d, and half a
        // turn gives f e d / c b a.
        const QImage cw = GE::rotateCW(image);
        const QImage ccw = GE::rotateCCW(image);
        const QImage half = GE::rotate180(image);
        ASSERT_EQ(cw.size(), QSize(2, 3));
        ASSERT_EQ(ccw.size(), QSize(2, 3));
        ASSERT_EQ(half.size(), QSize(3, 2));
        EXPECT_EQ(cw.format(), format);
        EXPECT_EQ(cw.pixel(1, 0), image.pixel(0, 0)); // top-left goes top-right
        EXPECT_EQ(cw.pixel(0, 0), image.pixel(0, 1));
        EXPECT_EQ(ccw.pixel(0, 2), image.pixel(0, 0)); // top-left goes bottom-left
        EXPECT_EQ(ccw.pixel(0, 0), image.pixel(2, 0));
        EXPECT_EQ(half.pixel(2, 1), image.pixel(0, 0));
        EXPECT_EQ(half.pixel(0, 0), image.pixel(2, 1));
        EXPECT_EQ(imagetest::pixels(GE::rotateCCW(cw)), imagetest::pixels(image));
        EXPECT_EQ(imagetest::pixels(GE::rotate180(half)), imagetest::pixels(image));
        // Three turns clockwise equal one anticlockwise.
        EXPECT_EQ(imagetest::pixels(GE::rotateCW(GE::rotateCW(cw))), imagetest::pixels(ccw));
    }
    EXPECT_TRUE(GE::rotateCW(QImage()).isNull());
}

TEST(Rotation, CarriesIndicesAndColourTableOfPaletteImages)
{
    // Indexed8 stores a byte a pixel, Mono packs eight pixels into one, so the two need different
    // access to a pixel.
    for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_Mono}) {
        QImage image(5, 3, format);
        image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        image.fill(0);
        // For palette formats the value is an index: only the top-left pixel becomes blue. A
        // clockwise turn of 5 x 3 gives 3 x 5 and moves it to the top right, (2, 0).
        image.setPixel(0, 0, 1);
        const QImage cw = GE::rotateCW(image);
        EXPECT_EQ(cw.colorTable(), image.colorTable());
        EXPECT_EQ(cw.pixel(2, 0), qRgb(0, 0, 255));
        EXPECT_EQ(cw.pixel(0, 0), qRgb(255, 0, 0));
    }
}

// Address space now in use, from /proc/self/statm (pages).
[[maybe_unused]] rlim_t addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    // The first number in statm is the total size of the address space, counted in pages.
    statm >> pages;
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

TEST(Rotation, ThrowsOutOfMemoryWhenTheResultCannotBeHad)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space beyond any limit that could be set here";
#else
    // Allocated before the limit goes down, so that only the result of the rotation can fail.
    const QImage image(4096, 4096, QImage::Format_ARGB32); // 64 MiB
    ASSERT_FALSE(image.isNull());
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit tight = old;
    // Leaves room for 16 MiB more, while the rotated copy needs another 64 MiB.
    tight.rlim_cur = addressSpaceInUse() + (16 << 20);
    setrlimit(RLIMIT_AS, &tight);
    QString text;
    bool outOfMemory = false;
    // Whatever is thrown is caught here and only noted, so that the limit is put back before any
    // check runs; the checks themselves need memory.
    try {
        GE::rotateCW(image);
    } catch (const OutOfMemoryError& e) {
        outOfMemory = true;
        text = e.toString();
    } catch (...) {
    }
    setrlimit(RLIMIT_AS, &old);
    EXPECT_TRUE(outOfMemory);
    EXPECT_EQ(text, OutOfMemoryError::mOutOfMemory);
#endif
}

TEST(Premultiply, ScalesColourByAlpha)
{
    const QImage result = GE::premultiplyAlpha(onePixel(qRgba(200, 100, 50, 128)));
    EXPECT_EQ(result.format(), QImage::Format_ARGB32);
    EXPECT_EQ(result.pixel(0, 0), qRgba(100, 50, 25, 128));
    // Alpha 0 turns the colour to 0 as well, so the whole pixel is 0.
    EXPECT_EQ(GE::premultiplyAlpha(onePixel(qRgba(200, 100, 50, 0))).pixel(0, 0), 0u);
}

TEST(FlushTransparency, ClearsOnlyFullyTransparentPixels)
{
    const QImage image = imagetest::randomImage(13, 5, 64, 21); // odd width: not a multiple of eight
    const QImage result = GE::flushTransparency(image);
    ASSERT_EQ(result.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(result.pixel(x, y), qAlpha(image.pixel(x, y)) ? image.pixel(x, y) : 0u);

    // RGB32 has no alpha and its pixels count as opaque, so nothing may be cleared.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(imagetest::pixels(GE::flushTransparency(opaque)), imagetest::pixels(opaque));
}

TEST(DeepCompare, ComparesUnpremultipliedPixels)
{
    QImage image = imagetest::randomImage(7, 6, 30, 5);
    // Makes every pixel opaque, so that the conversion to RGB32 below changes the format and no
    // pixel value.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, image.pixel(x, y) | 0xff000000u);
    EXPECT_TRUE(GE::deepCompare(image, image.convertToFormat(QImage::Format_RGB32)));
    EXPECT_FALSE(GE::deepCompare(image, image.copy(0, 0, 6, 6)));
    EXPECT_FALSE(GE::deepCompare(image, image.copy(0, 0, 7, 5)));
    QImage changed = image.copy();
    // Flips the lowest bit of blue in the last pixel: the smallest change, in the place a
    // comparison reaches last.
    changed.setPixel(6, 5, image.pixel(6, 5) ^ 1u);
    EXPECT_FALSE(GE::deepCompare(image, changed));
    // Both images are null, and two empty images count as equal whatever their formats.
    EXPECT_TRUE(GE::deepCompare(QImage(), QImage(0, 0, QImage::Format_RGB32)));
}

TEST(ConvertTo8Bit, GivesAPaletteImageOfFewColours)
{
    const QImage image = imagetest::randomImage(9, 9, 5, 8);
    const QImage result = GE::convertTo8BitLossLess(image);
    EXPECT_EQ(result.format(), QImage::Format_Indexed8);
    // The palette and index of each pixel together must give back the very colour, alpha included.
    EXPECT_EQ(imagetest::pixels(result), imagetest::pixels(image));
}

} // namespace
