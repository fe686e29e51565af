#include "packer/SpriteToPack.h"

#include "packer/PackerDebugImageSVG.h"
#include "packer/PackerHelper.h"

#include "geometry/ClipperHelper.h"

#include <algorithm>
#include <limits>
#include <vector>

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
    : boundingBox(ClipperHelper::AABB(path)), path(path)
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
}

namespace {

// Clipper grows a closed polygon by its filled region, and a spike of no area (an outline running out
// along a line and back, as rounding to whole pixels leaves of a thin tip) fills nothing: its tip may
// get no padding at all. The outline taken as a closed line is padded on both sides of every edge,
// spikes included; united with the grown polygon it gives the whole padding. For outlines without
// spikes the band lies inside the grown polygon and the union is that polygon.
ClipperLib::Paths paddedOutline(const ClipperLib::Paths& paths, int padding)
{
    ClipperLib::Paths grown;
    ClipperHelper::offsetPaths(paths, grown, padding, ClipperLib::jtSquare, kSquareJoinMiterLimit);
    if (padding <= 0)
        return grown;
    ClipperLib::ClipperOffset offset(kSquareJoinMiterLimit, kArcTolerance);
    offset.AddPaths(paths, ClipperLib::jtSquare, ClipperLib::etClosedLine);
    ClipperLib::Paths band;
    offset.Execute(band, double(padding) * ClipperHelper::kPixelScale);
    ClipperLib::Clipper clipper;
    clipper.AddPaths(grown, ClipperLib::ptSubject, true);
    clipper.AddPaths(band, ClipperLib::ptClip, true);
    ClipperLib::Paths padded;
    clipper.Execute(ClipperLib::ctUnion, padded, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return padded;
}

// Square pixels the contact area of the halo with the paths near it cannot exceed: neither the halo's
// own area nor the sum of the overlaps of its box with theirs. Whole-pixel boxes may fall short of a
// path's extent by a fraction of a pixel and the intersection's points are rounded to whole units, so
// the boxes grow by a pixel and the bound by kContactBoundSlack.
double contactBound(const ClipperLib::Paths& halo, const QRect& haloBox, const std::vector<QRect>& nearBoxes)
{
    constexpr double kContactBoundSlack = 1.0;
    const QRect around = haloBox.adjusted(-1, -1, 1, 1);
    double boxes = 0.0;
    for (const QRect& box : nearBoxes) {
        const QRect common = box.adjusted(-1, -1, 1, 1) & around;
        boxes += double(common.width()) * double(common.height());
    }
    return std::min(boxes, ClipperHelper::areaForPaths(halo)) + kContactBoundSlack;
}

} // namespace

void OccupiedSpace::addPath(const SpriteToPack* sprite, const QPoint& position, int shapePadding)
{
    Paths padded = paddedOutline(sprite->pathsRef(), shapePadding);
    ClipperHelper::translatePaths(padded, toUnits(position));
    for (const Path& path : padded)
        mPlaced.append(Entry::create(path));
}

void OccupiedSpace::selectSurroundingPlacedPaths(const Paths& paths, Paths& result) const
{
    const QRect box = ClipperHelper::AABB(paths);
    for (const Entry& entry : mPlaced) {
        if (entry->boundingBox.intersects(box))
            result.push_back(entry->path);
    }
}

double OccupiedSpace::overlappingAreaWithPlacedSpritesOrBorder(const SpriteToPack* sprite, const QPoint& position) const
{
    return contactAbove(sprite, position, -std::numeric_limits<double>::infinity()).area;
}

OccupiedSpace::Contact OccupiedSpace::contactAbove(const SpriteToPack* sprite, const QPoint& position,
                                                   double worthAbove) const
{
    Paths halo = sprite->extrudedPathForScoring();
    ClipperHelper::translatePaths(halo, toUnits(position));
    Paths moved = sprite->paths();
    ClipperHelper::translatePaths(moved, toUnits(position));

    // The overlap test needs only the paths that reach the sprite's own box, far fewer than those
    // around its halo; the others cannot change the filled region inside that box. The box grows by a
    // pixel because whole-pixel boxes may fall short of a path's extent by a fraction of one.
    const QRect haloBox = ClipperHelper::AABB(halo);
    const QRect spriteBox = ClipperHelper::AABB(moved).adjusted(-1, -1, 1, 1);
    Paths near;
    Paths touching;
    std::vector<QRect> nearBoxes;
    for (const Entry& entry : mPlaced) {
        if (!entry->boundingBox.intersects(haloBox))
            continue;
        near.push_back(entry->path);
        nearBoxes.push_back(entry->boundingBox);
        if (entry->boundingBox.intersects(spriteBox))
            touching.push_back(entry->path);
    }
    if (near.empty())
        return {0.0, true};
    if (!touching.empty() && PackerHelper::doesIntersect(moved, touching))
        return {-std::numeric_limits<double>::infinity(), true};
    if (worthAbove > -std::numeric_limits<double>::infinity()) {
        const double bound = contactBound(halo, haloBox, nearBoxes);
        if (bound <= worthAbove)
            return {bound, false};
    }
    // The contact area needs only what lies around the halo.
    return {ClipperHelper::overlappingArea(halo, PackerHelper::withoutFarChains(near, PackerHelper::unitBounds(halo))),
            true};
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
        .arg(mPlaced.size(), 3)
        .arg(vertices, 3)
        .arg(maxVertices, 3)
        .arg(average, 3);
}

void OccupiedSpace::saveAsSvg(const QString& fileName) const
{
    PackerDebugImageSVG image(mWidth, mHeight);
    for (const Entry& entry : mPlaced)
        image.drawPath(entry->path, QColor());
    image.save(fileName);
}
