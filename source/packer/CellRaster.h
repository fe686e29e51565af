#pragma once

#include "packer/SearchExecutor.h"

#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace vx {

// Whole-cell shifts of a set of cell centres that put every centre's cell on a set cell of a raster,
// over a range of shifts (CellRaster::shiftsHolding). A translation t (units) belongs to shift T when T is
// t in cells rounded half up on each axis, so t lies within half a cell of T. Answers in constant time
// whether any allowed translation comes near a box.
class CellShifts
{
public:
    // Whether some translation belonging to an allowed shift lies within `distance` units of the box on
    // both axes (boxes in units, edges included).
    bool near(const ClipperLib::IntRect& box, ClipperLib::cInt distance) const;
    // The same for a convex polygon in place of the box, row of tiles by row: a long slanted quad of a
    // Minkowski difference has a box that meets far more tiles than the quad does.
    bool nearConvex(const ClipperLib::Path& convex, ClipperLib::cInt distance) const;
    bool isEmpty() const { return mCount == 0; }
    std::size_t count() const { return mCount; }

    // Shifts are kept per square tile of about this many units: a tile counts as allowed when any of its
    // shifts is. So the set answered for holds the allowed one and is a little larger, which keeps the
    // table small.
    static constexpr ClipperLib::cInt kTileUnits = 40000;

private:
    friend class CellRaster;
    // The cell size (units), the tile size (cells), the first shift held (cells), the number of tiles,
    // per row of tiles a bit per allowed tile (mWords words a row), and per row how many rows before it
    // have an allowed tile. Bits keep the table small enough for the caches: a large block has a
    // quarter of a million tiles.
    ClipperLib::cInt mCell = 1;
    int mTile = 1;
    ClipperLib::cInt mLeft = 0;
    ClipperLib::cInt mTop = 0;
    int mColumns = 0;
    int mRows = 0;
    int mWords = 0;
    std::vector<std::uint64_t> mBits;
    std::vector<std::uint32_t> mRowsBefore;
    // Per row of tiles, the column of its first and of its last allowed tile (mColumns and -1: none).
    std::vector<int> mRowFirst;
    std::vector<int> mRowLast;
    std::size_t mCount = 0;

    // Whether row r (in the table) has an allowed tile among columns c0..c1 (in the table).
    bool rowAllows(int r, int c0, int c1) const;
    // The tiles (columns or rows) whose shifts hold translations within [low, high] on that axis, before
    // clamping to the table.
    std::pair<ClipperLib::cInt, ClipperLib::cInt> tileSpan(ClipperLib::cInt low, ClipperLib::cInt high,
                                                           ClipperLib::cInt first) const;
    // The translations (units) of the shifts of a row of tiles, on the y axis.
    std::pair<ClipperLib::cInt, ClipperLib::cInt> rowTranslations(int row) const;
    // Whether any tile of the span [c0, c1] x [r0, r1], clipped to the table, is allowed.
    bool anyAllowed(ClipperLib::cInt c0, ClipperLib::cInt c1, ClipperLib::cInt r0, ClipperLib::cInt r1) const;
};

