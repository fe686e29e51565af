#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/image/ImageLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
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

QByteArray gzipped(const QByteArray& bytes)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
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
bool endsPromptly(const std::function<void()>& action, const QString& pipe)
{
    std::future<void> done = std::async(std::launch::async, action);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    done.wait();
    return false;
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
    // Few elements, each covering all of a large canvas: minutes of drawing.
    QByteArray layers = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4096\" height=\"4096\">";
    for (int i = 0; i < 300; ++i)
        layers += "<rect width=\"4096\" height=\"4096\" fill=\"#336699\" fill-opacity=\"0.5\"/>";
    layers += "</svg>";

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
        {"zipped.svgz", gzipped(drawing(imageElement(marker))), "refers to \""},
        {"many.svg", drawing(manyElements), "more than 100000 elements"},
        {"reuse.svg", drawing(reuse), "more than 100000 elements"},
        {"layers.svg", layers, "million pixels"},
        {"loop.svg", drawing("<g id=\"a\"><use xlink:href=\"#a\"/></g>"), "uses itself"},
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
    EXPECT_TRUE(text.contains(QStringLiteral("refers to \"") + mPipe + QLatin1Char('"'))) << qPrintable(text);
}

} // namespace
