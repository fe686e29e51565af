#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>

// Masks shared by the geometry benchmarks.
namespace benchmasks {

// A size x size alpha mask of anti-aliased discs, one per 32 x 32 cell, every other one with a hole,
// some of them touching their neighbours.
inline QImage islandMask(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    image.fill(0);
    std::mt19937 random(4096);
    const int cell = 32;
    for (int cy = 0; cy < size / cell; ++cy) {
        for (int cx = 0; cx < size / cell; ++cx) {
            const double radius = 6.0 + double(random() % 1100) / 100.0; // up to 17: may touch
            const double hole = (cx + cy) % 2 ? radius * 0.45 : 0.0;
            const double centreX = cx * cell + 16 + double(random() % 7) - 3.0;
            const double centreY = cy * cell + 16 + double(random() % 7) - 3.0;
            for (int y = int(centreY - radius - 1); y <= int(centreY + radius + 1); ++y) {
                if (y < 0 || y >= size)
                    continue;
                uchar* line = image.scanLine(y);
                for (int x = int(centreX - radius - 1); x <= int(centreX + radius + 1); ++x) {
                    if (x < 0 || x >= size)
                        continue;
                    const double d = std::hypot(x + 0.5 - centreX, y + 0.5 - centreY);
                    double coverage = std::clamp(radius - d + 0.5, 0.0, 1.0);
                    if (hole > 0.0)
                        coverage = std::min(coverage, std::clamp(d - hole + 0.5, 0.0, 1.0));
                    line[x] = std::max(line[x], uchar(std::lround(coverage * 255.0)));
                }
            }
        }
    }
    return image;
}

// One wavy disc filling most of a size x size mask: its traced outline is a single long staircase.
inline QImage wavyDiscMask(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    for (int y = 0; y < size; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size; ++x) {
            const double dx = x - size / 2.0;
            const double dy = y - size / 2.0;
            const double angle = std::atan2(dy, dx);
            const double radius = size * (0.4 + 0.015 * std::sin(angle * 200.0) + 0.005 * std::sin(angle * 37.0));
            line[x] = std::hypot(dx, dy) < radius ? 255 : 0;
        }
    }
    return image;
}

// Grass: thin slanted blades, a few pixels wide at the root and tapering to a point, as on the alpha
// cards of foliage. Their tips are where the extended sides of a reduced outline meet at a narrow
// angle.
inline QImage bladesMask(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    image.fill(0);
    std::mt19937 random(1163);
    const int spacing = 12;
    for (int row = 0; row + 1 < size / 256; ++row) {
        const int rootY = (row + 1) * 256 - 8;
        for (int rootX = 8; rootX + 8 < size; rootX += spacing) {
            const double height = 120.0 + double(random() % 120);
            const double lean = (double(random() % 100) - 50.0) / 100.0; // tip offset per height
            const double rootWidth = 3.0 + double(random() % 300) / 100.0;
            for (int dy = 0; dy < int(height); ++dy) {
                const double t = dy / height;
                const double centre = rootX + lean * dy * 0.3;
                const double half = rootWidth * (1.0 - t) * 0.5;
                const int y = rootY - dy;
                for (int x = int(centre - half - 1); x <= int(centre + half + 1); ++x) {
                    if (x < 0 || x >= size || y < 0)
                        continue;
                    const double coverage = std::clamp(half - std::abs(x + 0.5 - centre) + 0.5, 0.0, 1.0);
                    uchar& pixel = image.scanLine(y)[x];
                    pixel = std::max(pixel, uchar(std::lround(coverage * 255.0)));
                }
            }
        }
    }
    return image;
}

} // namespace benchmasks
