#include "PackingTestSupport.h"

#include "packer/FreeList.h"
#include "packer/SpriteToPack.h"

#include "geometry/ClipperHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

using namespace vx;

using namespace packingtest;

TEST(FreeList, StartsAsTheSheetInsideTheBorderPadding)
{
    FreeList list;
    list.init(256, 256, 2, true);
    ASSERT_EQ(list.blocks().size(), 1);
    EXPECT_EQ(list.blocks().first()->boundingBox(), QRect(QPoint(2, 2), QPoint(253, 253)));
    EXPECT_DOUBLE_EQ(list.blocks().first()->area(), 252.0 * 252.0);

    // A sheet no wider than twice the padding offers nothing to a sprite with an area.
    TestSprite square(rect(0, 0, 1, 1));
    SpriteToPack sprite(&square);
    list.init(4, 256, 2, true);
    EXPECT_FALSE(list.findPlaceFor(&sprite));
}

TEST(FreeList, AUprightSpriteMatchesALyingBlockOnlyWithRotation)
{
    TestSprite tall(rect(0, 0, 10, 40));
    SpriteToPack sprite(&tall);
    for (bool rotation : {false, true}) {
        FreeList list;
        list.init(44, 14, 2, rotation); // one block of 40 x 10
        EXPECT_EQ(bool(list.findPlaceFor(&sprite)), rotation);
    }
}

TEST(FreeList, ASpriteLargerInAreaThanABlockNeverMatchesIt)
{
    // A ring block: 40 x 40 with a 30 x 30 hole leaves 700 square pixels; the sprite is 20 x 40 = 800.
    FreeList list;
    list.init(44, 44, 2, true);
    TestSprite plug(rect(7, 7, 30, 30));
    SpriteToPack plugSprite(&plug);
    ASSERT_TRUE(list.findPlaceFor(&plugSprite));
    list.placeSprite(&plugSprite, QPoint(0, 0), 0);
    ASSERT_EQ(list.blocks().size(), 1);
    EXPECT_LT(list.blocks().first()->area(), 800.0);
    TestSprite bar(rect(0, 0, 20, 40));
    SpriteToPack barSprite(&bar);
    EXPECT_FALSE(list.findPlaceFor(&barSprite));
}

TEST(FreeList, ASpriteAcrossABlockSplitsItIntoTwoSortedBlocks)
{
    FreeList list;
    list.init(104, 24, 2, false); // one block from (2, 2), 100 x 20
    TestSprite wall(rect(0, 0, 10, 20));
    SpriteToPack sprite(&wall);
    ASSERT_TRUE(list.findPlaceFor(&sprite));
    list.placeSprite(&sprite, QPoint(62, 2), 2);
    ASSERT_EQ(list.blocks().size(), 2);
    // Left piece: x from 2 to 62 - 2.4 (rounded to 60), right piece from 74.4 (74) to 102.
    EXPECT_LT(list.blocks().at(0)->area(), list.blocks().at(1)->area());
    EXPECT_EQ(list.blocks().at(0)->boundingBox().left(), 74);
    EXPECT_EQ(list.blocks().at(1)->boundingBox().left(), 2);
    EXPECT_EQ(list.blocks().at(1)->boundingBox().right() + 1, 60);
}

TEST(FreeList, ASpriteFillingItsBlockRemovesIt)
{
    FreeList list;
    list.init(24, 24, 2, false);
    TestSprite filler(rect(0, 0, 20, 20));
    SpriteToPack sprite(&filler);
    ASSERT_TRUE(list.findPlaceFor(&sprite));
    list.placeSprite(&sprite, QPoint(2, 2), 0);
    EXPECT_TRUE(list.blocks().isEmpty());
}

TEST(FreeList, ShrinkingClipsOnlyTheBlocksBeyondTheNewSize)
{
    FreeList list;
    list.init(1024, 1024, 2, false);
    // A strip across the whole width at y 300 leaves a block above and a block below.
    TestSprite strip(rect(0, 0, 1020, 10));
    SpriteToPack sprite(&strip);
    ASSERT_TRUE(list.findPlaceFor(&sprite));
    list.placeSprite(&sprite, QPoint(2, 300), 0);
    ASSERT_EQ(list.blocks().size(), 2);
    const QList<FreeBlockPtr> before = list.blocks();

    list.shrinkMaxSize(2048, 512); // larger on one side: nothing happens
    list.shrinkMaxSize(1024, 1024);
    EXPECT_EQ(list.blocks(), before);

    list.shrinkMaxSize(1024, 512);
    ASSERT_EQ(list.blocks().size(), 2);
    for (const FreeBlockPtr& block : list.blocks()) {
        EXPECT_LE(block->boundingBox().bottom() + 1, 510);
        if (block->boundingBox().bottom() < 300) {
            EXPECT_TRUE(before.contains(block)); // the block above stays the same object
        }
    }
}

