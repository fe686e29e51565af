#include "PackingTestSupport.h"
#include "PathTestSupport.h"

#include "packer/PolyPacker.h"

#include "geometry/ClipperHelper.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

using namespace vx;

using namespace packingtest;
using packertest::PoolSize;

namespace {

struct AlwaysAbort : IAbortCheck
{
    int shouldAbort() const override { return 1; }
};

// Answers from its second question on: the packer's check before the sprite passes, what the search
// asks then sees the stop.
struct AbortAfterFirstQuestion : IAbortCheck
{
    int shouldAbort() const override { return asked.fetch_add(1) > 0 ? 1 : 0; }
    mutable std::atomic<int> asked{0};
};

} // namespace

TEST(PolyPacker, ASmallSquareNestsInTheHoleOfARing)
{
    // On a 64 x 64 sheet the 56 x 56 ring leaves no room outside it; its 30 x 30 hole takes the square.
    TestSprite ring(rect(0, 0, 56, 56), {rect(13, 13, 30, 30)});
    TestSprite square(rect(0, 0, 10, 10));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprites({&square, &ring});
    packer.pack(64, 64, false);
    ASSERT_TRUE(packer.unpackedSprites().isEmpty());
    ASSERT_EQ(packer.results().size(), 2);
    EXPECT_EQ(packer.results().at(0).sprite(), &ring);
    EXPECT_EQ(packer.size(), QSize(64, 64));
    expectSoundSheet(packer.results(), packer.size(), kDistance);
}

TEST(PolyPacker, ASpriteTooTallForTheSheetIsTurned)
{
    TestSprite tall(rect(0, 0, 20, 50));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprite(&tall);
    packer.pack(64, 32, false);
    ASSERT_EQ(packer.results().size(), 1);
    EXPECT_TRUE(packer.results().constFirst().angle() == 90 || packer.results().constFirst().angle() == 270);
    EXPECT_EQ(packer.size(), QSize(64, 32));
    expectSoundSheet(packer.results(), packer.size(), kDistance);
}

TEST(PolyPacker, ASpriteThatFitsNowhereIsReportedUnpacked)
{
    TestSprite huge(rect(0, 0, 80, 70));
    TestSprite small(rect(0, 0, 8, 8));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprites({&huge, &small});
    packer.pack(64, 64, false);
    EXPECT_EQ(packer.unpackedSprites(), QList<const PolySprite*>{&huge});
    ASSERT_EQ(packer.results().size(), 1);
    expectSoundSheet(packer.results(), packer.size(), kDistance);
}

TEST(PolyPacker, CopiesOfAnOutlineThatJustFoundNoPlaceAreUnpackedAndTheRestIsPlacedAsAlone)
{
    // Beside a 50 x 50 square on a 64 x 64 sheet only strips 8 wide stay free: three copies of a 40 x 10
    // bar fit nowhere (the first one searches, the others follow it without changes to the sheet between),
    // a 40 x 10 bar with a notch fits nowhere either, and a 6 x 6 square still finds its place.
    TestSprite big(rect(0, 0, 50, 50));
    TestSprite bars[] = {TestSprite(rect(0, 0, 40, 10)), TestSprite(rect(0, 0, 40, 10)),
                         TestSprite(rect(0, 0, 40, 10))};
    TestSprite notched(
        GPolygon{QPoint(0, 0), QPoint(40, 0), QPoint(40, 10), QPoint(20, 10), QPoint(20, 5), QPoint(0, 5)});
    TestSprite small(rect(0, 0, 6, 6));
    const QList<const PolySprite*> sprites{&small, &bars[0], &notched, &bars[1], &bars[2], &big};
    PolyPacker together;
    configure(together);
    together.addPolySprites(sprites);
    together.pack(64, 64, false);

    // The same sprites one per batch, in the order the batch takes them (largest width + height first,
    // the later one first among equals), never meet a copy that failed in the same batch.
    PolyPacker alone;
    configure(alone);
    for (const PolySprite* sprite : {&big, &bars[2], &bars[1], &notched, &bars[0], &small}) {
        alone.addPolySprite(sprite);
        alone.pack(64, 64, false);
    }
    EXPECT_EQ(together.unpackedSprites(), (QList<const PolySprite*>{&bars[2], &bars[1], &notched, &bars[0]}));
    EXPECT_EQ(together.unpackedSprites(), alone.unpackedSprites());
    ASSERT_EQ(together.results().size(), 2);
    ASSERT_EQ(alone.results().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(together.results().at(i).sprite(), alone.results().at(i).sprite());
        EXPECT_EQ(together.results().at(i).position(), alone.results().at(i).position());
        EXPECT_EQ(together.results().at(i).angle(), alone.results().at(i).angle());
    }
    expectSoundSheet(together.results(), together.size(), kDistance);
}

