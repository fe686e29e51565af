#include "ChildProcesses.h"
#include "CostlyDrawings.h"
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/image/ImageLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <zlib.h>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

// A colour no drawing below paints: seeing it in a result means another file was read.
constexpr QRgb kMarker = 0xff12ab34;

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QByteArray filledPng(QRgb colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    return pngBytes(image);
}

QByteArray drawing(const QByteArray& body, const QByteArray& prolog = QByteArray())
{
    return prolog
           + "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
             "width=\"8\" height=\"8\">"
           + body + "</svg>";
}

QByteArray imageElement(const QByteArray& href)
{
    return "<image x=\"0\" y=\"0\" width=\"8\" height=\"8\" xlink:href=\"" + href + "\"/>";
}

QByteArray gzipped(const QByteArray& bytes, int level = 9)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A drawing of a red square, as one gzip member of exactly `size` bytes: stored, padded with a comment.
QByteArray memberOfSize(qsizetype size)
{
    const auto member = [](qsizetype pad) {
        return gzipped(drawing("<rect width=\"8\" height=\"8\" fill=\"#ff0000\"/><!--" + QByteArray(pad, 'x') + "-->"),
                       0);
    };
    const QByteArray padded = member(size - member(0).size());
    EXPECT_EQ(padded.size(), size);
    return padded;
}

bool holdsMarker(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (argb.pixel(x, y) == kMarker)
                return true;
        }
    }
    return false;
}

// Runs action on a thread of its own and waits at most a while for it. A reader stuck on the pipe
// is set free by a writer that opens and closes it, so that a failing test still ends.
bool endsPromptly(const std::function<void()>& action, const QString& pipe, int seconds = 20)
{
    std::future<void> done = std::async(std::launch::async, action);
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready)
        return true;
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    done.wait();
    return false;
}

// The processor time the drawing program this process runs has taken so far, in milliseconds; -1 while
// none runs.
qint64 drawingProgramMilliseconds()
{
    const QList<pid_t> programs = vxtest::childProcesses(::getpid(), "vellumix3d-draw");
    clockid_t clock{};
    timespec time{};
    if (programs.isEmpty() || ::clock_getcpuclockid(programs.first(), &clock) != 0
        || ::clock_gettime(clock, &time) != 0)
        return -1;
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

class SvgDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        ImageCache::clear();
        mMarker = mDir.filePath(QStringLiteral("marker.png"));
        write(QStringLiteral("marker.png"), filledPng(kMarker));
        mPipe = mDir.filePath(QStringLiteral("pipe.png"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(mPipe).constData(), 0644), 0);
        // Qt resolves a relative name of a drawing read from memory against the working folder.
        mOldCurrent = QDir::currentPath();
        QDir::setCurrent(mDir.path());
    }

    void TearDown() override
    {
        QDir::setCurrent(mOldCurrent);
        ImageCache::clear();
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = mDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir mDir;
    QString mMarker;
    QString mPipe;
    QString mOldCurrent;
};

