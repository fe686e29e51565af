#pragma once

#include "packer/PolyPacker.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QSize>
#include <QStringList>

namespace vx {

// An independent check of a packed sheet, built on Clipper alone rather than on the packer's own
// geometry: every placed outline lies inside the sheet at least `distance` pixels from its edges, and
// no two outlines come closer than `distance` pixels to each other (round measure), both with a
// tolerance of 0.01 pixel. Outlines are in packing units (ClipperHelper::kPixelScale per pixel), positive fill.
namespace PlacementCheck {

// The sprite's outlines turned by the placement's angle and moved to its position, in packing units.
ClipperLib::Paths placedOutline(const PolyPacker::PlacedSprite& placed);

// One text per fault, naming the outlines by index; empty when the sheet is sound.
QStringList findFaults(const QList<ClipperLib::Paths>& outlines, const QSize& sheet, int distance);

} // namespace PlacementCheck

} // namespace vx
