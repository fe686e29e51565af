#include "packer/SpriteToPack.h"

#include "packer/PackerDebugImageSVG.h"
#include "packer/PackerHelper.h"

#include "geometry/ClipperHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vx {

namespace {

// How far the walls reach beyond the sheet, so that halos of sprites at an edge meet wall all along.
constexpr int kWallOverhang = 20;
constexpr double kSquareJoinMiterLimit = 2.0;
// As ClipperHelper's offsets; square joins do not use it.
constexpr double kArcTolerance = 0.25;

ClipperLib::IntPoint toUnits(const QPoint& position)
{
    return ClipperLib::IntPoint(ClipperLib::cInt(position.x()) * ClipperHelper::kPixelScale,
                                ClipperLib::cInt(position.y()) * ClipperHelper::kPixelScale);
}

// A wall between two pixel corners.
OccupiedSpace::Entry wall(int left, int top, int right, int bottom)
{
    ClipperLib::Path path;
    ClipperHelper::createRect(path, left, top, right - left, bottom - top);
    return OccupiedSpace::Entry::create(path);
}

} // namespace

OccupiedSpace::PathWithBoundingBox::PathWithBoundingBox(const Path& path)
    : boundingBox(ClipperHelper::AABB(path))
    , path(path)
    , outer(ClipperLib::Area(path) > 0.0)
    , units(PackerHelper::unitBounds(path))
    , orientation(ClipperLib::Orientation(path))
    , bands(this->path)
    , blocks(this->path)
{
}

void OccupiedSpace::init(int width, int height, bool closeRight, bool closeBottom, int padding)
{
    mPlaced.clear();
    mBorder.clear();
    mPadding = padding;
    updateTextureSize(width, height, closeRight, closeBottom);
}

void OccupiedSpace::updateTextureSize(int width, int height, bool closeRight, bool closeBottom)
{
    mWidth = width;
    mHeight = height;
    mPlaced.removeIf([this](const Entry& entry) { return mBorder.contains(entry); });
    mBorder.clear();

    const int p = mPadding;
    const int o = kWallOverhang;
    mBorder.append(wall(-o, -o, p, height + o));
    mBorder.append(wall(0, -o, width, p));
    if (closeRight)
        mBorder.append(wall(width - p, -o, width + o, height + o));
    if (closeBottom)
        mBorder.append(wall(0, height - p, width, height + o));
    mPlaced.append(mBorder);
    rebuildIndex();
}

namespace {

// The grid has at most this many cells along the longer side of the sheet, and cells of at least
// kSmallestCell pixels: a halo meets a handful of cells.
constexpr int kCellsPerSide = 64;
constexpr int kSmallestCell = 16;

} // namespace

void OccupiedSpace::rebuildIndex()
{
    CellIndex& index = *mIndex;
    index.cells.clear();
    index.columns = index.rows = 0;
    if (mWidth <= 0 || mHeight <= 0)
        return;
    index.cell = std::max(kSmallestCell, (std::max(mWidth, mHeight) + kCellsPerSide - 1) / kCellsPerSide);
    index.columns = (mWidth + index.cell - 1) / index.cell;
    index.rows = (mHeight + index.cell - 1) / index.cell;
    index.cells.resize(std::size_t(index.columns) * std::size_t(index.rows));
    for (int i = 0; i < mPlaced.size(); ++i)
        addToIndex(i);
}

namespace {

struct CellRange
{
    int left, top, right, bottom;
};

// The cells a pixel box reaches, clamped to the grid. A box of no or negative width still meets boxes
// across the span between its left and right edge (QRect::intersects), so that span counts.
CellRange cellRange(const QRect& box, int cell, int columns, int rows)
{
    const auto clamp = [cell](int pixel, int count) {
        const int c = pixel >= 0 ? pixel / cell : -1;
        return std::clamp(c, 0, count - 1);
    };
    return {clamp(std::min(box.left(), box.right()), columns), clamp(std::min(box.top(), box.bottom()), rows),
            clamp(std::max(box.left(), box.right()), columns), clamp(std::max(box.top(), box.bottom()), rows)};
}

} // namespace