// A drawing used as a texture reads nothing but its own bytes, and one that asks for more, or for
// more drawing than a texture may take, is refused with that cause, promptly.
TEST_F(SvgDrawing, HostileDrawingsReadNothingElseAndAreRefusedWithTheirCause)
{
    const QByteArray marker = mMarker.toUtf8();
    const QByteArray nestedHostile = "data:image/svg+xml;base64," + drawing(imageElement(marker)).toBase64();
    QByteArray manyElements;
    for (int i = 0; i < 120000; ++i)
        manyElements += "<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\"/>";
    // Each level draws the one below twice: 2^40 shapes from a few dozen elements.
    QByteArray reuse = "<defs><rect id=\"r0\" width=\"1\" height=\"1\"/>";
    for (int i = 1; i <= 40; ++i) {
        reuse += "<g id=\"r" + QByteArray::number(i) + "\"><use xlink:href=\"#r" + QByteArray::number(i - 1)
                 + "\"/><use xlink:href=\"#r" + QByteArray::number(i - 1) + "\"/></g>";
    }
    reuse += "</defs><use xlink:href=\"#r40\"/>";
    QByteArray attributes;
    for (int i = 0; i < 1000; ++i)
        attributes += " b" + QByteArray::number(i) + "=\"\"";
    // Few elements, each covering all of a large canvas: minutes of drawing.
    QByteArray layers = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4096\" height=\"4096\">";
    for (int i = 0; i < 300; ++i)
        layers += "<rect width=\"4096\" height=\"4096\" fill=\"#336699\" fill-opacity=\"0.5\"/>";
    layers += "</svg>";
    // A declaration written little-endian that names big-endian, the rest written so: Qt's reader switches
    // at the declaration (a drawing in UTF-16 is read only compressed).
    const auto switched = [](const QByteArray& text) {
        return gzipped(
            QByteArray(QStringEncoder(QStringConverter::Utf16LE)(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>"))
            + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(QString::fromUtf8(text))));
    };
    const char* switchedCause = "the encoding 'UTF-16BE' declared over bytes in UTF-16LE";
    // Qt's reader inflates every member of a gzip stream, as tools that append to a .gz file make them.
    const QByteArray square = drawing("<rect width=\"8\" height=\"8\" fill=\"#ff0000\"/>");
    const QByteArray spaces = gzipped(QByteArray(40 << 20, ' '));
    const QByteArray opening = drawing(QByteArray()).chopped(6);
    const QByteArray split = gzipped(opening) + gzipped(square.mid(opening.size()));
    const auto embedded = [](const QByteArray& bytes) {
        return drawing(imageElement("data:image/svg+xml;base64," + bytes.toBase64()));
    };

    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* cause; // null: the drawing is read
    } cases[] = {
        {"plain.svg", drawing("<rect width=\"8\" height=\"8\" fill=\"#ff0000\"/>"), nullptr},
        {"text.svg",
         drawing("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#000\"/></linearGradient></defs>"
                 "<text x=\"0\" y=\"8\" font-size=\"8\" fill=\"url(#g)\">Hi</text>"),
         nullptr},
        {"embedded.svg", drawing(imageElement("data:image/png;base64," + filledPng(0xff0000ff).toBase64())), nullptr},
        {"absolute.svg", drawing(imageElement(marker)), "refers to \""},
        {"url.svg", drawing(imageElement("file://" + marker)), "refers to \"file://"},
        {"relative.svg", drawing(imageElement("marker.png")), "refers to \"marker.png\""},
        {"pipe.svg", drawing(imageElement(mPipe.toUtf8())), "refers to \""},
        {"plainhref.svg", drawing("<image width=\"8\" height=\"8\" href=\"marker.png\"/>"), "refers to \"marker.png\""},
        {"use.svg", drawing("<use xlink:href=\"other.svg#shape\"/>"), "refers to \"other.svg#shape\""},
        {"nested.svg", drawing(imageElement(nestedHostile)), "refers to \""},
        {"stylesheet.svg", drawing("", "<?xml-stylesheet type=\"text/css\" href=\"style.css\"?>"), "style sheet"},
        {"entity.svg", drawing("<text>&x;</text>", "<!DOCTYPE svg [<!ENTITY x SYSTEM \"" + marker + "\">]>"),
         "declares XML entities"},
        {"attlist.svg", drawing("<rect/>", "<!DOCTYPE svg [<!ATTLIST svg a CDATA #IMPLIED>]>"),
         "declares XML entities"},
        {"plaintype.svg",
         drawing(
             "<rect width=\"4\" height=\"4\"/>",
             "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">"),
         nullptr},
        {"attributes.svg", drawing("<rect" + attributes + "/>"), "more than 256 attributes"},
        {"switched.svgz", switched(drawing("<rect" + attributes + "/>")), switchedCause},
        {"switchedtype.svgz", switched(drawing("<rect/>", "<!DOCTYPE svg [<!ATTLIST svg a CDATA #IMPLIED>]>")),
         switchedCause},
        {"zipped.svgz", gzipped(drawing(imageElement(marker))), "refers to \""},
        // Regression: only the first member was checked, and the drawing program inflated the rest.
        {"members.svgz", gzipped(square) + spaces, "inflates to more than 32 MiB of text"},
        {"embeddedmembers.svg", embedded(gzipped(square) + spaces), "inflates to more than 32 MiB of text"},
        {"split.svgz", split, nullptr},
        {"embeddedsplit.svg", embedded(split), nullptr},
        {"splitreference.svgz", gzipped(opening) + gzipped(imageElement(marker) + "</svg>"), "refers to \""},
        {"trailing.svgz", gzipped(square) + "trailing bytes", "is damaged or cut short"},
        // Qt stops reading at a member that ends where a piece of 4096 bytes it read ends.
        {"piece.svgz", memberOfSize(4096) + spaces, "goes on after a member that ends at byte 4096"},
        {"embeddedpiece.svg", embedded(memberOfSize(4096) + spaces), "goes on after a member that ends at byte 4096"},
        {"offpiece.svgz", memberOfSize(4097) + gzipped("<!-- -->"), nullptr},
        {"many.svg", drawing(manyElements), "more than 100000 elements"},
        {"reuse.svg", drawing(reuse), "more than 100000 elements"},
        {"layers.svg", layers, "million pixels"},
        {"loop.svg", drawing("<g id=\"a\"><use xlink:href=\"#a\"/></g>"), "uses itself"},
        // A name and a reason read from the file are text, never a format. Regression: refused as
        // "an encoding named with a reference ('&x1;') (line %2)".
        {"a%1 reference.svg", drawing("<rect/>", "<?xml version=\"1.0\" encoding=\"&x%1;\"?>"),
         "the drawing has an encoding named with a reference ('&x%1;') (line 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        QImage image;
        QString text;
        ASSERT_TRUE(endsPromptly(
            [&] { text = imagetest::errorText([&] { image = ImageLoader::instance()->read(path, ReadOptions()); }); },
            mPipe));
        EXPECT_FALSE(holdsMarker(image));
        if (!c.cause) {
            EXPECT_TRUE(text.isEmpty()) << qPrintable(text);
            EXPECT_EQ(image.size(), QSize(8, 8));
            continue;
        }
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": ")))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.cause))) << qPrintable(text);
    }
}

