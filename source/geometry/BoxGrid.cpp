/*
 * Builds a uniform grid over an area and files each rectangle's index under the cells it covers,
 * so that a look-up reads a few cells instead of the whole list. The constructor fixes the cell
 * size, fills the cells and sets wide-spread rectangles apart; candidates() maps a query to cells
 * by the same arithmetic and gathers what they hold. Indices refer to the caller's list, whose
 * rectangles are not kept here.
 */
#include "geometry/BoxGrid.h"

#include "geometry/StepCounter.h"

#include <algorithm>
#include <cmath>

namespace vx {

BoxGrid::BoxGrid(const QRect& area, const QList<QRect>& rects)
    : BoxGrid(area, rects, nullptr)
{
}

BoxGrid::BoxGrid(const QRect& area, const QList<QRect>& rects, const IAbortCheck* abortCheck)
{
    // The grid then stays without cells, and candidates() returns early because nothing intersects
    // a null mArea.
    if (area.isNull())
        return;
    mArea = area;
    // Square cells: cut alike along both sides, a long and narrow area (a column of islands) would have
    // cells far narrower than its rectangles, each of which would then span many of them and come with
    // every look-up.
    const double side = std::sqrt(double(area.width()) * double(area.height())
                                  / double(std::max<qsizetype>(rects.size(), 1)));
    const auto cellAlong = [side](qint64 extent) {
        // Rounded up to hold the cell limit: an extent of 5000 needs cells of at least 5, giving
        // 1000 columns.
        const qint64 fewest = (extent + kMaxCellsPerSide - 1) / kMaxCellsPerSide;
        return int(
            std::clamp<qint64>(qint64(std::ceil(side)), std::max<qint64>(fewest, 1), std::max<qint64>(extent, 1)));
    };
    mCellWidth = cellAlong(area.width());
    mCellHeight = cellAlong(area.height());
    mColumns = int((qint64(area.width()) + mCellWidth - 1) / mCellWidth);
    mRows = int((qint64(area.height()) + mCellHeight - 1) / mCellHeight);
    mCells.resize(qsizetype(mColumns) * mRows);
    StepCounter placed(abortCheck, 16384);
    for (qsizetype j = 0; j < rects.size(); ++j) {
        placed.count();
        // Clipping keeps the cell indices below within mColumns and mRows.
        const QRect rect = rects.at(j) & area;
        if (!rect.isValid())
            continue;
        const int x0 = (rect.left() - area.left()) / mCellWidth;
        const int x1 = (rect.right() - area.left()) / mCellWidth;
        const int y0 = (rect.top() - area.top()) / mCellHeight;
        const int y1 = (rect.bottom() - area.top()) / mCellHeight;
        // A span of 4 by 4 cells still goes into the cells; 5 by 4 makes 20 and goes to mLarge.
        if (qint64(x1 - x0 + 1) * (y1 - y0 + 1) > kLargeRectCells) {
            mLarge.append(int(j));
            continue;
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                mCells[qsizetype(y) * mColumns + x].append(int(j));
    }
}

std::vector<int> BoxGrid::candidates(const QRect& rect) const
{
    std::vector<int> result;
    const QRect clipped = rect & mArea;
    if (clipped.isEmpty())
        return result;
    result.insert(result.end(), mLarge.begin(), mLarge.end());
    const int x0 = (clipped.left() - mArea.left()) / mCellWidth;
    const int x1 = (clipped.right() - mArea.left()) / mCellWidth;
    const int y0 = (clipped.top() - mArea.top()) / mCellHeight;
    const int y1 = (clipped.bottom() - mArea.top()) / mCellHeight;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const QList<int>& cell = mCells.at(qsizetype(y) * mColumns + x);
            result.insert(result.end(), cell.begin(), cell.end());
        }
    }
    // A rectangle is gathered once per visited cell holding it; sorting puts the repeats side by
    // side, as std::unique needs.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace vx
