// PNG textures are read through libpng directly: the image is the one Qt's reader gave for every kind of
// PNG, and a damaged file is refused with its cause while nothing is printed.
#include "ImageTestSupport.h"

#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/PngDecoder.h"

#include <QColorSpace>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <random>
#include <vector>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

// The reference image: each comparison in these tests measures the decoder against what Qt's own
// PNG reader makes of the same bytes.
QImage readByQt(const QByteArray& bytes)
{
    return imagetest::readByQt(bytes, "png");
}

// Decodes with a fixed file name and error prefix. A null stop is the plain decode; the test of
// stopping passes its own check and compares with the plain result.
QImage decode(const QByteArray& bytes, const IAbortCheck* stop = nullptr)
{
    return decodePng(bytes, QStringLiteral("t.png"), QStringLiteral("Failed to decode file: t.png: "), stop);
}

TEST(PngDecoder, GivesWhatQtsReaderGaveForEveryFixture)
{
    // Counts the files over both roots together. Without the count, a wrong or empty fixture
    // folder would leave the loop with nothing to do and the test would still pass.
    int compared = 0;
    for (const QString& root : {vxtest::fixturePath(QString()), vxtest::fixturePath(QStringLiteral("../fbx-cases"))}) {
        QDirIterator files(root, {QStringLiteral("*.png"), QStringLiteral("*.PNG")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            SCOPED_TRACE(path.toStdString());
            const QByteArray bytes = imagetest::fileBytes(path);
            // A fatal failure inside a helper returns only from that helper, so the macro is what
            // ends this test at the first file that differs, with its path in the trace.
            ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(decode(bytes), readByQt(bytes)));
            ++compared;
        }
    }
    EXPECT_GE(compared, 40);
}

