// JPEG textures are read through libjpeg directly: the image is the one Qt's reader gave for every kind of
// JPEG, and a file whose data the decoder finds corrupt is refused with its cause while nothing is printed.
#include "ImageTestSupport.h"
#include "JpegFiles.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/JpegDecoder.h"

#include <QColorSpace>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include <jpeglib.h>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

QImage readByQt(const QByteArray& bytes)
{
    return imagetest::readByQt(bytes, "jpeg");
}

QImage decode(const QByteArray& bytes, const IAbortCheck* stop = nullptr)
{
    return decodeJpeg(bytes, QStringLiteral("t.jpg"), QStringLiteral("Failed to decode file: t.jpg: "), stop);
}

// A JPEG of each kind a texture comes in, written by libjpeg.
struct Kind
{
    const char* name;
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    bool progressive = false;
    // Chroma at full resolution rather than halved both ways.
    bool fullChroma = false;
    int restartRows = 0;
    // Comments, an ICC profile, a resolution in dots per centimetre and an EXIF orientation (90 degrees).
    bool metadata = false;
    bool arithmetic = false;
};

void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Rows that are smooth enough for the encoder to keep some detail and noisy enough to use every code.
QByteArray jpegOf(const Kind& kind, int width = 61, int height = 45)
{
    const auto set = [&kind](jpeg_compress_struct* info) {
        jpeg_set_quality(info, 85, TRUE);
        if (kind.progressive)
            jpeg_simple_progression(info);
        if (kind.fullChroma && kind.components >= 3) {
            for (int c = 0; c < info->num_components; ++c)
                info->comp_info[c].h_samp_factor = info->comp_info[c].v_samp_factor = 1;
        }
        info->restart_in_rows = kind.restartRows;
        info->arith_code = kind.arithmetic ? TRUE : FALSE;
        if (kind.metadata) {
            info->density_unit = 2;
            info->X_density = 38;
            info->Y_density = 15;
        }
    };
    const auto started = [&kind](jpeg_compress_struct* info) {
        if (!kind.metadata)
            return;
        const QByteArray described = "a texture written by the test";
        const QByteArray keyed = "Author: nobody \xc3\xa9";
        jpeg_write_marker(info, JPEG_COM, reinterpret_cast<const JOCTET*>(described.constData()),
                          unsigned(described.size()));
        jpeg_write_marker(info, JPEG_COM, reinterpret_cast<const JOCTET*>(keyed.constData()), unsigned(keyed.size()));
        const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        const QByteArray icc = QByteArray("ICC_PROFILE\0\x01\x01", 14) + profile;
        jpeg_write_marker(info, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
        // Big-endian TIFF header, one entry: orientation (0x0112), SHORT, 1, value 6.
        const QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
        jpeg_write_marker(info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          unsigned(exif.size()));
    };
    std::mt19937 random(unsigned(width * 7 + kind.components));
    return vxtest::writtenByLibjpeg(width, height, kind.components, kind.space, set, started, [&](int y, JSAMPLE* row) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < kind.components; ++c)
                row[x * kind.components + c] = JSAMPLE((x * 5 + y * 3 + c * 70 + int(random() % 40)) & 0xff);
        }
    });
}

TEST(JpegDecoder, GivesWhatQtsReaderGaveForEveryFixture)
{
    int compared = 0;
    QDirIterator files(vxtest::fixturePath(QString()), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = imagetest::fileBytes(path);
        ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(decode(bytes), readByQt(bytes)));
        ++compared;
    }
    EXPECT_GE(compared, 5);
}

class JpegKinds : public testing::TestWithParam<Kind>
{
};