// The window asks the cache for a texture's size on the GUI thread: a drawing that names a pipe
// must answer at once, with the cause.
TEST_F(SvgDrawing, CacheSizeOfADrawingNamingAPipeAnswersPromptly)
{
    const QString path = write(QStringLiteral("preview.svg"), drawing(imageElement(mPipe.toUtf8())));
    QString text;
    ASSERT_TRUE(endsPromptly([&] { text = imagetest::errorText([&] { ImageCache::imageSize(path); }); }, mPipe));
    // A long name is cut short after its start.
    EXPECT_TRUE(text.contains(QStringLiteral("refers to \"") + mPipe.left(60))) << qPrintable(text);
}

// Style rules, each tested against every element after it.
QByteArray styledDrawing(int rules, int elements)
{
    QByteArray style = "<style>";
    for (int i = 0; i < rules; ++i)
        style += "*[a=\"" + QByteArray::number(i) + "\"]{}";
    QByteArray body = style + "</style>";
    for (int i = 0; i < elements; ++i)
        body += "<rect width=\"1\" height=\"1\"/>";
    return drawing(body);
}

QByteArray stops(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "<stop offset=\"" + QByteArray::number(double(i) / count) + "\" stop-color=\"#"
                + (i % 2 ? "ff0000" : "0000ff") + "\"/>";
    return text;
}

// A gradient of `own` stops, and `inheriting` gradients that each take its stops and add `added`.
QByteArray gradientDrawing(int own, int inheriting = 0, int added = 0)
{
    QByteArray body = "<defs><linearGradient id=\"g\">" + stops(own) + "</linearGradient>";
    for (int i = 0; i < inheriting; ++i)
        body += "<linearGradient id=\"h" + QByteArray::number(i) + "\" xlink:href=\"#g\">" + stops(added)
                + "</linearGradient>";
    return drawing(body + "</defs><rect width=\"8\" height=\"8\" fill=\"url(#" + (inheriting ? "h0" : "g") + ")\"/>");
}

// Turned ellipses that each fill a large canvas: many seconds of drawing, within the bounds.
QByteArray slowDrawing()
{
    return vxtest::turnedEllipses(4096);
}

