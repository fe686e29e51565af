#include "packer/CellRaster.h"

#include "packer/SearchExecutor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vx {

using ClipperLib::cInt;

namespace {

// Half a cell's diagonal, in cells (a little more, for the offset's rounding).
constexpr double kHalfDiagonal = 0.7072;
constexpr double kMiterLimit = 2.0;
// Rows of shifts scanned as one piece of work: a few tens of microseconds in a large block.
constexpr cInt kRowsPerBand = 64;

cInt floorDiv(cInt value, cInt divisor)
{
    cInt q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --q;
    return q;
}

// 64 bits of a row starting at bit `start` (zero beyond the row).
std::uint64_t bitsFrom(const std::uint64_t* row, int words, int start)
{
    const int w = start >> 6;
    const int b = start & 63;
    if (w >= words)
        return 0;
    std::uint64_t value = row[w] >> b;
    if (b != 0 && w + 1 < words)
        value |= row[w + 1] << (64 - b);
    return value;
}

} // namespace

double CellRaster::meetingGrowth(double margin, cInt cellUnits)
{
    return margin + kHalfDiagonal * double(cellUnits);
}

CellRaster::CellRaster(const Paths& paths, double grow, cInt cellUnits)
    : mCell(cellUnits)
{
    // Square joins hold the round offset's disks, so the grown region holds every point within the
    // distance.
    Paths grown;
    if (grow > 0.0) {
        ClipperLib::ClipperOffset offset(kMiterLimit);
        offset.AddPaths(paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
        offset.Execute(grown, grow);
    } else {
        grown = paths;
    }
    cInt minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const Path& path : grown) {
        for (const ClipperLib::IntPoint& p : path) {
            minX = any ? std::min(minX, p.X) : p.X;
            minY = any ? std::min(minY, p.Y) : p.Y;
            maxX = any ? std::max(maxX, p.X) : p.X;
            maxY = any ? std::max(maxY, p.Y) : p.Y;
            any = true;
        }
    }
    if (!any)
        return;
    mLeft = floorDiv(minX, mCell);
    mTop = floorDiv(minY, mCell);
    mColumns = int(floorDiv(maxX, mCell) - mLeft + 1);
    mRows = int(floorDiv(maxY, mCell) - mTop + 1);
    mWords = (mColumns + 63) / 64;
    std::vector<std::uint64_t> set(std::size_t(mRows) * std::size_t(mWords), 0);

    // Cells whose centres lie in the grown region, row by row (non-zero fill). Every edge is listed
    // under the first row whose centre line it crosses, and is active until its last.
    struct Edge
    {
        double x0, y0, slope;
        int lastRow;
        int direction;
    };
    const double c = double(mCell);
    const auto firstRowAbove = [&](double y) { return int(std::ceil(y / c - 0.5)) - int(mTop); };
    std::vector<std::vector<Edge>> starting(static_cast<std::size_t>(mRows));
    for (const Path& path : grown) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            const ClipperLib::IntPoint& a = path[i];
            const ClipperLib::IntPoint& b = path[(i + 1) % path.size()];
            if (a.Y == b.Y)
                continue;
            const ClipperLib::IntPoint& top = a.Y < b.Y ? a : b;
            const ClipperLib::IntPoint& bottom = a.Y < b.Y ? b : a;
            // Rows whose centre y satisfies top.Y <= y < bottom.Y.
            const int first = std::max(0, firstRowAbove(double(top.Y)));
            const int last = std::min(mRows - 1, firstRowAbove(double(bottom.Y)) - 1);
            if (first > last)
                continue;
            starting[std::size_t(first)].push_back({double(top.X), double(top.Y),
                                                    double(bottom.X - top.X) / double(bottom.Y - top.Y), last,
                                                    b.Y > a.Y ? 1 : -1});
        }
    }
    std::vector<Edge> active;
    std::vector<std::pair<double, int>> crossings;
    for (int r = 0; r < mRows; ++r) {
        const double y = (double(mTop + r) + 0.5) * c;
        active.erase(std::remove_if(active.begin(), active.end(), [r](const Edge& e) { return e.lastRow < r; }),
                     active.end());
        active.insert(active.end(), starting[std::size_t(r)].begin(), starting[std::size_t(r)].end());
        crossings.clear();
        for (const Edge& e : active)
            crossings.emplace_back(e.x0 + (y - e.y0) * e.slope, e.direction);
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        std::uint64_t* bits = set.data() + std::size_t(r) * std::size_t(mWords);
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            if (winding == 0)
                continue;
            const cInt first = std::max<cInt>(cInt(std::ceil(crossings[i].first / c - 0.5)) - mLeft, 0);
            const cInt last = std::min<cInt>(cInt(std::floor(crossings[i + 1].first / c - 0.5)) - mLeft, mColumns - 1);
            for (cInt col = first; col <= last;) {
                const int bit = int(col & 63);
                const int count = int(std::min<cInt>(64 - bit, last - col + 1));
                const std::uint64_t run = count == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << count) - 1) << bit;
                bits[col >> 6] |= run;
                col += count;
            }
        }
    }

    mBits = std::move(set);
}

