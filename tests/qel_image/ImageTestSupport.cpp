#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"

#include <QFile>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace vx;

namespace imagetest {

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
    if (!file.open())
        return "cannot capture the standard error";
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
