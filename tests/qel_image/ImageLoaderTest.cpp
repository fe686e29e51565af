/*
 * Tests the image loader with real files, files written on the spot and damaged ones. Its plug-ins
 * are chosen by extension and direction; read(), write() and encode() report failures by throwing,
 * while the free functions loadImage() and saveImage() turn them into a null image or false.
 * Helpers put JPEG, PNG and TIFF bytes together, so that a small file can state a large size or a
 * wrong offset. Most tests share the one loader instance and must leave its plug-ins as they found
 * them, since one test compares the full list; removing plug-ins is tried on a separate loader.
 */
#include "ImageTestSupport.h"
#include "LogCapture.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

#include <zlib.h>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

ImageLoader* loader()
{
    return ImageLoader::instance();
}

QString pluginName(const QString& fileName, bool reading, bool writing)
{
    ImageLoaderPlugin* plugin = loader()->pluginForFileName(fileName, reading, writing);
    return plugin ? plugin->formatName() : QStringLiteral("none");
}

// The order is part of the contract, as the list is compared as a whole. A plug-in left registered
// by another test would make this one fail.
TEST(ImageLoader, RegistersFivePluginsInOrder)
{
    QStringList names;
    for (ImageLoaderPlugin* plugin : loader()->registeredPlugins()) {
        names.append(plugin->formatName());
        EXPECT_EQ(plugin->loader(), loader());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("TGA"), QStringLiteral("PSD"), QStringLiteral("PNG"),
                                  QStringLiteral("WEBP"), QStringLiteral("qt-fallback")}));

    // The fallback comes last and leaves out tga and webp, which have plug-ins of their own that
    // read and write. It does list png, since the PNG plug-in is not chosen for reading.
    const QStringList fallback = loader()->registeredPlugins().last()->supportedExtensions();
    EXPECT_FALSE(fallback.contains(QStringLiteral("tga")));
    EXPECT_FALSE(fallback.contains(QStringLiteral("webp")));
    EXPECT_TRUE(fallback.contains(QStringLiteral("png")));
    EXPECT_TRUE(fallback.contains(QStringLiteral("jpg")));
    EXPECT_TRUE(fallback.contains(QStringLiteral("tiff")));
    // Once from the PNG plug-in and once from the fallback: the loader joins the lists without
    // removing repeats.
    EXPECT_EQ(loader()->supportedExtensions().count(QStringLiteral("png")), 2);
}

// One question to pluginForFileName() and the formatName() expected in return, or "none" where it
// gives a null pointer.
struct ChoiceCase
{
    const char* fileName;
    bool reading;
    bool writing;
    const char* plugin;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the struct. It replaces the dump of raw bytes in the test output.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << "'" << c.fileName << "'" << (c.reading ? " read" : "") << (c.writing ? " write" : "");
}

class PluginChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(PluginChoice, ByExtension)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(pluginName(QString::fromLatin1(c.fileName), c.reading, c.writing), QString::fromLatin1(c.plugin));
}

// Upper and lower case make no difference, and an extension needs its dot: "filepng" finds
// nothing. A png goes to the fallback for reading and to the PNG plug-in for writing or when no
// direction is asked. A psd to be written still finds its plug-in, which lets the caller say that
// the format is read-only instead of unknown.
INSTANTIATE_TEST_SUITE_P(
    Names, PluginChoice,
    ::testing::Values(ChoiceCase{"a.PNG", true, false, "qt-fallback"}, ChoiceCase{"a.png", false, true, "PNG"},
                      ChoiceCase{"a.png", false, false, "PNG"}, ChoiceCase{"dir.x/A.TGA", true, false, "TGA"},
                      ChoiceCase{"a.tga", true, true, "TGA"}, ChoiceCase{"a.psd", true, false, "PSD"},
                      ChoiceCase{"a.psd", false, true, "PSD"}, // known, cannot write
                      ChoiceCase{"a.psd", true, true, "PSD"}, ChoiceCase{"a.webp", true, false, "WEBP"},
                      ChoiceCase{"a.jpeg", false, true, "qt-fallback"}, ChoiceCase{"filepng", true, false, "none"},
                      ChoiceCase{"notes.txt", true, false, "none"}, ChoiceCase{"", true, false, "none"}));

