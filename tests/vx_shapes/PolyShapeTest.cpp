#include "shapes/PolyShape.h"

#include "geometry/OutlineTracer.h"

#include "../vx_geometry/StopAtQuestion.h"
#include "HeldPool.h"
#include "LogCapture.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <thread>

using namespace vx;

namespace {

constexpr int kGrid = 1 << 20;
const QSize kOneToOne(kGrid, kGrid);

GPolygon rect(int left, int top, int right, int bottom)
{
    return GPolygon{QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
}

PolyShape polyShape(const GPolygon& outer, const QList<GPolygon>& holes = {})
{
    QList<GPolygon> ccw;
    for (const GPolygon& hole : holes)
        ccw.append(hole.makeCounterClockwise());
    return PolyShape(ShapeWithHoles(outer, ccw, QSize(0, 0)), {});
}

int alpha(const QImage& image, int x, int y)
{
    return image.constScanLine(y)[x];
}

// Whether the pixel's centre lies inside the shape (vertices on pixel corners, so this is exact).
bool covers(const ShapeWithHoles& shape, int x, int y)
{
    const QPoint centreTimes2(2 * x + 1, 2 * y + 1);
    auto inside = [&](const GPolygon& polygon) {
        QPolygon doubled;
        for (const QPoint& p : polygon)
            doubled.append(p * 2);
        return doubled.containsPoint(centreTimes2, Qt::OddEvenFill);
    };
    if (!inside(shape.polygon()))
        return false;
    for (const GPolygon& hole : shape.holeList()) {
        if (inside(hole))
            return false;
    }
    return true;
}

} // namespace

TEST(PolyShape, MaskCoversTheBoundingRectangle)
{
    const PolyShape shape = polyShape(rect(10, 5, 20, 9));
    QRect place(1, 2, 3, 4);
    const QImage mask = shape.drawMask(kOneToOne, false, place);
    EXPECT_EQ(place, QRect(10, 5, 10, 4));
    ASSERT_EQ(mask.size(), QSize(10, 4));
    EXPECT_EQ(mask.format(), QImage::Format_Alpha8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(alpha(mask, x, y), 255);
}

TEST(PolyShape, HolesAreClearedWithAndWithoutOutline)
{
    const PolyShape shape = polyShape(rect(0, 0, 20, 20), {rect(5, 5, 15, 15)});
    for (bool outline : {false, true}) {
        QRect place;
        const QImage mask = shape.drawMask(kOneToOne, outline, place);
        EXPECT_EQ(alpha(mask, 2, 2), 255) << outline;
        EXPECT_EQ(alpha(mask, 10, 10), 0) << outline;
        EXPECT_EQ(alpha(mask, 5, 10), 0) << outline;
        EXPECT_EQ(alpha(mask, 4, 10), 255) << outline;
    }
}

TEST(PolyShape, OutlineGrowsTheMaskAlongAnInnerEdge)
{
    // A triangle: its slanted edge runs through the image, so the stroke adds coverage there.
    const PolyShape shape = polyShape(GPolygon{QPoint(0, 0), QPoint(20, 0), QPoint(0, 20)});
    QRect place;
    const QImage plain = shape.drawMask(kOneToOne, false, place);
    const QImage stroked = shape.drawMask(kOneToOne, true, place);
    int plainSum = 0;
    int strokedSum = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            plainSum += alpha(plain, x, y);
            strokedSum += alpha(stroked, x, y);
            EXPECT_GE(alpha(stroked, x, y), alpha(plain, x, y));
        }
    }
    EXPECT_GT(strokedSum, plainSum + 255 * 5);
}

TEST(PolyShape, MaskKeepsTexelsOfEdgesBetweenPixelCorners)
{
    // At 1024 px a pixel is 1024 grid units; the edges lie at 10.75 and 20.25 px, so texels 10 and 20
    // are a quarter covered (rounding the vertices to pixel corners would drop both).
    const PolyShape shape = polyShape(rect(10 * 1024 + 768, 1024, 20 * 1024 + 256, 4 * 1024));
    QRect place;
    const QImage mask = shape.drawMask(QSize(1024, 1024), false, place);
    EXPECT_EQ(place, QRect(10, 1, 11, 3));
    EXPECT_GT(alpha(mask, 0, 1), 0);
    EXPECT_GT(alpha(mask, 10, 1), 0);
    const ShapeWithHoles pixels = shape.pixelShape(QSize(1024, 1024), 0);
    EXPECT_EQ(pixels.polygon(), rect(10, 1, 21, 4));
}

