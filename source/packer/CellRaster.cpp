#include "packer/CellRaster.h"

#include <algorithm>
#include <cmath>
#include <utility>

using ClipperLib::cInt;

namespace {

// Half a cell's diagonal, in cells (a little more, for the offset's rounding).
constexpr double kHalfDiagonal = 0.7072;
constexpr double kMiterLimit = 2.0;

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

double CellRaster::meetingGrowth(double margin)
{
    return margin + kHalfDiagonal * double(kCellUnits);
}

CellRaster::CellRaster(const Paths& paths, double grow)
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
    mLeft = floorDiv(minX, kCellUnits);
    mTop = floorDiv(minY, kCellUnits);
    mColumns = int(floorDiv(maxX, kCellUnits) - mLeft + 1);
    mRows = int(floorDiv(maxY, kCellUnits) - mTop + 1);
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
    const double c = double(kCellUnits);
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

bool CellRaster::isSet(int column, int r) const
{
    if (column < 0 || r < 0 || column >= mColumns || r >= mRows)
        return false;
    return (row(r)[column >> 6] >> (column & 63)) & 1;
}

void CellRaster::setCentres(Path& border, Path& inside) const
{
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c) {
            if (!isSet(c, r))
                continue;
            const bool edge = !isSet(c - 1, r) || !isSet(c + 1, r) || !isSet(c, r - 1) || !isSet(c, r + 1);
            (edge ? border : inside)
                .emplace_back((mLeft + c) * kCellUnits + kCellUnits / 2, (mTop + r) * kCellUnits + kCellUnits / 2);
        }
    }
}

bool CellRaster::missesEverywhere(const Path& points) const
{
    if (mRows == 0)
        return true;
    if (points.empty())
        return false;
    std::vector<std::pair<cInt, cInt>> cells;
    cells.reserve(points.size());
    for (const ClipperLib::IntPoint& p : points)
        cells.emplace_back(floorDiv(p.Y, kCellUnits), floorDiv(p.X, kCellUnits));
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    cInt minX = cells.front().second;
    cInt maxX = minX;
    for (const auto& cell : cells) {
        minX = std::min(minX, cell.second);
        maxX = std::max(maxX, cell.second);
    }
    const cInt minY = cells.front().first;
    const cInt spanX = maxX - minX;
    const cInt spanY = cells.back().first - minY;
    // The shifts put the points' corner cell (minX, minY) on raster column u, row v.
    const cInt shiftsX = cInt(mColumns) - spanX;
    const cInt shiftsY = cInt(mRows) - spanY;
    if (shiftsX <= 0 || shiftsY <= 0)
        return true;
    const int maskWords = int((shiftsX + 63) / 64);
    const std::uint64_t lastMask = (shiftsX % 64) == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (shiftsX % 64)) - 1;
    std::vector<std::uint64_t> mask(std::size_t(maskWords), 0);
    for (cInt v = 0; v < shiftsY; ++v) {
        std::fill(mask.begin(), mask.end(), ~std::uint64_t(0));
        mask.back() = lastMask;
        bool alive = true;
        for (const auto& cell : cells) {
            const std::uint64_t* bits = row(int(v + cell.first - minY));
            const int offset = int(cell.second - minX);
            alive = false;
            for (int w = 0; w < maskWords; ++w) {
                mask[std::size_t(w)] &= bitsFrom(bits, mWords, w * 64 + offset);
                alive = alive || mask[std::size_t(w)] != 0;
            }
            if (!alive)
                break;
        }
        if (alive)
            return false;
    }
    return true;
}
