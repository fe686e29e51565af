// Usage: bench_jpeg_scans [repeats ...]   (default: 0 20000 100000)
// A progressive JPEG may send one scan again and again, each repeat costing the decoder a pass over every
// block for 33 bytes of file. Reads a flat grey texture of 4096 x 4096 pixels with its last scan repeated
// so many times through the image loader, as a run reads a texture, and prints its size, the time and
// processor time the read took, and whether it was read or refused (with the cause).
#include "JpegFiles.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace vx;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<int> repeats;
    for (int i = 1; i < argc; ++i)
        repeats.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (repeats.isEmpty())
        repeats = {0, 20000, 100000};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texture.jpg"));
    for (const int count : repeats) {
        const QByteArray bytes = vxtest::repeatedScanJpeg(4096, count);
        QFile file(path);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            return 1;
        file.close();
        QString outcome = QStringLiteral("read");
        QElapsedTimer wall;
        wall.start();
        const std::clock_t processor = std::clock();
        try {
            QtUniversalImageLoader::ImageLoader::instance()->read(path, QtUniversalImageLoader::ReadOptions());
        } catch (const Error& error) {
            outcome = QStringLiteral("refused: ") + error.toString();
        }
        const double seconds = double(std::clock() - processor) / CLOCKS_PER_SEC;
        std::printf("%6d scans, %8lld bytes: %6.2f s, %6.2f s of processor time, %s\n", count + 2,
                    static_cast<long long>(bytes.size()), double(wall.elapsed()) / 1000.0, seconds,
                    qPrintable(outcome));
        std::fflush(stdout);
    }
    return 0;
}
