// Time and peak memory of the transparency fill on atlas-like images.
//
// An atlas is cut-out islands on a transparent background: "sparse" islands are solid, "noisy"
// islands have every other pixel or so transparent, like alpha-tested foliage, which makes the first
// round's frontier nearly as large as the islands themselves. Each case runs in a child process of
// its own; peak memory is the growth of its resident set during the fill (the image itself exists
// before the fill starts), read from /proc/self/status after resetting the high-water mark.
//
// Usage: bench_transparency_fill [size ...]   (default 4096 8192 16384)

#include "qel_tools/image/GTransparencyFill.h"

#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace vx;

namespace {

long long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stoll(line.substr(length + 1));
    }
    return -1;
}

void resetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
}

QImage atlas(int side, bool noisy, unsigned seed)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(0);
    std::mt19937 random(seed);
    // About 45 % of the area covered by islands of 1/64 to 1/16 of the side, with gaps between them.
    const int islands = 900;
    for (int i = 0; i < islands; ++i) {
        const int w = side / 64 + int(random() % unsigned(side / 16));
        const int h = side / 64 + int(random() % unsigned(side / 16));
        const int x0 = int(random() % unsigned(side - w));
        const int y0 = int(random() % unsigned(side - h));
        const QRgb color = qRgba(int(random() % 256), int(random() % 256), int(random() % 256), 255);
        for (int y = y0; y < y0 + h; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = x0; x < x0 + w; ++x)
                line[x] = (noisy && (random() & 1)) ? (color & 0x00ffffffu) : color;
        }
    }
    return image;
}

void run(int side, bool noisy, uint rounds)
{
    QImage image = atlas(side, noisy, unsigned(side));
    const long long before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    GTransparencyFill fill(std::move(image), GQImageEnhancements::ARGB8888, rounds);
    // Kept until the figures are taken, so that freeing the image is not timed.
    const QImage result = fill.run(); // clazy:exclude=unused-non-trivial-variable
    const qint64 ms = timer.elapsed();
    const long long peak = statusKiB("VmHWM:");
    const double fullQueueMiB = double(side) * side * 4 / (1 << 20);
    std::printf("%6d x %-6d %-6s rounds %6u: %7lld ms, peak growth %7.1f MiB (queue %7.1f MiB; "
                "one index per pixel would be %6.0f MiB)\n",
                side, side, noisy ? "noisy" : "sparse", rounds, static_cast<long long>(ms),
                double(peak - before) / 1024, double(fill.peakQueueBytes()) / (1 << 20), fullQueueMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QList<int> sides;
    for (int i = 1; i < argc; ++i)
        sides.append(std::atoi(argv[i]));
    if (sides.isEmpty())
        sides = {4096, 8192, 16384};
    for (const int side : sides) {
        // 8 rounds: a typical spacing between meshes; all rounds: every transparent pixel is filled.
        for (const uint rounds : {8u, 100000u}) {
            for (const bool noisy : {false, true}) {
                const pid_t child = fork();
                if (child == 0) {
                    run(side, noisy, rounds);
                    _exit(0);
                }
                int status = 0;
                waitpid(child, &status, 0);
            }
        }
    }
    return 0;
}
