// Copies of faces stacked on one texture area (several models sharing a texture, faces written twice,
// faces that walk an edge twice): the merged shapes cover exactly what uniting every copy covers, on
// made-up stacks and on the project's fixtures.
#include "shapes/PolygonsToShapes.h"

#include "../../bench/common/OverlapLayouts.h"
#include "ShapeTestSupport.h"
#include "geometry/ClipperHelper.h"
#include "geometry/PolyMerger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vx;

namespace {

constexpr int kGrid = 1 << 20;
// The area of a texel of a 1024 pixel texture, in square grid units.
constexpr double kTexelArea = double(kGrid) / 1024 * (double(kGrid) / 1024);

// All paths in one Clipper union, bridged over horizontal edges lying on one another and united again.
QList<GPolygon> oneUnion(const QList<GPolygon>& polygons)
{
    ClipperLib::Paths paths;
    ClipperHelper::polygonList2Paths(polygons, paths, 1);
    ClipperLib::SimplifyPolygons(paths, ClipperLib::pftPositive);
    const ClipperLib::Paths bridges = ClipperHelper::placeholdersForHorizontalOverlaps(paths);
    if (!bridges.empty()) {
        paths.insert(paths.end(), bridges.begin(), bridges.end());
        ClipperLib::SimplifyPolygons(paths, ClipperLib::pftPositive);
    }
    return ClipperHelper::paths2PolygonList(paths, 1);
}

// The merge with every copy passed to a single union, as the merger ran before it dropped copies and
// united stacks in groups.
ShapeList unitedWithEveryCopy(const QList<GPolygon>& polygons, int pixelSize)
{
    QList<GPolygon> fused = PolyMerger::mergeMeshPolygons(ClipperHelper::removeSelfIntersections(polygons));
    fused += PolyMerger::placeholdersForCollapsedPolygons(polygons, pixelSize);
    const QList<GPolygon> joined = PolyMerger::mergeConnectedPolygons(oneUnion(fused));
    QList<ShapeWithHoles> shapes;
    QList<GPolygon> holes;
    PolyMerger::collectShapesAndHoles(joined, shapes, holes);
    PolyMerger::assignHolesToShapes(shapes, holes);
    return ShapeList(shapes);
}

ClipperLib::Paths paths(const ShapeList& shapes)
{
    ClipperLib::Paths result;
    ClipperLib::Path path;
    for (const ShapeWithHoles& shape : shapes) {
        ClipperHelper::polygon2Path(shape.polygon(), path, 1);
        result.push_back(path);
        for (const GPolygon& hole : shape.holeList()) {
            ClipperHelper::polygon2Path(hole, path, 1);
            result.push_back(path);
        }
    }
    return result;
}

double area(const ClipperLib::Paths& paths)
{
    double sum = 0;
    for (const ClipperLib::Path& path : paths)
        sum += ClipperLib::Area(path);
    return std::abs(sum);
}

double perimeter(const ClipperLib::Paths& paths)
{
    double sum = 0;
    for (const ClipperLib::Path& path : paths) {
        for (size_t i = 0; i < path.size(); ++i) {
            const ClipperLib::IntPoint& a = path[i];
            const ClipperLib::IntPoint& b = path[(i + 1) % path.size()];
            sum += std::hypot(double(b.X - a.X), double(b.Y - a.Y));
        }
    }
    return sum;
}

// The merge covers what the union of every copy covers: the same area, and nothing of either outside
// the other, up to `tolerance` square units, and up to a band of `unitsAlongOutlines` grid units along
// the outlines of the union.
void expectSameCover(const QList<GPolygon>& polygons, int pixelSize, double tolerance = 0,
                     double unitsAlongOutlines = 0)
{
    const ClipperLib::Paths merged = paths(PolyMerger::run(polygons, pixelSize));
    const ClipperLib::Paths reference = paths(unitedWithEveryCopy(polygons, pixelSize));
    tolerance += unitsAlongOutlines * perimeter(reference);
    ClipperLib::Clipper clipper;
    clipper.AddPaths(merged, ClipperLib::ptSubject, true);
    clipper.AddPaths(reference, ClipperLib::ptClip, true);
    ClipperLib::Paths difference;
    clipper.Execute(ClipperLib::ctXor, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_NEAR(area(merged), area(reference), tolerance);
    EXPECT_LE(area(difference), tolerance);
}

GPolygon points(std::initializer_list<QPoint> list)
{
    return GPolygon(QList<QPoint>(list));
}

struct Stack
{
    const char* name;
    QList<GPolygon> polygons;
    int texturePixels;
};

QList<GPolygon> copies(const QList<GPolygon>& polygons, int count)
{
    QList<GPolygon> result;
    for (int i = 0; i < count; ++i)
        result += polygons;
    return result;
}

} // namespace

TEST(StackedCopies, CoverWhatEveryCopyUnitedCovers)
{
    const QPoint a(100000, 100000), b(600000, 100000), c(600000, 500000), d(100000, 500000), e(900000, 300000);
    const GPolygon walkedTwice = points({a, b, c, a, c, d});
    const GPolygon sliver = points({a, QPoint(a.x() + 2000, a.y()), QPoint(a.x() + 1000, a.y() + 1)});
    QList<GPolygon> fan;
    for (int i = 0; i < 100; ++i)
        fan.append(points({a, b, QPoint(300000 + 3000 * i, 450000 + 1000 * i)}));
    const QList<Stack> stacks = {
        {"faces walking an edge twice", copies({walkedTwice}, 40), 256},
        {"the same on an 8 pixel texture", copies({walkedTwice}, 40), 8},
        {"stacked triangles", copies({points({a, b, c})}, 40), 256},
        {"pairs of triangles", copies({points({a, b, c}), points({a, c, d})}, 20), 256},
        {"copies starting elsewhere and running the other way",
         copies({points({a, b, c}), points({b, c, a}), points({c, b, a}), points({c, e, b})}, 10), 256},
        {"stacked slivers thinner than a texel", copies({sliver, points({b, e, c})}, 20), 1024},
        {"a fan of triangles on one edge", fan, 256},
        {"copies of a face around a hole",
         copies({points({a, b, c, d, a, QPoint(200000, 400000), QPoint(400000, 400000), QPoint(400000, 200000),
                         QPoint(200000, 200000), QPoint(200000, 400000)})},
                10),
         256},
    };
    for (const Stack& stack : stacks) {
        SCOPED_TRACE(stack.name);
        QList<GPolygon> clockwise;
        for (const GPolygon& polygon : stack.polygons)
            clockwise.append(polygon.makeClockwise());
        expectSameCover(stack.polygons, kGrid / stack.texturePixels);
        expectSameCover(clockwise, kGrid / stack.texturePixels);
    }
}

// Islands laid over one another are united a few dozen at a time: where edges of two groups cross,
// the crossing may lie a grid unit from where one union puts it, which moves less than a texel of a
// 1024 pixel texture in all.
TEST(StackedCopies, FixturesCoverWhatEveryCopyUnitedCovers)
{
    const int sets = shapetest::forEachFixtureTextureSet(
        [](const QString& path, Material*, const QList<PolygonList*>& lists) {
            SCOPED_TRACE(path.toStdString());
            PolygonsToShapes steps;
            const QList<GPolygon> polygons = steps.joinPolygonLists(steps.uvToIntegerCoordinates(lists));
            for (const int texturePixels : {8, 1024})
                expectSameCover(polygons, kGrid / texturePixels, kTexelArea);
        });
    EXPECT_GT(sets, 10);
}

// Distinct faces overlapping on one texture (the layouts the overlap merge bench times, at sizes one
// union still handles): shifted copies of a face, turned bars, fans, crossing strips. They are united
// in groups, where a crossing of slanted edges from two groups may lie a grid unit from where one
// union puts it: slivers a unit wide at most, far less than a texel across.
TEST(StackedCopies, OverlappingLayoutsCoverWhatOneUnionCovers)
{
    // Each at a size one union handles quickly, and those that one union still handles at over a
    // thousand faces also at such a size, where the union runs in bands across x.
    QList<std::pair<const overlaplayouts::OverlapLayout*, int>> runs;
    for (const overlaplayouts::OverlapLayout& layout : overlaplayouts::layouts())
        runs.append({&layout, std::min(layout.sizes.first(), 120)});
    for (const char* name : {"turned-bars", "shifted-quads", "fan-64"})
        runs.append({overlaplayouts::layoutNamed(name), 1100});
    for (const auto& [layout, count] : std::as_const(runs)) {
        SCOPED_TRACE(::testing::Message() << layout->name << " " << count);
        const overlaplayouts::LayoutSet set = layout->set(count);
        std::vector<std::unique_ptr<shapetest::FakeList>> lists;
        QList<PolygonList*> pointers;
        for (const QList<QPolygonF>& model : set.models) {
            lists.push_back(std::make_unique<shapetest::FakeList>(model));
            pointers.append(lists.back().get());
        }
        PolygonsToShapes steps;
        const QList<GPolygon> polygons = steps.joinPolygonLists(steps.uvToIntegerCoordinates(pointers));
        expectSameCover(polygons, kGrid / set.texturePixels, 0, 1.0);
    }
}