TEST(PolyPacker, ASpriteThatTouchesTheBordersExactlyIsPlaced)
{
    // 28 x 28 inside a 32 x 32 sheet with a border of 2: the only position is (2, 2), touching all four
    // borders. Its inner-fit region is a single point, which the second pass finds.
    TestSprite exact(rect(0, 0, 28, 28));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprite(&exact);
    packer.pack(32, 32, false);
    ASSERT_EQ(packer.results().size(), 1);
    EXPECT_EQ(packer.results().constFirst().position(), QPoint(2, 2));
    expectSoundSheet(packer.results(), QSize(32, 32), kDistance);
}

TEST(PolyPacker, TwoSpritesThatFitOnlyTouchingAtTheDistanceAreBothPlaced)
{
    // 13 + 2 + 13 = 28: side by side at exactly the mesh distance.
    TestSprite a(rect(0, 0, 13, 28));
    TestSprite b(rect(0, 0, 13, 28));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprites({&a, &b});
    packer.pack(32, 32, false);
    EXPECT_TRUE(packer.unpackedSprites().isEmpty());
    EXPECT_EQ(packer.results().size(), 2);
    expectSoundSheet(packer.results(), QSize(32, 32), kDistance);
}

TEST(PolyPacker, StripsTooThinForADiskThatFitOnlyTouchingAreAllPlaced)
{
    // Ten strips of 1 x 28 with 2 between them fill the 28 x 28 inside the border exactly; each fits only
    // touching top and bottom, and too thin for any disk of a pixel, as the blocks passed over are.
    std::vector<std::unique_ptr<TestSprite>> strips;
    strips.reserve(10);
    for (int i = 0; i < 10; ++i)
        strips.push_back(std::make_unique<TestSprite>(rect(0, 0, 1, 28)));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprites(pointers(strips));
    packer.pack(32, 32, false);
    EXPECT_TRUE(packer.unpackedSprites().isEmpty());
    EXPECT_EQ(packer.results().size(), 10);
    expectSoundSheet(packer.results(), QSize(32, 32), kDistance);
}

TEST(PolyPacker, ExactFitsInCompartmentsThatWereThereBeforeAreFoundOnManyThreads)
{
    // A 28 x 60 frame fills the inside of a 32 x 64 sheet; its four holes of 24 x 10 each hold one
    // 20 x 6 sprite exactly at the distance, so every one of them is placed by the second pass, in a
    // block that was there while the sprite before it searched. The search of that sprite makes the
    // next one's answers in those blocks ahead on idle threads; they must not keep the second pass out.
    QList<GPolygon> holes;
    for (int k = 0; k < 4; ++k)
        holes.append(rect(2, 2 + 14 * k, 24, 10));
    TestSprite frame(rect(0, 0, 28, 60), holes);
    std::vector<std::unique_ptr<TestSprite>> boxes;
    boxes.reserve(4);
    for (int k = 0; k < 4; ++k)
        boxes.push_back(std::make_unique<TestSprite>(rect(0, 0, 20, 6)));
    QList<const PolySprite*> sprites = pointers(boxes);
    sprites.prepend(&frame);

    PoolSize pool;
    pool.set(8);
    // The answers ahead are made when workers are idle: several runs give them the chance.
    for (int run = 0; run < 20; ++run) {
        const PolyPacker packer = QtConcurrent::run([&]() {
                                      PolyPacker p;
                                      configure(p);
                                      p.addPolySprites(sprites);
                                      p.pack(32, 64, false);
                                      return p;
                                  }).result();
        EXPECT_TRUE(packer.unpackedSprites().isEmpty()) << "run " << run;
        EXPECT_EQ(packer.results().size(), 5);
        expectSoundSheet(packer.results(), QSize(32, 64), kDistance);
        if (HasFailure())
            break;
    }
}

TEST(PolyPacker, EmptyPackStartsASheetWithoutResults)
{
    PolyPacker packer;
    configure(packer);
    packer.pack(256, 128, false);
    EXPECT_TRUE(packer.results().isEmpty());
    EXPECT_EQ(packer.size(), QSize(0, 0));
    EXPECT_EQ(packer.maxSize(), QSize(256, 128));
}

TEST(PolyPacker, AnAbortLeavesAllSpritesUnpackedSmallestFirst)
{
    TestSprite big(rect(0, 0, 30, 30));
    TestSprite small(rect(0, 0, 5, 5));
    AlwaysAbort abort;
    PolyPacker packer;
    configure(packer);
    packer.setAbortCheck(&abort);
    packer.addPolySprites({&big, &small});
    packer.pack(64, 64, false);
    EXPECT_TRUE(packer.results().isEmpty());
    EXPECT_EQ(packer.unpackedSprites(), (QList<const PolySprite*>{&small, &big}));
}

