// Usage: bench_png_writer [level ...]   (default: levels 0 to 8)
// Builds a seeded 4096 x 4096 atlas like the packer writes (texture islands of gradients, noise and
// hard-edged patterns on a transparent background) and writes it at each PNG optimisation level.
#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

using namespace vx;

namespace {

// All randomness comes from one generator, so the same build gives the same atlas for a given
// seed. Adding, removing or reordering a draw changes everything drawn after it.
QImage makeAtlas(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QImage atlas(size, size, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    QPainter painter(&atlas);
    painter.setRenderHint(QPainter::Antialiasing);
    // Islands on a loose grid with gaps, as a packer leaves them.
    const int cell = 512;
    // Whole cells only: a size of 4096 gives 8 x 8 cells, so 64 islands.
    for (int gy = 0; gy < size / cell; ++gy) {
        for (int gx = 0; gx < size / cell; ++gx) {
            const int margin = 8 + int(random() % 40);
            // The margin is 8 to 47 pixels and each side loses up to 119 more, so a side measures
            // 299 to 496 pixels. Neighbouring islands stay at least 16 pixels apart.
            const QRect box(gx * cell + margin, gy * cell + margin, cell - 2 * margin - int(random() % 120),
                            cell - 2 * margin - int(random() % 120));
            QPainterPath island;
            island.addRoundedRect(box, 20 + random() % 80, 20 + random() % 80);
            const int kind = int(random() % 3);
            if (kind == 0) {
                QLinearGradient gradient(box.topLeft(), box.bottomRight());
                gradient.setColorAt(0, QColor::fromRgb(random()));
                gradient.setColorAt(1, QColor::fromRgb(random()));
                painter.fillPath(island, gradient);
            } else if (kind == 1) {
                QImage noise(box.size(), QImage::Format_ARGB32);
                const QRgb base = QRgb(random()) | 0xff000000u;
                for (int y = 0; y < noise.height(); ++y) {
                    for (int x = 0; x < noise.width(); ++x) {
                        // One offset from -12 to 11 is added to all three channels, which varies
                        // brightness around the base colour. The clamp matters near the ends: red
                        // 250 plus 11 stays at 255, where qRgb would otherwise wrap 261 round to
                        // 5.
                        const int n = int(random() % 24) - 12;
                        noise.setPixel(x, y,
                                       qRgb(qBound(0, qRed(base) + n, 255), qBound(0, qGreen(base) + n, 255),
                                            qBound(0, qBlue(base) + n, 255)));
                    }
                }
                painter.setClipPath(island);
                painter.drawImage(box.topLeft(), noise);
                // Clipping must be off again before the next island, or a gradient fill there
                // would be cut to this shape.
                painter.setClipping(false);
            } else {
                painter.setClipPath(island);
                // Tiles may reach past the box, and the clip path trims them. The colour
                // alternates with each step of 32: x + y = 100 gives 3, odd, a random colour; 132
                // gives 4, even, dark grey.
                for (int y = box.top(); y < box.bottom(); y += 32)
                    for (int x = box.left(); x < box.right(); x += 32)
                        painter.fillRect(QRect(x, y, 32, 32),
                                         ((x + y) / 32) % 2 ? QColor::fromRgb(random()) : QColor(40, 40, 40));
                painter.setClipping(false);
            }
        }
    }
    return atlas;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QList<int> levels;
    // Text that is not a number counts as level 0, which is what toInt returns on failure.
    for (int i = 1; i < argc; ++i)
        levels.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (levels.isEmpty())
        levels = {0, 1, 2, 3, 4, 5, 6, 7, 8};

    QElapsedTimer timer;
    timer.start();
    // Built once and shared by all levels, so their times and byte counts compare the same pixels.
    const QImage atlas = makeAtlas(4096, 2026);
    std::printf("atlas 4096x4096 ARGB32 built in %.1f s\n", double(timer.elapsed()) / 1000.0);
    std::printf("%-6s %12s %14s\n", "level", "seconds", "bytes");
    // Shows the header before the first slow write, even when the output goes to a pipe or file.
    std::fflush(stdout);

    // The folder and the images in it are removed when main returns.
    QTemporaryDir dir;
    for (const int level : levels) {
        const QString path = dir.filePath(QStringLiteral("atlas%1.png").arg(level));
        QtUniversalImageLoader::WriteOptions options;
        options.pngOptimizationLevel = level;
        // Restarted for each level so that only the write is timed.
        timer.restart();
        try {
            QtUniversalImageLoader::ImageLoader::instance()->write(path, QStringLiteral("png"), atlas, options);
        } catch (const Error& e) {
            std::printf("%-6d failed: %s\n", level, qPrintable(e.toString()));
            // A failed level gets its own row and the remaining levels still run; the exit status
            // stays 0.
            continue;
        }
        std::printf("%-6d %12.2f %14lld\n", level, double(timer.elapsed()) / 1000.0, QFileInfo(path).size());
        std::fflush(stdout);
    }
    return 0;
}