// A PNG of every kind libpng writes, with random rows.
struct Kind
{
    // Also becomes the test's name through the lambda at the instantiation, so it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    int colorType;
    int bitDepth;
    bool transparent = false; // a tRNS chunk
    bool interlaced = false;
    // Entries in PLTE; stays 0 for kinds without a palette. It must not exceed what the bit depth
    // can index, for example 16 entries at 4 bits, or libpng refuses the palette.
    int paletteSize = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the kind's name in a failure;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

struct Written
{
    // Not owned: the array must outlive the libpng write struct that holds a pointer to this
    // object.
    QByteArray* bytes;
};

// The write callback. libpng hands over the file piece by piece, and the pointer registered with
// png_set_write_fn leads back to the array that collects it.
void appendTo(png_structp png, png_bytep data, size_t length)
{
    static_cast<Written*>(png_get_io_ptr(png))->bytes->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Nothing to flush in memory, but a function has to be given: with a null one libpng falls back to
// its default, which treats the I/O pointer as a FILE.
void flushNothing(png_structp) { }

// Writes with libpng: the metadata a texture may carry (resolution, offset, texts before and after the
// image data, a colour space), rows of random bytes.
QByteArray pngOf(const Kind& kind, int width, int height, const QByteArray& colorChunk = "gAMA")
{
    QByteArray bytes;
    Written written{&bytes};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A second info struct, for what follows the image data. Its text is written by png_write_end,
    // while that of the first goes out with png_write_info.
    png_infop end = png_create_info_struct(png);
    // The same rows with and without a transparent colour.
    std::mt19937 random(unsigned(kind.colorType * 100 + kind.bitDepth));
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    // Zeroed so that the fields left unset below, such as the translated keyword, are null and not
    // stray pointers.
    png_text before[2] = {};
    png_text after[1] = {};
    char title[] = "Title";
    char titleText[] = "a texture";
    char comment[] = "Comment";
    // The two escaped bytes are one accented letter in UTF-8, the encoding of an iTXt chunk's
    // text, which is why this entry is written as iTXt further down.
    char commentText[] = "written \xc3\xa9 by the test";
    char lang[] = "en";
    char author[] = "Author";
    char authorText[] = "nobody";
    // With no error handler given, libpng reports a failure by jumping back here, so this has to
    // stand before the calls that can fail. The caller then gets an empty array.
    if (setjmp(png_jmpbuf(png))) {
        // The end info is freed on its own, and while the write struct still exists, because
        // png_destroy_write_struct takes just one info struct.
        png_destroy_info_struct(png, &end);
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &written, appendTo, flushNothing);
    // Set before the palette and the transparency, since libpng checks those against the colour
    // type and bit depth given here.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.bitDepth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < kind.paletteSize; ++i)
            palette.push_back(png_color{png_byte(random()), png_byte(random()), png_byte(random())});
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (kind.transparent) {
            // Only the first half of the entries get an alpha: 100 of 200, or 1 of 3. PNG treats
            // entries beyond the end of the tRNS chunk as opaque, so a file can mix both sorts.
            for (int i = 0; i < kind.paletteSize / 2; ++i)
                alphas.push_back(png_byte(random()));
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        }
    } else if (kind.transparent) {
        // Every sample 1: the first pixel of each row.
        png_color_16 color{0, 1, 1, 1, 1};
        // A colour key has no alpha array, hence the null and 0. Grey images use the struct's last
        // member and RGB images its red, green and blue, so one value serves both.
        png_set_tRNS(png, info, nullptr, 0, &color);
    }
    // The two resolutions differ, about 96 and 72 dots per inch, so that swapped axes would not go
    // unnoticed. The offset below has a negative part because oFFs holds signed numbers.
    png_set_pHYs(png, info, 3780, 2835, PNG_RESOLUTION_METER);
    png_set_oFFs(png, info, 12, -7, PNG_OFFSET_PIXEL);
    // At most one kind of colour description goes into a file. Another word, such as "none",
    // matches no branch and leaves the file without one.
    if (colorChunk == "gAMA") {
        png_set_gAMA(png, info, 1.0 / 2.2);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    } else if (colorChunk == "sRGB") {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else if (colorChunk == "iCCP") {
        char name[] = "Adobe-ish";
        png_set_iCCP(png, info, name, PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(profile.constData()),
                     png_uint_32(profile.size()));
    }
    before[0].compression = PNG_TEXT_COMPRESSION_NONE;
    before[0].key = title;
    before[0].text = titleText;
    before[1].compression = PNG_ITXT_COMPRESSION_NONE;
    before[1].key = comment;
    before[1].text = commentText;
    before[1].lang = lang;
    png_set_text(png, info, before, 2);
    after[0].compression = PNG_TEXT_COMPRESSION_zTXt;
    after[0].key = author;
    after[0].text = authorText;
    png_set_text(png, end, after, 1);
    // Writes the signature and the chunks set so far, so whatever belongs before the image data
    // must be set by now.
    png_write_info(png, info);
    // Gives 7 for Adam7 and 1 otherwise. It has to be called before the first row, as it also
    // makes libpng pick each pass's pixels out of full rows.
    const int passes = png_set_interlace_handling(png);
    // Rounded up to whole bytes: 21 pixels take 3 bytes at 1 bit grey and 126 at 16 bit RGB.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(rowBytes, 0));
    for (auto& row : rows) {
        for (png_byte& b : row)
            b = png_byte(random());
        // Palette indices mostly within the palette, some past it.
        if (kind.colorType == PNG_COLOR_TYPE_PALETTE && kind.bitDepth == 8) {
            // With 200 entries the indices run from 0 to 201, so 200 and 201 name no colour.
            // Smaller depths keep their random bits, where index 3 of a 3-entry palette is
            // likewise past the end.
            for (png_byte& b : row)
                b = png_byte(b % (kind.paletteSize + 2));
        } else if (kind.colorType != PNG_COLOR_TYPE_PALETTE) {
            // The first pixel's samples all 1, the value a transparent colour names.
            const size_t samples = (kind.colorType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
            if (kind.bitDepth == 16) {
                // PNG stores 16 bit samples with the high byte first, so the bytes 0 and 1 make
                // the value 1. An alpha sample, if there is one, stays random.
                for (size_t i = 0; i < samples; ++i) {
                    row[2 * i] = 0;
                    row[2 * i + 1] = 1;
                }
            } else if (kind.bitDepth == 8) {
                for (size_t i = 0; i < samples; ++i)
                    row[i] = 1;
            } else {
                // The first pixel sits in the highest bits of the byte. At 4 bits the shift is 4:
                // a byte 0xa7 keeps its low half and becomes 0x17, so pixel 0 is 1 and pixel 1 is
                // still 7.
                const int shift = 8 - kind.bitDepth;
                row[0] = png_byte((row[0] & ~(((1 << kind.bitDepth) - 1) << shift)) | (1 << shift));
            }
        }
    }
    // Every pass is given all the full rows again; libpng takes from them what that pass needs.
    for (int pass = 0; pass < passes; ++pass) {
        for (auto& row : rows)
            png_write_row(png, row.data());
    }
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

class PngKinds : public ::testing::TestWithParam<Kind>
{
};

TEST_P(PngKinds, GiveWhatQtsReaderGave)
{
    const Kind& kind = GetParam();
    for (const char* colorChunk : {"gAMA", "sRGB", "iCCP", "none"}) {
        SCOPED_TRACE(colorChunk);
        // An ICC profile of colours is not allowed for grey.
        if (!(kind.colorType & PNG_COLOR_MASK_COLOR) && QByteArray(colorChunk) == "iCCP")
            continue;
        // At 21 pixels wide, rows of 1, 2 and 4 bit samples end inside a byte, and neither side is
        // a multiple of Adam7's 8 pixel grid.
        const QByteArray bytes = pngOf(kind, 21, 13, colorChunk);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(decode(bytes), readByQt(bytes)));
    }
}

// The values after the bit depth are transparent, interlaced and paletteSize. RGB of 16 bits with
// a transparent colour is not among them, as Qt's image cannot serve as its reference; the next
// test covers it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngKinds,
    ::testing::Values(
        Kind{"grey1", PNG_COLOR_TYPE_GRAY, 1}, Kind{"grey1_transparent", PNG_COLOR_TYPE_GRAY, 1, true},
        Kind{"grey2", PNG_COLOR_TYPE_GRAY, 2}, Kind{"grey4_transparent", PNG_COLOR_TYPE_GRAY, 4, true},
        Kind{"grey8", PNG_COLOR_TYPE_GRAY, 8}, Kind{"grey8_transparent", PNG_COLOR_TYPE_GRAY, 8, true},
        Kind{"grey16", PNG_COLOR_TYPE_GRAY, 16}, Kind{"grey16_transparent", PNG_COLOR_TYPE_GRAY, 16, true},
        Kind{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8}, Kind{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        Kind{"rgb8", PNG_COLOR_TYPE_RGB, 8}, Kind{"rgb8_transparent", PNG_COLOR_TYPE_RGB, 8, true},
        Kind{"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, false, true}, Kind{"rgb16", PNG_COLOR_TYPE_RGB, 16},
        Kind{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8}, Kind{"rgba8_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},
        Kind{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16}, Kind{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false, 2},
        Kind{"palette1_one_colour", PNG_COLOR_TYPE_PALETTE, 1, true, false, 1},
        Kind{"palette2", PNG_COLOR_TYPE_PALETTE, 2, true, false, 3},
        Kind{"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, false, true, 16},
        Kind{"palette8", PNG_COLOR_TYPE_PALETTE, 8, true, false, 200}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Qt's reader fills only three of the four channels of such a file's pixels; its transparent colour is
// transparent here and every other colour is kept.
TEST(PngDecoder, SixteenBitColourWithATransparentColour)
{
    // The random seed depends on colour type and bit depth alone, 216 for both files here, so the
    // opaque file decoded below holds the same samples and supplies the expected colours.
    const QByteArray bytes = pngOf(Kind{"rgb16_transparent", PNG_COLOR_TYPE_RGB, 16, true}, 9, 5);
    const QImage image = decode(bytes);
    ASSERT_EQ(image.format(), QImage::Format_RGBA64);
    const QImage opaque = decode(pngOf(Kind{"rgb16", PNG_COLOR_TYPE_RGB, 16}, 9, 5));
    ASSERT_EQ(opaque.format(), QImage::Format_RGBX64);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgba64 pixel = reinterpret_cast<const QRgba64*>(image.constScanLine(y))[x];
            const QRgba64 colour = reinterpret_cast<const QRgba64*>(opaque.constScanLine(y))[x];
            EXPECT_EQ(pixel.red(), colour.red());
            EXPECT_EQ(pixel.blue(), colour.blue());
            EXPECT_EQ(pixel.alpha(), colour.red() == 1 && colour.green() == 1 && colour.blue() == 1 ? 0 : 0xffff);
            // Ties transparency to the first column, where the writer put the samples 1, 1, 1. The
            // check above would also hold if no pixel had the transparent colour at all.
            EXPECT_EQ(pixel.alpha() == 0, x == 0) << x << "," << y;
        }
    }
}

QByteArray cubeTexture()
{
    return imagetest::fileBytes(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")));
}

// Clears the half-open range from..to on its own copy. The array must be at least to bytes long.
QByteArray zeroed(QByteArray bytes, int from, int to)
{
    for (int i = from; i < to; ++i)
        bytes[i] = '\0';
    return bytes;
}

// A texture cut short or damaged is refused with where it ends or which chunk is broken, through the
// loader as every texture is read, and libpng prints nothing.
TEST(PngDecoder, DamagedFilesAreRefusedWithTheirCauseAndPrintNothing)
{
    const QByteArray whole = cubeTexture();
    // The offsets below depend on this exact file. The signature and IHDR take 8 + 25 bytes, so
    // IDAT begins at 33; IEND takes the last 12, from 711, which puts IDAT's checksum at 707 to
    // 710.
    ASSERT_EQ(whole.size(), 723);
    // One bit of the image data's checksum changed.
    QByteArray flipped = whole;
    flipped[708] = char(flipped[708] ^ 0x10);
    const struct
    {
        // In "chunk", IDAT's type is at bytes 37 to 40, so zeroing from 40 spoils just its last
        // letter. In "chunk past the end", the length 23 is given explicitly because the literal
        // contains zero bytes.
        const char* name;
        QByteArray bytes;
        const char* cause; // nullptr: read
    } cases[] = {
        {"half", whole.left(whole.size() / 2),
         "the PNG data is cut short: the file ends at byte 361, inside its IDAT chunk that begins at byte 33"},
        {"chunk", zeroed(whole, 40, 60),
         "the PNG data is damaged in the chunk at byte 33: IDA[00]: invalid chunk type"},
        {"checksum", flipped, "the PNG data is damaged in the chunk at byte 33: IDAT: CRC error"},
        {"signature only", whole.left(8), "the PNG data is cut short: the file ends at byte 8, where its next chunk"},
        {"no end", whole.left(whole.size() - 12), "the file ends at byte 711, where its next chunk should begin"},
        {"header cut", whole.left(20), "the file ends at byte 20, inside its IHDR chunk that begins at byte 8"},
        // A text chunk that states 654 MB: refused as it is, not once libpng has taken the memory.
        {"chunk past the end", whole.left(33) + QByteArray("\x27\0\0\x0ftEXtTitle\0a texture", 23),
         "the file ends at byte 56, inside its tEXt chunk that begins at byte 33"},
        {"end without its checksum", whole.left(whole.size() - 4), nullptr},
        {"whole", whole, nullptr},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagetest::expectLoaderRefusal(dir.filePath(QStringLiteral("texture.png")), c.bytes, c.cause);
    }
}

TEST(PngDecoder, AStopEndsTheDecodeBetweenTwoRows)
{
    const QByteArray bytes = cubeTexture();
    // A limit this decode does not reach, so the object merely counts how often it is asked, and
    // the image must equal the one decoded without a check.
    imagetest::StopAt never(1 << 30);
    EXPECT_EQ(decode(bytes, &never), decode(bytes));
    EXPECT_GT(never.asked(), 128) << "asked before every row";
    imagetest::StopAt stop(10);
    EXPECT_THROW(decode(bytes, &stop), AbortedError);
    // Ten questions pass and the eleventh ends the decode; a higher count would mean that it went
    // on after the stop.
    EXPECT_EQ(stop.asked(), 11);
}

} // namespace