// Work Qt's renderer does for every element and every style rule, or with the square of a gradient's
// stops, is bounded before the renderer sees the drawing; drawings that keep within the bounds,
// style sheets and inherited gradients among them, are drawn as before.
TEST_F(SvgDrawing, DrawingsThatWouldCostTheRendererTooMuchAreRefusedWithTheirCause)
{
    QByteArray classes = "<style type=\"text/css\">";
    for (int i = 0; i < 50; ++i)
        classes += ".st" + QByteArray::number(i) + "{fill:#00ff00;stroke:none}\n";
    classes += "</style><g>";
    for (int i = 0; i < 400; ++i)
        classes += "<rect class=\"st" + QByteArray::number(i % 50) + "\" width=\"8\" height=\"8\"/>";
    // Paints enough to be drawn in bands of rows; edges, a gradient and text cross their borders.
    QByteArray bands = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2048\" height=\"2048\" "
                       "viewBox=\"0 0 1 1\" "
                       "preserveAspectRatio=\"none\"><defs><linearGradient id=\"r\" x2=\"0.3\">"
                       + stops(5) + "</linearGradient></defs>";
    for (int i = 0; i < 40; ++i)
        bands += "<rect width=\"1\" height=\"1\" fill=\"#336699\" fill-opacity=\"0.1\"/>";
    bands += "<circle cx=\"0.5\" cy=\"0.5\" r=\"0.37\" fill=\"url(#r)\" stroke=\"#000\" stroke-width=\"0.05\"/>"
             "<text x=\"0.1\" y=\"0.6\" font-size=\"0.3\">Ag</text></svg>";
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* cause; // null: the drawing is read
        QRgb centre;       // the pixel in the middle of a drawing read
    } cases[] = {
        {"classes.svg", drawing(classes + "</g>"), nullptr, 0xff00ff00},
        {"inherited.svg", gradientDrawing(2, 3, 0), nullptr, 0},
        {"bands.svg", bands, nullptr, 0},
        {"rules.svgz", gzipped(styledDrawing(2000, 5000)), "style sheets", 0},
        {"siblings.svg",
         drawing("<style>circle ~ rect{fill:red}</style><rect width=\"1\" height=\"1\"/><rect width=\"1\" "
                 "height=\"1\"/>"),
         "sibling", 0},
        {"stops.svg", gradientDrawing(1025), "more than 1024 stops", 0},
        {"inheritedstops.svg", gradientDrawing(1000, 2, 30), "more than 1024 stops", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        QImage image;
        const QString text = imagetest::errorText([&] { image = ImageLoader::instance()->read(path, ReadOptions()); });
        if (!c.cause) {
            EXPECT_TRUE(text.isEmpty()) << qPrintable(text);
            ASSERT_FALSE(image.isNull());
            // As Qt's image reader draws it.
            QByteArray bytes = c.bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            EXPECT_EQ(image, QImageReader(&buffer, "svg").read());
            if (c.centre)
                EXPECT_EQ(image.pixel(4, 4), c.centre);
            else
                EXPECT_NE(qAlpha(image.pixel(4, 4)), 0);
            continue;
        }
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": ")))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.cause))) << qPrintable(text);
    }
}

// A drawing within the bounds that still takes seconds to draw ends on a stop asked for while its program
// draws: the check of its size with the stop rather than a failure, and the program long before it would
// have drawn it. The cache keeps no record of it: the next reader draws it. The end is waited for, however
// busy the machine; how soon it comes is bench_drawing's to measure.
TEST_F(SvgDrawing, AStopEndsTheCheckAndTheDrawingUnderWay)
{
    // Past the program's start and its own check, into the drawing.
    constexpr qint64 kDrawnBeforeStopMs = 300;
    const QString path = write(QStringLiteral("slow.svg"), slowDrawing());
    std::atomic<bool> stopAsked{false};
    const FlagAbortCheck stop(&stopAsked);
    vxtest::DrawingProgramWatch program(::getpid());
    std::future<void> check = std::async(std::launch::async, [&] { ImageCache::imageSize(path, &stop); });
    while (check.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (program.milliseconds() >= kDrawnBeforeStopMs)
            stopAsked.store(true);
    }
    stopAsked.store(true);
    ASSERT_GE(program.milliseconds(), kDrawnBeforeStopMs) << "the check ended before its drawing program had drawn";
    EXPECT_THROW(check.get(), AbortedError);
    // Unstopped, the program draws it for several seconds of processor time.
    EXPECT_LT(program.milliseconds(), kDrawnBeforeStopMs + 1000);
    EXPECT_FALSE(ImageCache::cachedImage(path).has_value());
    EXPECT_TRUE(ImageCache::failure(path).isEmpty());
    ReadOptions options;
    options.abortCheck = &stop;
    EXPECT_THROW(ImageLoader::instance()->read(path, options), AbortedError);
}

