#include "packer/SpriteToPack.h"

#include "packer/PackerHelper.h"
#include "packer/PolySprite.h"

#include "PathTestSupport.h"

#include "geometry/ClipperHelper.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace vx;

using namespace packertest;

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

class TestSprite : public PolySprite
{
public:
    TestSprite(const ShapeList& shapes, const QRect& sourceRect, int extrude = 0)
        : mShapes(shapes)
        , mRect(sourceRect)
        , mExtrude(extrude)
    {
    }
    ShapeList shapes() const override { return mShapes; }
    int extrude() const override { return mExtrude; }
    QRect sourceRect() const override { return mRect; }

private:
    ShapeList mShapes;
    QRect mRect;
    int mExtrude;
};

GPolygon squarePolygon(int x, int y, int side)
{
    return GPolygon{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// A square sprite of `side` pixels at the origin of a 64 x 64 image.
TestSprite squareSprite(int side, int extrude = 0, const QSize& image = QSize(64, 64))
{
    return TestSprite(ShapeList({ShapeWithHoles(squarePolygon(0, 0, side), {}, image)}), QRect(0, 0, side, side),
                      extrude);
}

// A ring: outer square of `side`, square hole of `hole` pixels at `inset`.
TestSprite ringSprite(int side, int inset, int hole)
{
    return TestSprite(ShapeList({ShapeWithHoles(squarePolygon(0, 0, side),
                                                {squarePolygon(inset, inset, hole).reversed()}, QSize(256, 256))}),
                      QRect(0, 0, side, side));
}

// An L of two 20 x 6 arms at the origin.
TestSprite lSprite()
{
    const GPolygon l{{0, 0}, {20, 0}, {20, 6}, {6, 6}, {6, 20}, {0, 20}};
    return TestSprite(ShapeList({ShapeWithHoles(l, {}, QSize(64, 64))}), QRect(0, 0, 20, 20));
}

IntPoint pixelPoint(double x, double y)
{
    return IntPoint(cInt(std::llround(x * kUnit)), cInt(std::llround(y * kUnit)));
}

// The area that a square join cuts off one right-angled corner of a square grown by d: the grown
// corner lies d * sqrt(2) from the vertex, the cut d from it.
double squareJoinCornerCut(double d)
{
    const double h = d * (std::sqrt(2.0) - 1.0);
    return h * h;
}

TEST(SpriteToPack, WorkingCopyWithoutExtrusion)
{
    const GPolygon hole = squarePolygon(4, 4, 2).reversed();
    // The source rectangle is the box, whatever the paths.
    const TestSprite sprite(ShapeList({ShapeWithHoles(squarePolygon(0, 0, 10), {hole}, QSize(64, 64))}),
                            QRect(3, 4, 20, 30));
    const SpriteToPack copy(&sprite);
    EXPECT_EQ(copy.sprite(), &sprite);
    EXPECT_EQ(copy.AABB(), QRect(3, 4, 20, 30));
    EXPECT_EQ(copy.paths(), (Paths{rectPath(0, 0, 10, 10), reversed(rectPath(4, 4, 2, 2))}));
    EXPECT_DOUBLE_EQ(copy.area(), 100.0 - 4.0);
    EXPECT_EQ(copy.rotationAngle(), 0);
    EXPECT_EQ(copy.extrudeOffset(), QPoint(0, 0));
    EXPECT_EQ(copy.stats(), QStringLiteral("20x30 (8 vertices)"));

    // A negative extrusion means none: positions must not be shifted by it.
    const TestSprite negativeSprite = squareSprite(10, -3);
    const SpriteToPack negative(&negativeSprite);
    EXPECT_EQ(negative.extrudeOffset(), QPoint(0, 0));
    EXPECT_EQ(negative.AABB(), QRect(0, 0, 10, 10));
}

TEST(SpriteToPack, ScoringHaloReaches15PixelsWithCornersCutAt15FromTheVertex)
{
    const TestSprite sprite = squareSprite(10);
    const SpriteToPack copy(&sprite);
    const Paths halo = copy.extrudedPathForScoring();
    EXPECT_EQ(ClipperHelper::AABB(halo), QRect(-15, -15, 40, 40));
    EXPECT_NEAR(ClipperHelper::areaForPaths(halo), 40.0 * 40.0 - 4 * squareJoinCornerCut(15), 1e-3);

    const double onDiagonal = 15.0 / std::sqrt(2.0);
    const struct
    {
        double x, y;
        bool inside;
    } samples[] = {
        {-14.9, 5, true},
        {-15.1, 5, false},
        {24.9, 5, true},
        {25.1, 5, false},
        {5, -14.9, true},
        {5, 25.1, false},
        {-onDiagonal + 0.1, -onDiagonal + 0.1, true},
        {-onDiagonal - 0.1, -onDiagonal - 0.1, false},
    };
    for (const auto& s : samples)
        EXPECT_EQ(pointInPaths(pixelPoint(s.x, s.y), halo), s.inside ? 1 : 0) << s.x << "," << s.y;
}

TEST(SpriteToPack, RotatedCopiesTurnPathsHaloAndBox)
{
    const TestSprite sprite = ringSprite(30, 5, 10);
    const SpriteToPack copy(&sprite);
    for (const int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        const SpriteToPack turned(&copy, angle);
        EXPECT_EQ(turned.rotationAngle(), angle);
        EXPECT_EQ(turned.sprite(), &sprite);
        EXPECT_DOUBLE_EQ(turned.area(), copy.area());
        EXPECT_EQ(turned.AABB(), PackerHelper::rotateBox(copy.AABB(), angle));
        Paths expected;
        PackerHelper::rotatePaths(copy.paths(), angle, expected);
        EXPECT_EQ(turned.paths(), expected);
        PackerHelper::rotatePaths(copy.extrudedPathForScoring(), angle, expected);
        EXPECT_EQ(turned.extrudedPathForScoring(), expected);

        // Turning back by the rest of the full turn restores the copy.
        const SpriteToPack back(&turned, 360 - angle);
        EXPECT_EQ(back.paths(), copy.paths());
        EXPECT_EQ(back.extrudedPathForScoring(), copy.extrudedPathForScoring());
        EXPECT_EQ(back.AABB(), copy.AABB());
    }
}

TEST(SpriteToPack, ExtrusionFillsTheCornersOfTheImage)
{
    // The square covers its whole 10 x 10 image: all four image corners get their square, so the grown
    // outline is a full 14 x 14 square instead of one with cut corners.
    const TestSprite whole = squareSprite(10, 2, QSize(10, 10));
    const SpriteToPack copy(&whole);
    EXPECT_EQ(copy.extrudeOffset(), QPoint(2, 2));
    EXPECT_EQ(copy.AABB(), QRect(-2, -2, 14, 14));
    EXPECT_DOUBLE_EQ(copy.area(), 14.0 * 14.0);

    // A square in the middle of a large image reaches no corner: the square joins stay cut.
    const TestSprite inner(ShapeList({ShapeWithHoles(squarePolygon(20, 20, 10), {}, QSize(64, 64))}),
                           QRect(20, 20, 10, 10), 2);
    const SpriteToPack innerCopy(&inner);
    EXPECT_EQ(innerCopy.AABB(), QRect(18, 18, 14, 14));
    EXPECT_NEAR(innerCopy.area(), 14.0 * 14.0 - 4 * squareJoinCornerCut(2), 1e-3);

    // The grown outline is clipped to the source rectangle grown by the extrusion.
    SpriteToPack clipped(&inner);
    clipped.clipPathsToRect(QRect(18, 18, 7, 14));
    EXPECT_EQ(ClipperHelper::AABB(clipped.paths()), QRect(18, 18, 7, 14));
}

TEST(OccupiedSpace, InitBuildsTheLeftAndTopWallsAndResizingReplacesOnlyTheWalls)
{
    OccupiedSpace space;
    EXPECT_EQ(space.stats(), QStringLiteral("Occupied paths:  0, vertices:  0 (max/avg vertices per path:  0/  0)"));

    space.init(256, 256, false, false, 2);
    ASSERT_EQ(space.placed(), space.border());
    ASSERT_EQ(space.border().size(), 2);
    EXPECT_EQ(space.border()[0]->path, rectPath(-20, -20, 22, 296));
    EXPECT_EQ(space.border()[1]->path, rectPath(0, -20, 256, 22));
    EXPECT_EQ(space.border()[0]->boundingBox, QRect(-20, -20, 22, 296));
    EXPECT_EQ(space.stats(), QStringLiteral("Occupied paths:  2, vertices:  8 (max/avg vertices per path:  4/  4)"));

    const TestSprite ring = ringSprite(30, 5, 10);
    const SpriteToPack copy(&ring);
    space.addPath(&copy, QPoint(40, 40), 0);
    space.updateTextureSize(256, 256, true, true);
    ASSERT_EQ(space.placed().size(), 6);
    EXPECT_EQ(space.placed()[0]->path, rectPath(40, 40, 30, 30));
    EXPECT_EQ(space.placed()[1]->path, reversed(rectPath(45, 45, 10, 10)));
    ASSERT_EQ(space.border().size(), 4);
    EXPECT_EQ(space.placed().mid(2), space.border());
    EXPECT_EQ(space.border()[2]->path, rectPath(254, -20, 22, 296));
    EXPECT_EQ(space.border()[3]->path, rectPath(0, 254, 256, 22));

    space.updateTextureSize(128, 256, true, false);
    EXPECT_EQ(space.placed().size(), 5);
    EXPECT_EQ(space.border()[2]->path, rectPath(126, -20, 22, 296));

    space.init(64, 64, false, false, 0);
    EXPECT_EQ(space.placed().size(), 2);
}

TEST(OccupiedSpace, ASpriteInTheCornerTouchesTheWallsAndItsHaloOverlapsBoth)
{
    OccupiedSpace space;
    space.init(256, 256, false, false, 0);
    const TestSprite sprite = squareSprite(10);
    const SpriteToPack copy(&sprite);

    // Boxes that only share an edge do not count as surroundings; the halo's box reaches both walls.
    Paths near;
    space.selectSurroundingPlacedPaths(copy.paths(), near);
    EXPECT_TRUE(near.empty());
    space.selectSurroundingPlacedPaths(copy.extrudedPathForScoring(), near);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_FALSE(space.doesIntersect(&copy, QPoint(0, 0), near));

    // The halo spans -15 .. 25 with cut corners; what lies left of x = 0 or above y = 0 is wall.
    const double halo = 40.0 * 40.0 - 4 * squareJoinCornerCut(15);
    const double inSheet = 25.0 * 25.0 - squareJoinCornerCut(15);
    EXPECT_NEAR(space.overlappingAreaWithPlacedSpritesOrBorder(&copy, QPoint(0, 0)), halo - inSheet, 1e-3);
    EXPECT_EQ(space.overlappingAreaWithPlacedSpritesOrBorder(&copy, QPoint(-1, 0)), kMinusInfinity);
    // Far from everything: no contact.
    EXPECT_EQ(space.overlappingAreaWithPlacedSpritesOrBorder(&copy, QPoint(100, 100)), 0.0);
    // Beside the left wall only: the halo's left strip of 15 x 40 pixels minus its two cut corners.
    EXPECT_NEAR(space.overlappingAreaWithPlacedSpritesOrBorder(&copy, QPoint(0, 100)),
                15.0 * 40.0 - 2 * squareJoinCornerCut(15), 1e-3);

    // With padding the walls reach into the sheet.
    space.init(256, 256, false, false, 3);
    EXPECT_EQ(space.overlappingAreaWithPlacedSpritesOrBorder(&copy, QPoint(2, 50)), kMinusInfinity);
    EXPECT_GT(space.overlappingAreaWithPlacedSpritesOrBorder(&copy, QPoint(3, 50)), 0.0);
}

// Islands of the "genall" benchmark set as they lay on packed sheets, in sheet pixels, where rounding to
// whole pixels folded a thin tip into a spike of no area. A spike of the sprite being placed, (20, 561)
// up to (20, 552) and back to (20, 554), reached 0.2 pixel into the padding where the overlap area
// could not see it; a spike of the placed island, along y = 399 out to x = 272 and back to 273, got no
// padding from Clipper's offset of the polygon. Both times the outlines came closer than the padding.
TEST(OccupiedSpace, SpikesOfNoAreaKeepThePadding)
{
    const GPolygon island{{30, 526}, {25, 520}, {19, 513}, {25, 509}, {30, 502}, {25, 495}, {21, 486},
                          {31, 482}, {32, 489}, {35, 495}, {40, 500}, {37, 508}, {45, 513}, {38, 525},
                          {36, 536}, {32, 544}, {23, 552}, {19, 549}, {23, 542}, {27, 534}};
    const GPolygon spikeDown{{20, 561}, {20, 552}, {20, 554}, {23, 556}};
    const GPolygon spikeRemoved{{20, 561}, {20, 554}, {23, 556}};
    const GPolygon spikeLeft{{273, 399}, {278, 395}, {285, 395}, {285, 399}, {280, 399}, {272, 399}};
    const GPolygon neighbour{{272, 401}, {266, 401}, {266, 399}, {271, 398}};
    const struct
    {
        const char* name;
        const GPolygon& placed;
        const GPolygon& placing;
        QPoint position;
        bool intersects;
    } cases[] = {
        {"spike 1.8 px from the outline", island, spikeDown, QPoint(0, 0), true},
        {"spike 2.6 px from the outline", island, spikeDown, QPoint(0, 1), false},
        {"the same island without its spike", island, spikeRemoved, QPoint(0, 0), false},
        {"1.4 px from a placed spike", spikeLeft, neighbour, QPoint(0, 0), true},
        {"3.2 px from a placed spike", spikeLeft, neighbour, QPoint(-2, 0), false},
    };
    const auto sprite = [](const GPolygon& outline) {
        return TestSprite(ShapeList({ShapeWithHoles(outline.makeClockwise(), {}, QSize(1024, 1024))}),
                          outline.boundingRect().adjusted(0, 0, -1, -1));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OccupiedSpace space;
        space.init(1024, 1024, false, false, 0);
        const TestSprite placed = sprite(c.placed);
        const SpriteToPack placedCopy(&placed);
        space.addPath(&placedCopy, QPoint(0, 0), 2);
        const TestSprite placing = sprite(c.placing);
        const SpriteToPack placingCopy(&placing);
        EXPECT_EQ(space.overlappingAreaWithPlacedSpritesOrBorder(&placingCopy, c.position) == kMinusInfinity,
                  c.intersects);
    }
}

TEST(OccupiedSpace, SpritesKeepTheShapePaddingAndMayLieInsideAPlacedRing)
{
    OccupiedSpace space;
    space.init(512, 512, false, false, 0);
    const TestSprite ring = ringSprite(100, 20, 60);
    const SpriteToPack ringCopy(&ring);
    space.addPath(&ringCopy, QPoint(100, 100), 3);
    // The padded ring: outer 97 .. 203, hole 123 .. 177.

    const TestSprite small = squareSprite(10);
    const SpriteToPack smallCopy(&small);
    const struct
    {
        const char* name;
        QPoint position;
        bool intersects;
    } cases[] = {
        {"centre of the hole", QPoint(145, 145), false},
        {"touching the shrunk hole", QPoint(123, 145), false},
        {"one pixel into the padding inside", QPoint(122, 145), true},
        {"touching the padded outline outside", QPoint(87, 145), false},
        {"one pixel into the padding outside", QPoint(88, 145), true},
        {"on the ring", QPoint(105, 105), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double contact = space.overlappingAreaWithPlacedSpritesOrBorder(&smallCopy, c.position);
        EXPECT_EQ(contact == kMinusInfinity, c.intersects);
        if (!c.intersects) {
            EXPECT_GE(contact, 0.0);
        }
    }

    // Only the paths whose boxes meet count as surroundings, in the order they were placed.
    Paths near;
    space.selectSurroundingPlacedPaths(Paths{rectPath(130, 130, 5, 5)}, near);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_TRUE(ClipperLib::Orientation(near[0]));
    EXPECT_FALSE(ClipperLib::Orientation(near[1]));
    near.clear();
    space.selectSurroundingPlacedPaths(Paths{rectPath(300, 300, 5, 5)}, near);
    EXPECT_TRUE(near.empty());
}

// The packer skips the exact contact area of positions that cannot beat its best one; the bound it
// takes instead must never lie below the exact area, or a better position would be passed over.
TEST(OccupiedSpace, ContactBoundsNeverFallBelowTheExactContact)
{
    OccupiedSpace space;
    space.init(256, 256, true, true, 2);
    const TestSprite ring = ringSprite(60, 15, 30);
    const SpriteToPack ringCopy(&ring);
    space.addPath(&ringCopy, QPoint(40, 40), 2);
    // A square, and an L whose halo's hull holds a notch the halo does not.
    const TestSprite sources[] = {squareSprite(12), lSprite()};
    for (const TestSprite& source : sources) {
        const SpriteToPack smallCopy(&source);
        int bounds = 0;
        for (int y = 0; y < 256; y += 7) {
            for (int x = 0; x < 256; x += 7) {
                const QPoint position(x, y);
                const double exact = space.overlappingAreaWithPlacedSpritesOrBorder(&smallCopy, position);
                for (double worthAbove : {-1.0, 0.0, 50.0, 200.0, 400.0, 1e9}) {
                    const OccupiedSpace::Contact contact = space.contactAbove(&smallCopy, position, worthAbove);
                    if (contact.exact) {
                        EXPECT_EQ(contact.area, exact) << x << "," << y;
                    } else {
                        ++bounds;
                        EXPECT_GE(contact.area, exact) << x << "," << y;
                        EXPECT_LE(contact.area, worthAbove) << x << "," << y;
                    }
                }
            }
        }
        EXPECT_GT(bounds, 0);
    }
}

// Scoring looks up the placed paths around a halo in a grid of cells; it must find exactly what a scan
// of every placed path finds, in placed order and each once, also for boxes beyond the sheet, boxes of
// no or negative size (as QRect::intersects takes them), after the walls are rebuilt, and in a copy that
// goes on placing while the original stays as it was.
TEST(OccupiedSpace, TheCellIndexFindsWhatAScanOfAllPlacedPathsFinds)
{
    const auto scan = [](const OccupiedSpace& space, const QRect& box) {
        Paths found;
        for (const OccupiedSpace::Entry& entry : space.placed()) {
            if (entry->boundingBox.intersects(box))
                found.push_back(entry->path);
        }
        return found;
    };
    const auto scanIndices = [](const OccupiedSpace& space, const QRect& box) {
        std::vector<int> found;
        for (int i = 0; i < space.placed().size(); ++i) {
            if (space.placed().at(i)->boundingBox.intersects(box))
                found.push_back(i);
        }
        return found;
    };
    const auto indexed = [](const OccupiedSpace& space, const QRect& box) {
        Path corners;
        ClipperHelper::createRect(corners, box.left(), box.top(), box.width(), box.height());
        Paths found;
        space.selectSurroundingPlacedPaths(Paths{corners}, found);
        return found;
    };
    const TestSprite ring = ringSprite(60, 15, 30);
    const SpriteToPack ringCopy(&ring);
    const TestSprite small = squareSprite(9);
    const SpriteToPack smallCopy(&small);
    OccupiedSpace space;
    space.init(1000, 1000, false, false, 2);
    OccupiedSpace before;
    for (int i = 0; i < 60; ++i) {
        const QPoint position((i * 137) % 960, (i * 71) % 960);
        space.addPath(i % 3 == 0 ? &ringCopy : &smallCopy, position, 2);
        if (i == 30) {
            space.updateTextureSize(1000, 1000, true, true);
            before = space;
        }
    }
    for (const OccupiedSpace* s : {&space, &before}) {
        for (int y = -40; y < 1040; y += 23) {
            for (int x = -40; x < 1040; x += 29) {
                for (const QSize size : {QSize(1, 1), QSize(17, 40), QSize(90, 90), QSize(400, 30)}) {
                    const QRect box(QPoint(x, y), size);
                    ASSERT_EQ(indexed(*s, box), scan(*s, box)) << x << "," << y << " " << size.width();
                }
                for (const QSize size : {QSize(90, 90), QSize(0, 0), QSize(-40, 25), QSize(25, -40), QSize(-1, -1)}) {
                    const QRect box(QPoint(x, y), size);
                    std::vector<int> meeting;
                    s->entriesMeeting(box, meeting);
                    ASSERT_EQ(meeting, scanIndices(*s, box))
                        << x << "," << y << " " << size.width() << "x" << size.height();
                }
            }
        }
    }
    EXPECT_LT(before.placed().size(), space.placed().size());
}

// Many candidates around one pixel are skipped when a bound over all their halos cannot beat the best
// score: that bound must lie above the exact contact at each of them.
TEST(OccupiedSpace, ABoundOverSeveralHalosCoversTheContactAtEachOfThem)
{
    OccupiedSpace space;
    space.init(256, 256, true, true, 2);
    const TestSprite ring = ringSprite(60, 15, 30);
    const SpriteToPack ringCopy(&ring);
    space.addPath(&ringCopy, QPoint(40, 40), 2);
    space.addPath(&ringCopy, QPoint(120, 110), 2);
    const TestSprite small = squareSprite(12);
    const SpriteToPack smallCopy(&small);
    const SpriteToPack turned(&smallCopy, 90);
    const TestSprite l = lSprite();
    const SpriteToPack lCopy(&l);
    const SpriteToPack lTurned(&lCopy, 270);
    for (const SpriteToPack* sprite : {&smallCopy, &turned, &lCopy, &lTurned}) {
        for (int y = -5; y < 256; y += 3) {
            for (int x = -5; x < 256; x += 3) {
                const QPoint corners[] = {QPoint(x, y), QPoint(x + 1, y), QPoint(x, y + 1), QPoint(x + 1, y + 1)};
                QRect haloArea;
                for (const QPoint& p : corners)
                    haloArea |= sprite->scoringBox().translated(p);
                // The hull of the pixel step, moved to the first corner, holds all four halos.
                Path hull = sprite->scoringHullOfPixelStep();
                for (IntPoint& p : hull)
                    p = IntPoint(p.X + cInt(x) * kUnit, p.Y + cInt(y) * kUnit);
                std::vector<int> near;
                space.entriesMeeting(haloArea, near);
                const double bounds[] = {space.contactBound(sprite, haloArea, near),
                                         space.contactBoundInside(sprite, hull, near)};
                for (const QPoint& p : corners) {
                    const double exact = space.overlappingAreaWithPlacedSpritesOrBorder(sprite, p);
                    for (const double bound : bounds)
                        EXPECT_GE(bound, exact) << x << "," << y;
                }
            }
        }
    }
}

TEST(OccupiedSpace, SavesItsPathsAsSvg)
{
    OccupiedSpace space;
    space.init(64, 32, true, true, 1);
    const TestSprite ring = ringSprite(10, 3, 4);
    const SpriteToPack copy(&ring);
    space.addPath(&copy, QPoint(5, 5), 0);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("occupied.svg"));
    space.saveAsSvg(fileName);
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 32\">\n")));
    EXPECT_EQ(text.count(QStringLiteral("<polygon ")), 6);
    EXPECT_EQ(text.count(QStringLiteral("stroke:rgba(255,0,0,1)")), 1); // the ring's hole
    EXPECT_TRUE(text.contains(QStringLiteral("points=\"5 5 15 5 15 15 5 15\"")));

    EXPECT_THROW(space.saveAsSvg(dir.filePath(QStringLiteral("missing/occupied.svg"))), Error);
}

} // namespace