// A shape of many holes takes a long search in a sheet with room for it: a stop asked meanwhile ends the
// search, and the shape is not placed.
TEST(PolyPacker, AStopAskedWhileAPlaceIsSearchedEndsTheSearchWithoutPlacingTheSprite)
{
    QList<GPolygon> holes;
    for (int y = 2; y < 60; y += 4) {
        for (int x = 2; x < 60; x += 4)
            holes.append(rect(x, y, 2, 2));
    }
    TestSprite lattice(rect(0, 0, 62, 62), holes);
    for (const bool stopped : {false, true}) {
        AbortAfterFirstQuestion stop;
        PolyPacker packer;
        configure(packer);
        if (stopped)
            packer.setAbortCheck(&stop);
        packer.addPolySprite(&lattice);
        packer.pack(128, 128, false);
        EXPECT_EQ(packer.results().size(), stopped ? 0 : 1) << stopped;
        EXPECT_EQ(packer.unpackedSprites().size(), stopped ? 1 : 0) << stopped;
    }
}

TEST(PolyPacker, ACopyRestoresTheSheetAsItWas)
{
    TestSprite first(rect(0, 0, 20, 20));
    TestSprite second(rect(0, 0, 30, 30));
    PolyPacker packer;
    configure(packer);
    packer.addPolySprite(&first);
    packer.pack(64, 64, false);
    const PolyPacker saved = packer;
    packer.addPolySprite(&second);
    packer.pack(64, 64, false);
    ASSERT_EQ(packer.results().size(), 2);
    packer = saved;
    EXPECT_EQ(packer.results().size(), 1);
    EXPECT_EQ(packer.size(), saved.size());
    EXPECT_EQ(packer.freeList().blocks(), saved.freeList().blocks());
}

TEST(PolyPacker, RandomBatchIsSoundAndTheSameOnAnyNumberOfThreads)
{
    std::mt19937 random(20261212);
    const std::vector<std::unique_ptr<TestSprite>> sprites = randomSprites(random, 60);
    auto run = [&](int threads) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        return QtConcurrent::run([&]() {
                   PolyPacker packer;
                   configure(packer);
                   packer.addPolySprites(pointers(sprites));
                   packer.pack(256, 256, false);
                   return packer;
               })
            .result();
    };
    const PolyPacker one = run(1);
    const PolyPacker many = run(8);
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());

    EXPECT_TRUE(one.unpackedSprites().isEmpty());
    expectSoundSheet(one.results(), one.size(), kDistance);
    ASSERT_EQ(one.results().size(), many.results().size());
    for (int i = 0; i < one.results().size(); ++i) {
        EXPECT_EQ(one.results().at(i).sprite(), many.results().at(i).sprite());
        EXPECT_EQ(one.results().at(i).position(), many.results().at(i).position());
        EXPECT_EQ(one.results().at(i).angle(), many.results().at(i).angle());
    }
}

TEST(PlacementCheck, FindsOverlapsGapsAndBorderFaults)
{
    auto outline = [](int x, int y, int w, int h) {
        ClipperLib::Path path;
        ClipperHelper::createRect(path, x, y, w, h);
        return ClipperLib::Paths{path};
    };
    const QSize sheet(64, 64);
    EXPECT_TRUE(PlacementCheck::findFaults({outline(2, 2, 10, 10), outline(14, 2, 10, 10)}, sheet, 2).isEmpty());
    EXPECT_EQ(PlacementCheck::findFaults({outline(2, 2, 10, 10), outline(13, 2, 10, 10)}, sheet, 2).size(), 2);
    EXPECT_FALSE(PlacementCheck::findFaults({outline(2, 2, 10, 10), outline(8, 8, 10, 10)}, sheet, 2).isEmpty());
    EXPECT_EQ(PlacementCheck::findFaults({outline(1, 2, 10, 10)}, sheet, 2).size(), 1);
    EXPECT_EQ(PlacementCheck::findFaults({outline(2, 2, 61, 10)}, sheet, 2).size(), 1);
    // The edges allow what the gaps allow: 0.004 px too close passes, 0.02 px does not.
    for (const auto& [units, faults] : {std::pair{40, 0}, std::pair{200, 1}}) {
        ClipperLib::Paths nearEdge = outline(2, 2, 10, 10);
        ClipperHelper::translatePaths(nearEdge, ClipperLib::IntPoint(-units, 0));
        EXPECT_EQ(PlacementCheck::findFaults({nearEdge}, sheet, 2).size(), faults) << units;
    }
    // A square in the hole of a ring, 2 px from its rim, is sound; 1 px is not.
    ClipperLib::Paths ring = outline(2, 2, 40, 40);
    ClipperLib::Path hole;
    ClipperHelper::createRect(hole, 10, 10, 20, 20);
    ClipperLib::ReversePath(hole);
    ring.push_back(hole);
    EXPECT_TRUE(PlacementCheck::findFaults({ring, outline(12, 12, 16, 16)}, sheet, 2).isEmpty());
    EXPECT_FALSE(PlacementCheck::findFaults({ring, outline(11, 12, 16, 16)}, sheet, 2).isEmpty());
}
