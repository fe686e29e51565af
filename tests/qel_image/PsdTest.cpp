#include "ImageTestSupport.h"

#include "qel_tools/image/ImageLoader.h"
#include "qel_tools/image/PsdCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

void appendBig(QByteArray& out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// PackBits of one row: literal runs only, in pieces of at most 128 bytes.
QByteArray packRow(const QByteArray& row)
{
    QByteArray out;
    for (int at = 0; at < row.size(); at += 128) {
        const QByteArray piece = row.mid(at, 128);
        out.append(char(piece.size() - 1));
        out.append(piece);
    }
    return out;
}

// A document's merged image: channel planes given as rows of samples (1 or 2 bytes each), after the
// body of the layer and mask information section (empty for a flattened document).
QByteArray makePsd(int width, int height, int mode, int depth, const QList<QByteArray>& planes, bool packBits,
                   const QByteArray& layers = {})
{
    QByteArray out("8BPS");
    appendBig(out, 1, 2);
    out.append(6, '\0');
    appendBig(out, quint32(planes.size()), 2);
    appendBig(out, quint32(height), 4);
    appendBig(out, quint32(width), 4);
    appendBig(out, quint32(depth), 2);
    appendBig(out, quint32(mode), 2);
    appendBig(out, 0, 4); // colour mode data
    appendBig(out, 4, 4); // image resources, with 4 bytes that must be skipped
    out.append("junk");
    appendBig(out, quint32(layers.size()), 4);
    out.append(layers);
    appendBig(out, packBits ? 1 : 0, 2);
    const int rowBytes = width * depth / 8;
    if (!packBits) {
        for (const QByteArray& plane : planes)
            out.append(plane);
        return out;
    }
    QByteArray counts;
    QByteArray data;
    for (const QByteArray& plane : planes) {
        for (int y = 0; y < height; ++y) {
            const QByteArray packed = packRow(plane.mid(y * rowBytes, rowBytes));
            appendBig(counts, quint32(packed.size()), 2);
            data.append(packed);
        }
    }
    return out + counts + data;
}

QByteArray plane(int width, int height, int depth, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes;
    for (int i = 0; i < width * height * depth / 8; ++i)
        bytes.append(char(random()));
    return bytes;
}

uchar sample(const QByteArray& plane, int index, int depth)
{
    return uchar(plane[index * depth / 8]); // the high byte of a 16-bit sample
}

struct PsdCase
{
    int mode;
    int depth;
    int channels;
    bool packBits;
};

void PrintTo(const PsdCase& c, std::ostream* os)
{
    *os << "mode" << c.mode << "_" << c.depth << "bit_" << c.channels << "ch" << (c.packBits ? "_packbits" : "_raw");
}

class PsdComposite : public ::testing::TestWithParam<PsdCase>
{
};

TEST_P(PsdComposite, DecodesPlanesIntoPixels)
{
    const PsdCase& c = GetParam();
    const int width = 130; // more than one PackBits piece per row
    const int height = 3;
    QList<QByteArray> planes;
    for (int i = 0; i < c.channels; ++i)
        planes.append(plane(width, height, c.depth, unsigned(i + 1)));
    const QByteArray bytes = makePsd(width, height, c.mode, c.depth, planes, c.packBits);

    UilImage image;
    ASSERT_TRUE(PsdCodec::decode(bytes, image));
    const int colorChannels = c.mode == 3 ? 3 : 1;
    const bool alpha = c.channels > colorChannels;
    EXPECT_EQ(image.format, alpha ? UilImage::Format::ARGB : UilImage::Format::RGB);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    for (int i = 0; i < width * height; ++i) {
        const uchar r = sample(planes[0], i, c.depth);
        const uchar g = colorChannels == 3 ? sample(planes[1], i, c.depth) : r;
        const uchar b = colorChannels == 3 ? sample(planes[2], i, c.depth) : r;
        const uchar a = alpha ? sample(planes[colorChannels], i, c.depth) : 0xff;
        ASSERT_EQ(image.pixels[size_t(i)], qRgba(r, g, b, a)) << i;
    }

    for (int size = 0; size < bytes.size(); size += (size < 200 ? 1 : 37)) {
        UilImage cut;
        EXPECT_FALSE(PsdCodec::decode(bytes.left(size), cut)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PsdComposite,
                         ::testing::Values(PsdCase{3, 8, 3, false}, PsdCase{3, 8, 4, true}, PsdCase{3, 8, 5, true},
                                           PsdCase{3, 16, 4, false}, PsdCase{3, 16, 3, true}, PsdCase{1, 8, 1, true},
                                           PsdCase{1, 8, 2, false}));

TEST(PsdCodec, RefusesWhatItDoesNotRead)
{
    const QList<QByteArray> planes = {plane(2, 2, 8, 1), plane(2, 2, 8, 2), plane(2, 2, 8, 3)};
    UilImage image;
    ASSERT_TRUE(PsdCodec::decode(makePsd(2, 2, 3, 8, planes, false), image));
    EXPECT_FALSE(PsdCodec::decode(makePsd(2, 2, 4, 8, planes, false), image));  // CMYK
    EXPECT_FALSE(PsdCodec::decode(makePsd(2, 2, 3, 32, planes, false), image)); // 32-bit float
    EXPECT_FALSE(PsdCodec::decode(makePsd(2, 2, 3, 8, planes.mid(0, 2), false), image));
    QByteArray zip = makePsd(2, 2, 3, 8, planes, false);
    zip[26 + 4 + 4 + 4 + 4 + 1] = 2; // compression: ZIP
    EXPECT_FALSE(PsdCodec::decode(zip, image));
    QByteArray version2 = makePsd(2, 2, 3, 8, planes, false);
    version2[5] = 2; // large document format
    EXPECT_FALSE(PsdCodec::decode(version2, image));
}

TEST(PsdCodec, PackBitsRowsMustDecodeToTheirWidth)
{
    QList<QByteArray> planes = {plane(4, 1, 8, 1), plane(4, 1, 8, 2), plane(4, 1, 8, 3)};
    QByteArray bytes = makePsd(4, 1, 3, 8, planes, true);
    UilImage image;
    ASSERT_TRUE(PsdCodec::decode(bytes, image));
    // The first row's literal run claims 5 bytes of a 4-pixel row.
    const int firstRow = bytes.size() - 3 * 5;
    bytes[firstRow] = 4;
    EXPECT_FALSE(PsdCodec::decode(bytes, image));
}

struct UnmatteCase
{
    uint32_t maxValue;
    uint32_t alpha;
    uint32_t colour;
    uint32_t expected;
};

void PrintTo(const UnmatteCase& c, std::ostream* os)
{
    *os << "max" << c.maxValue << "_a" << c.alpha << "_c" << c.colour;
}

class Unmatte : public ::testing::TestWithParam<UnmatteCase>
{
};

TEST_P(Unmatte, RemovesTheWhiteMatte)
{
    const UnmatteCase& c = GetParam();
    EXPECT_EQ(PsdCodec::unmatteFromWhite(c.colour, c.alpha, c.maxValue), c.expected);
}

// Alpha 128, colour 0 gives -253: it is clamped to 0 (keeping the low 8 bits would give 3). Alpha 128,
// colour 128 gives 1.99, which is 2. At 16 bits the products pass 32 bits.
INSTANTIATE_TEST_SUITE_P(Values, Unmatte,
                         ::testing::Values(UnmatteCase{255, 0, 200, 0}, UnmatteCase{255, 0, 255, 0},
                                           UnmatteCase{255, 255, 37, 37}, UnmatteCase{255, 255, 0, 0},
                                           UnmatteCase{255, 128, 255, 255}, UnmatteCase{255, 128, 128, 2},
                                           UnmatteCase{255, 128, 0, 0}, UnmatteCase{255, 1, 254, 0},
                                           UnmatteCase{255, 1, 255, 255}, UnmatteCase{255, 200, 50, 0},
                                           UnmatteCase{65535, 0, 65535, 0}, UnmatteCase{65535, 65535, 12345, 12345},
                                           UnmatteCase{65535, 65535, 65535, 65535}, UnmatteCase{65535, 1, 65535, 65535},
                                           UnmatteCase{65535, 1, 65534, 0}, UnmatteCase{65535, 32768, 32767, 0},
                                           UnmatteCase{65535, 32768, 65535, 65535},
                                           UnmatteCase{65535, 32768, 49151, 32768}, UnmatteCase{65535, 65534, 1, 0}));

// Matting a colour C at alpha a against white stores round(C * a / 255) + 255 - a. Every colour that can
// be stored so un-mattes to one that, matted again, is the stored colour: the nearest the stored colour
// tells.
TEST(Unmatte, GivesTheColourThatMattesToTheStoredOne)
{
    for (uint32_t a = 1; a < 256; ++a) {
        for (uint32_t c = 255 - a; c < 256; ++c) {
            const uint32_t colour = PsdCodec::unmatteFromWhite(c, a, 255);
            ASSERT_EQ((colour * a + 127) / 255 + 255 - a, c)
                << "alpha " << a << ", stored " << c << ", found " << colour;
        }
    }
}

struct PsdFixture
{
    const char* file;
    int width;
    int height;
    bool alpha;
};

void PrintTo(const PsdFixture& c, std::ostream* os)
{
    *os << c.file;
}

class PsdFile : public ::testing::TestWithParam<PsdFixture>
{
};

TEST_P(PsdFile, ReadsThroughTheLoader)
{
    const QString path = vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/")
                                             + QString::fromLatin1(GetParam().file));
    FileDetails details;
    const QImage image = ImageLoader::instance()->read(path, ReadOptions(), &details);
    EXPECT_EQ(details.fileFormat, QStringLiteral("psd"));
    EXPECT_EQ(image.size(), QSize(GetParam().width, GetParam().height));
    EXPECT_EQ(image.format(), GetParam().alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Both documents are flattened (no layers): their colours are read as stored, the decal's fourth
    // channel as its alpha.
    UilImage raw;
    bool matted = true;
    ASSERT_TRUE(PsdCodec::decode(imagetest::fileBytes(path), raw, &matted));
    EXPECT_FALSE(matted);
    EXPECT_EQ(imagetest::pixels(image), imagetest::pixels(uilImageToQImage(raw)));
    if (GetParam().alpha) {
        EXPECT_EQ(image.pixel(32, 15), qRgba(117, 41, 58, 162));
        EXPECT_EQ(image.pixel(32, 16), qRgba(212, 74, 105, 156));
        EXPECT_EQ(image.pixel(0, 0), qRgba(20, 20, 20, 255));
    }
    const QByteArray bytes = imagetest::fileBytes(path);
    for (int size = 0; size < bytes.size(); size += 7) {
        UilImage cut;
        EXPECT_FALSE(PsdCodec::decode(bytes.left(size), cut)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsdFile,
                         ::testing::Values(PsdFixture{"crate_rgb.psd", 64, 64, false},
                                           PsdFixture{"decal_rgba_rle.psd", 64, 32, true}));

QByteArray lengthPrefixed(const QByteArray& body)
{
    QByteArray out;
    appendBig(out, quint32(body.size()), 4);
    return out + body;
}

QByteArray layerCount(int count)
{
    QByteArray out;
    appendBig(out, quint32(count) & 0xffff, 2);
    return out;
}

QByteArray taggedBlock(const char* key, const QByteArray& data)
{
    return QByteArray("8BIM") + key + lengthPrefixed(data);
}

struct LayerCase
{
    const char* name;
    int depth;
    int channels;
    QByteArray layers; // the body of the layer and mask information section
    bool decodes;
    bool matted;
};

// Photoshop stores the merged image of a document with transparent layers matted against white, and says
// so by a negative layer count: only then does the reader un-matte. A flattened document keeps its
// colours as stored, its extra channel as alpha.
TEST(PsdCodec, UnmattesOnlyWhereTheLayerCountIsNegative)
{
    const QByteArray noGlobalMask = lengthPrefixed({});
    const LayerCase cases[] = {
        {"flattened", 8, 4, {}, true, false},
        {"transparent layers", 8, 4, lengthPrefixed(layerCount(-2) + "records") + noGlobalMask, true, true},
        {"a background layer", 8, 4, lengthPrefixed(layerCount(3)) + noGlobalMask, true, false},
        {"no layer info", 8, 4, lengthPrefixed({}) + noGlobalMask, true, false},
        {"transparent layers without an extra channel", 8, 3, lengthPrefixed(layerCount(-1)), true, false},
        // 16-bit documents keep their layer info in a tagged block after the global layer mask info.
        {"16-bit transparent layers", 16, 4,
         lengthPrefixed({}) + lengthPrefixed("mask") + taggedBlock("lnsr", "bgnd")
             + taggedBlock("Lr16", layerCount(-1) + "records"),
         true, true},
        {"16-bit background layer", 16, 4, lengthPrefixed({}) + noGlobalMask + taggedBlock("Lr16", layerCount(1)), true,
         false},
        {"an 'Lr32' block", 16, 4, lengthPrefixed({}) + noGlobalMask + taggedBlock("Lr32", layerCount(-1)), true, true},
        {"padding after the blocks", 16, 4, lengthPrefixed({}) + noGlobalMask + QByteArray(14, '\0'), true, false},
        {"layer info beyond its section", 8, 4, QByteArray::fromHex("00000009") + layerCount(-1), false, false},
        {"layer count cut short", 8, 4, lengthPrefixed("\xff"), false, false},
        {"global mask beyond its section", 8, 4, lengthPrefixed({}) + QByteArray::fromHex("00000001"), false, false},
        {"tagged block beyond its section", 16, 4,
         lengthPrefixed({}) + noGlobalMask + "8BIMLr16" + QByteArray::fromHex("00000004") + layerCount(-1), false,
         false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One pixel of red 128, green and blue 255 at alpha 128 (the high bytes of 16-bit samples): no
        // colour lies below its white share, 127.
        const char samples[] = {'\x80', '\xff', '\xff', '\x80'};
        QList<QByteArray> planes;
        for (int channel = 0; channel < c.channels; ++channel)
            planes.append(QByteArray(c.depth / 8, samples[channel]));
        const QByteArray bytes = makePsd(1, 1, 3, c.depth, planes, true, c.layers);
        UilImage image;
        bool matted = !c.matted;
        ASSERT_EQ(PsdCodec::decode(bytes, image, &matted), c.decodes);
        if (!c.decodes)
            continue;
        EXPECT_EQ(matted, c.matted);
        for (int size = 0; size < bytes.size(); ++size) {
            UilImage cut;
            EXPECT_FALSE(PsdCodec::decode(bytes.left(size), cut)) << size;
        }
        // The loader un-mattes what is matted: red 128 at alpha 128 was 2, green and blue 255 stay.
        const QString path = dir.filePath(QStringLiteral("layers.psd"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        file.close();
        const QImage read = ImageLoader::instance()->read(path, ReadOptions(), nullptr);
        const QRgb expected = c.channels == 3 ? qRgb(128, 255, 255)
                              : c.matted      ? qRgba(2, 255, 255, 128)
                                              : qRgba(128, 255, 255, 128);
        EXPECT_EQ(read.pixel(0, 0), expected);
    }
}

struct Texel
{
    int red;
    int green;
    int blue;
    int alpha;
    int roundedDown = 0; // steps of 8 bits the stored matted colours lie below their value
};

// A row of texels given by their straight colours, stored as they are or matted against white at their
// alpha, at 8 or 16 bits.
QList<QByteArray> rgbaPlanes(const std::vector<Texel>& texels, int depth, bool matted)
{
    const quint64 maxValue = depth == 16 ? 65535 : 255;
    const quint64 step = depth == 16 ? 257 : 1;
    QList<QByteArray> planes(4);
    for (const Texel& t : texels) {
        const quint64 a = quint64(t.alpha) * step;
        const int colours[] = {t.red, t.green, t.blue};
        for (int channel = 0; channel < 3; ++channel) {
            const quint64 c = quint64(colours[channel]) * step;
            const quint64 stored = matted ? (c * a + maxValue / 2) / maxValue + maxValue - a
                                                - quint64(t.roundedDown) * step
                                          : c;
            appendBig(planes[channel], quint32(stored), depth / 8);
        }
        appendBig(planes[3], quint32(a), depth / 8);
    }
    return planes;
}

// Photoshop stores the merged image of transparent layers matted against white, under a negative layer
// count; other writers store straight colours under one. Only colours that can have been matted, none
// darker than its white share, are un-matted, and the whole image or none of it is.
TEST(PsdCodec, UnmattesOnlyColoursThatCanHaveBeenMattedAgainstWhite)
{
    // Colours whose matting at their alpha loses nothing at 8 bits, and a colour that one writer rounds
    // a step down.
    const std::vector<Texel> mattable = {{80, 120, 125, 102},  {0, 0, 0, 0},      {10, 200, 30, 255},
                                         {255, 255, 255, 15},  {0, 99, 255, 170}, {51, 102, 204, 85},
                                         {200, 220, 240, 153}, {0, 0, 0, 128, 1}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int depth : {8, 16}) {
        for (const int layers : {-1, -3}) {
            for (const bool matted : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << depth << "-bit, layer count " << layers << (matted ? ", matted" : ", straight"));
                std::vector<Texel> texels = mattable;
                // Straight, this colour lies below its white share; matted at 16 bits, it is known to a
                // fraction of an 8-bit step.
                if (!matted || depth == 16)
                    texels.push_back({80, 120, 128, 100});
                const QByteArray count = layerCount(layers) + "records";
                const QByteArray section = depth == 8
                                               ? lengthPrefixed(count) + lengthPrefixed({})
                                               : lengthPrefixed({}) + lengthPrefixed({}) + taggedBlock("Lr16", count);
                const QByteArray bytes = makePsd(int(texels.size()), 1, 3, depth, rgbaPlanes(texels, depth, matted),
                                                 layers == -3, section);
                UilImage decoded;
                bool unmatted = !matted;
                ASSERT_TRUE(PsdCodec::decode(bytes, decoded, &unmatted));
                EXPECT_EQ(unmatted, matted);

                const QString path = dir.filePath(QStringLiteral("merged.psd"));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
                file.close();
                const QImage read = ImageLoader::instance()->read(path, ReadOptions(), nullptr);
                ASSERT_EQ(read.width(), int(texels.size()));
                for (int x = 0; x < read.width(); ++x) {
                    const Texel& t = texels[size_t(x)];
                    EXPECT_EQ(read.pixel(x, 0), qRgba(t.red, t.green, t.blue, t.alpha)) << x;
                }
            }
        }
    }
}

} // namespace