TEST(ImageLoader, SupportDirectionsAndDescriptions)
{
    EXPECT_TRUE(loader()->readingSupported(QStringLiteral("psd")));
    EXPECT_FALSE(loader()->writingSupported(QStringLiteral("psd")));
    EXPECT_TRUE(loader()->readingSupported(QStringLiteral("png")));
    EXPECT_TRUE(loader()->writingSupported(QStringLiteral("png")));
    EXPECT_FALSE(loader()->readingSupported(QStringLiteral("xyz")));

    // The argument gives the direction: false lists the formats that can be written, true those
    // that can be read.
    const QMap<QString, QString> writing = loader()->supportedFormats(false);
    EXPECT_EQ(writing.value(QStringLiteral("png")), QStringLiteral("Portable Network Graphics"));
    EXPECT_EQ(writing.value(QStringLiteral("tga")), QStringLiteral("Targa image format"));
    EXPECT_FALSE(writing.contains(QStringLiteral("psd")));
    const QMap<QString, QString> reading = loader()->supportedFormats(true);
    EXPECT_EQ(reading.value(QStringLiteral("psd")), QStringLiteral("Photoshop image format"));
    EXPECT_EQ(reading.value(QStringLiteral("webp")), QStringLiteral("WebP format"));
    EXPECT_EQ(reading.value(QStringLiteral("jpg")), QStringLiteral("Joint Photographic Experts Group"));
    EXPECT_FALSE(reading.contains(QStringLiteral("wbmp"))) << "extensions without a description are left out";
}

