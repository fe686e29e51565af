#include "packer/CellRaster.h"
#include "packer/FreeList.h"
#include "packer/PackerHelper.h"
#include "packer/ParallelMinkowski.h"
#include "packer/PlacementSearch.h"
#include "packer/PoolExecutor.h"
#include "packer/SpriteToPack.h"

#include "PackingTestSupport.h"
#include "PathTestSupport.h"

#include "geometry/ClipperHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <utility>

using namespace vx;

using namespace packertest;

namespace {

// A round outline in whole pixels (a sprite's shapes are integer polygons).
GPolygon pixelBlob(std::mt19937& random, int count, double cx, double cy, double r, double wave, int lobes)
{
    GPolygon polygon;
    for (const IntPoint& p : wavyPath(random, count, cx, cy, r, wave, lobes))
        polygon.append(QPoint(int(std::llround(double(p.X) / kUnit)), int(std::llround(double(p.Y) / kUnit))));
    return polygon;
}

Paths difference(const Paths& subject, const Paths& clip)
{
    Paths result;
    ClipperHelper::calculatePathDifference(subject, clip, result);
    return result;
}

// The sheet's free space after some placements: a rectangle with round islands cut out, some of them
// touching its edge, so the outline gets many vertices; an island wholly inside becomes a hole.
Paths sheetWithIslands(int side, std::mt19937& random, int islands)
{
    Paths cut;
    std::uniform_real_distribution<double> where(0.1 * side, 0.9 * side);
    for (int i = 0; i < islands; ++i)
        cut.push_back(wavyPath(random, 48, i % 2 ? 2.0 : where(random), where(random), 0.08 * side, 4.0, 5));
    Paths block = difference(Paths{rectPath(2, 2, side - 4, side - 4)}, cut);
    ClipperHelper::roundToScaleFactor(block);
    return block;
}

Paths shrunkForSecondPass(const SpriteToPack& sprite)
{
    Paths paths;
    ClipperHelper::offsetPathsDouble(sprite.paths(), paths, -0.001, ClipperLib::jtSquare, 2.0);
    return paths;
}

// The placement region as it is defined, computed without leaving anything out and without the second
// pass's rounding: per outer path of the block the holes of every sprite path's whole Minkowski
// difference, intersected, minus the whole no-fit polygons of the block's holes.
Paths wholeRegion(const Paths& spritePaths, const FreeBlock& block)
{
    Paths allowed;
    Paths forbidden;
    for (const Path& polygon : block.paths()) {
        if (!ClipperLib::Orientation(polygon)) {
            PackerHelper::nonFitPolygon(spritePaths, polygon, forbidden);
            continue;
        }
        Paths region;
        for (std::size_t i = 0; i < spritePaths.size(); ++i) {
            Paths one;
            PackerHelper::possiblePlacementsInPolygon(spritePaths[i], polygon, one);
            if (i == 0)
                region = one;
            else
                ClipperHelper::calculatePathIntersection(region, one, region);
        }
        allowed.insert(allowed.end(), region.begin(), region.end());
    }
    Paths result;
    if (!allowed.empty())
        ClipperHelper::calculatePathDifference(allowed, forbidden, result);
    return result;
}

// The same with the far quads left out, as the packer computes it, still unrounded.
Paths narrowedRegion(const Paths& spritePaths, const FreeBlock& block, const CellShifts* shifts)
{
    Paths allowed;
    for (const Path& polygon : block.paths()) {
        if (ClipperLib::Orientation(polygon)) {
            Paths region;
            PackerHelper::possiblePlacementsInPolygon(spritePaths, polygon, region, shifts);
            allowed.insert(allowed.end(), region.begin(), region.end());
        }
    }
    Paths forbidden;
    if (!allowed.empty()) {
        for (const Path& polygon : block.paths()) {
            if (!ClipperLib::Orientation(polygon))
                PackerHelper::nonFitPolygon(spritePaths, polygon, PackerHelper::unitBounds(allowed), forbidden);
        }
    }
    Paths result;
    if (!allowed.empty())
        ClipperHelper::calculatePathDifference(allowed, forbidden, result);
    return result;
}

// The pixels the packer scores: the corners of the outer placement paths, floored.
std::set<std::pair<cInt, cInt>> candidates(const Paths& region)
{
    const auto floorDiv = [](cInt v) { return v >= 0 ? v / kUnit : -((-v + kUnit - 1) / kUnit); };
    std::set<std::pair<cInt, cInt>> pixels;
    for (const Path& path : region) {
        if (ClipperLib::Orientation(path)) {
            for (const IntPoint& p : path)
                pixels.emplace(floorDiv(p.X), floorDiv(p.Y));
        }
    }
    return pixels;
}

struct RegionCase
{
    const char* name;
    std::function<Paths()> block;
    std::function<packingtest::TestSprite()> sprite;
    int angle;
    bool leavesQuadsOut; // the case is large enough that the narrowing must engage
};

class InnerFitRegion : public ::testing::TestWithParam<RegionCase>
{
};

} // namespace

