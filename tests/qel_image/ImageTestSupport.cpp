/*
 * Helpers shared by the image tests: they make Qt's own reading of some bytes, compare two images,
 * and run an action while catching its error or what it prints. expectLoaderRefusal nests
 * errorText inside printedBy, so a single read yields both texts. printedBy and FileSizeLimit
 * change state of the whole process, descriptor 2 and RLIMIT_FSIZE, and put it back in a
 * destructor, also when an exception passes.
 */
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace vx;

namespace imagetest {

QImage readByQt(const QByteArray& bytes, const char* format)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage image;
    reader.read(&image);
    return image;
}

void expectSameImage(const QImage& ours, const QImage& qt)
{
    // Without this, two null images would compare as equal and a file neither side can read would
    // pass.
    ASSERT_FALSE(qt.isNull());
    ASSERT_EQ(ours.format(), qt.format());
    ASSERT_EQ(ours.size(), qt.size());
    // The bits past the last pixel of a 1-bit row are whatever the memory held.
    if (qt.depth() == 1) {
        for (int y = 0; y < qt.height(); ++y) {
            for (int x = 0; x < qt.width(); ++x)
                ASSERT_EQ(ours.pixelIndex(x, y), qt.pixelIndex(x, y)) << x << "," << y;
        }
    }
    // Only the bytes that hold pixels count, since rows are padded to 4 bytes: 61 pixels of 24
    // bits give 183 bytes of a 184-byte row. With 1-bit images it is 0, so the loop below compares
    // empty arrays.
    const qsizetype rowBytes = qt.depth() == 1 ? 0 : qsizetype(qt.width()) * qt.depth() / 8;
    for (int y = 0; y < qt.height(); ++y) {
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(ours.constScanLine(y)), rowBytes),
                  QByteArray(reinterpret_cast<const char*>(qt.constScanLine(y)), rowBytes))
            << "row " << y;
    }
    EXPECT_EQ(ours.colorTable(), qt.colorTable());
    EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
    EXPECT_EQ(ours.dotsPerMeterY(), qt.dotsPerMeterY());
    EXPECT_EQ(ours.offset(), qt.offset());
    EXPECT_EQ(ours.textKeys(), qt.textKeys());
    for (const QString& key : qt.textKeys())
        EXPECT_EQ(ours.text(key), qt.text(key)) << key.toStdString();
    EXPECT_EQ(ours.colorSpace(), qt.colorSpace());
    EXPECT_EQ(ours.colorSpace().description(), qt.colorSpace().description());
}

void expectLoaderRefusal(const QString& path, const QByteArray& bytes, const char* cause)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QString text;
    // The error is caught inside the captured action, so it does not leave printedBy, which would
    // lose the printed text.
    const QByteArray printed = printedBy([&] {
        text = errorText([&] {
            QtUniversalImageLoader::ImageLoader::instance()->read(path, QtUniversalImageLoader::ReadOptions());
        });
    });
    EXPECT_EQ(printed.toStdString(), "");
    if (!cause) {
        EXPECT_EQ(text, QString());
        return;
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to decode file: ") + path + QStringLiteral(": ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(cause))) << text.toStdString();
}

QString dataPath(const QString& name)
{
    return QStringLiteral(VX_IMAGE_TEST_DATA "/") + name;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.toString();
    }
    return QString();
}

QByteArray printedBy(const std::function<void()>& action)
{
    QTemporaryFile file;
    // The action is not run here; the non-empty text makes a caller that expects silence fail.
    if (!file.open())
        return "cannot capture the standard error";
    // Text buffered earlier must reach the old target, or it would count as the action's.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    struct Restore
    {
        int saved;
        ~Restore()
        {
            std::fflush(stderr);
            ::dup2(saved, 2);
            ::close(saved);
        }
    } restore{saved};
    action();
    std::fflush(stderr);
    // The duplicated descriptor shares its offset with the file, which the writes left at their
    // end. The result is read before `restore` and then the file are destroyed.
    file.seek(0);
    return file.readAll();
}

QList<QRgb> pixels(const QImage& image)
{
    QList<QRgb> result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            result.append(image.pixel(x, y));
    return result;
}

QImage randomImage(int width, int height, int colors, unsigned seed)
{
    std::mt19937 random(seed);
    QList<QRgb> palette;
    for (int i = 0; i < colors; ++i)
        palette.append(QRgb(random()));
    QImage image(width, height, QImage::Format_ARGB32);
    // `colors` must be at least 1, as the index is a remainder by it.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, palette[int(random() % unsigned(colors))]);
    return image;
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit then fails with EFBIG
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    mOld[0] = old.rlim_cur;
    mOld[1] = old.rlim_max;
    // Only the soft limit is lowered; with the hard one kept, an unprivileged process may raise it
    // again in the destructor.
    rlimit limit = old;
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit old{};
    old.rlim_cur = rlim_t(mOld[0]);
    old.rlim_max = rlim_t(mOld[1]);
    setrlimit(RLIMIT_FSIZE, &old);
}

} // namespace imagetest