OccupiedSpace::Span OccupiedSpace::spanOf(const QRect& box)
{
    // As QRect::intersects takes a box whose right edge lies more than a pixel left of its left one:
    // from the pixel after the right edge to the one before the left edge. The same for top and bottom.
    const bool turnedX = box.right() < box.left() - 1;
    const bool turnedY = box.bottom() < box.top() - 1;
    return {turnedX ? box.right() + 1 : box.left(), turnedY ? box.bottom() + 1 : box.top(),
            turnedX ? box.left() - 1 : box.right(), turnedY ? box.top() - 1 : box.bottom(), box.isNull()};
}

void OccupiedSpace::addToIndex(int entry)
{
    CellIndex& index = *mIndex;
    if (index.columns == 0)
        return;
    const QRect& box = mPlaced.at(entry)->boundingBox;
    const CellRange r = cellRange(box, index.cell, index.columns, index.rows);
    const CellEntry item{entry, r.left, r.top, spanOf(box)};
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x)
            index.cells[std::size_t(y) * std::size_t(index.columns) + std::size_t(x)].push_back(item);
    }
}

void OccupiedSpace::entriesMeeting(const QRect& box, std::vector<int>& out) const
{
    out.clear();
    const CellIndex& index = *mIndex;
    const Span span = spanOf(box);
    if (index.columns == 0) {
        for (int i = 0; i < mPlaced.size(); ++i) {
            if (meets(spanOf(mPlaced.at(i)->boundingBox), span))
                out.push_back(i);
        }
        return;
    }
    const CellRange r = cellRange(box, index.cell, index.columns, index.rows);
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            for (const CellEntry& item : index.cells[std::size_t(y) * std::size_t(index.columns) + std::size_t(x)]) {
                // An entry in several cells is taken in the first of them the box reaches.
                if (x == std::max(r.left, item.firstColumn) && y == std::max(r.top, item.firstRow)
                    && meets(item.box, span))
                    out.push_back(item.entry);
            }
        }
    }
    if (r.left != r.right || r.top != r.bottom)
        std::sort(out.begin(), out.end());
}

