#pragma once

#include "geometry/ShapeWithHoles.h"

#include <QList>

namespace vx {

class IAbortCheck;

// Clipper-based clean-ups of a list of traced shapes in pixel space. Both operations treat all shapes
// of the list in the same Clipper runs and clip the result to the image rectangle of the list: from
// (0, 0) to one pixel beyond the first shape's image size in each direction. The abort check (may be
// null) is asked between the Clipper runs: one run over a shape of thousands of holes takes a good part
// of a second. Once it answers, AbortedError ends the operation and the list is left as it was.
class ShapeOverlap
{
public:
    // Replaces the list by the union of its shapes, clipped and split into simple polygons.
    static void merge(QList<ShapeWithHoles>& shapes, const IAbortCheck* abortCheck = nullptr);
    // Replaces the list by the union of its shapes and their morphological closing by `pixels` (grow,
    // then shrink by the same distance), clipped: gaps narrower than about 2 x `pixels` fill up and
    // nothing of a shape is lost.
    static void blowUpAndShrink(QList<ShapeWithHoles>& shapes, int pixels, const IAbortCheck* abortCheck = nullptr);
};

} // namespace vx