// A raster of a free region on a grid of square cells of a number of packing units (kCellUnits, one pixel,
// unless said otherwise; the grid starts at the sheet's origin). A cell is set when the region may reach it: every cell
// that meets the region grown by the margin is set (a few more may be). It rules sprites out of a block by bit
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
    CellRaster(const Paths& paths, double grow, ClipperLib::cInt cellUnits = kCellUnits);
    // The growth that sets every cell meeting the region grown by the margin: a cell meets a region when
    // its centre lies within half the cell's diagonal of it.
    static double meetingGrowth(double margin, ClipperLib::cInt cellUnits = kCellUnits);

    // True when no translation puts every point (units, in the sprite's own frame) inside the region.
    // The points must be cell centres. For a point p at a translation t that fits, p + t lies in the
    // region, so the cell of p + t is set. With t = whole cells T plus a part f below one cell, that
    // cell is the cell of p moved by T, plus one on an axis where f reaches half a cell: the same shift
    // for every centre. So the test asks whether some whole-cell shift puts every point's cell on a set
    // cell. Certain when true.
    bool missesEverywhere(const Path& points) const;

    // The distinct cells (row, column) of points on a grid of cells of a number of units, far apart
    // first, and their extent: what the tests above make of their points. A sprite's points are tried
    // against many blocks, all on the grid of one pixel: made once, they serve every block.
    struct PointCells
    {
        std::vector<std::pair<ClipperLib::cInt, ClipperLib::cInt>> cells;
        ClipperLib::cInt minX = 0, maxX = 0, minY = 0, maxY = 0;
        ClipperLib::cInt cellUnits = kCellUnits;
    };
    static PointCells pointCells(const Path& points, ClipperLib::cInt cellUnits);
    // missesEverywhere of the points the cells were made of.
    bool missesEverywhere(const PointCells& cells) const;
    // The shifts of that test that put every point's cell on a set cell, among those whose translations
    // come within a cell of the box of translations (units). A translation in the box at which every
    // point lies in the region belongs to one of them. Any subset of a sprite's centres will do: fewer
    // allow more shifts, and cost less. Bands of the scan are the executor's items.
    CellShifts shiftsHolding(const Path& points, const ClipperLib::IntRect& translations,
                             SearchExecutor& executor = SearchExecutor::inlineExecutor()) const;

    bool isEmpty() const { return mRows == 0; }
    // The centres of the set cells, in units, row by row: those with an unset neighbour (left, right,
    // above or below) into border, the others into inside.
    void setCentres(Path& border, Path& inside) const;
    // Only the border centres of setCentres. A large sprite has millions of inside cells, of which its
    // callers want none or a few.
    void borderCentres(Path& border) const;
    // How many centres setCentres puts into inside, and those of them at the given positions in that
    // list (ascending, each below the count), in the same order.
    std::size_t insideCount() const;
    Path insideCentres(const std::vector<std::size_t>& positions) const;

    ClipperLib::cInt cellUnits() const { return mCell; }

    // 0 .. count - 1 in the bit-reversed order of a power-of-two ladder, so that positions far apart
    // come first: the order in which points of a list rule shifts out soonest.
    static std::vector<std::size_t> farApartOrder(std::size_t count);

private:
    // Whole cells, sheet frame: the cell size in units, the first column and row held, and the size.
    ClipperLib::cInt mCell = kCellUnits;
    ClipperLib::cInt mLeft = 0;
    ClipperLib::cInt mTop = 0;
    int mColumns = 0;
    int mRows = 0;
    int mWords = 0;
    // Per row, mWords 64-bit words; bit c of a row is column mLeft + c.
    std::vector<std::uint64_t> mBits;

    const std::uint64_t* row(int r) const { return mBits.data() + std::size_t(r) * std::size_t(mWords); }
    // Calls visit(row, word, cells, surrounded) for each non-empty word of the raster, in row order:
    // the set cells of the word and those of them whose four neighbours are set.
    template <typename Visit>
    void visitWords(Visit visit) const;
    ClipperLib::IntPoint centre(int r, int w, int bit) const
    {
        const ClipperLib::cInt c = ClipperLib::cInt(w) * 64 + bit;
        return {(mLeft + c) * mCell + mCell / 2, (mTop + r) * mCell + mCell / 2};
    }

    // For each row of shifts y0..y1 (cells) in which some shift of x0..x1 puts every cell on a set cell:
    // visit(row - y0, mask), bit u of the mask standing for shift x0 + u. The shifts must keep every cell
    // on the raster. Stops when visit returns false.
    template <typename Visit>
    void scanShifts(const PointCells& points, ClipperLib::cInt x0, ClipperLib::cInt x1, ClipperLib::cInt y0,
                    ClipperLib::cInt y1, Visit visit) const;
};

} // namespace vx
