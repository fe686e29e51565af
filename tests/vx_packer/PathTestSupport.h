#pragma once

#include "packer/CellRaster.h"

#include <polyclipping/clipper.hpp>

#include <QThreadPool>

#include <cmath>
#include <ostream>
#include <random>

using namespace vx;

namespace packertest {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

constexpr cInt kUnit = 10000; // packing units per pixel

// Clockwise (on screen, y down) rectangle of pixel coordinates, in packing units.
inline Path rectPath(cInt x, cInt y, cInt w, cInt h)
{
    return Path{{x * kUnit, y * kUnit},
                {(x + w) * kUnit, y * kUnit},
                {(x + w) * kUnit, (y + h) * kUnit},
                {x * kUnit, (y + h) * kUnit}};
}

inline Path reversed(Path path)
{
    ClipperLib::ReversePath(path);
    return path;
}

inline Path scaled(const Path& pixels)
{
    Path out;
    for (const IntPoint& p : pixels)
        out.emplace_back(p.X * kUnit, p.Y * kUnit);
    return out;
}

// A star-like simple polygon about (cx, cy): `count` vertices at seeded random radii between rMin and
// rMax, clockwise on screen. Concave for most seeds.
inline Path starPath(std::mt19937& random, int count, double cx, double cy, double rMin, double rMax)
{
    std::uniform_real_distribution<double> radius(rMin, rMax);
    Path path;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / count;
        const double r = radius(random);
        path.emplace_back(cInt(cx + r * std::cos(angle)), cInt(cy + r * std::sin(angle)));
    }
    if (!ClipperLib::Orientation(path))
        ClipperLib::ReversePath(path);
    return path;
}

// A round outline of `count` vertices about (cx, cy) in pixels: radius r with `lobes` waves of `wave`
// pixels and up to half a pixel of seeded noise, clockwise on screen, in packing units. Like the outline of
// a traced sprite or of a free block after some placements.
inline Path wavyPath(std::mt19937& random, int count, double cx, double cy, double r, double wave, int lobes)
{
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    Path path;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / count;
        const double d = r + wave * std::sin(lobes * angle) + noise(random);
        path.emplace_back(std::llround((cx + d * std::cos(angle)) * kUnit),
                          std::llround((cy + d * std::sin(angle)) * kUnit));
    }
    if (!ClipperLib::Orientation(path))
        ClipperLib::ReversePath(path);
    return path;
}

// Area of the result of one Clipper operation on two path sets, in square units.
inline double resultArea(ClipperLib::ClipType op, const Paths& subject, const Paths& clip,
                         ClipperLib::PolyFillType fill)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    Paths result;
    clipper.Execute(op, result, fill, fill);
    double area = 0;
    for (const Path& path : result)
        area += ClipperLib::Area(path);
    return area;
}

// Area covered by a path set with the positive fill rule.
inline double filledArea(const Paths& paths)
{
    return resultArea(ClipperLib::ctUnion, paths, Paths{}, ClipperLib::pftPositive);
}

// Area of the region covered (non-zero) by exactly one of the two path sets.
inline double xorArea(const Paths& a, const Paths& b)
{
    return resultArea(ClipperLib::ctXor, a, b, ClipperLib::pftNonZero);
}

inline Paths translated(const Paths& paths, cInt dx, cInt dy)
{
    Paths out = paths;
    for (Path& path : out) {
        for (IntPoint& p : path) {
            p.X += dx;
            p.Y += dy;
        }
    }
    return out;
}

// Winding-number test against a path set: 1 inside (non-zero sum of windings > 0), 0 outside, -1 when
// the point lies on an edge of any path.
inline int pointInPaths(const IntPoint& point, const Paths& paths)
{
    int winding = 0;
    for (const Path& path : paths) {
        const int in = ClipperLib::PointInPolygon(point, path);
        if (in < 0)
            return -1;
        if (in > 0)
            winding += ClipperLib::Orientation(path) ? 1 : -1;
    }
    return winding > 0 ? 1 : 0;
}

// The pixel centres a sprite covers, its border first, as the packer probes them on a cell raster.
inline Path cellCentres(const Paths& sprite)
{
    Path border;
    Path inside;
    CellRaster(sprite, 0.0).setCentres(border, inside);
    border.insert(border.end(), inside.begin(), inside.end());
    return border;
}

// Restores the global pool's size after a test changes it.
class PoolSize
{
public:
    PoolSize()
        : mSaved(QThreadPool::globalInstance()->maxThreadCount())
    {
    }
    ~PoolSize() { QThreadPool::globalInstance()->setMaxThreadCount(mSaved); }
    PoolSize(const PoolSize&) = delete;
    PoolSize& operator=(const PoolSize&) = delete;
    void set(int threads) { QThreadPool::globalInstance()->setMaxThreadCount(threads); }

private:
    int mSaved;
};

} // namespace packertest