// The quads left out of the Minkowski differences (far from the translations the block's box or raster
// allow) must not change the placement region: up to the unions' rounding the same region as the whole
// differences give, for the sprite and for its second-pass shrink, with and without the raster's help;
// and on the first pass the packer scores the same candidate pixels.
TEST_P(InnerFitRegion, LeavingFarQuadsOutGivesTheWholeRegion)
{
    const RegionCase& c = GetParam();
    const packingtest::TestSprite input = c.sprite();
    const SpriteToPack original(&input);
    const SpriteToPack sprite(&original, c.angle);
    const FreeBlock block(c.block());
    const CellRaster& raster = block.outerRaster();
    Path border;
    Path inside;
    CellRaster(sprite.pathsRef(), 0.0, raster.cellUnits()).setCentres(border, inside);
    const ClipperLib::IntRect spriteBox = PackerHelper::unitBounds(sprite.pathsRef());
    const ClipperLib::IntRect blockBox = PackerHelper::unitBounds(block.paths());
    const CellShifts shifts = raster.shiftsHolding(
        border, {blockBox.left - spriteBox.left, blockBox.top - spriteBox.top, blockBox.right - spriteBox.right,
                 blockBox.bottom - spriteBox.bottom});
    bool anyRegion = false;
    for (const Paths& spritePaths : {sprite.paths(), shrunkForSecondPass(sprite)}) {
        const Paths whole = wholeRegion(spritePaths, block);
        anyRegion = anyRegion || !whole.empty();
        EXPECT_LT(xorArea(whole, narrowedRegion(spritePaths, block, nullptr)), 0.01 * double(kUnit) * double(kUnit));
        if (!shifts.isEmpty()) {
            EXPECT_LT(xorArea(whole, narrowedRegion(spritePaths, block, &shifts)),
                      0.01 * double(kUnit) * double(kUnit));
        }
    }
    EXPECT_TRUE(anyRegion);

    const packer::MinkowskiWork before = packer::MinkowskiDiffWork();
    Paths narrowed;
    PlacementSearch::findPossiblePlacements(&sprite, block, narrowed, false, SearchExecutor::inlineExecutor());
    const packer::MinkowskiWork after = packer::MinkowskiDiffWork();
    if (c.leavesQuadsOut) {
        EXPECT_GT(after.quadsSkipped, before.quadsSkipped);
    }
    EXPECT_EQ(candidates(wholeRegion(sprite.paths(), block)), candidates(narrowed));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, InnerFitRegion,
    ::testing::Values(
        // Touching all four sides: only the second pass's shrink leaves a region.
        RegionCase{"ExactFit", [] { return Paths{rectPath(10, 10, 40, 30)}; },
                   [] { return packingtest::TestSprite(packingtest::rect(0, 0, 40, 30)); }, 0, false},
        // A U-shaped block and an L-shaped sprite that fits in either arm or along the bottom.
        RegionCase{"NonConvexBlock",
                   [] {
                       return Paths{scaled(
                           Path{{0, 0}, {60, 0}, {60, 140}, {240, 140}, {240, 0}, {300, 0}, {300, 200}, {0, 200}})};
                   },
                   [] {
                       return packingtest::TestSprite(GPolygon{QPoint(0, 0), QPoint(20, 0), QPoint(20, 30),
                                                               QPoint(50, 30), QPoint(50, 50), QPoint(0, 50)});
                   },
                   90, false},
        // A block with a hole: the no-fit polygon of the hole is cut from the region.
        RegionCase{"BlockWithHole",
                   [] {
                       return Paths{rectPath(2, 2, 400, 400), reversed(rectPath(150, 150, 100, 100))};
                   },
                   [] {
                       std::mt19937 random(7);
                       return packingtest::TestSprite(pixelBlob(random, 40, 40, 40, 30, 3, 4));
                   },
                   0, true},
        // A ring-shaped sprite (a path of its own for the hole) in a wavy block of many vertices.
        RegionCase{"RingSpriteInWavyBlock",
                   [] {
                       std::mt19937 random(11);
                       return Paths{wavyPath(random, 240, 320, 320, 300, 12, 9)};
                   },
                   [] {
                       return packingtest::TestSprite(packingtest::rect(0, 0, 90, 60),
                                                      {packingtest::rect(30, 20, 30, 20)});
                   },
                   270, true},
        // The sheet after some placements, with a concave sprite: most quads are far from every place
        // the sprite fits.
        RegionCase{"SheetAfterPlacements",
                   [] {
                       std::mt19937 random(3);
                       return sheetWithIslands(1024, random, 7);
                   },
                   [] {
                       std::mt19937 random(5);
                       return packingtest::TestSprite(pixelBlob(random, 60, 120, 120, 110, 25, 3));
                   },
                   180, true},
        // Beyond 1024 x 1024 pixels the block's raster has cells of several pixels.
        RegionCase{"LargeSheetCoarseRaster",
                   [] {
                       std::mt19937 random(9);
                       return sheetWithIslands(3000, random, 6);
                   },
                   [] {
                       std::mt19937 random(13);
                       return packingtest::TestSprite(pixelBlob(random, 50, 200, 200, 190, 40, 2));
                   },
                   90, true}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

namespace {

// A sheet with islands and a wavy sprite, and the shifts of the sheet's raster that hold the sprite.
struct ShiftsCase
{
    Paths block;
    Paths sprite;
    CellShifts shifts;
};

ShiftsCase shiftsCase(std::mt19937& random)
{
    ShiftsCase c;
    c.block = sheetWithIslands(256, random, 4);
    c.sprite = Paths{wavyPath(random, 24, 0, 0, 20, 4, 3)};
    const CellRaster raster(c.block, CellRaster::meetingGrowth(250.0));
    c.shifts = raster.shiftsHolding(cellCentres(c.sprite), {0, 0, 256 * kUnit, 256 * kUnit});
    return c;
}

} // namespace

// Every translation at which the sprite lies inside the block belongs to a shift the raster allows, and
// the shifts say so for boxes around it; far from the block they allow nothing.
TEST(CellShifts, HoldEveryTranslationAtWhichTheSpriteFits)
{
    std::mt19937 random(21);
    const ShiftsCase c = shiftsCase(random);
    const Paths& block = c.block;
    const Paths& sprite = c.sprite;
    const CellShifts& shifts = c.shifts;
    ASSERT_FALSE(shifts.isEmpty());
    const double spriteArea = filledArea(sprite);
    int fits = 0;
    for (cInt y = 0; y < 256; y += 3) {
        for (cInt x = 0; x < 256; x += 3) {
            const IntPoint t(x * kUnit + kUnit / 3, y * kUnit + kUnit / 4);
            const Paths moved = translated(sprite, t.X, t.Y);
            if (resultArea(ClipperLib::ctIntersection, moved, block, ClipperLib::pftPositive) < spriteArea - 1.0)
                continue;
            ++fits;
            EXPECT_TRUE(shifts.near({t.X, t.Y, t.X, t.Y}, 0)) << x << "," << y;
        }
    }
    EXPECT_GT(fits, 0);
    EXPECT_FALSE(shifts.near({-400 * kUnit, -400 * kUnit, -300 * kUnit, -300 * kUnit}, kUnit));
}

// A quad's own test may leave out only quads that come near no allowed shift: whenever a point of the
// quad does, so must the quad. Slanted quads whose boxes reach allowed shifts they never come near are
// what it is for.
TEST(CellShifts, AQuadComesNearWheneverOneOfItsPointsDoes)
{
    std::mt19937 random(34);
    const CellShifts shifts = shiftsCase(random).shifts;
    ASSERT_FALSE(shifts.isEmpty());
    std::uniform_int_distribution<cInt> corner(-20 * kUnit, 270 * kUnit);
    std::uniform_int_distribution<cInt> side(-60 * kUnit, 60 * kUnit);
    int near = 0;
    int leftOut = 0;
    for (int i = 0; i < 2000; ++i) {
        // A parallelogram a, a + u, a + u + v, a + v with a short side v, as the quads of a long and a
        // short edge.
        const IntPoint a(corner(random), corner(random));
        const IntPoint u(side(random) * 3, side(random) * 3);
        const IntPoint v(side(random) / 20, side(random) / 20);
        const Path quad{a, {a.X + u.X, a.Y + u.Y}, {a.X + u.X + v.X, a.Y + u.Y + v.Y}, {a.X + v.X, a.Y + v.Y}};
        bool pointNear = false;
        for (int s = 0; s <= 64 && !pointNear; ++s) {
            for (int t = 0; t <= 4 && !pointNear; ++t) {
                const IntPoint p(a.X + u.X * s / 64 + v.X * t / 4, a.Y + u.Y * s / 64 + v.Y * t / 4);
                pointNear = shifts.near({p.X, p.Y, p.X, p.Y}, PackerHelper::kQuadBoxMargin);
            }
        }
        const bool quadNear = shifts.nearConvex(quad, PackerHelper::kQuadBoxMargin);
        EXPECT_TRUE(quadNear || !pointNear) << i;
        near += quadNear ? 1 : 0;
        leftOut += !quadNear && shifts.near(PackerHelper::unitBounds(quad), PackerHelper::kQuadBoxMargin) ? 1 : 0;
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(leftOut, 0);
}

// A large block's shifts: more tiles in a row than one word holds, scanned in bands on the pool. A box
// with whole-pixel corners comes near an allowed shift exactly when one of its whole pixels does, and
// one thread gives the same answers.
TEST(CellShifts, ABoxComesNearExactlyWhenOneOfItsPixelsDoesOnAnyNumberOfThreads)
{
    std::mt19937 random(55);
    // A band across the middle that holds the sprite nowhere leaves rows of tiles without an allowed one.
    const Paths block = difference(sheetWithIslands(640, random, 12), Paths{rectPath(0, 300, 640, 40)});
    const Path centres = cellCentres(Paths{wavyPath(random, 24, 0, 0, 30, 5, 3)});
    const CellRaster raster(block, CellRaster::meetingGrowth(250.0));
    const ClipperLib::IntRect translations{0, 0, 640 * kUnit, 640 * kUnit};
    PoolExecutor onThePool;
    const CellShifts shifts = raster.shiftsHolding(centres, translations, onThePool);
    const CellShifts alone = raster.shiftsHolding(centres, translations, SearchExecutor::inlineExecutor());
    ASSERT_GT(shifts.count(), 0u);
    EXPECT_EQ(alone.count(), shifts.count());
    std::uniform_int_distribution<cInt> corner(-10, 650);
    std::uniform_int_distribution<cInt> side(0, 40);
    std::uniform_int_distribution<cInt> longSide(0, 400);
    std::uniform_int_distribution<cInt> shortSide(0, 2);
    int near = 0;
    const int boxes = 600;
    for (int i = 0; i < boxes; ++i) {
        // Wide and low (across words of tiles), narrow and tall (across rows), and small ones.
        const cInt x0 = corner(random);
        const cInt y0 = corner(random);
        const cInt x1 = x0 + (i % 3 == 0 ? longSide(random) : i % 3 == 1 ? shortSide(random) : side(random));
        const cInt y1 = y0 + (i % 3 == 0 ? shortSide(random) : i % 3 == 1 ? longSide(random) / 3 : side(random));
        const bool answer = shifts.near({x0 * kUnit, y0 * kUnit, x1 * kUnit, y1 * kUnit}, 0);
        EXPECT_EQ(alone.near({x0 * kUnit, y0 * kUnit, x1 * kUnit, y1 * kUnit}, 0), answer) << i;
        bool pixel = false;
        for (cInt y = y0; y <= y1 && !pixel; ++y) {
            for (cInt x = x0; x <= x1 && !pixel; ++x)
                pixel = shifts.near({x * kUnit, y * kUnit, x * kUnit, y * kUnit}, 0);
        }
        EXPECT_EQ(pixel, answer) << i;
        near += answer ? 1 : 0;
    }
    EXPECT_GT(near, boxes / 10);
    EXPECT_LT(near, boxes - boxes / 10);
}
