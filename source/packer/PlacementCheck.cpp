/*
 * Verifies finished placements with plain polygon clipping. Outlines built by placedOutline go to
 * findFaults, which first measures each one's box against the sheet and grows a copy by the
 * required distance, then compares the outlines in pairs. A pair touching in area is an overlap; a
 * grown outline reaching another means too small a gap. No state outlives a call, and all lengths
 * are in packing units until a text or an area is produced.
 */
#include "packer/PlacementCheck.h"

#include "packer/PackerHelper.h"
#include "packer/PolySprite.h"

#include "geometry/ClipperHelper.h"

#include <QRect>

#include <algorithm>

namespace vx {

namespace {

using ClipperLib::cInt;
using ClipperLib::Paths;

constexpr cInt kUnit = ClipperHelper::kPixelScale;
constexpr cInt kTolerance = kUnit / 100;

using Box = ClipperLib::IntRect;

// Holes come out of the clipper with negative area, so the plain sum already subtracts them.
// Dividing by the unit squared gives square pixels.
double intersectionArea(const Paths& a, const Paths& b)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.AddPaths(b, ClipperLib::ptClip, true);
    Paths result;
    clipper.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftPositive, ClipperLib::pftPositive);
    double area = 0.0;
    for (const auto& path : result)
        area += ClipperLib::Area(path);
    return area / (double(kUnit) * kUnit);
}

} // namespace

namespace PlacementCheck {

Paths placedOutline(const PolyPacker::PlacedSprite& placed)
{
    Paths paths;
    // Outer outlines and holes share one list, told apart by orientation only.
    PackerHelper::addShapesWithHolesToPaths(placed.sprite()->shapes(), paths, paths);
    Paths turned;
    PackerHelper::rotatePaths(paths, placed.angle(), turned);
    // Moving follows turning, since the position applies to the already turned outline.
    for (auto& path : turned) {
        for (auto& p : path) {
            p.X += cInt(placed.position().x()) * kUnit;
            p.Y += cInt(placed.position().y()) * kUnit;
        }
    }
    return turned;
}

QStringList findFaults(const QList<Paths>& outlines, const QSize& sheet, int distance)
{
    QStringList faults;
    const cInt d = cInt(distance) * kUnit;
    QList<Box> boxes;
    QList<Paths> grown;
    for (int i = 0; i < outlines.size(); ++i) {
        const Box box = PackerHelper::unitBounds(outlines.at(i));
        boxes.append(box);
        // The edges get the same tolerance as the gaps between outlines.
        const cInt edge = d - kTolerance;
        // With distance 2 a box may start at 1.99 px; with distance 0 it may stick out by 0.01 px.
        if (box.left < edge || box.top < edge || box.right > cInt(sheet.width()) * kUnit - edge
            || box.bottom > cInt(sheet.height()) * kUnit - edge)
            faults.append(QStringLiteral("outline %1 is closer than %2 px to the sheet's edge")
                              .arg(QString::number(i), QString::number(distance)));
        // Grown by the distance less the tolerance, round joins: outer outlines grow, holes shrink.
        ClipperLib::ClipperOffset offset(2.0, 0.25 * kUnit / 100);
        offset.AddPaths(outlines.at(i), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        Paths out;
        // At distance 0 the difference is negative and would shrink the outline, hence the clamp.
        offset.Execute(out, double(std::max<cInt>(0, d - kTolerance)));
        grown.append(out);
    }
    for (int i = 0; i < outlines.size(); ++i) {
        // Both orders of a pair are visited: overlap is tested once, for j > i, the gap from
        // either side.
        for (int j = 0; j < outlines.size(); ++j) {
            if (i == j)
                continue;
            const Box& a = boxes.at(i);
            const Box& b = boxes.at(j);
            if (a.right + d < b.left || b.right + d < a.left || a.bottom + d < b.top || b.bottom + d < a.top)
                continue;
            if (j > i && intersectionArea(outlines.at(i), outlines.at(j)) > 1e-6)
                faults.append(QStringLiteral("outlines %1 and %2 overlap").arg(QString::number(i), QString::number(j)));
            else if (distance > 0 && intersectionArea(grown.at(i), outlines.at(j)) > 1e-6)
                faults.append(QStringLiteral("outlines %1 and %2 are closer than %3 px")
                                  .arg(QString::number(i), QString::number(j), QString::number(distance)));
        }
    }
    return faults;
}

} // namespace PlacementCheck

} // namespace vx