TEST_P(JpegKinds, GiveWhatQtsReaderGave)
{
    const QByteArray bytes = jpegOf(GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    const QImage image = decode(bytes);
    ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(image, readByQt(bytes)));
    if (GetParam().metadata) {
        // What Qt's reader takes from the markers is there, and the EXIF orientation is left as Qt's reader
        // leaves it unless asked: not applied.
        EXPECT_EQ(image.text(QStringLiteral("Description")), QStringLiteral("a texture written by the test"));
        EXPECT_EQ(image.text(QStringLiteral("Author")), QStringLiteral("nobody \u00e9"));
        EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
        EXPECT_EQ(image.dotsPerMeterX(), 3800);
        EXPECT_EQ(image.size(), QSize(61, 45));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , JpegKinds,
    testing::Values(Kind{"colour"}, Kind{"colour, full chroma", JCS_RGB, 3, false, true},
                    Kind{"progressive", JCS_RGB, 3, true}, Kind{"restart markers", JCS_RGB, 3, false, false, 1},
                    Kind{"metadata", JCS_RGB, 3, false, false, 0, true}, Kind{"grey", JCS_GRAYSCALE, 1},
                    Kind{"grey, progressive", JCS_GRAYSCALE, 1, true}, Kind{"CMYK (Adobe)", JCS_CMYK, 4},
                    Kind{"CMYK, progressive", JCS_CMYK, 4, true},
                    Kind{"arithmetic", JCS_RGB, 3, false, false, 1, false, true},
                    Kind{"arithmetic, progressive", JCS_RGB, 3, true, false, 0, false, true}),
    [](const testing::TestParamInfo<Kind>& info) { return std::to_string(info.index); });

// Part of the scan overwritten with bytes from a seeded generator, the markers left whole (no 0xFF byte
// is written).
QByteArray overwrittenScan(QByteArray bytes, unsigned seed, qsizetype length)
{
    const qsizetype scan = bytes.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype from = scan + (bytes.size() - scan) / 3;
    std::mt19937 random(seed);
    for (qsizetype i = from; i < from + length; ++i)
        bytes[i] = char(random() % 0xff);
    return bytes;
}

// A texture whose scan data is damaged is refused with the decoder's own words and the byte it reached,
// through the loader as every texture is read, and libjpeg prints nothing; one cut short is refused before
// anything is decoded.
TEST(JpegDecoder, DamagedFilesAreRefusedWithTheirCauseAndPrintNothing)
{
    const QByteArray whole = jpegOf(Kind{"colour"}, 256, 256);
    const QByteArray progressive = jpegOf(Kind{"progressive", JCS_RGB, 3, true}, 256, 256);
    QByteArray markerInScan = whole;
    markerInScan.replace(whole.size() / 2, 2, QByteArray("\xff\xd3", 2));
    const qsizetype secondScan = progressive.indexOf(QByteArray("\xff\xda", 2),
                                                     progressive.indexOf(QByteArray("\xff\xda", 2)) + 2);
    const qsizetype tablesAfterAScan = progressive.lastIndexOf(QByteArray("\xff\xc4", 2), secondScan);
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* cause; // nullptr: read
    } cases[] = {
        {"scan overwritten", overwrittenScan(whole, 1, 400), "the JPEG data is damaged: Corrupt JPEG data: "},
        {"progressive scan overwritten", overwrittenScan(progressive, 2, 400),
         "the JPEG data is damaged: Corrupt JPEG data: "},
        {"a restart marker where none belongs", markerInScan,
         "the JPEG data is damaged: Corrupt JPEG data: premature end of data segment (found by byte "},
        // The first three go unseen with the bits the decoder read ahead.
        {"stray bytes after a scan", QByteArray(progressive).insert(tablesAfterAScan, QByteArray(16, '\x55')),
         "the JPEG data is damaged: Corrupt JPEG data: 13 extraneous bytes before marker 0xc4"},
        {"a stray byte between two segments after a scan", QByteArray(progressive).insert(secondScan, '\x55'),
         "the JPEG data is damaged: Corrupt JPEG data: 1 extraneous bytes before marker 0xda"},
        {"cut short", whole.left(whole.size() * 4 / 10),
         "the JPEG data is cut short or damaged (it does not run to its end marker)"},
        {"frame header broken", QByteArray(whole).replace(whole.indexOf(QByteArray("\xff\xc0", 2)) + 9, 1, "\x07"),
         "the JPEG data cannot be decoded: "},
        {"whole", whole, nullptr},
        {"progressive", progressive, nullptr},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imagetest::expectLoaderRefusal(dir.filePath(QStringLiteral("texture.jpg")), c.bytes, c.cause);
    }
}

