#include "geometry/PolygonOptimizer.h"
#include "geometry/OutlineTracer.h"

#include "Coverage.h"
#include "GeometryPrinters.h"
#include "TestMasks.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace vx;

namespace {

std::string text(const GPolygon& polygon)
{
    return polygon.toString(QStringLiteral("c++")).toStdString();
}

struct ReduceCase
{
    const char* name;
    GPolygon input;
    QSize imageSize;
    int level;
    bool pixelSteps;
    GPolygon expected;
};

TEST(PolygonOptimizer, ReducesSmallPolygons)
{
    const GPolygon bevel{{0, 0}, {8, 0}, {10, 2}, {10, 10}, {0, 10}};
    const GPolygon box10{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const GPolygon thinHole{{0, 0}, {0, 2}, {5, 2}, {5, 0}};
    const ReduceCase cases[] = {
        {"clockwise triangle is kept", {{0, 0}, {4, 0}, {0, 3}}, {20, 20}, 10, true, {{0, 0}, {4, 0}, {0, 3}}},
        {"two points collapse", {{0, 0}, {5, 5}}, {20, 20}, 10, false, {}},
        {"points on one line collapse", {{0, 0}, {2, 0}, {5, 0}, {3, 0}}, {20, 20}, 10, false, {}},
        {"hole below level x (points + 2) goes", thinHole, {20, 20}, 2, false, {}},
        {"hole at level x (points + 2) stays", thinHole, {20, 20}, 1, false, thinHole},
        {"rectangle starts at its top-left corner",
         {{4, 3}, {0, 3}, {0, 0}, {4, 0}},
         {20, 20},
         10,
         false,
         {{0, 0}, {4, 0}, {4, 3}, {0, 3}}},
        {"bevel below the level becomes a corner", bevel, {20, 20}, 3, false, box10},
        {"bevel at the level stays", bevel, {20, 20}, 2, false, bevel},
        {"corner outside the image keeps the bevel", bevel, {9, 20}, 1000, false, bevel},
        // The pixel stage cuts two corners of a one-pixel L-shaped hole; the convex stage would then turn
        // it clockwise and is undone.
        {"stage turning a hole round is undone",
         {{1, 0}, {0, 0}, {0, 21}, {36, 21}, {36, 20}, {1, 20}},
         {64, 64},
         1,
         true,
         {{1, 20}, {1, 0}, {0, 21}, {36, 20}}},
        // Self-crossing holes of small net area, which one change would turn clockwise: the stages that
        // would are undone, and the small holes go.
        {"self-crossing hole (inner stage)", {{1, 2}, {0, 2}, {1, 4}, {2, 5}, {0, 1}}, {10, 10}, 10, false, {}},
        {"self-crossing hole (convex stage)", {{0, 4}, {2, 9}, {1, 8}, {8, 7}, {1, 6}}, {10, 10}, 10, false, {}},
        {"concave notch is filled",
         {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 9}, {4, 10}, {0, 10}},
         {20, 20},
         10,
         false,
         box10},
    };
    for (const ReduceCase& c : cases) {
        PolygonOptimizer optimizer;
        EXPECT_EQ(text(optimizer.reduceVertices(c.input, c.imageSize, c.level, c.pixelSteps)), text(c.expected))
            << c.name;
    }
}

// A hole one pixel wide shaped as an L, as the tracer gives it (counter-clockwise), from each of its
// corners, and the same outline as an outer one: the reduction keeps its orientation, gains no vertex
// and crosses none of its own edges, and an outer outline keeps every sample it covered while a hole
// gives up none of the material around it. Started at (1, 0), the convex stage once turned the hole
// clockwise and failed the run.
TEST(PolygonOptimizer, LShapedOutlineIsReducedFromEachCorner)
{
    const GPolygon lHole{{1, 0}, {0, 0}, {0, 21}, {36, 21}, {36, 20}, {1, 20}};
    const QSize image(64, 64);
    const GPolygon frame{{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    QList<GPolygon> inputs; // each start, at the image's corner and inside it, as a hole and as an outer outline
    for (const QPoint offset : {QPoint(0, 0), QPoint(5, 7)}) {
        for (qsizetype start = 0; start < lHole.size(); ++start) {
            GPolygon input;
            for (qsizetype i = 0; i < lHole.size(); ++i)
                input << lHole[(start + i) % lHole.size()] + offset;
            inputs << input << GPolygon(QList<QPoint>(input.crbegin(), input.crend()));
        }
    }
    for (const GPolygon& input : inputs) {
        const bool hole = !input.isClockwise();
        // The material of the outline alone, or of the image around the hole; `closed` counts its outline.
        const auto material = [&](const GPolygon& outline, bool closed) {
            return [&, closed](qint64 x, qint64 y) {
                return hole ? coverage::isMaterial(frame, {outline}, x, y, closed)
                            : coverage::isMaterial(outline, {}, x, y, closed);
            };
        };
        for (const auto& [level, pixelSteps] : {std::pair(10, true), std::pair(10, false), std::pair(1, true)}) {
            const std::string where = text(input) + " level " + std::to_string(level)
                                      + (pixelSteps ? " with pixel steps" : "");
            GPolygon reduced;
            ASSERT_NO_THROW(reduced = PolygonOptimizer().reduceVertices(input, image, level, pixelSteps)) << where;
            ASSERT_LE(reduced.size(), input.size()) << where;
            if (reduced.isEmpty()) {
                EXPECT_TRUE(hole) << where; // only a hole small for its vertex count may go
                continue;
            }
            EXPECT_NE(reduced.areaTimes2(), 0) << where << " became " << text(reduced);
            EXPECT_EQ(reduced.isClockwise(), !hole) << where << " became " << text(reduced);
            EXPECT_FALSE(reduced.isSelfIntersecting()) << where << " became " << text(reduced);
            EXPECT_EQ(coverage::firstLostSample(image.width(), image.height(), material(input, false),
                                                material(reduced, true)),
                      QPoint(-1, -1))
                << where << " became " << text(reduced);
        }
    }
}

TEST(PolygonOptimizer, PixelStepsAreCutTowardsTheMaterial)
{
    OptimizablePolygon op(GPolygon{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {0, 2}});
    PolygonOptimizer().removePixelSteps(op);
    EXPECT_EQ(text(op.polygon()), text({{0, 2}, {0, 0}, {1, 0}, {2, 1}, {2, 2}}));

    // The same outline as a hole (counter-clockwise): its material is outside, so the corners cut are
    // the hole's convex ones, and the hole shrinks.
    const GPolygon holeOutline{{0, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}, {0, 0}};
    OptimizablePolygon hole(holeOutline);
    PolygonOptimizer().removePixelSteps(hole);
    EXPECT_EQ(text(hole.polygon()), text({{0, 0}, {0, 2}, {2, 1}, {1, 1}}));
    EXPECT_GT(hole.polygon().areaTimes2(), holeOutline.areaTimes2());

    struct StepCase
    {
        QPoint a, b, c;
        bool step;
    };
    const StepCase steps[] = {
        {{0, 0}, {5, 0}, {5, 1}, true},
        {{0, 0}, {5, 0}, {5, 2}, false},
        {{0, 0}, {1, 1}, {1, 2}, false},
        {{0, 0}, {0, 7}, {1, 7}, true},
    };
    for (const StepCase& s : steps)
        EXPECT_EQ(PolygonOptimizer::isPixelStep(s.a, s.b, s.c), s.step) << s.a.x() << "," << s.a.y();
}

TEST(PolygonOptimizer, CutChannelsClosesNarrowInlets)
{
    // A square with an inlet one unit wide and five deep from the bottom; the inlet's doubled area is 10,
    // allowed for its four points from level 3 on.
    const GPolygon inlet{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 5}, {5, 5}, {5, 10}, {0, 10}};
    OptimizablePolygon narrow(inlet);
    PolygonOptimizer().cutChannels(narrow, QSize(20, 20), 3);
    EXPECT_EQ(narrow.polygon().areaTimes2(), 200) << text(narrow.polygon());
    OptimizablePolygon kept(inlet);
    PolygonOptimizer().cutChannels(kept, QSize(20, 20), 2);
    EXPECT_EQ(text(kept.polygon()), text(inlet));
}

TEST(PolygonOptimizer, IntegerPointSearchStartsAtTheRoundedPoint)
{
    bool found = false;
    const QLine down(QPoint(0, 0), QPoint(0, 10));    // left side: x >= 0
    const QLine right(QPoint(0, 10), QPoint(10, 10)); // left side: y <= 10
    EXPECT_EQ(PolygonOptimizer::findIntegerPointOnLeftSideOfLines({2.5, -2.5}, down, right, 20, &found), QPoint(3, -3));
    EXPECT_TRUE(found);
    // (-2.4, 4) rounds to (-2, 4), on the wrong side of the first line, and so is all of ring 1; ring 2
    // tests its top and bottom rows first, by x, and (0, 2) is the first point with x >= 0.
    const QPoint q = PolygonOptimizer::findIntegerPointOnLeftSideOfLines({-2.4, 4.0}, down, right, 20, &found);
    EXPECT_EQ(q, QPoint(0, 2));
    EXPECT_TRUE(found);
    EXPECT_EQ(PolygonOptimizer::findIntegerPointOnLeftSideOfLines({-9.0, 4.0}, down, right, 3, &found), QPoint(-9, 4));
    EXPECT_FALSE(found);
}

// The corner test takes dot products of edge vectors; on a free-space grid of 400,000 units they
// overflowed 32 bits and could accept a corner behind the edges. The same corner, drawn large, must
// get the same answer.
TEST(PolygonOptimizer, ConvexCornerGivesTheSameAnswerOnLargeGrids)
{
    const struct
    {
        QPoint p0, p1, p2, p3;
        std::optional<QPoint> corner;
    } cases[] = {
        // Two edges whose extensions meet beyond both: the corner replaces p1 and p2.
        {{4, 8}, {4, 6}, {6, 4}, {8, 4}, QPoint(4, 4)},
        // The extensions meet behind the first edge: no corner.
        {{4, 6}, {4, 8}, {6, 4}, {8, 4}, std::nullopt},
    };
    for (int scale : {1, 30000, 100000}) {
        for (const auto& c : cases) {
            const std::optional<QPoint> got = PolygonOptimizer::convexCorner(
                c.p0 * scale, c.p1 * scale, c.p2 * scale, c.p3 * scale, QSize(16, 16) * scale, 1LL << 60);
            ASSERT_EQ(got.has_value(), c.corner.has_value()) << scale << " " << c.p0.x() << "," << c.p0.y();
            if (got) {
                EXPECT_EQ(*got, *c.corner * scale) << scale;
            }
        }
    }
}

TEST(OptimizablePolygon, IndicesWrapBothWays)
{
    OptimizablePolygon op(GPolygon{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    EXPECT_EQ(op[-1], QPoint(4, 0));
    EXPECT_EQ(op[7], QPoint(2, 0));
    EXPECT_EQ(op.mappedIndex(-6), 4);
    EXPECT_EQ(text(op.subPolygon(3, 1)), text({{3, 0}, {4, 0}, {0, 0}, {1, 0}}));
    op.setPoint(-1, {9, 9});
    op.removePoint(5);
    EXPECT_EQ(text(op.polygon()), text({{1, 0}, {2, 0}, {3, 0}, {9, 9}}));
}

// Reduces every outline of the traced shapes and checks that no sample the traced shapes covered is
// lost, shape by shape, and that no outline gained vertices.
void expectReductionKeepsMaterial(const QImage& mask, int level, const std::string& where)
{
    OutlineTracer tracer;
    const QList<ShapeWithHoles> traced = tracer.trace(mask, 0, 0);
    PolygonOptimizer optimizer;
    for (const ShapeWithHoles& shape : traced) {
        const GPolygon outer = optimizer.reduceVertices(shape.polygon(), mask.size(), level, true);
        ASSERT_LE(outer.size(), shape.polygon().size()) << where;
        ASSERT_TRUE(outer.isClockwise()) << where << " " << text(outer);
        QList<GPolygon> holes;
        for (const GPolygon& hole : shape.holeList()) {
            const GPolygon reduced = optimizer.reduceVertices(hole, mask.size(), level, true);
            ASSERT_LE(reduced.size(), hole.size()) << where;
            if (!reduced.isEmpty())
                holes << reduced;
        }
        const QPoint lost = coverage::firstLostSample(
            mask.width(), mask.height(),
            [&](qint64 x, qint64 y) { return coverage::isMaterial(shape.polygon(), shape.holeList(), x, y, false); },
            [&](qint64 x, qint64 y) { return coverage::isMaterial(outer, holes, x, y, true); });
        ASSERT_EQ(lost, QPoint(-1, -1)) << where << " level " << level << " lost quarter sample; outer "
                                        << text(shape.polygon()) << " became " << text(outer);
    }
}

TEST(PolygonOptimizer, ReducedShapesKeepEveryTracedPixelOfHandMadeMasks)
{
    const QList<QList<const char*>> masks = {
        {"........", ".######.", ".#....#.", ".#.##.#.", ".#....#.", ".######.", "........"},
        {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."},
        {"#########", "#.......#", "#.#####.#", "#.#...#.#", "#.#.#.#.#", "#.#...#.#", "#.#####.#", "#.......#",
         "#########"},
        {"##......", "####....", "######..", "########", "######..", "####....", "##......"},
        {"#.#.#.#.#", "#########", "#.#.#.#.#", "#########"},
        {"...##...", "..####..", ".######.", "########", ".######.", "..####..", "...##..."},
    };
    for (int level : {1, 10, 45, 1000})
        for (qsizetype m = 0; m < masks.size(); ++m)
            expectReductionKeepsMaterial(maskFromRows(masks[m]), level, "mask " + std::to_string(m));
}

// Long, winding and self-touching outlines: every stage ends, and no outline gains vertices.
TEST(PolygonOptimizer, AdversarialOutlinesEndWithoutGainingVertices)
{
    for (const auto& [name, mask] : adversarialmasks::all())
        for (int level : {1, 10, 1000000})
            expectReductionKeepsMaterial(mask, level, name);
}

TEST(PolygonOptimizer, ReducedShapesKeepEveryTracedPixelOfRandomMasks)
{
    std::mt19937 random(1163);
    for (int round = 0; round < 120; ++round) {
        const int w = 4 + int(random() % 28);
        const int h = 4 + int(random() % 28);
        // Blobs of different sizes: a random field smoothed by a few majority steps.
        const unsigned density = 35 + random() % 35;
        QImage image = randomMask(random, w, h, density);
        const int smoothing = int(random() % 3);
        for (int s = 0; s < smoothing; ++s) {
            const QImage source = image.copy();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    int solid = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            solid += x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h
                                     && source.constScanLine(y + dy)[x + dx] > 0;
                    image.scanLine(y)[x] = solid >= 5 ? 255 : 0;
                }
            }
        }
        const int level = int(1 + random() % 60);
        expectReductionKeepsMaterial(image, level, "round " + std::to_string(round));
    }
}

} // namespace