// A drawing whose cost hides in reuse (each <use> draws a text of many glyphs, a path of many
// segments again, or a drawing embedded in an <image> that does) ends, drawn or refused by what bounds
// its drawing program: its processor time, or a stall. A stop asked for while the program draws ends the
// read with the stop, and the program well before its processor time is up. Each end is waited for, however
// busy the machine; how soon they come is bench_drawing's to measure.
TEST_F(SvgDrawing, DrawingsWhoseCostHidesInReuseEndByTheirBoundsAndOnAStop)
{
    const QString overItsTime =
        QStringLiteral("the drawing took more than %1 seconds of processor time").arg(kDrawingCpuSeconds);
    const QString stalled = QStringLiteral("the drawing program stalled");
    // Well past the program's start and its own check, into the drawing.
    constexpr qint64 kDrawnBeforeStopMs = 1000;
    for (const vxtest::CostlyDrawing& c : vxtest::drawingsWhoseCostHidesInReuse()) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".svg"), c.bytes);
        QImage image;
        const QString text = imagetest::errorText([&] { image = ImageLoader::instance()->read(path, ReadOptions()); });
        if (text.isEmpty())
            EXPECT_EQ(image.size(), QSize(1, 1));
        else
            EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": "))
                        && (text.contains(overItsTime) || text.contains(stalled)))
                << qPrintable(text);

        std::atomic<bool> stopAsked{false};
        const FlagAbortCheck stop(&stopAsked);
        DrawingAccount account;
        ReadOptions options;
        options.abortCheck = &stop;
        options.drawings = &account;
        std::future<void> read = std::async(std::launch::async, [&] { ImageLoader::instance()->read(path, options); });
        bool drawing = false;
        while (!drawing && read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            drawing = drawingProgramMilliseconds() >= kDrawnBeforeStopMs;
        stopAsked.store(true);
        ASSERT_TRUE(drawing) << "the read ended before its drawing program had drawn for a while";
        EXPECT_THROW(read.get(), AbortedError);
        EXPECT_EQ(account.programs(), 1);
        EXPECT_GE(account.microseconds(), kDrawnBeforeStopMs * 1000);
        // Its limit would have ended it at kDrawingCpuSeconds.
        EXPECT_LT(account.microseconds(), qint64(kDrawingCpuSeconds) * 1000000 / 2);
    }
}

// Without the drawing program a drawing is refused with that cause, as any other it cannot draw.
TEST_F(SvgDrawing, WithoutTheDrawingProgramADrawingIsRefusedWithTheCause)
{
    const QString path = write(QStringLiteral("plain.svg"), drawing("<rect width=\"8\" height=\"8\"/>"));
    const QByteArray before = qgetenv(kDrawingProgramVariable);
    qputenv(kDrawingProgramVariable, QFile::encodeName(mDir.filePath(QStringLiteral("missing-draw"))));
    const QString text = imagetest::errorText([&] { ImageLoader::instance()->read(path, ReadOptions()); });
    qputenv(kDrawingProgramVariable, before);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": the drawing program ")))
        << qPrintable(text);
}

// The drawings of one run share its drawing time: once they have taken it, a further drawing is
// refused for the run, and no record blames its file.
TEST_F(SvgDrawing, OnceARunsDrawingsTookTheirTimeItDrawsNoMoreAndBlamesNoFile)
{
    const QString first = write(QStringLiteral("first.svg"), drawing("<rect width=\"8\" height=\"8\"/>"));
    const QString second = write(QStringLiteral("second.svg"), drawing("<rect width=\"8\" height=\"8\"/>"));
    DrawingAccount drawings;
    ReadOptions options;
    options.drawings = &drawings;
    ImageCache::decodeSideBySide({first}, options, 2);
    EXPECT_EQ(ImageCache::imageSize(first), QSize(8, 8));
    drawings.add(qint64(kRunDrawingCpuSeconds) * 1000000);
    try {
        ImageCache::decodeSideBySide({first, second}, options, 2);
        ADD_FAILURE() << "drawn after the run's drawing time was spent";
    } catch (const DrawingTimeSpent& error) {
        EXPECT_TRUE(error.toString().startsWith(QStringLiteral("Failed to decode file: ") + second
                                                + QStringLiteral(": the drawings of this run took more than")))
            << qPrintable(error.toString());
    }
    EXPECT_FALSE(ImageCache::record(second).has_value());
    EXPECT_EQ(ImageCache::imageSize(second), QSize(8, 8));
}