TEST(ImageLoader, ErrorTexts)
{
    const QImage image = imagetest::randomImage(2, 2, 2, 1);
    const WriteOptions options;
    EXPECT_EQ(imagetest::errorText([&] { loader()->write(QString(), QStringLiteral("png"), image, options); }),
              QStringLiteral("No filename set for writing image data."));
    // The name is checked before the format, so an unknown format does not show while the name is
    // empty.
    EXPECT_EQ(imagetest::errorText([&] { loader()->write(QString(), QStringLiteral("xyz"), image, options); }),
              QStringLiteral("No filename set for writing image data."));
    EXPECT_EQ(
        imagetest::errorText([&] { loader()->write(QStringLiteral("a.xyz"), QStringLiteral("xyz"), image, options); }),
        QStringLiteral("Unsupported file format for writing: 'xyz'"));
    EXPECT_EQ(
        imagetest::errorText([&] { loader()->write(QStringLiteral("a.psd"), QStringLiteral("psd"), image, options); }),
        QStringLiteral("Format 'psd' is only supported for reading."));
    // encode() writes no file but has to refuse a read-only format with the same words as write().
    EXPECT_EQ(
        imagetest::errorText([&] { loader()->encode(QStringLiteral("a.psd"), QStringLiteral("psd"), image, options); }),
        QStringLiteral("Format 'psd' is only supported for reading."));
    EXPECT_EQ(imagetest::errorText([&] { loader()->read(QStringLiteral("notes.txt"), ReadOptions()); }),
              QStringLiteral("notes.txt: Unknown file type"));

    QTemporaryDir dir;
    // The plug-ins word their errors differently, some with the path first and some with it
    // inside, so each text is spelled out in full.
    const QString missingTga = dir.filePath(QStringLiteral("missing.tga"));
    EXPECT_EQ(imagetest::errorText([&] { loader()->read(missingTga, ReadOptions()); }),
              missingTga + QStringLiteral(": Failed to open file for reading: No such file or directory"));
    const QString missingPsd = dir.filePath(QStringLiteral("missing.psd"));
    EXPECT_EQ(imagetest::errorText([&] { loader()->read(missingPsd, ReadOptions()); }),
              QStringLiteral("Failed to open psd file: ") + missingPsd + QStringLiteral(": No such file or directory"));
    const QString missingPng = dir.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(imagetest::errorText([&] { loader()->read(missingPng, ReadOptions()); }),
              QStringLiteral("Failed to open file: ") + missingPng + QStringLiteral(": No such file or directory"));

    // Content that is no image, under each extension.
    const struct
    {
        const char* name;
        // The expected text is prefix, path and suffix joined, and it is compared exactly.
        const char* prefix;
        const char* suffix;
    } garbage[] = {{"bad.tga", "", ": Failed to decode TGA data"},
                   {"bad.psd", "Failed to decode psd file: ", ""},
                   {"bad.png", "Failed to decode file: ", ": not an image of a known format"},
                   {"bad.webp", "Failed to decode webp data: ", ""}};
    for (const auto& g : garbage) {
        const QString path = dir.filePath(QString::fromLatin1(g.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not an image at all");
        // Flushes the text, which would otherwise still be in the QFile's buffer when the loader
        // opens the path.
        file.close();
        EXPECT_EQ(imagetest::errorText([&] { loader()->read(path, ReadOptions()); }),
                  QString::fromLatin1(g.prefix) + path + QString::fromLatin1(g.suffix));
    }
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The headers of a real JPEG file, patched to state another size, and the first bytes of its scan.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray bytes = encoded(imagetest::randomImage(16, 16, 200, 3).convertToFormat(QImage::Format_RGB32), "jpeg");
    // FF C0 opens the frame header. After the two marker bytes come two of length and one of
    // precision, so the height is at offset 5 and the width at offset 7, each with its high byte
    // first.
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(frame, 0);
    // For 30000 = 0x7530 the two bytes are 75 and 30.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width);
    // FF DA opens the scan. Thirty bytes from there hold its header and the first compressed data,
    // enough to look like a picture but far too little for the size stated.
    return bytes.left(bytes.indexOf(QByteArray("\xff\xda", 2)) + 30);
}

// A one-bit PNG of the given size, every row the same stripes: a few dozen kilobytes for a huge image.
QByteArray oneBitPng(int width, int height)
{
    // Builds one PNG chunk: length, type, data, checksum, with both numbers high byte first. The
    // length counts the data alone, whereas the checksum covers the type and the data.
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out;
        const quint32 length = quint32(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(length >> shift));
        // Feeding the result of the first call into the second gives the checksum of both pieces
        // as if they were one.
        const quint32 crc = quint32(crc32(crc32(0, reinterpret_cast<const Bytef*>(type.constData()), uInt(type.size())),
                                          reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        out += type + data;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(crc >> shift));
        return out;
    };
    QByteArray header;
    for (const int value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char(value >> shift));
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // depth 1, grey, deflate, no filter, no interlace
    // A row is a filter byte of 0, meaning no filter, and eight pixels to the byte, rounded up: 1
    // + 2000 bytes for a width of 16000. The byte 0x55 alternates black and white pixels.
    const QByteArray row = QByteArray(1, '\0') + QByteArray((width + 7) / 8, '\x55');
    QByteArray raw;
    raw.reserve(row.size() * height);
    for (int y = 0; y < height; ++y)
        raw += row;
    // An upper bound for the packed size. compress2() takes it as the room available and replaces
    // it with the length really used, to which the array is cut afterwards.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 9),
              Z_OK);
    packed.resize(qsizetype(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", {});
}

// Textures come from strangers: a file cut short, a header that claims a huge image, a pipe or a
// device in place of a file are refused with the file and the cause, before the memory is taken.
TEST(ImageLoader, DamagedOversizedAndIrregularFilesAreRefusedWithTheirCause)
{
    const int oldLimit = QImageReader::allocationLimit();
    // The limit is a setting of the whole process and appears in the expected texts. It is fixed
    // here so that they hold whatever was set before, and put back at the end.
    QImageReader::setAllocationLimit(1024);
    QTemporaryDir dir;
    const QImage photo = imagetest::randomImage(64, 48, 1000, 9).convertToFormat(QImage::Format_RGB32);
    const QByteArray jpeg = encoded(photo, "jpeg");
    const QByteArray png = encoded(photo, "png");
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading blocks until somebody writes to it, so a loader that opened it
    // before looking at its kind would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.jpg"));
    // A link to a device that never ends. The loader has to judge the target of the link, as the
    // link's own name looks like a picture.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const auto drawingOf = [](int width, int height) {
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\"></svg>")
            .arg(QString::number(width), QString::number(height))
            .toUtf8();
    };
    const QByteArray svg = drawingOf(16384, 16384);
    // At 4 bytes a pixel this is 1024 MiB, just at the limit and not over it. It has to be refused
    // by the stricter count for packing, 12 bytes a pixel: 3072 MiB.
    const QByteArray header = jpegClaiming(16384, 16384);
    // At 4 bytes a pixel 30000 x 30000 comes to 3433.23 MiB, over the allocation limit itself, so
    // the other text is expected.
    const QByteArray bomb = jpegClaiming(30000, 30000);
    // Takes 976.56 MiB at 4 bytes a pixel, below the allocation limit, but 2929.69 MiB at the 12
    // bytes counted for packing.
    const QByteArray onebit = oneBitPng(16000, 16000);
    const struct
    {
        const char* name;
        QByteArray bytes; // written unless the file exists
        // A part of the error text that must appear; null where the file has to be read without an
        // error.
        const char* cause;
    } cases[] = {
        {"whole.jpg", jpeg, nullptr},
        {"cut.jpg", jpeg.left(jpeg.size() * 4 / 10), "the JPEG data is cut short or damaged"},
        {"cut.png", png.left(png.size() * 4 / 10), "Failed to decode file: "},
        {"header.jpg", header, "an image of 16384 x 16384 pixels needs 3072 MiB while it is packed, more than its "},
        {"bomb.jpg", bomb, "needs 3433.23 MiB, over the allocation limit of 1024 MiB"},
        // Passes the decode limit at 4 bytes a pixel, but the run holds it several times while it packs.
        {"onebit.png", onebit, "an image of 16000 x 16000 pixels needs 2929.69 MiB while it is packed, more than its "},
        {"onebit-small.png", oneBitPng(4096, 4096), nullptr},
        {"drawing.svg", svg,
         "an image of 16384 x 16384 pixels needs 1024 MiB, more than the 64 MiB a drawing may take"},
        // Regression: the figure was rounded up to a whole MiB, "needs 65 MiB".
        {"over.svg", drawingOf(4097, 4096),
         "an image of 4097 x 4096 pixels needs 64.02 MiB, more than the 64 MiB a drawing may take"},
        {"over-wide.svg", drawingOf(65536, 257),
         "an image of 65536 x 257 pixels needs 64.25 MiB, more than the 64 MiB a drawing may take"},
        // Regression: a side past 65536 pixels, within the budget, was refused as "the drawing program
        // answered out of turn".
        {"wide.svg", drawingOf(65537, 4),
         "an image of 65537 x 4 pixels is 65537 pixels wide, more than the 65536 "
         "a drawing may be"},
        {"tall.svg", drawingOf(1, 70000),
         "an image of 1 x 70000 pixels is 70000 pixels high, more than the 65536 "
         "a drawing may be"},
        // Regression: refused for the allocation limit ("over the allocation limit of 1024 MiB"), which
        // no drawing can come near within its own.
        {"huge.svg", drawingOf(100000, 100000),
         "an image of 100000 x 100000 pixels needs 38146.98 MiB, more than the 64 MiB a drawing may take"},
        {"widest.svg", drawingOf(65536, 4), nullptr},
        {"pipe.png", QByteArray(), "not a regular file (a pipe)"},
        {"zero.jpg", QByteArray(), "not a regular file (a device)"},
        // A name is text, never a format. Regression: a file named "a%1 header.jpg" was named
        // "a16384 header.jpg", and one of its figures was left out.
        {"a%1 header.jpg", header,
         "an image of 16384 x 16384 pixels needs 3072 MiB while it is packed, more than its "},
        {"b%2 bomb.jpg", bomb, "needs 3433.23 MiB, over the allocation limit of 1024 MiB"},
        {"c%L1 drawing.svg", svg,
         "an image of 16384 x 16384 pixels needs 1024 MiB, more than the 64 MiB a drawing may take"},
        {"d%99 wide.svg", drawingOf(65537, 4),
         "an image of 65537 x 4 pixels is 65537 pixels wide, more than the 65536 a drawing may be"},
        {"e%%1 onebit.png", onebit,
         "an image of 16000 x 16000 pixels needs 2929.69 MiB while it is packed, more than its "},
        {"%1%2 cut.png", png.left(png.size() * 4 / 10), "Failed to decode file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // The pipe and the link are there already. Writing to the pipe would block for want of a
        // reader, so only the other files are created, and each is closed at the end of this
        // block, before it is read.
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const QString text = imagetest::errorText([&] { loader()->read(path, ReadOptions()); });
        // An empty text means that nothing was thrown.
        if (!c.cause) {
            EXPECT_TRUE(text.isEmpty()) << qPrintable(text);
            continue;
        }
        // Also covers the names with a percent sign: the path must come out as it is, even where
        // it looks like a place for an argument.
        EXPECT_TRUE(text.contains(path)) << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.cause))) << qPrintable(text);
    }
    QImageReader::setAllocationLimit(oldLimit);
}