template <typename Visit>
void CellRaster::visitWords(Visit visit) const
{
    // Per word of a row: the set cells whose four neighbours are all set are inside, the others border.
    const std::vector<std::uint64_t> none(std::size_t(mWords), 0);
    for (int r = 0; r < mRows; ++r) {
        const std::uint64_t* bits = row(r);
        const std::uint64_t* above = r > 0 ? row(r - 1) : none.data();
        const std::uint64_t* below = r + 1 < mRows ? row(r + 1) : none.data();
        for (int w = 0; w < mWords; ++w) {
            const std::uint64_t cells = bits[w];
            if (cells == 0)
                continue;
            const std::uint64_t left = (cells << 1) | (w > 0 ? bits[w - 1] >> 63 : 0);
            const std::uint64_t right = (cells >> 1) | (w + 1 < mWords ? bits[w + 1] << 63 : 0);
            visit(r, w, cells, cells & left & right & above[w] & below[w]);
        }
    }
}

void CellRaster::setCentres(Path& border, Path& inside) const
{
    visitWords([&](int r, int w, std::uint64_t cells, std::uint64_t surrounded) {
        for (std::uint64_t word = cells; word != 0; word &= word - 1) {
            const int bit = __builtin_ctzll(word);
            ((surrounded >> bit) & 1 ? inside : border).push_back(centre(r, w, bit));
        }
    });
}

void CellRaster::borderCentres(Path& border) const
{
    visitWords([&](int r, int w, std::uint64_t cells, std::uint64_t surrounded) {
        for (std::uint64_t word = cells & ~surrounded; word != 0; word &= word - 1)
            border.push_back(centre(r, w, __builtin_ctzll(word)));
    });
}

std::size_t CellRaster::insideCount() const
{
    std::size_t count = 0;
    visitWords([&](int, int, std::uint64_t, std::uint64_t surrounded) {
        count += std::size_t(__builtin_popcountll(surrounded));
    });
    return count;
}

CellRaster::Path CellRaster::insideCentres(const std::vector<std::size_t>& positions) const
{
    Path result;
    result.reserve(positions.size());
    std::size_t seen = 0; // inside cells before the current word
    std::size_t next = 0;
    visitWords([&](int r, int w, std::uint64_t, std::uint64_t surrounded) {
        const std::size_t here = std::size_t(__builtin_popcountll(surrounded));
        for (; next < positions.size() && positions[next] < seen + here; ++next) {
            std::uint64_t word = surrounded;
            for (std::size_t skip = positions[next] - seen; skip > 0; --skip)
                word &= word - 1;
            result.push_back(centre(r, w, __builtin_ctzll(word)));
        }
        seen += here;
    });
    return result;
}

std::pair<cInt, cInt> CellShifts::tileSpan(cInt low, cInt high, cInt first) const
{
    // Shift T holds the translations [T - half, T + half] cells.
    const cInt cell = mCell;
    const cInt half = cell / 2;
    const cInt firstShift = -floorDiv(-(low - half), cell);
    const cInt lastShift = floorDiv(high + half, cell);
    return {floorDiv(firstShift - first, mTile), floorDiv(lastShift - first, mTile)};
}

std::pair<cInt, cInt> CellShifts::rowTranslations(int row) const
{
    const cInt half = mCell / 2;
    const cInt firstShift = mTop + cInt(row) * mTile;
    return {firstShift * mCell - half, (firstShift + mTile - 1) * mCell + half};
}

