// Usage: bench_jpeg_scans
// What decoding a JPEG may cost against what a picture of its size costs. Reads, through the image
// loader as a run reads a texture, real pictures (photo-like, and noise at quality 100, the costliest
// picture of a size) and files a stranger may make within the scans a component may have: a first scan
// and its refinement sent again and again (each a pass over every coefficient of every block, for a few
// bytes of a flat picture, or for all of noise's), a flat grey picture with its last scan sent
// 20,000 times, an arithmetic-coded picture whose coefficients cost the most to decode with its scans
// sent once and 8 times, and noise with a restart marker after every block of its 64 scans. Prints each file's size,
// the time and processor time the read took, and whether it was read or refused (with the cause).
#include "JpegFiles.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace vx;

namespace {

// Smooth shades with a little grain, as a photograph's texture has, in libjpeg's progressive scans.
QByteArray photoLike(int side)
{
    unsigned seed = 777;
    return vxtest::writtenByLibjpeg(
        side, side, 3, JCS_RGB,
        [](jpeg_compress_struct* info) {
            jpeg_set_quality(info, 90, TRUE);
            jpeg_simple_progression(info);
        },
        [](jpeg_compress_struct*) {},
        [&](int y, JSAMPLE* samples) {
            for (int x = 0; x < side; ++x) {
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1103515245u + 12345u;
                    const double shade = 128 + 90 * std::sin((x * (c + 1) + y * 2) / 300.0);
                    samples[x * 3 + c] = JSAMPLE(std::lround(shade) + int((seed >> 16) % 9) - 4);
                }
            }
        });
}

// Samples whose every AC coefficient at quality 100 is about +-24 in every block (so bit 1 and up of
// each is not zero, and a refinement of bit 0 finds every coefficient of its band already known),
// each block's signs its own: 128 plus the inverse DCT of those coefficients, in YCbCr as it is coded.
QByteArray everyCoefficientKnown(int side, const std::vector<jpeg_scan_info>& scans)
{
    // basis[k * 64 + p]: coefficient k (row-major u, v) at pixel p (row y, column x) of a block.
    std::vector<double> basis(64 * 64);
    const auto cosine = [](std::size_t position, std::size_t frequency) {
        return std::cos(double((2 * position + 1) * frequency) * M_PI / 16);
    };
    for (std::size_t k = 0; k < 64; ++k) {
        const std::size_t u = k / 8;
        const std::size_t v = k % 8;
        for (std::size_t p = 0; p < 64; ++p) {
            basis[k * 64 + p] = 0.25 * (u == 0 ? M_SQRT1_2 : 1) * (v == 0 ? M_SQRT1_2 : 1) * cosine(p % 8, u)
                                * cosine(p / 8, v);
        }
    }
    std::vector<double> rows(std::size_t(side) * 8 * 3);
    unsigned seed = 4242;
    return vxtest::writtenByLibjpeg(
        side, side, 3, JCS_YCbCr,
        [&](jpeg_compress_struct* info) {
            jpeg_set_quality(info, 100, TRUE);
            for (int c = 0; c < 3; ++c) {
                info->comp_info[c].h_samp_factor = 1;
                info->comp_info[c].v_samp_factor = 1;
            }
            info->scan_info = scans.data();
            info->num_scans = int(scans.size());
        },
        [](jpeg_compress_struct*) {},
        [&](int y, JSAMPLE* samples) {
            if (y % 8 == 0) {
                std::fill(rows.begin(), rows.end(), 128.0);
                const auto width = std::size_t(side);
                for (std::size_t bx = 0; bx < width / 8; ++bx) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        for (std::size_t k = 1; k < 64; ++k) {
                            seed = seed * 1103515245u + 12345u;
                            const double coefficient = ((seed >> 16) & 1) ? 24 : -24;
                            for (std::size_t p = 0; p < 64; ++p)
                                rows[((p / 8) * width + bx * 8 + p % 8) * 3 + c] += coefficient * basis[k * 64 + p];
                        }
                    }
                }
            }
            const std::size_t row = std::size_t(y % 8) * std::size_t(side) * 3;
            for (std::size_t i = 0; i < std::size_t(side) * 3; ++i)
                samples[i] = JSAMPLE(std::clamp<long>(std::lround(rows[row + i]), 0, 255));
        });
}

// Each colour component's first scan of its AC coefficients (bits 1 and up) and their refinement
// (bit 0) sent `pairs` times in all: 1 + 2 * pairs scans of each component, each a pass over all its
// coefficients.
QByteArray refinedAgainAndAgain(int side, int pairs)
{
    std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c) {
        scans.push_back({1, {c}, 1, 63, 0, 1});
        scans.push_back({1, {c}, 1, 63, 1, 0});
    }
    QByteArray bytes = everyCoefficientKnown(side, scans);
    // The last component's pair first, so that the earlier pairs keep their numbers.
    for (int c = 2; c >= 0; --c)
        bytes = vxtest::withScansRepeated(bytes, 1 + 2 * c, 2 + 2 * c, pairs - 1);
    return bytes;
}