TEST(SpriteToPack, DeepPointsLieAtTheirClearanceInsideTheSpriteAndTurnWithIt)
{
    // A 30 x 30 ring 10 wide: its deep points must keep clear of the hole as well as of the outline.
    const TestSprite source = ringSprite(30, 10, 10);
    const SpriteToPack sprite(&source);
    const double clearance = 3.0 * kUnit;
    const Path& points = sprite.deepPoints(clearance);
    ASSERT_FALSE(points.empty());
    for (const IntPoint& p : points) {
        for (const Path& path : sprite.pathsRef())
            EXPECT_GE(PackerHelper::distanceToOutline(p, path), clearance - 2.0);
        EXPECT_EQ(ClipperLib::PointInPolygon(p, sprite.pathsRef().front()), 1);
        EXPECT_EQ(ClipperLib::PointInPolygon(p, sprite.pathsRef().back()), 0);
    }
    // The largest disk sits in a corner, touching two outer sides and a corner of the hole.
    const double largest = 10.0 * std::sqrt(2.0) / (1.0 + std::sqrt(2.0)) * kUnit;
    EXPECT_NEAR(sprite.inscribedRadius(), largest, 2.0 * PackerHelper::kErosionArcTolerance);
    const SpriteToPack turned(&sprite, 90);
    EXPECT_EQ(turned.inscribedRadius(), sprite.inscribedRadius());
}