bool CellShifts::near(const ClipperLib::IntRect& box, cInt distance) const
{
    if (mCount == 0)
        return false;
    // Shift T comes near the box when its translations meet the box grown by the distance.
    const auto columns = tileSpan(box.left - distance, box.right + distance, mLeft);
    const auto rows = tileSpan(box.top - distance, box.bottom + distance, mTop);
    return anyAllowed(columns.first, columns.second, rows.first, rows.second);
}

bool CellShifts::anyAllowed(cInt c0, cInt c1, cInt r0, cInt r1) const
{
    c0 = std::max<cInt>(c0, 0);
    c1 = std::min<cInt>(c1, mColumns - 1);
    r0 = std::max<cInt>(r0, 0);
    r1 = std::min<cInt>(r1, mRows - 1);
    if (c0 > c1 || r0 > r1)
        return false;
    for (int r = int(r0); r <= int(r1); ++r) {
        if (mRowsBefore[std::size_t(r) + 1] != mRowsBefore[std::size_t(r)] && rowAllows(r, int(c0), int(c1)))
            return true;
        // No row after this one in the span has an allowed tile.
        if (mRowsBefore[std::size_t(r1) + 1] == mRowsBefore[std::size_t(r) + 1])
            return false;
    }
    return false;
}

bool CellShifts::rowAllows(int r, int c0, int c1) const
{
    // The row's allowed tiles lie from its first to its last one: the bits are read only where the
    // columns lie between those two.
    const int firstAllowed = mRowFirst[std::size_t(r)];
    const int lastAllowed = mRowLast[std::size_t(r)];
    if (lastAllowed < c0 || firstAllowed > c1)
        return false;
    if (firstAllowed >= c0 || lastAllowed <= c1)
        return true;
    const std::uint64_t* row = mBits.data() + std::size_t(r) * std::size_t(mWords);
    const int w0 = c0 / 64;
    const int w1 = c1 / 64;
    const std::uint64_t first = ~std::uint64_t(0) << (c0 % 64);
    const std::uint64_t last = ~std::uint64_t(0) >> (63 - c1 % 64);
    if (w0 == w1)
        return (row[w0] & first & last) != 0;
    if ((row[w0] & first) != 0 || (row[w1] & last) != 0)
        return true;
    for (int w = w0 + 1; w < w1; ++w) {
        if (row[w] != 0)
            return true;
    }
    return false;
}