// A round sprite of 120 whole-pixel vertices in the middle of the sheet: the hole it leaves in the free
// block has far fewer vertices, and no free space comes closer to the sprite than its padding, less
// what snapping the free outline to whole pixels may take back (half a pixel in x and y).
TEST(FreeList, TheCutOutlineIsReducedAndKeepsClearOfThePaddedSprite)
{
    GPolygon round;
    for (int i = 0; i < 120; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / 120;
        round.append(QPoint(int(std::lround(60 + 60 * std::cos(angle))), int(std::lround(60 + 60 * std::sin(angle)))));
    }
    FreeList list;
    list.init(512, 512, 0, false);
    TestSprite disc(round);
    SpriteToPack sprite(&disc);
    ASSERT_TRUE(list.findPlaceFor(&sprite));
    list.placeSprite(&sprite, QPoint(200, 200), 2);
    ASSERT_EQ(list.blocks().size(), 1);
    const ClipperLib::Paths& free = list.blocks().first()->paths();
    ASSERT_EQ(free.size(), 2u);
    EXPECT_LT(free[1].size(), 40u);

    ClipperLib::Paths placed = sprite.paths();
    ClipperHelper::translatePaths(
        placed, ClipperLib::IntPoint(200 * ClipperHelper::kPixelScale, 200 * ClipperHelper::kPixelScale));
    ClipperLib::Paths padded;
    ClipperHelper::offsetPathsDouble(placed, padded, 2.0 - std::sqrt(0.5), ClipperLib::jtRound, 2.0);
    EXPECT_EQ(ClipperHelper::overlappingArea(free, padded), 0.0);
}

// The list stays smallest first (area, then left edge, then top edge) through placements, and after a
// shrink has clipped blocks in place the next placement puts it in order again.
TEST(FreeList, BlocksStaySortedThroughPlacementsAndShrinks)
{
    const auto sorted = [](const FreeList& list) {
        const QList<FreeBlockPtr>& blocks = list.blocks();
        for (qsizetype i = 1; i < blocks.size(); ++i) {
            const FreeBlock& a = *blocks.at(i - 1);
            const FreeBlock& b = *blocks.at(i);
            const auto key = [](const FreeBlock& block) {
                return std::make_tuple(block.area(), block.boundingBox().left(), block.boundingBox().top());
            };
            if (key(b) < key(a))
                return false;
        }
        return true;
    };
    // Cuts the sprite at the position out of the first matching block whose box holds it.
    const auto place = [](FreeList& list, const SpriteToPack& sprite, const QPoint& position) {
        const QRect target(position, sprite.AABB().size());
        for (FreeBlockPtr block = list.findPlaceFor(&sprite); block; block = list.next()) {
            if (block->boundingBox().contains(target)) {
                list.placeSprite(&sprite, position, 1);
                return true;
            }
        }
        return false;
    };
    std::vector<std::unique_ptr<TestSprite>> inputs;
    std::vector<std::unique_ptr<SpriteToPack>> sprites;
    const auto sprite = [&](int width, int height) -> const SpriteToPack& {
        inputs.push_back(std::make_unique<TestSprite>(rect(0, 0, width, height)));
        sprites.push_back(std::make_unique<SpriteToPack>(inputs.back().get()));
        return *sprites.back();
    };
    FreeList list;
    list.init(512, 512, 0, false);
    // Strips across the sheet make bands of different heights; posts across the bands cut them into
    // blocks of many sizes.
    for (const int y : {30, 90, 170, 260, 360, 470})
        ASSERT_TRUE(place(list, sprite(512, 6), QPoint(0, y)));
    EXPECT_TRUE(sorted(list));
    for (int i = 0; i < 15; ++i) {
        const QPoint at(20 + 31 * i + (i % 4) * 7, 40 + 97 * (i % 5));
        const auto band = std::find_if(list.blocks().cbegin(), list.blocks().cend(),
                                       [at](const FreeBlockPtr& block) { return block->boundingBox().contains(at); });
        ASSERT_NE(band, list.blocks().cend());
        const QRect box = (*band)->boundingBox();
        ASSERT_TRUE(place(list, sprite(4, box.height()), QPoint(at.x(), box.top())));
        EXPECT_TRUE(sorted(list));
    }
    EXPECT_GT(list.blocks().size(), 15);

    list.shrinkMaxSize(300, 512);
    ASSERT_TRUE(place(list, sprite(8, 8), QPoint(290, 10)));
    EXPECT_TRUE(sorted(list));
}