// Two sprites whose whole erosion costs Clipper far more than the parts that hold their deep points:
// a plate of thousands of small holes (eroded band by band along its edges) and a square with a fringe
// of narrow teeth, eroded hundreds of pixels deep (in stages). Either way the erosion of the square
// body is that square shrunk by the clearance, so its extremes are known: the deep points reach them and
// keep the clearance from every outline.
TEST(SpriteToPack, DeepPointsOfALargeSpriteReachTheExtremesOfItsErosion)
{
    struct Case
    {
        const char* name;
        TestSprite source;
        QRect body;
        double clearancePixels;
        double tolerance; // units the extremes may fall short by
    };
    // 100 x 50 holes of 2 x 2 pixels, 20 pixels in from the edges of a 1040 x 540 plate.
    QList<GPolygon> holes;
    for (int row = 0; row < 50; ++row) {
        for (int column = 0; column < 100; ++column)
            holes.append(squarePolygon(20 + 10 * column, 20 + 10 * row, 2).reversed());
    }
    const GPolygon plate{{0, 0}, {1040, 0}, {1040, 540}, {0, 540}};
    // 800 teeth one pixel wide and 20 high along the top of a 1600 x 1600 square.
    GPolygon comb;
    for (int tooth = 0; tooth < 800; ++tooth)
        comb << QPoint(2 * tooth, 20) << QPoint(2 * tooth, 0) << QPoint(2 * tooth + 1, 0) << QPoint(2 * tooth + 1, 20);
    comb << QPoint(1600, 20) << QPoint(1600, 1620) << QPoint(0, 1620);
    const Case cases[] = {
        {"plate of holes",
         TestSprite(ShapeList({ShapeWithHoles(plate, holes, QSize(2048, 2048))}), QRect(0, 0, 1040, 540)),
         QRect(0, 0, 1040, 540), 2.0, 4.0},
        {"fringed square",
         TestSprite(ShapeList({ShapeWithHoles(comb, {}, QSize(2048, 2048))}), QRect(0, 0, 1600, 1620)),
         QRect(0, 20, 1600, 1600), 400.0, 0.1 * kUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteToPack sprite(&c.source);
        ASSERT_GE(ClipperHelper::vertexCount(sprite.pathsRef()), 3200);
        const double clearance = c.clearancePixels * kUnit;
        const Path& points = sprite.deepPoints(clearance);
        ASSERT_FALSE(points.empty());
        for (const IntPoint& p : points) {
            EXPECT_EQ(ClipperLib::PointInPolygon(p, sprite.pathsRef().front()), 1);
            for (const Path& path : sprite.pathsRef())
                EXPECT_GE(PackerHelper::distanceToOutline(p, path), clearance - 2.0);
        }
        // Least x, y, x + y and x - y of the points, then the greatest, against the shrunk body's.
        const double left = (c.body.left() + c.clearancePixels) * kUnit;
        const double top = (c.body.top() + c.clearancePixels) * kUnit;
        const double right = (c.body.left() + c.body.width() - c.clearancePixels) * kUnit;
        const double bottom = (c.body.top() + c.body.height() - c.clearancePixels) * kUnit;
        const double extremes[] = {left, top, left + top, left - bottom, right, bottom, right + bottom, right - top};
        for (int d = 0; d < 8; ++d) {
            double best = d < 4 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            for (const IntPoint& p : points) {
                const double values[] = {double(p.X), double(p.Y), double(p.X + p.Y), double(p.X - p.Y)};
                best = d < 4 ? std::min(best, values[d % 4]) : std::max(best, values[d % 4]);
            }
            EXPECT_NEAR(best, extremes[d], c.tolerance) << "direction " << d;
        }
    }
}

TEST(SpriteToPack, EachOutlineKeepsItsOwnInscribedRadiusWhenCopiesAskAgain)
{
    // Radii are kept by outline across working copies: copies of the same outline share one, and
    // outlines that differ (in size, or only by a hole) never get another's.
    const TestSprite sources[] = {squareSprite(20), ringSprite(20, 4, 12), ringSprite(20, 4, 8), squareSprite(21)};
    for (int round = 0; round < 2; ++round) {
        for (const TestSprite& source : sources) {
            const SpriteToPack sprite(&source);
            EXPECT_EQ(sprite.inscribedRadius(), PackerHelper::inscribedRadius(sprite.pathsRef()));
        }
    }
    EXPECT_NE(SpriteToPack(&sources[1]).inscribedRadius(), SpriteToPack(&sources[2]).inscribedRadius());
}
