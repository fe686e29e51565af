#pragma once

#include "geometry/ShapeWithHoles.h"

#include <QList>

namespace vx {

class IAbortCheck;

// Clipper-based clean-ups of a list of traced shapes in pixel space. Both operations treat all shapes
// of the list together and clip the result to the image rectangle of the list: from (0, 0) to one
// pixel beyond the first shape's image size in each direction. The abort check (may be null) is asked
// between the Clipper runs, and a run over thousands of vertices goes where a stop need not wait for it
// (callStoppable). Once it answers, AbortedError ends the operation and the list is left as it was.
class ShapeOverlap
{
public:
    // Replaces the list by the union of its shapes, clipped and split into simple polygons.
    static void merge(QList<ShapeWithHoles>& shapes, const IAbortCheck* abortCheck = nullptr);
    // Replaces the list by the union of its shapes and their morphological closing by `pixels` (grow,
    // then shrink by the same distance), clipped: gaps narrower than about 2 x `pixels` fill up and
    // nothing of a shape is lost.
    // A single shape of kHolesClosedApart holes or more is closed hole by hole, each hole on its own,
    // which gives the same region as one run over all of them at a cost that grows with the holes alone.
    static void blowUpAndShrink(QList<ShapeWithHoles>& shapes, int pixels, const IAbortCheck* abortCheck = nullptr);
    // The same in one Clipper run over every outline, which blowUpAndShrink takes for other lists.
    static void blowUpAndShrinkAtOnce(QList<ShapeWithHoles>& shapes, int pixels,
                                      const IAbortCheck* abortCheck = nullptr);

    static constexpr qsizetype kHolesClosedApart = 256;
};

} // namespace vx
