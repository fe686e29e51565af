#include "packer/CellRaster.h"

#include "PathTestSupport.h"

#include "geometry/ClipperHelper.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vx;

using ClipperLib::Path;
using ClipperLib::Paths;

namespace {

constexpr double kMargin = 250.0;

Path rect(int left, int top, int width, int height)
{
    Path path;
    ClipperHelper::createRect(path, left, top, width, height);
    return path;
}

// The answer of the sprite's centres, which must be that of their cells made beforehand for every block.
bool misses(const Paths& block, const Paths& sprite)
{
    const CellRaster raster(block, CellRaster::meetingGrowth(kMargin));
    const Path centres = packertest::cellCentres(sprite);
    const bool missed = raster.missesEverywhere(centres);
    EXPECT_EQ(raster.missesEverywhere(CellRaster::pointCells(centres, CellRaster::kCellUnits)), missed);
    return missed;
}

} // namespace

TEST(CellRaster, CentresAreThePixelsASpriteCoversBorderFirst)
{
    Path border;
    Path inside;
    CellRaster(Paths{rect(0, 0, 3, 3)}, 0.0).setCentres(border, inside);
    EXPECT_EQ(border.size(), 8u);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside.front(), ClipperLib::IntPoint(15000, 15000));
}

// The inside centres are picked by position without listing them all: the picks must be the entries of
// the full list, across words and rows, around a hole.
TEST(CellRaster, InsideCentresPickedByPositionAreThoseOfTheFullList)
{
    Path hole = rect(30, 10, 50, 20);
    ClipperLib::ReversePath(hole);
    const CellRaster raster(Paths{rect(0, 0, 150, 40), hole}, 0.0);
    Path border;
    Path inside;
    raster.setCentres(border, inside);
    Path borderOnly;
    raster.borderCentres(borderOnly);
    EXPECT_EQ(borderOnly, border);
    ASSERT_EQ(raster.insideCount(), inside.size());
    const std::vector<std::size_t> positions{0, 1, 63, 64, 65, 147, 148, 2000, inside.size() - 1};
    const Path picked = raster.insideCentres(positions);
    ASSERT_EQ(picked.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(picked[i], inside[positions[i]]) << positions[i];
}

// The test may only rule a sprite out where it fits nowhere: a sprite that fits exactly, touching the
// block on every side, anywhere in the sheet, must pass; so must one beside a hole of the block.
TEST(CellRaster, RulesOutOnlySpritesThatFitNowhere)
{
    Path hole = rect(40, 40, 20, 20);
    ClipperLib::ReversePath(hole);
    Path lShape{{0, 0}, {1000000, 0}, {1000000, 200000}, {200000, 200000}, {200000, 1000000}, {0, 1000000}};
    const struct
    {
        const char* name;
        Paths block;
        Paths sprite;
        bool missed;
    } cases[] = {
        {"exact fit", {rect(0, 0, 40, 30)}, {rect(0, 0, 40, 30)}, false},
        {"exact fit at odd place", {rect(7, 13, 41, 29)}, {rect(-3, 5, 41, 29)}, false},
        // Cells within half a diagonal of the block are set: one cell more on each side.
        {"within the raster's cell", {rect(0, 0, 40, 30)}, {rect(0, 0, 42, 30)}, false},
        {"three pixels too wide", {rect(0, 0, 40, 30)}, {rect(0, 0, 43, 30)}, true},
        {"beside a hole", {rect(0, 0, 100, 100), hole}, {rect(0, 0, 40, 100)}, false},
        {"across a hole", {rect(0, 0, 100, 100), hole}, {rect(0, 0, 50, 100)}, true},
        {"arm of an L", {lShape}, {rect(0, 0, 20, 90)}, false},
        {"square in an L's box", {lShape}, {rect(0, 0, 50, 50)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(misses(c.block, c.sprite), c.missed) << c.name;
}

TEST(CellRaster, EmptyRegionMissesEverything)
{
    const CellRaster raster(Paths{}, CellRaster::meetingGrowth(kMargin));
    EXPECT_TRUE(raster.isEmpty());
    EXPECT_TRUE(raster.missesEverywhere(Path{{5000, 5000}}));
}

TEST(CellRaster, PointCellsOfAnotherGridAreRefused)
{
    const CellRaster raster(Paths{rect(0, 0, 40, 30)}, 0.0);
    const Path centres{{5000, 5000}, {15000, 5000}};
    EXPECT_FALSE(raster.missesEverywhere(CellRaster::pointCells(centres, CellRaster::kCellUnits)));
    EXPECT_THROW(raster.missesEverywhere(CellRaster::pointCells(centres, 2 * CellRaster::kCellUnits)),
                 std::invalid_argument);
}