// Noise at quality 100, every component at full resolution, each component's AC scan sent `times` in all.
QByteArray noiseSentAgain(int side, int times)
{
    std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c)
        scans.push_back({1, {c}, 1, 63, 0, 0});
    QByteArray bytes = vxtest::pictureJpeg(side, 3, true, 100, scans);
    for (int c = 2; c >= 0; --c)
        bytes = vxtest::withScansRepeated(bytes, 1 + c, 1 + c, times - 1);
    return bytes;
}

// A colour picture whose every AC coefficient is 16,384, arithmetic-coded in a DC scan and an AC scan for
// each component, each AC scan sent `times` in all: the coder learns the value, and each coefficient
// costs some thirty steps of decoding for a bit of file.
QByteArray arithmeticLarge(int side, int times)
{
    vxtest::Rewriting how;
    how.scans = {{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c)
        how.scans.push_back({1, {c}, 1, 63, 0, 0});
    how.arithmetic = true;
    how.change = [](JCOEF* block) { std::fill(block + 1, block + DCTSIZE2, JCOEF(16384)); };
    QByteArray bytes = vxtest::rewrittenJpeg(vxtest::pictureJpeg(side, 3, false, 75), how);
    for (int c = 2; c >= 0; --c)
        bytes = vxtest::withScansRepeated(bytes, 1 + c, 1 + c, times - 1);
    return bytes;
}

// Grey noise at quality 100 in a scan for each coefficient, a restart marker after every block.
QByteArray restartedNoise(int side)
{
    vxtest::Rewriting how;
    how.scans = vxtest::scanOfEachCoefficient();
    how.restartBlocks = 1;
    return vxtest::rewrittenJpeg(vxtest::pictureJpeg(side, 1, true, 100), how);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const struct
    {
        const char* name;
        std::function<QByteArray()> make;
    } cases[] = {
        {"photo-like 2048 x 2048, progressive, quality 90", [] { return photoLike(2048); }},
        {"noise 2048 x 2048, progressive, quality 100",
         [] {
             return vxtest::writtenByLibjpeg(
                 2048, 2048, 3, JCS_RGB,
                 [](jpeg_compress_struct* info) {
                     jpeg_set_quality(info, 100, TRUE);
                     jpeg_simple_progression(info);
                 },
                 [](jpeg_compress_struct*) {},
                 [seed = 99u](int, JSAMPLE* samples) mutable {
                     for (int i = 0; i < 2048 * 3; ++i) {
                         seed = seed * 1103515245u + 12345u;
                         samples[i] = JSAMPLE((seed >> 16) & 0xff);
                     }
                 });
         }},
        {"noise 2048 x 2048, sequential, quality 100", [] { return vxtest::pictureJpeg(2048, 3, true, 100); }},
        {"every coefficient known 2048 x 2048, progressive, quality 100",
         [] {
             return everyCoefficientKnown(2048, {{3, {0, 1, 2}, 0, 0, 0, 0},
                                                 {1, {0}, 1, 63, 0, 1},
                                                 {1, {1}, 1, 63, 0, 1},
                                                 {1, {2}, 1, 63, 0, 1},
                                                 {1, {0}, 1, 63, 1, 0},
                                                 {1, {1}, 1, 63, 1, 0},
                                                 {1, {2}, 1, 63, 1, 0}});
         }},
        {"the same, its first scan and refinement sent 4 times a component",
         [] { return refinedAgainAndAgain(2048, 4); }},
        {"the same, its first scan and refinement sent 31 times a component",
         [] { return refinedAgainAndAgain(2048, 31); }},
        {"noise 1024 x 1024, quality 100, its AC scans sent 63 times", [] { return noiseSentAgain(1024, 63); }},
        {"flat grey 4096 x 4096, its AC scan sent 20,001 times", [] { return vxtest::repeatedScanJpeg(4096, 20000); }},
        {"every AC coefficient 16,384 2048 x 2048, arithmetic, progressive", [] { return arithmeticLarge(2048, 1); }},
        {"the same, each component's AC scan sent 8 times", [] { return arithmeticLarge(2048, 8); }},
        {"noise 2048 x 2048 grey, quality 100, a scan a coefficient, restart every block",
         [] { return restartedNoise(2048); }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texture.jpg"));
    for (const auto& c : cases) {
        const QByteArray bytes = c.make();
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
            outcome = QStringLiteral("refused: ")
                      + error.toString().mid(error.toString().indexOf(path) + path.size() + 2);
        }
        const double seconds = double(std::clock() - processor) / CLOCKS_PER_SEC;
        std::printf("%-70s %10lld bytes: %6.2f s, %6.2f s of processor time, %s\n", c.name,
                    static_cast<long long>(bytes.size()), double(wall.elapsed()) / 1000.0, seconds,
                    qPrintable(outcome));
        std::fflush(stdout);
    }
    return 0;
}
