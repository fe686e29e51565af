#pragma once

#include <QList>
#include <QRect>

#include <vector>

namespace vx {

class IAbortCheck;

// Rectangles bucketed into the cells of a grid over an area, so that a look-up visits the rectangles
// near a place rather than all of them. Rectangles spanning many cells (kLargeRectCells) are held once
// and come with every look-up: stacked over much of the area, each would fill most cells and every
// look-up would gather it from all of those.
class BoxGrid
{
public:
    BoxGrid() = default;
    // About one square cell per rectangle, at most kMaxCellsPerSide along a side. Invalid rectangles are
    // left out.
    BoxGrid(const QRect& area, const QList<QRect>& rects);
    // The same, asking the abort check (may be null; AbortedError) every few thousand rectangles: the
    // holes of a shape may be millions.
    BoxGrid(const QRect& area, const QList<QRect>& rects, const IAbortCheck* abortCheck);

    // The indices of the rectangles held in the cells `rect` meets (a superset of those it meets),
    // ascending and without repeats.
    std::vector<int> candidates(const QRect& rect) const;

    static constexpr qint64 kLargeRectCells = 16;
    static constexpr int kMaxCellsPerSide = 1024;

private:
    QRect mArea;
    int mCellWidth = 1;
    int mCellHeight = 1;
    int mColumns = 0;
    int mRows = 0;
    QList<QList<int>> mCells;
    QList<int> mLarge;
};

} // namespace vx
