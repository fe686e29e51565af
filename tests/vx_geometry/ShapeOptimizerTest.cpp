#include "geometry/ShapeOptimizer.h"
#include "geometry/OutlineTracer.h"
#include "geometry/ShapeOverlap.h"

#include "Coverage.h"
#include "TestMasks.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

using namespace vx;

namespace {

// Every outline from its top-left point, so that outlines compare whatever vertex Clipper starts at.
QString dump(const QList<ShapeWithHoles>& shapes)
{
    QStringList parts;
    for (ShapeWithHoles shape : shapes) {
        shape.sortPolygons();
        QString text = shape.polygon().toString(QStringLiteral("c++"));
        for (const GPolygon& hole : shape.holeList())
            text += QStringLiteral(" hole ") + hole.toString(QStringLiteral("c++"));
        parts << text;
    }
    return parts.join(QStringLiteral(" / "));
}

ShapeWithHoles square(int x, int y, int side, const QSize& imageSize = QSize(20, 20))
{
    return ShapeWithHoles(GPolygon{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, {}, imageSize);
}

TEST(ShapeOverlap, EmptyListsStayEmpty)
{
    QList<ShapeWithHoles> shapes;
    ShapeOverlap::merge(shapes);
    ShapeOverlap::blowUpAndShrink(shapes, 3);
    EXPECT_TRUE(shapes.isEmpty());
    ShapeOptimizer optimizer{ShapeList()};
    optimizer.reduceAndMerge(10);
    EXPECT_TRUE(optimizer.optimizedShapes().isEmpty());
}

TEST(ShapeOverlap, MergeUnitesOverlapsAndClipsToTheImage)
{
    QList<ShapeWithHoles> shapes{square(0, 0, 4), square(2, 2, 4)};
    ShapeOverlap::merge(shapes);
    ASSERT_EQ(shapes.size(), 1) << dump(shapes).toStdString();
    EXPECT_EQ(shapes[0].areaTimes2(), 2 * (16 + 16 - 4));
    EXPECT_EQ(shapes[0].imageSize(), QSize(20, 20));

    // The image rectangle reaches one pixel beyond the image: (0, 0) to (21, 21).
    QList<ShapeWithHoles> beyond{square(15, 15, 10)};
    ShapeOverlap::merge(beyond);
    ASSERT_EQ(beyond.size(), 1);
    EXPECT_EQ(ShapeList(beyond).boundingRect(), QRect(15, 15, 6, 6));
    QList<ShapeWithHoles> grown{square(15, 15, 10)};
    ShapeOverlap::blowUpAndShrink(grown, 1);
    ASSERT_EQ(grown.size(), 1);
    EXPECT_EQ(ShapeList(grown).boundingRect(), QRect(15, 15, 6, 6));
}

TEST(ShapeOverlap, ClosingBridgesGapsOfTwiceItsDistance)
{
    const QList<ShapeWithHoles> apart{square(2, 2, 4), square(7, 2, 4)}; // a gap of one pixel
    QList<ShapeWithHoles> closed = apart;
    ShapeOverlap::blowUpAndShrink(closed, 1);
    EXPECT_EQ(closed.size(), 1) << dump(closed).toStdString();
    QList<ShapeWithHoles> unchanged = apart;
    ShapeOverlap::blowUpAndShrink(unchanged, 0);
    EXPECT_EQ(dump(unchanged), dump(apart));

    // The blow-up is a quarter of the level's square root: none up to level 15, one pixel from 16.
    ShapeOptimizer low{ShapeList(apart)};
    low.reduceAndMerge(15);
    EXPECT_EQ(low.optimizedShapes().size(), 2);
    ShapeOptimizer high{ShapeList(apart)};
    high.reduceAndMerge(16);
    EXPECT_EQ(high.optimizedShapes().size(), 1);
}

// A traced plate of 400 holes of assorted shapes: closed hole by hole, it is what one Clipper run over
// the whole outline makes of it, outline for outline, at every closing distance. The holes include ones
// a closing fills, one it splits at its neck, ones touching at a corner and ones at the plate's edge.
TEST(ShapeOverlap, AShapeOfManyHolesClosesHoleByHoleAsInOneRun)
{
    struct Box
    {
        int x, y, w, h;
    };
    const QList<QList<Box>> cellHoles = {
        {{2, 2, 1, 1}},
        {{1, 1, 2, 2}},
        {{1, 2, 6, 1}},
        {{1, 1, 5, 5}},
        {{1, 1, 2, 5}, {3, 4, 3, 2}},               // an L
        {{1, 1, 3, 3}, {4, 2, 1, 1}, {5, 1, 3, 3}}, // a dumbbell with a one-pixel neck
        {{1, 1, 2, 2}, {3, 3, 2, 2}},               // two squares touching at a corner
        {{0, 3, 3, 3}},                             // open to the next cell
        {{2, 1, 4, 6}},
    };
    constexpr int kCell = 10;
    constexpr int kCells = 20;
    QImage mask(kCell * kCells + 4, kCell * kCells + 4, QImage::Format_Alpha8);
    mask.fill(0xff);
    for (int cy = 0; cy < kCells; ++cy) {
        for (int cx = 0; cx < kCells; ++cx) {
            for (const Box& box : cellHoles.at((cy * kCells + cx) % cellHoles.size())) {
                for (int y = box.y; y < box.y + box.h; ++y) {
                    for (int x = box.x; x < box.x + box.w; ++x)
                        mask.scanLine(2 + cy * kCell + y)[2 + cx * kCell + x] = 0;
                }
            }
        }
    }
    OutlineTracer tracer;
    const QList<ShapeWithHoles> traced = tracer.trace(mask, 0, 0);
    ASSERT_EQ(traced.size(), 1);
    ASSERT_GE(traced.first().holeList().size(), ShapeOverlap::kHolesClosedApart);
    // Outlines from their top-left points, holes in the order of theirs.
    const auto canonical = [](QList<ShapeWithHoles> shapes) {
        for (ShapeWithHoles& shape : shapes) {
            shape.sortPolygons();
            QList<GPolygon> holes = shape.holeList();
            std::sort(holes.begin(), holes.end(), [](const GPolygon& a, const GPolygon& b) {
                return std::make_pair(a.first().y(), a.first().x()) < std::make_pair(b.first().y(), b.first().x());
            });
            shape = ShapeWithHoles(shape.polygon(), holes, shape.imageSize());
        }
        return dump(shapes);
    };
    for (const int pixels : {0, 1, 2}) {
        SCOPED_TRACE(pixels);
        QList<ShapeWithHoles> apart = traced;
        ShapeOverlap::blowUpAndShrink(apart, pixels);
        QList<ShapeWithHoles> atOnce = traced;
        ShapeOverlap::blowUpAndShrinkAtOnce(atOnce, pixels);
        EXPECT_EQ(canonical(apart), canonical(atOnce));
    }
}

TEST(ShapeOptimizer, StopsAfterThePassThatGainsNothing)
{
    ShapeOptimizer optimizer{ShapeList({square(3, 3, 5)})};
    optimizer.reduceAndMerge(10);
    EXPECT_EQ(optimizer.passCount(), 1);
    EXPECT_EQ(dump(optimizer.optimizedShapes()), dump({square(3, 3, 5)}));
}

TEST(ShapeOptimizer, EmptiedHolesDisappear)
{
    // A one-pixel hole in a square: small for its vertex count at level 10, so the reduction drops it.
    const GPolygon hole{{4, 4}, {4, 5}, {5, 5}, {5, 4}};
    ShapeOptimizer optimizer{ShapeList({ShapeWithHoles(square(0, 0, 9).polygon(), {hole}, QSize(20, 20))})};
    optimizer.reduceVertices(10);
    ASSERT_EQ(optimizer.optimizedShapes().size(), 1);
    EXPECT_TRUE(optimizer.optimizedShapes().at(0).holeList().isEmpty());
    EXPECT_EQ(optimizer.optimizedShapes().at(0).areaTimes2(), 2 * 81);
}

// The optimized shapes cover every sample of every traced pixel, and the loop ran no more passes than
// the traced shapes had vertices (every pass but the last lowers the count).
void expectOptimizationKeepsMaterial(const QImage& mask, int level, const std::string& where)
{
    OutlineTracer tracer;
    const ShapeList traced(tracer.trace(mask, 0, 0));
    ShapeOptimizer optimizer(traced);
    optimizer.reduceAndMerge(level);
    const ShapeList optimized = optimizer.optimizedShapes();
    ASSERT_LE(optimizer.passCount(), traced.vertexCount() + 1) << where;
    for (const ShapeWithHoles& shape : optimized)
        ASSERT_EQ(shape.imageSize(), mask.size()) << where;
    const QPoint lost = coverage::firstLostSample(
        mask.width(), mask.height(), [&](qint64 x, qint64 y) { return coverage::isMaterial(traced, x, y, false); },
        [&](qint64 x, qint64 y) { return coverage::isMaterial(optimized, x, y, true); });
    ASSERT_EQ(lost, QPoint(-1, -1)) << where << " level " << level << " lost quarter sample; traced "
                                    << dump(traced).toStdString() << " optimized " << dump(optimized).toStdString();
}

TEST(ShapeOptimizer, OptimizedShapesKeepEveryTracedPixel)
{
    const QList<QList<const char*>> masks = {
        {"..........", ".########.", ".#......#.", ".#.####.#.", ".#.#..#.#.", ".#.#.##.#.", ".#.#....#.", ".#.######.",
         ".........."},
        {"#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#."},
        {"#.#.#.#.#.#", "#.#.#.#.#.#", "#.#.#.#.#.#", "###########"},
        {"###..###..###", "###..###..###", ".............", "###..###..###"},
    };
    for (int level : {-5, 0, 1, 10, 16, 64, 1000})
        for (qsizetype m = 0; m < masks.size(); ++m)
            expectOptimizationKeepsMaterial(maskFromRows(masks[m]), level, "mask " + std::to_string(m));

    for (const auto& [name, mask] : adversarialmasks::all())
        for (int level : {10, 100, 1000000})
            expectOptimizationKeepsMaterial(mask, level, name);

    std::mt19937 random(5143);
    for (int round = 0; round < 60; ++round) {
        const int w = 4 + int(random() % 24);
        const int h = 4 + int(random() % 24);
        const unsigned density = 30 + random() % 50;
        const QImage image = randomMask(random, w, h, density);
        const int level = int(1 + random() % 80);
        expectOptimizationKeepsMaterial(image, level, "round " + std::to_string(round));
    }
}

} // namespace