// A comb of a thousand teeth a pixel and a half apart, its edges off the pixel borders and its bottom
// slanted, with a hole of as many teeth in its spine, and a star of a thousand spikes, its edges at every
// slope: so many edges cross each row that their masks are not drawn by Qt's fill, yet they must be the
// masks Qt's fill draws, up to the rounding of the area.
TEST(PolyShape, ShapesOfManyTeethAreMaskedAsQtFillsThem)
{
    // 16 grid units a pixel.
    const QSize texture(1 << 16, 1 << 16);
    constexpr int kTeeth = 1000;
    GPolygon comb{QPoint(5, 1000), QPoint(kTeeth * 24 + 5, 1100), QPoint(kTeeth * 24 + 5, 600)};
    GPolygon hole{QPoint(kTeeth * 24, 900), QPoint(kTeeth * 24, 700)};
    GPolygon star;
    for (int k = kTeeth - 1; k >= 0; --k) {
        const int from = 5 + k * 24;
        comb << QPoint(from + 13, 600) << QPoint(from + 13, 3) << QPoint(from, 3) << QPoint(from, 600);
        hole << QPoint(from + 11, 700) << QPoint(from + 11, 850) << QPoint(from + 3, 850) << QPoint(from + 3, 700);
        const double turn = 2 * M_PI * k / kTeeth;
        const double between = turn + M_PI / kTeeth;
        star << QPoint(qRound(3203 + 3200 * std::cos(turn)), qRound(3209 + 3200 * std::sin(turn)))
             << QPoint(qRound(3203 + 800 * std::cos(between)), qRound(3209 + 800 * std::sin(between)));
    }
    hole << QPoint(6, 700) << QPoint(6, 900);
    const struct
    {
        const char* name;
        PolyShape shape;
        QList<GPolygon> drawn; // outline, then holes
        QPoint covered;
        QPoint cleared;
    } cases[] = {
        {"comb", polyShape(comb.makeClockwise(), {hole}), {comb, hole}, QPoint(100, 40), QPoint(100, 55)},
        {"star", polyShape(star.makeClockwise()), {star}, QPoint(200, 200), QPoint(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRect place;
        const QImage mask = c.shape.drawMask(texture, false, place);
        QImage expected(place.size(), QImage::Format_Alpha8);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (qsizetype i = 0; i < c.drawn.size(); ++i) {
            QPolygonF pixels;
            for (const QPoint& p : c.drawn.at(i))
                pixels.append(QPointF(p) / 16 - place.topLeft());
            QPainterPath path;
            path.addPolygon(pixels);
            path.closeSubpath();
            painter.setCompositionMode(i == 0 ? QPainter::CompositionMode_SourceOver
                                              : QPainter::CompositionMode_Source);
            painter.fillPath(path, i == 0 ? Qt::black : Qt::transparent);
        }
        painter.end();

        ASSERT_EQ(mask.size(), expected.size());
        int apart = 0;
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                if (std::abs(alpha(mask, x, y) - alpha(expected, x, y)) > 8 && ++apart < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << alpha(mask, x, y) << " against Qt's "
                                  << alpha(expected, x, y);
            }
        }
        EXPECT_EQ(apart, 0);
        EXPECT_EQ(alpha(mask, c.covered.x(), c.covered.y()), 255);
        EXPECT_EQ(alpha(mask, c.cleared.x(), c.cleared.y()), 0);
    }
}

TEST(PolyShape, PixelShapeLiesInTexturePixels)
{
    const PolyShape shape = polyShape(rect(100, 50, 140, 60), {rect(110, 52, 120, 58)});
    for (int level : {0, 10}) {
        const ShapeWithHoles pixels = shape.pixelShape(kOneToOne, level);
        EXPECT_EQ(pixels.polygon(), rect(100, 50, 140, 60)) << level;
        ASSERT_EQ(pixels.holeList().size(), 1) << level;
        EXPECT_EQ(pixels.holeList()[0].boundingRect(), QRect(110, 52, 11, 7)) << level;
    }
}

TEST(PolyShape, PartsCutApartByAHoleAreKeptAsOneShape)
{
    // A hole leaves walls of one grid unit (a thousandth of a pixel) above and below it: the mask
    // falls apart into a left and a right block, even when stroked.
    const int px = 1024;
    const PolyShape shape = polyShape(rect(0, 0, 40 * px, 10 * px), {rect(10 * px, 1, 30 * px, 10 * px - 1)});
    const QSize size(1024, 1024);
    QRect strokedPlace;
    OutlineTracer tracer;
    ASSERT_EQ(tracer.trace(shape.drawMask(size, true, strokedPlace), 0, 0).size(), 2);
    LogCapture capture;
    const ShapeWithHoles pixels = shape.pixelShape(size, 0);
    EXPECT_EQ(capture.lines().filter(QStringLiteral("merging shapes with sub-pixel distance")).size(), 1);

    QRect place;
    const QImage mask = shape.drawMask(size, false, place);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x)
            if (alpha(mask, x, y) > 0) {
                EXPECT_TRUE(covers(pixels, x + place.left(), y + place.top())) << x << "," << y;
            }
    }
    EXPECT_TRUE(covers(pixels, 2, 2));
    EXPECT_TRUE(covers(pixels, 38, 8));
    for (int level : {10}) {
        const ShapeWithHoles simplified = shape.pixelShape(size, level);
        EXPECT_TRUE(covers(simplified, 2, 2));
        EXPECT_TRUE(covers(simplified, 38, 8));
    }
}

