#pragma once

#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <vector>

// A raster of a free region on a grid of square cells of kCellUnits packing units (one pixel; the grid
// starts at the sheet's origin). A cell is set when the region may reach it: every cell that meets the
// region grown by the margin is set (a few more may be). It rules sprites out of a block by bit
// operations alone, before any exact geometry: a sprite fits nowhere when no whole-cell shift puts
// every one of a set of its cell centres on a set cell (see missesEverywhere).
class CellRaster
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;

    static constexpr ClipperLib::cInt kCellUnits = 10000;

    // The cells whose centres lie in the region of the paths (holes excluded) grown by `grow` units;
    // with no growth, the cells whose centres lie in the region itself (or on its outline).
    CellRaster(const Paths& paths, double grow);
    // The growth that sets every cell meeting the region grown by the margin: a cell meets a region when
    // its centre lies within half the cell's diagonal of it.
    static double meetingGrowth(double margin);

    // True when no translation puts every point (units, in the sprite's own frame) inside the region.
    // The points must be cell centres. For a point p at a translation t that fits, p + t lies in the
    // region, so the cell of p + t is set. With t = whole cells T plus a part f below one cell, that
    // cell is the cell of p moved by T, plus one on an axis where f reaches half a cell: the same shift
    // for every centre. So the test asks whether some whole-cell shift puts every point's cell on a set
    // cell. Certain when true.
    bool missesEverywhere(const Path& points) const;

    bool isEmpty() const { return mRows == 0; }
    // The centres of the set cells, in units, row by row: those with an unset neighbour (left, right,
    // above or below) into border, the others into inside.
    void setCentres(Path& border, Path& inside) const;

private:
    // Whole cells, sheet frame: the first column and row held, and the size.
    ClipperLib::cInt mLeft = 0;
    ClipperLib::cInt mTop = 0;
    int mColumns = 0;
    int mRows = 0;
    int mWords = 0;
    // Per row, mWords 64-bit words; bit c of a row is column mLeft + c.
    std::vector<std::uint64_t> mBits;

    const std::uint64_t* row(int r) const { return mBits.data() + std::size_t(r) * std::size_t(mWords); }
    bool isSet(int column, int r) const;
};
