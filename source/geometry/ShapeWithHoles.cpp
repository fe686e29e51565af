/*
 * Holds a region as an outer outline plus holes and keeps its doubled net area beside them, set up
 * by the constructor and lowered by addHole, so that reading the area walks no points. Moving and
 * turning rewrite the points and leave that area alone. Equality and hashing go by the stored
 * vertex order, so sortPolygons has to run before either when outlines may start at different
 * points. The list functions loop over the shapes and combine their results.
 */
#include "geometry/ShapeWithHoles.h"

#include <QHash>
#include <QSet>

#include <cstdlib>

namespace vx {

namespace {

constexpr quint64 kGoldenRatio = 0x9e3779b9;

qint64 magnitude(qint64 value)
{
    return value < 0 ? -value : value;
}

quint32 rotateLeft16(quint32 value)
{
    // The halves swap places: 0x12345678 becomes 0x56781234.
    return (value << 16) | (value >> 16);
}

} // namespace

ShapeWithHoles::ShapeWithHoles(const GPolygon& outer, const QList<GPolygon>& holes, const QSize& imageSize)
    : mPolygon(outer)
    , mImageSize(imageSize)
    , mAreaTimes2(outer.areaTimes2())
{
    if (!mPolygon.isClockwise()) {
        mPolygon = GPolygon();
        return;
    }
    for (const GPolygon& hole : holes) {
        // The size test is needed beside the orientation test: fewer than 3 points enclose
        // nothing, so they do not count as clockwise and would pass as a hole.
        if (hole.size() >= 3 && !hole.isClockwise()) {
            mHoles.append(hole);
            // A counter-clockwise hole has a negative doubled area, hence the magnitude: a 10 x 10
            // outer square (200) with a 2 x 2 hole (-8) leaves 192.
            mAreaTimes2 -= magnitude(hole.areaTimes2());
        }
    }
}

int ShapeWithHoles::vertexCount() const
{
    qsizetype count = mPolygon.size();
    for (const GPolygon& hole : mHoles)
        count += hole.size();
    return int(count);
}

PointList ShapeWithHoles::allVertices() const
{
    PointList points;
    points.reserve(vertexCount());
    points += mPolygon;
    for (const GPolygon& hole : mHoles)
        points += hole;
    return points;
}

PointList ShapeWithHoles::uniqueVertices() const
{
    PointList points;
    QSet<QPoint> seen;
    seen.reserve(vertexCount());
    const auto take = [&](const GPolygon& polygon) {
        for (const QPoint& p : polygon) {
            // The set only answers whether a point was seen; the list keeps the order, which the
            // set would lose.
            if (!seen.contains(p)) {
                seen.insert(p);
                points.append(p);
            }
        }
    };
    take(mPolygon);
    for (const GPolygon& hole : mHoles)
        take(hole);
    return points;
}

void ShapeWithHoles::addHole(const GPolygon& hole)
{
    mHoles.append(hole);
    mAreaTimes2 -= magnitude(hole.areaTimes2());
}

void ShapeWithHoles::translate(int dx, int dy)
{
    mPolygon.translate(dx, dy);
    for (GPolygon& hole : mHoles)
        hole.translate(dx, dy);
}

void ShapeWithHoles::rotate(int angle)
{
    rotateInBox(angle, QSize(0, 0));
}

void ShapeWithHoles::rotateInBox(int angle, const QSize& box)
{
    mPolygon = mPolygon.rotatedInBox(angle, box);
    for (GPolygon& hole : mHoles)
        hole = hole.rotatedInBox(angle, box);
}

GPolygon ShapeWithHoles::sortPolygon(const GPolygon& polygon)
{
    const qsizetype n = polygon.size();
    if (n < 2)
        return polygon;
    qsizetype start = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const QPoint& p = polygon.at(i);
        const QPoint& best = polygon.at(start);
        // The strict comparison keeps the earliest of several equal top-left points.
        if (p.y() < best.y() || (p.y() == best.y() && p.x() < best.x()))
            start = i;
    }
    if (start == 0)
        return polygon;
    GPolygon result;
    result.reserve(n);
    // Joining the tail to the head keeps the cycle and its orientation: (5,5) (0,5) (0,0) (5,0)
    // has start 2 and becomes (0,0) (5,0) (5,5) (0,5).
    result += polygon.mid(start);
    result += polygon.mid(0, start);
    return result;
}

void ShapeWithHoles::sortPolygons()
{
    // Only the start of each outline changes. The holes keep their order in the list, so shapes
    // with the same holes listed differently still compare unequal.
    mPolygon = sortPolygon(mPolygon);
    for (GPolygon& hole : mHoles)
        hole = sortPolygon(hole);
}

bool ShapeWithHoles::operator==(const ShapeWithHoles& other) const
{
    return mPolygon == other.mPolygon && mHoles == other.mHoles && mImageSize == other.mImageSize
           && mAreaTimes2 == other.mAreaTimes2;
}

// Boost-style hash_combine over the vertices (golden-ratio constant), mixed with the image size.
size_t qHash(const ShapeWithHoles& shape, size_t seed) noexcept
{
    quint64 h = 0;
    const auto combine = [&h](const GPolygon& polygon) {
        for (const QPoint& p : polygon)
            h ^= quint64(qHash(p, 0)) + kGoldenRatio + (h << 6) + (h >> 2);
    };
    combine(shape.polygon());
    for (const GPolygon& hole : shape.holeList())
        combine(hole);
    // Only the low 32 bits of the vertex hash go on from here.
    const quint32 t = rotateLeft16(quint32(h) ^ quint32(seed));
    // The same combining step as for the vertices, begun from zero, where the shift terms vanish;
    // the height is then mixed in with them, so that width and height are not interchangeable.
    const quint64 c = quint64(::qHash(shape.imageSize().width(), 0)) + kGoldenRatio;
    const quint64 d = c ^ (quint64(::qHash(shape.imageSize().height(), 0)) + kGoldenRatio + (c << 6) + (c >> 2));
    return t ^ quint32(d);
}

int ShapeList::vertexCount() const
{
    int count = 0;
    for (const ShapeWithHoles& shape : *this)
        count += shape.vertexCount();
    return count;
}

QRect ShapeList::boundingRect() const
{
    // Grows over the outer outlines in pixel counts: points at x 2 and 7 give width 6, which the
    // final adjustment turns into the extent 5.
    QRect rect;
    for (const ShapeWithHoles& shape : *this) {
        if (!shape.polygon().isEmpty())
            rect |= shape.polygon().boundingRect();
    }
    // QPolygon::boundingRect counts pixels (a single point is 1 x 1); vertices lie on grid lines.
    return rect.adjusted(0, 0, -1, -1);
}

void ShapeList::translate(int dx, int dy)
{
    for (ShapeWithHoles& shape : *this)
        shape.translate(dx, dy);
}

void ShapeList::rotate(int angle)
{
    rotateInBox(angle, QSize(0, 0));
}

void ShapeList::rotateInBox(int angle, const QSize& box)
{
    for (ShapeWithHoles& shape : *this)
        shape.rotateInBox(angle, box);
}

size_t qHash(const ShapeList& shapes, size_t seed) noexcept
{
    quint64 h = 0;
    // Each shape's hash is cut to 32 bits before it is mixed in. The shifts make the result depend
    // on the order of the shapes; an empty list leaves h at 0 and returns the low 32 bits of the
    // seed.
    for (const ShapeWithHoles& shape : shapes)
        h ^= (h << 6) + (h >> 2) + quint64(quint32(qHash(shape, 0) + kGoldenRatio));
    return quint32(h) ^ quint32(seed);
}

} // namespace vx