// A drawing program that answers what it likes gets none of its bytes into the refusal: the cause
// is the parent's own text, and its numbers are printed as numbers. Before, a stand-in's 'E' text,
// terminal escapes included, reached the message as it came.
TEST_F(SvgDrawing, ARefusalSaysOnlyTheParentsOwnTextsWhateverTheProgramAnswers)
{
    const auto integer = [](quint64 value, int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
        return bytes;
    };
    const QByteArray escapes = "\x1b]2;owned\x07\x1b[2J\x1b[31mowned\r\n\x9b"
                               "31m";
    const struct
    {
        const char* name;
        QByteArray answer;
        const char* cause;
    } cases[] = {
        {"text", "E" + integer(quint64(escapes.size()), 4) + escapes, "answered out of turn"},
        {"text after the size",
         "S" + integer(1, 4) + integer(1, 4) + "E" + integer(quint64(escapes.size()), 4) + escapes,
         "answered out of turn"},
        {"escapes alone", escapes, "answered out of turn"},
        {"unknown cause", "E" + integer(27, 1) + integer(0, 8), "answered out of turn"},
        {"painted", "E" + integer(1, 1) + integer(5000000000, 8), "paints 5000 million pixels"},
        {"refused", "E" + integer(1, 1) + integer(0, 8), "refused the drawing on its own check"},
        {"memory", "E" + integer(2, 1) + integer(0, 8), "more than 2048 MiB of memory"},
    };
    const QString path = write(QStringLiteral("plain.svg"), drawing("<rect width=\"8\" height=\"8\"/>"));
    const QString answer = mDir.filePath(QStringLiteral("answer"));
    const QString program = write(QStringLiteral("stand-in"), "#!/bin/sh\nexec cat '" + answer.toUtf8() + "'\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray before = qgetenv(kDrawingProgramVariable);
    qputenv(kDrawingProgramVariable, QFile::encodeName(program));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(answer);
        write(QStringLiteral("answer"), c.answer);
        const QString text = imagetest::errorText([&] { ImageLoader::instance()->read(path, ReadOptions()); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": ")))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.cause))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("owned"))) << qPrintable(text);
        for (const QChar character : text)
            EXPECT_TRUE(character.isPrint()) << "U+" << std::hex << character.unicode();
    }
    qputenv(kDrawingProgramVariable, before);
}

// A drawing program that is ended says truthfully why: one that stalls (takes no processor time, as a
// program blocked on something does) is ended once the stall limit is up, naming the stall; one over
// its processor time is named so; one killed from outside is not blamed for its processor time. Before,
// each was said to have "taken more than N seconds to draw", the stall only after 45 s of wall time.
TEST_F(SvgDrawing, AnEndedDrawingProgramIsToldWithWhyItEnded)
{
    const struct
    {
        const char* name;
        QByteArray script;
        const char* cause;
        const char* notCause;
    } cases[] = {
        {"stalls", "exec sleep 30", "the drawing program stalled: it made no progress for 1 seconds", nullptr},
        {"over its processor time", "ulimit -S -t 1\nwhile :; do :; done",
         "the drawing took more than 15 seconds of processor time to draw", nullptr},
        {"killed from outside", "kill -KILL $$", "the drawing program ended with signal 9", "processor time"},
    };
    const QString path = write(QStringLiteral("plain.svg"), drawing("<rect width=\"8\" height=\"8\"/>"));
    const QByteArray before = qgetenv(kDrawingProgramVariable);
    setDrawingStallSeconds(1);
    const auto restore = qScopeGuard([&] {
        setDrawingStallSeconds(kDrawingStallSeconds);
        qputenv(kDrawingProgramVariable, before);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = mDir.filePath(QStringLiteral("stand-in-") + QString::number(&c - cases));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + c.script + "\n");
        file.close();
        ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        qputenv(kDrawingProgramVariable, QFile::encodeName(program));
        const QString text = imagetest::errorText([&] { ImageLoader::instance()->read(path, ReadOptions()); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": ")))
            << qPrintable(text);
        // The stand-in that stalls would end once its sleep is over, with another cause.
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.cause))) << qPrintable(text);
        if (c.notCause) {
            EXPECT_FALSE(text.contains(QString::fromLatin1(c.notCause))) << qPrintable(text);
        }
    }
}

} // namespace