// Each scan costs a pass over every block of its components for a few bytes: a component is gone over
// in at most 64 scans, each coefficient begun once and refined at most 8 times in all, and the scan past
// those refuses the file before it is read, however large the picture; its scans hold at most 3 bytes a
// sample (a picture needs at most 4 passes over its coefficients, and about 1.9 bytes). Regression: a
// scan that began coefficients again was taken as long as they had been refined to bit 0, and an
// arithmetic-coded file, whose bytes do not bound the work, cost a hundred times what a picture of its
// size costs within the other bounds.
TEST(JpegDecoder, ScansBeyondWhatAPictureNeedsAreRefused)
{
    const auto refusal = [](const char* what, int scan) {
        return QStringLiteral("the JPEG data has more scans than any picture needs: its scan %1 would %2")
            .arg(QString::number(scan), QLatin1String(what))
            .toStdString();
    };
    const char* tooMany = "go over a colour component a 65th time (at most 64 are decoded)";
    const char* begunAgain =
        "begin coefficients of a colour component again that an earlier scan began (a picture begins each once and "
        "then refines it)";
    const char* tooCostly = "decode more than 512 coefficients of each block of a colour component, 8 times its 64 "
                            "(a picture needs at most 4 times)";
    // Grey, its DC coefficients in one scan, each AC coefficient in a scan of its own, and then refined:
    // the DC one `dcRefinements` times, all AC ones together `acRefinements` times.
    const auto refined = [](int dcRefinements, int acRefinements, bool eachAcAlone) {
        std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, dcRefinements}};
        if (eachAcAlone) {
            for (int k = 1; k < DCTSIZE2; ++k)
                scans.push_back({1, {0}, k, k, 0, 0});
        } else {
            scans.push_back({1, {0}, 1, 63, 0, acRefinements});
        }
        for (int bit = acRefinements; bit > 0; --bit)
            scans.push_back({1, {0}, 1, 63, bit, bit - 1});
        for (int bit = dcRefinements; bit > 0; --bit)
            scans.push_back({1, {0}, 0, 0, bit, bit - 1});
        return vxtest::pictureJpeg(64, 1, false, 75, scans);
    };
    // Grey noise at quality 100 in its DC scan and one AC scan of 271 KB, that scan sent again: each
    // time about 1 byte a sample more. Its 262,144 samples may have 768 KiB of scans and 4 KiB more.
    const std::vector<jpeg_scan_info> dcThenAc = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
    const QByteArray noise = vxtest::pictureJpeg(512, 1, true, 100, dcThenAc);
    const auto arithmetic = [](const QByteArray& bytes, const std::vector<jpeg_scan_info>& scans) {
        vxtest::Rewriting how;
        how.scans = scans;
        how.arithmetic = true;
        return vxtest::rewrittenJpeg(bytes, how);
    };
    // Colour, each component in a sequential scan of its own.
    const QByteArray sequentialScans = vxtest::pictureJpeg(
        64, 3, true, 75, {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}});
    const std::string tooManyBytes = "the JPEG data holds ";
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::string cause; // empty: read
    } cases[] = {
        {"64 scans", refined(0, 0, true), {}},
        {"65 scans", refined(1, 0, true), refusal(tooMany, 65)},
        // The DC scan, a first scan of the AC coefficients and refinements: 1 + 8 * 63 = 505 a block.
        {"8 times the coefficients", refined(0, 7, false), {}},
        {"9 times the coefficients", refined(0, 8, false), refusal(tooCostly, 10)},
        {"the last scan sent again", vxtest::repeatedScanJpeg(64, 1, 63), refusal(begunAgain, 3)},
        {"4096 x 4096 pixels in 20,002 scans", vxtest::repeatedScanJpeg(4096, 20000, 63), refusal(begunAgain, 3)},
        {"a band begun again after its refinement", vxtest::withScansRepeated(refined(0, 1, false), 1, 2, 1),
         refusal(begunAgain, 4)},
        {"sequential, a component's scan sent again", vxtest::withScansRepeated(sequentialScans, 1, 1, 1),
         refusal(begunAgain, 3)},
        {"sequential scans", sequentialScans, {}},
        {"arithmetic, its AC scan sent again", vxtest::withScansRepeated(arithmetic(noise, dcThenAc), 1, 1, 1),
         refusal(begunAgain, 3)},
        {"noise", noise, {}},
        {"noise with its AC scan sent 4 times", vxtest::withScansRepeated(noise, 1, 1, 3), tooManyBytes},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        imagetest::expectLoaderRefusal(dir.filePath(QStringLiteral("texture.jpg")), c.bytes,
                                       c.cause.empty() ? nullptr : c.cause.c_str());
        if (c.cause.empty()) {
            ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(decode(c.bytes), readByQt(c.bytes)));
        }
    }
}