namespace {

// Whether the outline turns back on itself somewhere: a turn of nearly a half circle, an edge of no
// length, or too few vertices to enclose anything. Spikes and needles are such places; an outline
// without any is padded whole by the grown polygon. Taken broadly: a path wrongly taken for one only
// costs its band.
bool turnsBack(const ClipperLib::Path& path)
{
    const std::size_t n = path.size();
    if (n < 3)
        return true;
    for (std::size_t i = 0; i < n; ++i) {
        const ClipperLib::IntPoint& a = path[(i + n - 1) % n];
        const ClipperLib::IntPoint& b = path[i];
        const ClipperLib::IntPoint& c = path[(i + 1) % n];
        const double ex = double(b.X - a.X);
        const double ey = double(b.Y - a.Y);
        const double fx = double(c.X - b.X);
        const double fy = double(c.Y - b.Y);
        if ((ex == 0.0 && ey == 0.0) || (fx == 0.0 && fy == 0.0))
            return true;
        const double dot = ex * fx + ey * fy;
        const double cross = ex * fy - ey * fx;
        // Turning by more than about 175 degrees.
        if (dot < 0.0 && std::abs(cross) <= -dot * 0.1)
            return true;
    }
    return false;
}

// Clipper grows a closed polygon by its filled region, and a spike of no area (an outline running out
// along a line and back, as rounding to whole pixels leaves of a thin tip) fills nothing: its tip may
// get no padding at all. The outline taken as a closed line is padded on both sides of every edge,
// spikes included; united with the grown polygon it gives the whole padding. For outlines without
// spikes the band lies inside the grown polygon, so only the outlines that turn back on themselves get
// one: the bands of the holes of a lattice overlap each other everywhere, and uniting them cost far
// more than everything else the packer does with such a shape.
ClipperLib::Paths paddedOutline(const ClipperLib::Paths& paths, int padding)
{
    ClipperLib::Paths grown;
    ClipperHelper::offsetPaths(PackerHelper::withoutClosingHoles(paths, double(padding) * ClipperHelper::kPixelScale),
                               grown, padding, ClipperLib::jtSquare, kSquareJoinMiterLimit);
    if (padding <= 0)
        return grown;
    ClipperLib::ClipperOffset offset(kSquareJoinMiterLimit, kArcTolerance);
    for (const ClipperLib::Path& path : paths) {
        if (turnsBack(path))
            offset.AddPath(path, ClipperLib::jtSquare, ClipperLib::etClosedLine);
    }
    ClipperLib::Paths band;
    offset.Execute(band, double(padding) * ClipperHelper::kPixelScale);
    ClipperLib::Clipper clipper;
    clipper.AddPaths(grown, ClipperLib::ptSubject, true);
    clipper.AddPaths(band, ClipperLib::ptClip, true);
    ClipperLib::Paths padded;
    clipper.Execute(ClipperLib::ctUnion, padded, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return padded;
}

} // namespace

void OccupiedSpace::addPath(const SpriteToPack* sprite, const QPoint& position, int shapePadding)
{
    Paths padded = paddedOutline(sprite->pathsRef(), shapePadding);
    ClipperHelper::translatePaths(padded, toUnits(position));
    for (const Path& path : padded) {
        mPlaced.append(Entry::create(path));
        addToIndex(int(mPlaced.size()) - 1);
    }
}

void OccupiedSpace::selectSurroundingPlacedPaths(const Paths& paths, Paths& result) const
{
    std::vector<int> near;
    entriesMeeting(ClipperHelper::AABB(paths), near);
    for (int i : near)
        result.push_back(mPlaced.at(i)->path);
}

double OccupiedSpace::overlappingAreaWithPlacedSpritesOrBorder(const SpriteToPack* sprite, const QPoint& position) const
{
    return contactAbove(sprite, position, -std::numeric_limits<double>::infinity()).area;
}

namespace {

thread_local std::vector<int> tNear;

// What contactAbove builds for one position, kept per thread so that its storage serves every position.
struct ContactScratch
{
    OccupiedSpace::Paths moved;
    OccupiedSpace::Paths halo;
    OccupiedSpace::Paths cut;
    OccupiedSpace::Path hull;
    PackerHelper::PathRefs near;
    PackerHelper::PathRefs touching;
    std::vector<const VertexBlocks*> nearBlocks;
    std::vector<const VertexBlocks*> touchingBlocks;
    std::vector<ClipperLib::IntRect> nearBoxes;
    std::vector<ClipperLib::IntRect> touchingBoxes;
    PackerHelper::MeasuredPaths measured;
};
thread_local ContactScratch tScratch;

} // namespace

OccupiedSpace::Contact OccupiedSpace::contactAbove(const SpriteToPack* sprite, const QPoint& position,
                                                   double worthAbove) const
{
    // The halo's box moves with the position by whole pixels (as ClipperHelper::AABB of the moved halo).
    const QRect haloBox = sprite->scoringBox().translated(position);
    std::vector<int>& nearIndices = tNear;
    entriesMeeting(haloBox, nearIndices);
    if (nearIndices.empty())
        return {0.0, true};
    ContactScratch& scratch = tScratch;
    const ClipperLib::IntPoint offset = toUnits(position);
    const auto moveBox = [&offset](const ClipperLib::IntRect& box) {
        return ClipperLib::IntRect{box.left + offset.X, box.top + offset.Y, box.right + offset.X,
                                   box.bottom + offset.Y};
    };

    // The overlap test needs only the paths that reach the sprite's own box, far fewer than those
    // around its halo; the others cannot change the filled region inside that box. The box grows by a
    // pixel because whole-pixel boxes may fall short of a path's extent by a fraction of one.
    const QRect spriteBox = sprite->pathsBox().translated(position).adjusted(-1, -1, 1, 1);
    PackerHelper::PathRefs& near = scratch.near;
    PackerHelper::PathRefs& touching = scratch.touching;
    PackerHelper::MeasuredPaths& measured = scratch.measured;
    std::vector<const VertexBlocks*>& nearBlocks = scratch.nearBlocks;
    std::vector<const VertexBlocks*>& touchingBlocks = scratch.touchingBlocks;
    std::vector<ClipperLib::IntRect>& nearBoxes = scratch.nearBoxes;
    std::vector<ClipperLib::IntRect>& touchingBoxes = scratch.touchingBoxes;
    near.clear();
    touching.clear();
    nearBlocks.clear();
    touchingBlocks.clear();
    nearBoxes.clear();
    touchingBoxes.clear();
    measured.clear();
    for (int i : nearIndices) {
        const PathWithBoundingBox& entry = *mPlaced.at(i);
        near.push_back(&entry.path);
        nearBlocks.push_back(&entry.blocks);
        nearBoxes.push_back(entry.units);
        if (entry.boundingBox.intersects(spriteBox)) {
            touching.push_back(&entry.path);
            touchingBlocks.push_back(&entry.blocks);
            measured.push_back(entry.measured());
            // A vertex counts within the depth tolerance of the path's extent.
            const ClipperLib::cInt t = PackerHelper::kVertexDepthTolerance;
            touchingBoxes.push_back(
                {entry.units.left - t, entry.units.top - t, entry.units.right + t, entry.units.bottom + t});
        }
    }
    // PackerHelper::doesIntersect, its cheap vertex part first: most positions that overlap at all
    // have a vertex deep inside what they overlap. A path of the sprite whose box misses every path it
    // is tested against can neither hold such a vertex nor share area with them: only the others are
    // moved and tested.
    if (!touching.empty()) {
        Paths& moved = scratch.moved;
        sprite->pathBoxes().movedPathsMeeting(sprite->pathsRef(), touchingBoxes, offset, moved);
        if (PackerHelper::hasVertexInside(moved, measured))
            return {-std::numeric_limits<double>::infinity(), true};
        PackerHelper::withoutFarChains(touching, touchingBlocks, moveBox(sprite->pathBoxes().bounds()), scratch.cut);
        if (PackerHelper::overlapsMoreThanATrace(moved, scratch.cut))
            return {-std::numeric_limits<double>::infinity(), true};
    }
    if (worthAbove > -std::numeric_limits<double>::infinity()) {
        const double bound = contactBound(sprite, haloBox, nearIndices);
        if (bound <= worthAbove)
            return {bound, false};
        // Most positions scored cannot win; the paths' parts inside the halo's hull show it for most
        // of those that the boxes cannot, at a fraction of the exact measure's cost.
        Path& hull = scratch.hull;
        hull = sprite->scoringHull();
        ClipperHelper::translatePath(hull, offset);
        const double inside = contactBoundInside(sprite, hull, nearIndices);
        if (inside <= worthAbove)
            return {inside, false};
    }
    // The contact area needs only what lies around the halo, and of the halo only the paths near that.
    Paths& halo = scratch.halo;
    sprite->scoringPathBoxes().movedPathsMeeting(sprite->scoringPathsRef(), nearBoxes, offset, halo);
    PackerHelper::withoutFarChains(near, nearBlocks, moveBox(sprite->scoringPathBoxes().bounds()), scratch.cut);
    return {ClipperHelper::overlappingArea(halo, scratch.cut), true};
}

namespace {

// Square pixels a contact bound is raised by, for the rounding of the exact measure's intersection
// points to whole units (and of a bound's own arithmetic).
constexpr double kContactBoundSlack = 1.0;

struct PointF
{
    double x, y;
};

// Units of distance from a cutting line beyond which the whole box of a path lies on one side of it,
// far above the rounding of the sides measured below (products of a few 10^7 units, and points that
// earlier cuts made).
constexpr double kBoxSideMargin = 16.0;

// An edge of a convex polygon, from a by (ex, ey), with the margin its side tests allow: the same for
// every path cut by it.
struct CuttingEdge
{
    PointF a;
    double ex, ey;
    double margin;
};

void cuttingEdges(const ClipperLib::Path& convex, std::vector<CuttingEdge>& edges)
{
    edges.clear();
    for (std::size_t i = 0; i < convex.size(); ++i) {
        const ClipperLib::IntPoint& p = convex[i];
        const ClipperLib::IntPoint& q = convex[(i + 1) % convex.size()];
        const PointF a{double(p.X), double(p.Y)};
        const double ex = double(q.X) - a.x;
        const double ey = double(q.Y) - a.y;
        edges.push_back({a, ex, ey, kBoxSideMargin * (std::hypot(ex, ey) + 1.0)});
    }
}

// The side of the edge that every point of the box lies on by more than the margin: 1 for the inner
// (left) side, -1 for the outer one, 0 when neither. The measure of a side, rounded at each step, never
// falls as a point moves along an axis in the direction that raises it exactly, so of the four corners
// the one each axis takes by the signs of the edge's direction is the least, and the opposite one the
// greatest.
int boxSide(const CuttingEdge& edge, const ClipperLib::IntRect& box)
{
    const PointF& a = edge.a;
    const auto side = [&edge, &a](ClipperLib::cInt x, ClipperLib::cInt y) {
        return edge.ex * (double(y) - a.y) - edge.ey * (double(x) - a.x);
    };
    const ClipperLib::cInt lowX = edge.ey > 0.0 ? box.right : box.left;
    const ClipperLib::cInt lowY = edge.ex > 0.0 ? box.top : box.bottom;
    const ClipperLib::cInt highX = edge.ey > 0.0 ? box.left : box.right;
    const ClipperLib::cInt highY = edge.ex > 0.0 ? box.bottom : box.top;
    return side(lowX, lowY) >= edge.margin ? 1 : side(highX, highY) < -edge.margin ? -1 : 0;
}

// Square units of the part of a simple path of positive area inside the convex polygon (positive area):
// the path cut by each edge's half-plane in turn. Where a cut replaces a stretch of the path by a
// stretch of the cutting line, the two differ only outside the half-plane, so inside it the region, and
// so the area, is the path's. Every point the cuts make lies between points of the path, inside their
// box: a cut whose line the box lies wholly inside keeps the points as they are, and one the box lies
// wholly beyond leaves none.
//
// The path's runs of vertices beyond one side of the convex polygon's box (`reach`) are cut to their
// ends first (PackerHelper::forEachNearVertex): the path winds the same around every point of the
// box, so the area inside the polygon is the same, and a placed outline that only grazes the halo is
// cut at a few points instead of all of its own.
double areaInsideConvex(const ClipperLib::Path& path, const VertexBlocks& blocks, const ClipperLib::IntRect& reach,
                        const std::vector<CuttingEdge>& convex)
{
    thread_local std::vector<PointF> current;
    thread_local std::vector<PointF> next;
    current.clear();
    ClipperLib::IntRect box{std::numeric_limits<ClipperLib::cInt>::max(), std::numeric_limits<ClipperLib::cInt>::max(),
                            std::numeric_limits<ClipperLib::cInt>::min(), std::numeric_limits<ClipperLib::cInt>::min()};
    PackerHelper::forEachNearVertex(path, blocks, reach, [&box](const ClipperLib::IntPoint& p) {
        current.push_back({double(p.X), double(p.Y)});
        box = {std::min(box.left, p.X), std::min(box.top, p.Y), std::max(box.right, p.X), std::max(box.bottom, p.Y)};
    });
    for (std::size_t i = 0; i < convex.size() && !current.empty(); ++i) {
        const CuttingEdge& edge = convex[i];
        const int whole = boxSide(edge, box);
        if (whole > 0)
            continue;
        if (whole < 0)
            return 0.0;
        // Positive on the inner (left) side of the edge.
        const auto side = [&edge](const PointF& p) { return edge.ex * (p.y - edge.a.y) - edge.ey * (p.x - edge.a.x); };
        next.clear();
        const PointF* from = &current.back();
        double fromSide = side(*from);
        for (const PointF& to : current) {
            const double toSide = side(to);
            if ((fromSide < 0.0) != (toSide < 0.0)) {
                const double t = fromSide / (fromSide - toSide);
                next.push_back({from->x + t * (to.x - from->x), from->y + t * (to.y - from->y)});
            }
            if (toSide >= 0.0)
                next.push_back(to);
            from = &to;
            fromSide = toSide;
        }
        std::swap(current, next);
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const PointF& p = current[i];
        const PointF& q = current[(i + 1) % current.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::max(0.0, 0.5 * twice);
}

} // namespace

// The contact area is that of the halo with the union of the paths near it (holes taking area away), so
// it cannot exceed the sum of the outer paths' areas inside any convex polygon that holds the halo.
double OccupiedSpace::contactBoundInside(const SpriteToPack* sprite, const Path& convex,
                                         const std::vector<int>& near) const
{
    if (near.empty())
        return 0.0;
    thread_local std::vector<CuttingEdge> polygon;
    cuttingEdges(convex, polygon);
    const ClipperLib::IntRect reach = PackerHelper::unitBounds(convex);
    double inside = 0.0;
    for (int i : near) {
        const PathWithBoundingBox& entry = *mPlaced.at(i);
        const ClipperLib::IntRect& box = entry.units;
        if (entry.outer && box.left <= reach.right && reach.left <= box.right && box.top <= reach.bottom
            && reach.top <= box.bottom)
            inside += areaInsideConvex(entry.path, entry.blocks, reach, polygon);
    }
    return std::min(inside / (double(ClipperHelper::kPixelScale) * double(ClipperHelper::kPixelScale)),
                    sprite->scoringArea())
           + kContactBoundSlack;
}

// Square pixels the contact area of the halo with the paths near it cannot exceed: neither the halo's
// own area nor the sum of the overlaps of its box with theirs. Whole-pixel boxes may fall short of a
// path's extent by a fraction of a pixel and the intersection's points are rounded to whole units, so
// the boxes grow by a pixel and the bound by kContactBoundSlack.
double OccupiedSpace::contactBound(const SpriteToPack* sprite, const QRect& haloBox, const std::vector<int>& near) const
{
    if (near.empty())
        return 0.0;
    const QRect around = haloBox.adjusted(-1, -1, 1, 1);
    double boxes = 0.0;
    for (int i : near) {
        const QRect common = mPlaced.at(i)->boundingBox.adjusted(-1, -1, 1, 1) & around;
        boxes += double(common.width()) * double(common.height());
    }
    return std::min(boxes, sprite->scoringArea()) + kContactBoundSlack;
}

bool OccupiedSpace::doesIntersect(const SpriteToPack* sprite, const QPoint& position, const Paths& placedPaths) const
{
    Paths moved = sprite->paths();
    ClipperHelper::translatePaths(moved, toUnits(position));
    return PackerHelper::doesIntersect(moved, placedPaths);
}

QString OccupiedSpace::stats() const
{
    qsizetype vertices = 0;
    qsizetype maxVertices = 0;
    for (const Entry& entry : mPlaced) {
        const qsizetype count = qsizetype(entry->path.size());
        vertices += count;
        maxVertices = std::max(maxVertices, count);
    }
    const qsizetype average = mPlaced.isEmpty() ? 0 : vertices / mPlaced.size();
    return QStringLiteral("Occupied paths:%1, vertices:%2 (max/avg vertices per path:%3/%4)")
        .arg(QString::number(mPlaced.size()).rightJustified(3), QString::number(vertices).rightJustified(3),
             QString::number(maxVertices).rightJustified(3), QString::number(average).rightJustified(3));
}

void OccupiedSpace::saveAsSvg(const QString& fileName) const
{
    PackerDebugImageSVG image(mWidth, mHeight);
    for (const Entry& entry : mPlaced)
        image.drawPath(entry->path, QColor());
    image.save(fileName);
}

} // namespace vx