// A grey TIFF of 2 x 1 pixels, uncompressed, its pixels at `pixelsAt` (the file holds them right after
// its directory), with a tag of a number libtiff does not know (65000, as PIL writes) when asked.
QByteArray tiffOf(quint32 pixelsAt, bool unknownTag)
{
    // The TIFF header: II for low byte first, the number 42, and 8 as the offset of the directory,
    // which follows at once. The length is given because the zeros inside would end a plain
    // string.
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    // Writes the lowest byte first, as the header announces.
    const auto append = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char(value >> (8 * i)));
    };
    const quint16 shortType = 3;
    const quint16 longType = 4;
    const struct
    {
        // The directory lists its entries by rising tag. The unknown tag is the last one, so a
        // count of 9 leaves it out without touching the rest.
        quint16 tag;
        quint16 type;
        quint32 value;
    } entries[] = {{256, shortType, 2}, {257, shortType, 1},       {258, shortType, 8}, {259, shortType, 1},
                   {262, shortType, 1}, {273, longType, pixelsAt}, {277, shortType, 1}, {278, shortType, 1},
                   {279, longType, 2},  {65000, shortType, 7}};
    const int count = unknownTag ? 10 : 9;
    append(quint32(count), 2);
    for (int i = 0; i < count; ++i) {
        append(entries[i].tag, 2);
        append(entries[i].type, 2);
        append(1, 4);
        // The value field is four bytes for both types. With the low byte first a short sits in
        // its first two bytes, so one way of writing serves both.
        append(entries[i].value, 4);
    }
    // Offset 0 in place of a next directory: the file has just one.
    append(0, 4);
    return bytes + QByteArray("\x10\xf0", 2);
}

