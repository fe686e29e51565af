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
            const double radius = 6.0 + double(random() % 1100) / 100.0;  // up to 17: may touch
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

} // namespace benchmasks
