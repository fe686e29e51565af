#pragma once

#include "geometry/ShapeWithHoles.h"

#include <QRect>

namespace vx {

// A sprite the polygon packer places: outlines with holes in pixel coordinates of a source image. The
// packer only reads it; the caller owns it and keeps it alive as long as the packer's results.
class PolySprite
{
public:
    virtual ~PolySprite() = default;

    // The outlines with holes; every shape carries the size of the source image.
    virtual ShapeList shapes() const = 0;
    // Width in pixels of a border to extrude around the shapes; 0 or less means none.
    virtual int extrude() const = 0;
    // The sprite's pixel rectangle in its source image: its bounding box when nothing is extruded.
    virtual QRect sourceRect() const = 0;
};

} // namespace vx