bool CellShifts::nearConvex(const ClipperLib::Path& convex, cInt distance) const
{
    if (mCount == 0 || convex.empty())
        return false;
    // Most polygons asked about have a vertex near an allowed tile, which answers at once: the rows below
    // would find that tile too.
    for (const ClipperLib::IntPoint& p : convex) {
        if (near(ClipperLib::IntRect{p.X, p.Y, p.X, p.Y}, distance))
            return true;
    }
    cInt left = convex.front().X;
    cInt right = left;
    cInt top = convex.front().Y;
    cInt bottom = top;
    for (const ClipperLib::IntPoint& p : convex) {
        left = std::min(left, p.X);
        right = std::max(right, p.X);
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    const auto rows = tileSpan(top - distance, bottom + distance, mTop);
    const int r0 = int(std::max<cInt>(rows.first, 0));
    const int r1 = int(std::min<cInt>(rows.second, mRows - 1));
    // The columns the polygon's box reaches, widened by the unit each row's extent below adds and one
    // more for its rounding: a row with no allowed tile among them has none in its own extent either,
    // which is then not measured.
    const auto boxColumns = tileSpan(left - 2 - distance, right + 2 + distance, mLeft);
    for (int r = r0; r <= r1; ++r) {
        if (!anyAllowed(boxColumns.first, boxColumns.second, r, r))
            continue;
        // The polygon's extent in x over the band of y the row's translations reach, grown by the
        // distance: its vertices inside the band and its edges' crossings of the band's lines. Doubles
        // round the crossings; a unit more on each side keeps the extent whole.
        const auto band = rowTranslations(r);
        const double y0 = double(band.first - distance);
        const double y1 = double(band.second + distance);
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (std::size_t i = 0; i < convex.size(); ++i) {
            const ClipperLib::IntPoint& a = convex[i];
            const ClipperLib::IntPoint& b = convex[(i + 1) % convex.size()];
            if (double(a.Y) >= y0 && double(a.Y) <= y1) {
                low = std::min(low, double(a.X));
                high = std::max(high, double(a.X));
            }
            for (const double y : {y0, y1}) {
                if ((double(a.Y) < y) != (double(b.Y) < y)) {
                    const double x = double(a.X) + (y - double(a.Y)) * double(b.X - a.X) / double(b.Y - a.Y);
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
            }
        }
        if (low > high)
            continue;
        const auto columns = tileSpan(cInt(std::floor(low)) - 1 - distance, cInt(std::ceil(high)) + 1 + distance,
                                      mLeft);
        if (anyAllowed(columns.first, columns.second, r, r))
            return true;
    }
    return false;
}

std::vector<std::size_t> CellRaster::farApartOrder(std::size_t count)
{
    std::vector<std::size_t> order;
    order.reserve(count);
    std::size_t ladder = 1;
    while (ladder < count)
        ladder <<= 1;
    for (std::size_t k = 0; k < ladder; ++k) {
        std::size_t reversed = 0;
        for (std::size_t bit = 1, mirror = ladder / 2; bit < ladder; bit <<= 1, mirror >>= 1) {
            if (k & bit)
                reversed |= mirror;
        }
        if (reversed < count)
            order.push_back(reversed);
    }
    return order;
}

CellRaster::PointCells CellRaster::pointCells(const Path& points, cInt cellUnits)
{
    PointCells result;
    result.cellUnits = cellUnits;
    if (points.empty())
        return result;
    result.cells.reserve(points.size());
    for (const ClipperLib::IntPoint& p : points)
        result.cells.emplace_back(floorDiv(p.Y, cellUnits), floorDiv(p.X, cellUnits));
    std::sort(result.cells.begin(), result.cells.end());
    result.cells.erase(std::unique(result.cells.begin(), result.cells.end()), result.cells.end());
    result.minX = result.cells.front().second;
    result.maxX = result.minX;
    for (const auto& cell : result.cells) {
        result.minX = std::min(result.minX, cell.second);
        result.maxX = std::max(result.maxX, cell.second);
    }
    result.minY = result.cells.front().first;
    result.maxY = result.cells.back().first;
    // Cells far apart first: neighbouring cells are set or unset together, so far ones rule shifts out
    // sooner.
    std::vector<std::pair<cInt, cInt>> spread;
    spread.reserve(result.cells.size());
    for (std::size_t i : farApartOrder(result.cells.size()))
        spread.push_back(result.cells[i]);
    result.cells = std::move(spread);
    return result;
}

template <typename Visit>
void CellRaster::scanShifts(const PointCells& points, cInt x0, cInt x1, cInt y0, cInt y1, Visit visit) const
{
    const int columns = int(x1 - x0 + 1);
    const int maskWords = (columns + 63) / 64;
    const std::uint64_t lastMask = (columns % 64) == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (columns % 64)) - 1;
    std::vector<std::uint64_t> mask(static_cast<std::size_t>(maskWords));
    for (cInt y = y0; y <= y1; ++y) {
        // Word by word, each until no shift of it is left, which for most words takes a few cells.
        bool alive = false;
        for (int w = 0; w < maskWords; ++w) {
            std::uint64_t word = w + 1 == maskWords ? lastMask : ~std::uint64_t(0);
            for (const auto& cell : points.cells) {
                word &= bitsFrom(row(int(y + cell.first - mTop)), mWords, w * 64 + int(x0 + cell.second - mLeft));
                if (word == 0)
                    break;
            }
            mask[std::size_t(w)] = word;
            alive = alive || word != 0;
        }
        if (alive && !visit(int(y - y0), mask))
            return;
    }
}

CellShifts CellRaster::shiftsHolding(const Path& points, const ClipperLib::IntRect& translations,
                                     SearchExecutor& executor) const
{
    CellShifts shifts;
    if (mRows == 0 || points.empty())
        return shifts;
    const PointCells cells = pointCells(points, mCell);
    // Shifts whose translations come within a cell of the box, and that keep every point on the raster.
    const cInt x0 = std::max(floorDiv(translations.left, mCell) - 1, mLeft - cells.minX);
    const cInt x1 = std::min(floorDiv(translations.right, mCell) + 2, mLeft + mColumns - 1 - cells.maxX);
    const cInt y0 = std::max(floorDiv(translations.top, mCell) - 1, mTop - cells.minY);
    const cInt y1 = std::min(floorDiv(translations.bottom, mCell) + 2, mTop + mRows - 1 - cells.maxY);
    if (x0 > x1 || y0 > y1)
        return shifts;
    const int tile = int(std::max<cInt>(1, CellShifts::kTileUnits / mCell));
    shifts.mCell = mCell;
    shifts.mTile = tile;
    shifts.mLeft = x0;
    shifts.mTop = y0;
    shifts.mColumns = int(x1 - x0 + tile) / tile;
    shifts.mRows = int(y1 - y0 + tile) / tile;
    shifts.mWords = (shifts.mColumns + 63) / 64;
    shifts.mBits.assign(std::size_t(shifts.mRows) * std::size_t(shifts.mWords), 0);
    // In bands of whole rows of tiles, as the executor's items: in a large block the scan is a good part
    // of an attempt. Each band sets the bits of its own rows only.
    struct Band
    {
        cInt top = 0;
        cInt bottom = 0;
    };
    const cInt bandRows = (kRowsPerBand + tile - 1) / tile * tile;
    std::vector<Band> bands;
    for (cInt top = y0; top <= y1; top += bandRows) {
        bands.emplace_back();
        bands.back().top = top;
        bands.back().bottom = std::min(y1, top + bandRows - 1);
    }
    executor.run(bands.size(), [&](std::size_t index) {
        const Band& band = bands[index];
        const int first = int(band.top - y0);
        scanShifts(cells, x0, x1, band.top, band.bottom, [&](int v, const std::vector<std::uint64_t>& mask) {
            std::uint64_t* row = shifts.mBits.data() + std::size_t((first + v) / tile) * std::size_t(shifts.mWords);
            if (tile == 1) {
                for (std::size_t w = 0; w < mask.size(); ++w)
                    row[w] |= mask[w];
                return true;
            }
            for (std::size_t w = 0; w < mask.size(); ++w) {
                for (std::uint64_t word = mask[w]; word != 0; word &= word - 1) {
                    const int column = (int(w) * 64 + __builtin_ctzll(word)) / tile;
                    row[column / 64] |= std::uint64_t(1) << (column % 64);
                }
            }
            return true;
        });
    });
    shifts.mRowsBefore.assign(std::size_t(shifts.mRows) + 1, 0);
    shifts.mRowFirst.assign(std::size_t(shifts.mRows), shifts.mColumns);
    shifts.mRowLast.assign(std::size_t(shifts.mRows), -1);
    for (int r = 0; r < shifts.mRows; ++r) {
        std::size_t inRow = 0;
        const std::uint64_t* row = shifts.mBits.data() + std::size_t(r) * std::size_t(shifts.mWords);
        for (int w = 0; w < shifts.mWords; ++w) {
            if (row[w] == 0)
                continue;
            if (inRow == 0)
                shifts.mRowFirst[std::size_t(r)] = w * 64 + __builtin_ctzll(row[w]);
            shifts.mRowLast[std::size_t(r)] = w * 64 + 63 - __builtin_clzll(row[w]);
            inRow += std::size_t(__builtin_popcountll(row[w]));
        }
        shifts.mCount += inRow;
        shifts.mRowsBefore[std::size_t(r) + 1] = shifts.mRowsBefore[std::size_t(r)] + (inRow > 0 ? 1 : 0);
    }
    return shifts;
}

bool CellRaster::missesEverywhere(const Path& points) const
{
    return missesEverywhere(pointCells(points, mCell));
}

bool CellRaster::missesEverywhere(const PointCells& cells) const
{
    if (cells.cellUnits != mCell)
        throw std::invalid_argument("CellRaster: point cells of another grid");
    if (mRows == 0)
        return true;
    if (cells.cells.empty())
        return false;
    // Every shift that keeps the points on the raster.
    const cInt x0 = mLeft - cells.minX;
    const cInt x1 = mLeft + mColumns - 1 - cells.maxX;
    const cInt y0 = mTop - cells.minY;
    const cInt y1 = mTop + mRows - 1 - cells.maxY;
    if (x0 > x1 || y0 > y1)
        return true;
    bool found = false;
    scanShifts(cells, x0, x1, y0, y1, [&found](int, const std::vector<std::uint64_t>&) {
        found = true;
        return false;
    });
    return !found;
}

} // namespace vx