// The restart markers a file asks for, two bytes each, and the flush of the coder to a byte's end before
// each are not picture data. Regression: a grey picture in one scan a coefficient with a restart marker
// after every block held more bytes of scans than its samples were allowed, and was refused.
TEST(JpegDecoder, RestartMarkersAreNotCountedAsScanBytes)
{
    const QByteArray noise = vxtest::pictureJpeg(512, 1, true, 100);
    for (const bool arithmetic : {false, true}) {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "Huffman");
        vxtest::Rewriting how;
        how.scans = vxtest::scanOfEachCoefficient();
        how.arithmetic = arithmetic;
        how.restartBlocks = 1;
        const QByteArray bytes = vxtest::rewrittenJpeg(noise, how);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(decode(bytes), readByQt(bytes)));
    }
}

// Stray bytes between two segments before the first scan hold no picture data: the image is the clean
// file's. Once a scan has begun they are damage, refused in the damage test above.
TEST(JpegDecoder, StrayBytesBeforeTheFirstScanArePassedOver)
{
    const QByteArray clean = jpegOf(Kind{"colour"});
    const QImage expected = decode(clean);
    const auto before = [&clean](const char* marker, const QByteArray& stray) {
        return QByteArray(clean).insert(clean.indexOf(QByteArray(marker, 2)), stray);
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a zero byte before the quantisation tables", before("\xff\xdb", QByteArray(1, '\0'))},
        {"fill, a stuffed zero and text before the frame header",
         before("\xff\xc0", QByteArray("\xff\xff\x00junk", 7))},
        {"bytes right before the scan", before("\xff\xda", QByteArray("\x01\x02\x03"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, clean);
        ASSERT_NO_FATAL_FAILURE(imagetest::expectSameImage(decode(c.bytes), expected));
    }
}

// A stop reaches the rows, and the scans a progressive file is read in before its first row.
TEST(JpegDecoder, AStopEndsTheDecodeWhileItReadsScansOrRows)
{
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const QByteArray bytes = jpegOf(Kind{"colour", JCS_RGB, 3, progressive}, 64, 256);
        imagetest::StopAt never(1 << 30);
        EXPECT_EQ(decode(bytes, &never), decode(bytes));
        // For every row, and for every row of blocks of each scan a progressive file is read in.
        EXPECT_GT(never.asked(), progressive ? 256 + 128 : 256);
        imagetest::StopAt stop(10);
        EXPECT_THROW(decode(bytes, &stop), AbortedError);
        EXPECT_EQ(stop.asked(), 11);
    }
}

} // namespace
