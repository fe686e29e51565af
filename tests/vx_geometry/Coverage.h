#pragma once

#include "geometry/GPolygon.h"
#include "geometry/ShapeWithHoles.h"

#include <QImage>
#include <QList>

#include <algorithm>

using namespace vx;

// Rasterising shapes by point sampling, to compare what two sets of shapes cover. Samples sit at the
// quarter points of every pixel ((x + 1/4, y + 1/4), (x + 3/4, y + 1/4), ...), which never lie on a
// traced outline (those run along whole pixel coordinates), while simplified outlines may pass
// through them; so a boundary is reported apart from the inside.
namespace coverage {

enum class Place
{
    Outside,
    Boundary,
    Inside
};

// The place of the point (sx, sy), given in quarter pixels, relative to the closed polygon, inside
// meaning a non-zero winding number.
inline Place placeOf(const GPolygon& polygon, qint64 sx, qint64 sy)
{
    const qsizetype n = polygon.size();
    int winding = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 ax = 4 * qint64(polygon[i].x()), ay = 4 * qint64(polygon[i].y());
        const qint64 bx = 4 * qint64(polygon[(i + 1) % n].x()), by = 4 * qint64(polygon[(i + 1) % n].y());
        const qint64 cross = (bx - ax) * (sy - ay) - (by - ay) * (sx - ax);
        if (cross == 0 && sx >= std::min(ax, bx) && sx <= std::max(ax, bx) && sy >= std::min(ay, by)
            && sy <= std::max(ay, by))
            return Place::Boundary;
        // Sunday's crossing rule for the winding number.
        if (ay <= sy) {
            if (by > sy && cross > 0)
                ++winding;
        } else if (by <= sy && cross < 0) {
            --winding;
        }
    }
    return winding != 0 ? Place::Inside : Place::Outside;
}

// The sample is material of the shape: inside (or, with closed true, on) the outer polygon and not
// strictly inside (or, with closed false, on) any hole.
inline bool isMaterial(const GPolygon& outer, const QList<GPolygon>& holes, qint64 sx, qint64 sy, bool closed)
{
    const Place place = placeOf(outer, sx, sy);
    if (place == Place::Outside || (!closed && place == Place::Boundary))
        return false;
    for (const GPolygon& hole : holes) {
        const Place inHole = placeOf(hole, sx, sy);
        if (inHole == Place::Inside || (!closed && inHole == Place::Boundary))
            return false;
    }
    return true;
}

inline bool isMaterial(const QList<ShapeWithHoles>& shapes, qint64 sx, qint64 sy, bool closed)
{
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const ShapeWithHoles& s) { return isMaterial(s.polygon(), s.holeList(), sx, sy, closed); });
}

// The first quarter-point sample of a w x h area that `before` covers (strictly) and `after` does not
// (its outlines counting as covered); (-1, -1) when there is none.
template <typename Before, typename After>
QPoint firstLostSample(int w, int h, Before before, After after)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int q = 0; q < 4; ++q) {
                const qint64 sx = 4 * qint64(x) + 1 + 2 * (q & 1);
                const qint64 sy = 4 * qint64(y) + 1 + (q & 2);
                if (before(sx, sy) && !after(sx, sy))
                    return QPoint(int(sx), int(sy));
            }
        }
    }
    return QPoint(-1, -1);
}

} // namespace coverage
