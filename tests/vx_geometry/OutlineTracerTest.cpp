/*
 * Checks how OutlineTracer turns the solid pixels of an image into outer polygons with holes,
 * whose vertices sit on pixel corners. Small masks are compared as text through dump, so the start
 * vertex, the direction and the order of the shapes are all fixed by the expected strings. Further
 * tests cover images without pixels, the threshold, padding and using one tracer twice. The random
 * test needs no expected outlines: it checks the direction and turns of each polygon, then counts
 * by way of coversCentre how many shapes cover each pixel.
 */
#include "geometry/OutlineTracer.h"
#include "geometry/WorkBuffer.h"

#include "TestMasks.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace vx;

namespace {

// "outer hole hole / outer ..." with every polygon as its c++ dump.
QString dump(const QList<ShapeWithHoles>& shapes)
{
    QStringList parts;
    for (const ShapeWithHoles& shape : shapes) {
        QString text = shape.polygon().toString(QStringLiteral("c++"));
        for (const GPolygon& hole : shape.holeList())
            text += QStringLiteral(" hole ") + hole.toString(QStringLiteral("c++"));
        parts << text;
    }
    // An empty list gives an empty string, which is what the row without solid pixels expects.
    return parts.join(QStringLiteral(" / "));
}

// A mask drawn as rows of text, '#' for a solid pixel and '.' for an empty one, with the shapes
// expected from it in the format of dump.
struct TraceCase
{
    const char* name;
    QList<const char*> rows;
    const char* expected;
};

TEST(OutlineTracer, TracesExactOutlinesOfSmallMasks)
{
    // Outer polygons start at the top left corner of their first pixel and run clockwise, while
    // holes run the other way. Solid pixels that meet only at a corner share one outline, which
    // passes that corner twice, and empty pixels enclosed in a shape do the same in a hole.
    const TraceCase cases[] = {
        {"single pixel", {"#"}, "{ {0,0}, {1,0}, {1,1}, {0,1} }"},
        {"single pixel inside", {"...", ".#.", "..."}, "{ {1,1}, {2,1}, {2,2}, {1,2} }"},
        {"nothing solid", {"...", "..."}, ""},
        {"ring with hole", {"###", "#.#", "###"}, "{ {0,0}, {3,0}, {3,3}, {0,3} } hole { {1,1}, {1,2}, {2,2}, {2,1} }"},
        {"diagonal touch is one outline through the shared corner",
         {"#.", ".#"},
         "{ {0,0}, {1,0}, {1,1}, {2,1}, {2,2}, {1,2}, {1,1}, {0,1} }"},
        {"anti-diagonal touch", {".#", "#."}, "{ {1,0}, {2,0}, {2,1}, {1,1}, {1,2}, {0,2}, {0,1}, {1,1} }"},
        {"squares apart come in row-major order of their first pixel",
         {"...##", "##.##", "##..."},
         "{ {3,0}, {5,0}, {5,2}, {3,2} } / { {0,1}, {2,1}, {2,3}, {0,3} }"},
        {"nested islands",
         {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"},
         "{ {0,0}, {7,0}, {7,7}, {0,7} } hole { {1,1}, {1,6}, {6,6}, {6,1} }"
         " / { {2,2}, {5,2}, {5,5}, {2,5} } hole { {3,3}, {3,4}, {4,4}, {4,3} }"},
        {"notch open to the image border is part of the outline, not a hole",
         {"###", "#..", "###"},
         "{ {0,0}, {3,0}, {3,1}, {1,1}, {1,2}, {3,2}, {3,3}, {0,3} }"},
        {"checkerboard pixels all meet at corners",
         {"#.#", ".#.", "#.#"},
         "{ {0,0}, {1,0}, {1,1}, {2,1}, {2,0}, {3,0}, {3,1}, {2,1}, {2,2}, {3,2}, {3,3}, {2,3}, {2,2},"
         " {1,2}, {1,3}, {0,3}, {0,2}, {1,2}, {1,1}, {0,1} }"},
        {"hole of two empty pixels meeting at a corner",
         {"####", "#.##", "##.#", "####"},
         "{ {0,0}, {4,0}, {4,4}, {0,4} } hole { {1,1}, {1,2}, {2,2}, {2,3}, {3,3}, {3,2}, {2,2}, {2,1} }"},
    };
    for (const TraceCase& c : cases) {
        // A new tracer for each row keeps the rows independent; using one again has a test of its
        // own.
        OutlineTracer tracer;
        const QImage image = maskFromRows(c.rows);
        const QList<ShapeWithHoles> shapes = tracer.trace(image, 0, 0);
        EXPECT_EQ(dump(shapes), QString::fromLatin1(c.expected)) << c.name;
        for (const ShapeWithHoles& shape : shapes)
            EXPECT_EQ(shape.imageSize(), image.size()) << c.name;
    }
}

TEST(OutlineTracer, ImagesWithoutPixelsGiveNothing)
{
    OutlineTracer tracer;
    EXPECT_TRUE(tracer.trace(QImage(), 0, 0).isEmpty());
    EXPECT_TRUE(tracer.trace(QImage(3, 0, QImage::Format_ARGB32), 0, 0).isEmpty());
    EXPECT_TRUE(tracer.trace(QImage(0, 3, QImage::Format_ARGB32), 0, 0).isEmpty());
}

TEST(OutlineTracer, ThresholdDecidesWhichPixelsAreSolid)
{
    // The colour is the same in all three pixels, so alpha alone decides. The comparison is
    // strict: at threshold 128 the pixel with alpha 128 is empty and only the one with 129 is
    // solid, giving an outline from x = 2 to 3.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 1));
    image.setPixel(1, 0, qRgba(0, 0, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 129));
    OutlineTracer tracer;
    EXPECT_EQ(dump(tracer.trace(image, 0, 0)), QStringLiteral("{ {0,0}, {3,0}, {3,1}, {0,1} }"));
    EXPECT_EQ(dump(tracer.trace(image, 128, 0)), QStringLiteral("{ {2,0}, {3,0}, {3,1}, {2,1} }"));
}

TEST(OutlineTracer, PaddingGrowsTheMaskBeforeTracing)
{
    OutlineTracer tracer;
    // The pixel at (2,2) grows by one in each direction, diagonals included, into a block of 3 by
    // 3. Its outline is thus a square from 1 to 4 and not a plus.
    EXPECT_EQ(dump(tracer.trace(maskFromRows({".....", ".....", "..#..", ".....", "....."}), 0, 1)),
              QStringLiteral("{ {1,1}, {4,1}, {4,4}, {1,4} }"));
}

TEST(OutlineTracer, TracerCanBeUsedAgainAndShowsItsFlags)
{
    OutlineTracer tracer;
    EXPECT_TRUE(tracer.debugImage().isNull());
    tracer.trace(maskFromRows({"#.#", ".#.", "#.#"}), 0, 0);
    // The second mask is smaller than the first, so anything left over from the first trace would
    // show up in the outline or in the size of the flag image.
    EXPECT_EQ(dump(tracer.trace(maskFromRows({"#"}), 0, 0)), QStringLiteral("{ {0,0}, {1,0}, {1,1}, {0,1} }"));
    const QImage flags = tracer.debugImage();
    ASSERT_EQ(flags.size(), QSize(1, 1));
    // QImage::pixelIndex works on indexed images, so the flags have to be readable as the pixel
    // indices themselves.
    EXPECT_EQ(flags.pixelIndex(0, 0), 15 | WorkBuffer::ProcessedPixel);
}

// Whether the centre of pixel (x, y) lies inside the polygon; vertices sit on pixel corners, so a
// centre never lies on an edge.
bool coversCentre(const GPolygon& polygon, int x, int y)
{
    // Doubling keeps the test in whole numbers: the centre of pixel (x, y) becomes (2x + 1, 2y +
    // 1), with odd coordinates, while the doubled vertices are even. For the pixel (0,0) the
    // outline runs from 0 to 2 and the point asked is (1,1).
    QPolygon doubled;
    for (const QPoint& p : polygon)
        doubled << p * 2;
    return doubled.containsPoint(QPoint(2 * x + 1, 2 * y + 1), Qt::OddEvenFill);
}

// Random masks: every solid pixel lies in exactly one shape (inside its outer polygon and outside
// its holes), no empty pixel lies in any, outer polygons run clockwise and holes counter-clockwise,
// and every vertex is a turn.
TEST(OutlineTracer, ShapesCoverExactlyTheSolidPixelsOfRandomMasks)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(random() % 14);
        const int h = 1 + int(random() % 14);
        const unsigned density = 20 + random() % 60;
        QImage image(w, h, QImage::Format_Alpha8);
        // A new QImage is uninitialized, so each pixel is written, the empty ones as 0. Solid
        // pixels get an alpha from 1 to 255, which must not matter at threshold 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanLine(y)[x] = random() % 100 < density ? uchar(1 + random() % 255) : 0;

        OutlineTracer tracer;
        const QList<ShapeWithHoles> shapes = tracer.trace(image, 0, 0);
        const std::string where = "round " + std::to_string(round) + ": " + dump(shapes).toStdString();

        qint64 doubledArea = 0;
        for (const ShapeWithHoles& shape : shapes) {
            ASSERT_TRUE(shape.polygon().isClockwise()) << where;
            QList<GPolygon> polygons = shape.holeList();
            for (const GPolygon& hole : polygons)
                ASSERT_LT(hole.areaTimes2(), 0) << where;
            // The outer polygon joins the list only after the loop above, which expects a negative
            // area and so must see the holes alone. From here on both kinds obey the same rules.
            polygons.prepend(shape.polygon());
            for (const GPolygon& polygon : polygons) {
                for (qsizetype i = 0; i < polygon.size(); ++i) {
                    // Adding the size before taking the remainder keeps the index from going
                    // negative at i = 0, where the previous vertex is the last one.
                    const QPoint a = polygon[(i + polygon.size() - 1) % polygon.size()];
                    const QPoint b = polygon[i];
                    const QPoint c = polygon[(i + 1) % polygon.size()];
                    ASSERT_TRUE(b.x() >= 0 && b.y() >= 0 && b.x() <= w && b.y() <= h) << where;
                    ASSERT_NE(b - a, QPoint(0, 0)) << where;
                    // Axis-parallel edges that turn at every vertex.
                    ASSERT_TRUE((a.x() == b.x()) != (a.y() == b.y())) << where;
                    ASSERT_NE((a.x() == b.x()), (b.x() == c.x())) << where;
                }
            }
            doubledArea += shape.polygon().areaTimes2();
            for (const GPolygon& hole : shape.holeList())
                doubledArea += hole.areaTimes2();
        }

        qint64 solidCount = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool solid = image.constScanLine(y)[x] > 0;
                solidCount += solid;
                // For an island in a hole the surrounding shape does not count, because its hole
                // covers the pixel as well. The island is then the one shape that covers it.
                int covering = 0;
                for (const ShapeWithHoles& shape : shapes) {
                    bool inside = coversCentre(shape.polygon(), x, y);
                    for (const GPolygon& hole : shape.holeList())
                        inside = inside && !coversCentre(hole, x, y);
                    covering += inside;
                }
                ASSERT_EQ(covering, solid ? 1 : 0) << where << " pixel " << x << "," << y;
            }
        }
        // Holes have negative areas, so adding them subtracts them. A ring of 3 by 3 pixels around
        // an empty one gives 18 - 2 = 16, twice its 8 solid pixels.
        EXPECT_EQ(doubledArea, 2 * solidCount) << where;
    }
}

} // namespace