// What libtiff says of a texture goes to the log with the file's name, never to the standard error,
// where the programs' output holds their own lines only.
TEST(ImageLoader, LibtiffsMessagesGoToTheLog)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        // The pixels come after 8 bytes of header, 2 of count, 12 for each entry and 4 for the
        // next offset. With ten entries that is 134. With nine they start at 122 and the file ends
        // at 124; stating 123 makes the second pixel lie beyond the end.
        QByteArray bytes;
        const char* logged;
        // Whether an image comes back in spite of the message: an unknown tag only gives a
        // warning, missing pixels make the read fail.
        bool read;
    } cases[] = {
        {"unknown.tif", tiffOf(8 + 2 + 10 * 12 + 4, true),
         "TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered", true},
        {"pixels-cut.tif", tiffOf(8 + 2 + 9 * 12 + 4 + 1, false), "Read error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // Made anew for each case, so that the lines of the case before cannot satisfy this one.
        LogCapture log;
        QImage image;
        QString error;
        const QByteArray printed = imagetest::printedBy(
            [&] { error = imagetest::errorText([&] { image = loader()->read(path, ReadOptions()); }); });
        EXPECT_EQ(printed.toStdString(), "");
        // The chain of filters asks for a single line that holds the library's name, the path and
        // the message together; spread over several lines they would not do.
        const QStringList lines = log.lines().filter(QStringLiteral("libtiff"));
        EXPECT_FALSE(lines.filter(path + QStringLiteral(": ")).filter(QLatin1String(c.logged)).isEmpty())
            << lines.join(QLatin1Char('\n')).toStdString();
        if (c.read) {
            EXPECT_EQ(error, QString());
            // The first of the two pixels, 0x10, comes back as a grey of three equal channels.
            EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x10, 0x10));
        } else {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Failed to decode file: ") + path)) << error.toStdString();
        }
    }
}

TEST(ImageLoader, FreeFunctionsSwallowFailures)
{
    QTemporaryDir dir;
    EXPECT_TRUE(loadImage(dir.filePath(QStringLiteral("missing.png"))).isNull());
    const QImage image = imagetest::randomImage(3, 3, 4, 2);
    // A plain file used as if it were a folder: no path below it can be created, whatever rights
    // the user running the test has.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Covers writers of different plug-ins, tga and png with their own and the other two through
    // the fallback; each has to end in false instead of an exception.
    for (const char* format : {"png", "tga", "jpeg", "tiff"})
        EXPECT_FALSE(saveImage(image, blocked + QStringLiteral("/inside.") + QLatin1String(format),
                               QString::fromLatin1(format), 90))
            << format;
    // Here the folder is fine and it is the format that has no writer.
    EXPECT_FALSE(saveImage(image, dir.filePath(QStringLiteral("a.xyz")), QStringLiteral("xyz"), 90));
}