TEST(PolyShape, ShapesTooSmallForAPixelGiveOnePixel)
{
    struct Case
    {
        const char* name;
        GPolygon outer;
        QPoint pixel;
    };
    const Case cases[] = {
        {"sub-pixel triangle",
         GPolygon{QPoint(5 * 1024 + 10, 7 * 1024 + 10), QPoint(5 * 1024 + 12, 7 * 1024 + 10),
                  QPoint(5 * 1024 + 10, 7 * 1024 + 12)},
         QPoint(5, 7)},
        {"no outline", GPolygon(), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        const ShapeWithHoles pixels = polyShape(c.outer).pixelShape(QSize(1024, 1024), 10);
        EXPECT_EQ(pixels.polygon(), rect(c.pixel.x(), c.pixel.y(), c.pixel.x() + 1, c.pixel.y() + 1)) << c.name;
        EXPECT_TRUE(pixels.holeList().isEmpty()) << c.name;
    }
}

// A lattice of 1-pixel strips (a square with hundreds of holes) is simplified in many Clipper runs over
// the whole outline; a stop answered to any question ends it with AbortedError, and the check alone
// changes nothing of the shape.
TEST(PolyShape, AStopAnsweredToAnyQuestionEndsThePixelShapeOfALattice)
{
    constexpr int kCells = 24;
    QList<GPolygon> holes;
    for (int row = 0; row < kCells; ++row) {
        for (int column = 0; column < kCells; ++column)
            holes.append(rect(12 * column + 1, 12 * row + 1, 12 * column + 12, 12 * row + 12));
    }
    const PolyShape lattice = polyShape(rect(0, 0, 12 * kCells + 1, 12 * kCells + 1), holes);
    const ShapeWithHoles unchecked = lattice.pixelShape(kOneToOne, 10);
    StopAtQuestion never(0);
    const ShapeWithHoles checked = lattice.pixelShape(kOneToOne, 10, &never);
    EXPECT_EQ(checked.polygon(), unchecked.polygon());
    EXPECT_EQ(checked.holeList(), unchecked.holeList());
    ASSERT_EQ(unchecked.holeList().size(), kCells * kCells);
    ASSERT_GT(never.questions(), 4);
    const int n = never.questions();
    expectEachStopEndsTheWork({n / 4, n / 2, 3 * n / 4, n},
                              [&lattice](const IAbortCheck* check) { lattice.pixelShape(kOneToOne, 10, check); });
}

// Regression: the export drew a shape's coverage in one call that heard no stop, for seconds on a shape
// of many holes. Drawn with a check, a large shape is drawn where a stop need not wait for it: here the
// drawing cannot end (Qt hands the pieces of a large fill to the global pool, whose every thread the test
// holds), and the stop asked once the caller waits for it still ends the wait. With a check that never
// answers the mask is the one drawn without.
TEST(PolyShape, AStopEndsTheWaitForALargeShapesMaskWhileItIsDrawn)
{
    const PolyShape square = polyShape(rect(kGrid / 20, kGrid / 20, kGrid - kGrid / 20, kGrid - kGrid / 20));
    const QSize texture(2048, 2048);
    QRect place;
    QRect checkedPlace;
    StopAtQuestion never(0);
    EXPECT_EQ(square.drawMask(texture, false, checkedPlace, &never), square.drawMask(texture, false, place));
    EXPECT_EQ(checkedPlace, place);

    const int leftBefore = stoppableWorkLeftRunning();
    vxtest::HeldPool held;
    // The first question comes before the drawing starts, the second while the caller waits for it.
    StopAtQuestion stop(2);
    EXPECT_THROW(square.drawMask(texture, false, place, &stop), AbortedError);
    EXPECT_EQ(stop.questions(), 2);
    held.release();
    // The drawing left behind ends once the pool is free again; the test program may end only after it,
    // as its static destructors take down the pool the drawing hands its fill to.
    while (stoppableWorkLeftRunning() != leftBefore)
        std::this_thread::yield();
    QThreadPool::globalInstance()->waitForDone();
}