struct FixtureCase
{
    const char* path;
    int width;
    int height;
    const char* format;
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.path;
}

class FixtureTexture : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(FixtureTexture, ReadsRealFiles)
{
    const FixtureCase& c = GetParam();
    const QString path = vxtest::fixturePath(QString::fromLatin1(c.path));
    // Filled by read(); its fileFormat must name the format in lower case, as given in the table.
    FileDetails details;
    const QImage image = loader()->read(path, ReadOptions(), &details);
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_EQ(details.fileFormat, QString::fromLatin1(c.format));
    // The free function has to give the same picture as the loader it calls.
    EXPECT_EQ(loadImage(path), image);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FixtureTexture,
    ::testing::Values(FixtureCase{"blender_multi_material/textures/mm_blue.tga", 64, 32, "tga"},
                      FixtureCase{"blender_multi_material/textures/mm_red.png", 64, 64, "png"},
                      FixtureCase{"blender_multi_material/textures/mm_green.jpg", 96, 64, "jpg"},
                      FixtureCase{"blender_psd_texture/textures/crate_rgb.psd", 64, 64, "psd"},
                      FixtureCase{"blender_psd_texture/textures/decal_rgba_rle.psd", 64, 32, "psd"},
                      FixtureCase{"fbxconv_3dsmax_textured_6100_binary/mineShaftWall001.png", 512, 512, "png"}));

// Pixels of the real run-length, bottom-left-origin TGA, taken from its packets by hand.
TEST(ImageLoader, TgaFixturePixels)
{
    const QImage image = loadImage(vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_blue.tga")));
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), 0xff141414u);
    EXPECT_EQ(image.pixel(63, 31), 0xff141414u);
    EXPECT_EQ(image.pixel(31, 15), 0xff4aa0d3u);
    EXPECT_EQ(image.pixel(10, 20), 0xff4391bfu);
}

// What a format preserves. Size and presence of alpha are checked in every case, the pixels only
// where a flag promises that they come back exactly.
struct RoundTripCase
{
    const char* format;
    bool keepsAlpha;
    bool exactWithAlpha; // every pixel, hidden colours under full transparency included
    bool exactOpaque;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.format;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RoundTrip, WritesWhatItReads)
{
    const RoundTripCase& c = GetParam();
    const QString format = QString::fromLatin1(c.format);
    // WebP is written losslessly above quality 100.
    const uint32_t quality = format == QLatin1String("webp") ? 101 : 95;
    QTemporaryDir dir;
    QImage image = imagetest::randomImage(33, 17, 12, 11);
    // A fully transparent pixel that still has a colour. It comes back unchanged only if the
    // format and its writer keep colours that cannot be seen.
    image.setPixel(0, 0, 0x00abcdef);
    // The extension is in lower case even for the case "TGA", so that one also shows that the
    // format name may be given in capitals.
    const QString path = dir.filePath(QStringLiteral("out.") + format.toLower());
    ASSERT_TRUE(saveImage(image, path, format, quality));
    // What a writer that opens the file itself gets is what is in the file.
    WriteOptions options;
    options.quality = quality;
    EXPECT_EQ(loader()->encode(path, format, image, options), imagetest::fileBytes(path));
    const QImage back = loadImage(path);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.hasAlphaChannel(), c.keepsAlpha);
    if (c.exactWithAlpha) {
        // A reader may choose another pixel format than the one saved, so both sides are brought
        // to ARGB32 first.
        EXPECT_EQ(imagetest::pixels(back.convertToFormat(QImage::Format_ARGB32)), imagetest::pixels(image));
    }

    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    // Replaces the file written above, so the second half also tests saving over an existing
    // picture.
    ASSERT_TRUE(saveImage(opaque, path, format, quality));
    const QImage opaqueBack = loadImage(path);
    // Holds for every format: even one that can store alpha must not report any for an opaque
    // picture.
    EXPECT_FALSE(opaqueBack.hasAlphaChannel());
    if (c.exactOpaque) {
        EXPECT_EQ(imagetest::pixels(opaqueBack), imagetest::pixels(opaque));
    }
}

// The tiff case is exact only when opaque, because colour stored multiplied by alpha is rounded
// and vanishes at alpha 0. The jpeg case promises no exact pixels at all, as its compression is
// lossy; bmp loses only the alpha.
INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Values(RoundTripCase{"tga", true, true, true}, RoundTripCase{"TGA", true, true, true},
                      RoundTripCase{"png", true, true, true}, RoundTripCase{"webp", true, true, true},
                      RoundTripCase{"tiff", true, false, true}, RoundTripCase{"jpeg", false, false, false},
                      RoundTripCase{"bmp", false, false, true}));

TEST(ImageLoader, FailedTgaWriteIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("atlas.tga"));
    const QImage small = imagetest::randomImage(2, 2, 2, 12);
    ASSERT_TRUE(saveImage(small, path, QStringLiteral("tga"), 0));
    // Kept to prove later that the failed write left every byte of the first file in place.
    const QByteArray before = imagetest::fileBytes(path);
    {
        // Lowers the size a file may reach to 1000 bytes until the block ends, which makes the
        // write fail part of the way, as it would on a full disk.
        imagetest::FileSizeLimit diskFull(1000);
        EXPECT_EQ(imagetest::errorText([&] {
                      loader()->write(path, QStringLiteral("tga"), imagetest::randomImage(100, 100, 9, 13),
                                      WriteOptions());
                  }),
                  path + QStringLiteral(": Failed to write file: File too large"));
    }
    EXPECT_EQ(imagetest::fileBytes(path), before);
    // Nothing but the old file may remain: a partly written temporary file would show up in this
    // list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("atlas.tga")});

    // Uses the picture as a folder, so the path cannot be created; the cause is left to the
    // system, and only the beginning of the text is compared.
    const QString noFolder = dir.filePath(QStringLiteral("atlas.tga/x.tga"));
    EXPECT_TRUE(imagetest::errorText([&] {
                    loader()->write(noFolder, QStringLiteral("tga"), small, WriteOptions());
                }).startsWith(noFolder + QStringLiteral(": Failed to write file: ")));

    // Missing folders are created.
    EXPECT_TRUE(saveImage(small, dir.filePath(QStringLiteral("new/sub/atlas.tga")), QStringLiteral("tga"), 0));
}

// The GUI thread (image cache) and the packing thread use the one loader at the same time.
TEST(ImageLoader, ThreadsShareTheLoader)
{
    QTemporaryDir dir;
    const QStringList formats = {QStringLiteral("tga"), QStringLiteral("png"), QStringLiteral("webp"),
                                 QStringLiteral("tiff")};
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(formats.size()));
    // One counter a thread. Each thread touches its own element only, so no lock is needed, and
    // the result is read after all have been joined.
    std::vector<int> failures(formats.size(), 0);
    for (int t = 0; t < formats.size(); ++t) {
        // The number t is captured by value, because the loop changes it while the thread is
        // already running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // Opaque: Qt's TIFF writer stores premultiplied colour.
                const QImage image = imagetest::randomImage(20 + round, 9, 50, unsigned(t * 100 + round))
                                         .convertToFormat(QImage::Format_RGB32);
                // Thread and round make each name unique, so the threads share the loader but
                // never a file.
                const QString path = dir.filePath(
                    QStringLiteral("t%1_%2.%3").arg(QString::number(t), QString::number(round), formats[t]));
                // The quality of 101 makes webp lossless, so that all four formats can be compared
                // pixel by pixel.
                if (!saveImage(image, path, formats[t], 101)
                    || imagetest::pixels(loadImage(path)) != imagetest::pixels(image))
                    ++failures[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(formats.size(), 0));
}

TEST(ImageLoader, DeletingAPluginUnregistersIt)
{
    // A loader of the test's own, with the same five plug-ins, so that the shared instance keeps
    // its set for the other tests.
    ImageLoader own;
    ImageLoaderPlugin* psd = own.pluginForFileName(QStringLiteral("a.psd"), true, false);
    ASSERT_NE(psd, nullptr);
    delete psd;
    EXPECT_EQ(own.registeredPlugins().size(), 4);
    // The fallback does not step in for psd, so without its plug-in the extension is unknown.
    EXPECT_EQ(own.pluginForFileName(QStringLiteral("a.psd"), true, false), nullptr);

    ImageLoaderPlugin* tga = own.registeredPlugins().constFirst();
    // Unlike deletion this leaves the plug-in alive, without a loader. It then belongs to the
    // caller, which is why the test deletes it at the end.
    own.unregisterPlugin(tga);
    EXPECT_EQ(tga->loader(), nullptr);
    EXPECT_EQ(own.registeredPlugins().size(), 3);
    delete tga;
}

} // namespace
