/*
 * Follows texture data from a material's files to merged shapes. A texture set is an ordered value
 * made of type, file name and size, and it serves as the key under which polygon lists are
 * gathered into polygon sets. Size ratios then compare sets whose textures differ in absolute
 * size. In the tests that read shapes, area or grid bounds, the lists are added first and merged
 * next, because those results come from the merge.
 */
#include "FakeScene.h"

#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"

#include <gtest/gtest.h>

using namespace vx;

using namespace packtest;

namespace {

// Makes an entry for a square texture measured against a square reference, so ratio(albedo, 1, 2)
// has the ratio 0.5.
TextureTypeSizeRatio ratio(const QString& type, int width, int largestWidth)
{
    TextureTypeSizeRatio entry(type, QSize(width, width));
    entry.setLargestTextureSize(QSize(largestWidth, largestWidth));
    return entry;
}

const QString albedo = QStringLiteral("albedo");
const QString normal = QStringLiteral("normal");
const QString roughness = QStringLiteral("roughness");

} // namespace

TEST(TextureSet, ReadsTheMaterialsFilesInMappingOrderAndMarksUnreadableOnes)
{
    FakeTexture a(QStringLiteral("/t/a.png"), QSize(256, 128));
    // A default QSize is invalid, -1 by -1. The set keeps such a texture as an entry with that
    // size instead of dropping it.
    FakeTexture broken(QStringLiteral("/t/broken.png"), QSize());
    // The types are not in alphabetical order, so a set that sorted them would fail here. One
    // texture under two types has to give two entries.
    FakeMaterial material({{normal, &a}, {albedo, &broken}, {roughness, &a}});
    const TextureSet set(&material);
    const QList<TextureFileInfo> expected{TextureFileInfo(normal, QStringLiteral("/t/a.png"), QSize(256, 128)),
                                          TextureFileInfo(albedo, QStringLiteral("/t/broken.png"), QSize(-1, -1)),
                                          TextureFileInfo(roughness, QStringLiteral("/t/a.png"), QSize(256, 128))};
    EXPECT_EQ(set.files(), expected);
    EXPECT_EQ(set.indexOf(albedo), 1);
    // The lookup is case-sensitive and answers -1 for a type it does not find.
    EXPECT_EQ(set.indexOf(QStringLiteral("Albedo")), -1);
}

TEST(TextureSet, LargestAndSmallestTakeTheFirstOfEqualAreas)
{
    // The areas tie in pairs: 1024 x 512 equals 512 x 1024, and 256 x 256 equals 128 x 512. The
    // earlier entry of each pair must win.
    const TextureSet set = textureSet({QStringLiteral("a:a.png:1024x512"), QStringLiteral("n:n.png:512x1024"),
                                       QStringLiteral("r:r.png:256x256"), QStringLiteral("m:m.png:128x512")});
    EXPECT_EQ(set.largestTextureSize(), QSize(1024, 512));
    EXPECT_EQ(set.smallestTextureSize(), QSize(256, 256));
    // An empty set reports 0 by 0, not the invalid size of a default QSize.
    EXPECT_EQ(TextureSet().largestTextureSize(), QSize(0, 0));
}

TEST(TextureSet, EqualityHashAndSharingFollowTheirOwnFields)
{
    const TextureSet ab = textureSet({QStringLiteral("a:a.png:64x64"), QStringLiteral("n:b.png:64x64")});
    const TextureSet ba = textureSet({QStringLiteral("n:b.png:64x64"), QStringLiteral("a:a.png:64x64")});
    EXPECT_NE(ab, ba);                     // order matters for equality ...
    // Sets that differ only in order therefore collide in a hash container, and equality has to
    // tell them apart.
    EXPECT_EQ(qHash(ab, 7), qHash(ba, 7)); // ... not for the hash
    // The size is part of equality too, even when types and names match.
    EXPECT_NE(ab, textureSet({QStringLiteral("a:a.png:64x64"), QStringLiteral("n:b.png:32x32")}));
    // Sharing looks at file names only, exactly.
    EXPECT_TRUE(ab.sharesAtLeastOneFileWith(textureSet({QStringLiteral("x:b.png:8x8")})));
    EXPECT_FALSE(ab.sharesAtLeastOneFileWith(textureSet({QStringLiteral("a:A.png:64x64")})));
    // Fewer files first, then the first differing file by type and name.
    EXPECT_TRUE(textureSet({QStringLiteral("z:z.png:1x1")}) < ab);
    // The first files are equal, so b.png against c.png decides.
    EXPECT_TRUE(ab < textureSet({QStringLiteral("a:a.png:64x64"), QStringLiteral("n:c.png:64x64")}));
    EXPECT_FALSE(ab < ab);
}

TEST(PolygonsByTextureSet, GroupsListsByTextureSetInFirstMetOrder)
{
    FakeTexture a(QStringLiteral("a.png"), QSize(64, 64));
    FakeTexture b(QStringLiteral("b.png"), QSize(64, 64));
    FakeMaterial first({{albedo, &a}});
    FakeMaterial second({{albedo, &b}, {normal, &a}});
    FakeMaterial sameAsFirst({{albedo, &a}});
    FakeMaterial none({});
    FakeMesh mesh(QStringLiteral("m"));
    // l4 has a material without textures and l5 has no material at all. Neither yields a key to
    // group by, so both are refused below.
    FakeList l1(&mesh, &first), l2(&mesh, &second), l3(&mesh, &sameAsFirst), l4(&mesh, &none), l5(&mesh, nullptr);

    PolygonsByTextureSet grouping;
    EXPECT_TRUE(grouping.addPolygonList(&l1));
    EXPECT_TRUE(grouping.addPolygonList(&l2));
    EXPECT_TRUE(grouping.addPolygonList(&l3));
    EXPECT_FALSE(grouping.addPolygonList(&l4));
    EXPECT_FALSE(grouping.addPolygonList(&l5));

    ASSERT_EQ(grouping.textureSets(), (QList<TextureSet>{TextureSet(&first), TextureSet(&second)}));
    // The materials of l1 and l3 are separate objects with equal contents; the texture set is
    // compared by value, which brings both lists into one polygon set.
    EXPECT_EQ(grouping.polygonSet(TextureSet(&first))->polygonLists(), (QList<PolygonList*>{&l1, &l3}));
    EXPECT_EQ(grouping.polygonSet(TextureSet(&second))->polygonLists(), (QList<PolygonList*>{&l2}));
    // Asking for a set that was not added gives a null pointer, so callers have to check before
    // using it.
    EXPECT_TRUE(grouping.polygonSet(TextureSet(&none)).isNull());
    // Both sets use a.png, but it is named once.
    EXPECT_EQ(grouping.textureFiles(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    grouping.clear();
    EXPECT_TRUE(grouping.textureSets().isEmpty());
    EXPECT_TRUE(grouping.textureFiles().isEmpty());
    EXPECT_TRUE(grouping.polygonSet(TextureSet(&first)).isNull());
}

TEST(PolygonSet, UsesTilingWhenAnyListLeavesTheUnitSquare)
{
    // The last argument is the tiling flag. Mesh and material can be null because the polygon set
    // below gets its texture set directly.
    FakeList inside(nullptr, nullptr, false), outside(nullptr, nullptr, true);
    PolygonSet set(textureSet({QStringLiteral("a:a.png:8x8")}));
    EXPECT_FALSE(set.usesTiling());
    set.addPolygonList(&inside);
    EXPECT_FALSE(set.usesTiling());
    set.addPolygonList(&outside);
    // One tiling list is enough to mark the whole set, whatever the lists before it said.
    EXPECT_TRUE(set.usesTiling());
}

TEST(TextureTypeSizeRatio, RatioIsWidthOverReferenceWidthOnceThereIsOne)
{
    TextureTypeSizeRatio entry(albedo, QSize(512, 256));
    // Until a reference size is set the ratio is 0.0.
    EXPECT_EQ(entry.sizeRatio(), 0.0);
    entry.setLargestTextureSize(QSize(2048, 4096));
    // Only widths count: 512 / 2048 is 0.25, while the heights would give 256 / 4096 = 0.0625.
    EXPECT_EQ(entry.sizeRatio(), 0.25);
    entry.setLargestTextureSize(QSize(0, 0));
    // A reference of zero width gives 0.0 again, which avoids dividing by zero.
    EXPECT_EQ(entry.sizeRatio(), 0.0);

    // Equality looks at type and ratio, not pixels: 512 / 1024 and 1024 / 2048 are both 0.5.
    EXPECT_EQ(ratio(albedo, 512, 1024), ratio(albedo, 1024, 2048));
    EXPECT_NE(ratio(albedo, 512, 1024), ratio(albedo, 512, 2048));
    EXPECT_NE(ratio(albedo, 512, 1024), ratio(normal, 512, 1024));
}

TEST(TextureTypeSizeRatioList, ValidSubsetsShareOneSizeFactor)
{
    struct Case
    {
        const char* name;
        TextureTypeSizeRatioList self;
        TextureTypeSizeRatioList other;
        bool expected;
    };
    // For a valid subset, the ratio in the other list divided by the own ratio must agree for all
    // types. In the row with one factor, albedo gives 0.5 / 1 and normal 0.25 / 0.5, both 0.5.
    // Where factors differ, albedo gives 0.5 and normal 1, so no single scaling would fit both
    // maps.
    const Case cases[] = {
        {"empty self", {}, {ratio(albedo, 1, 1)}, false},
        {"equal length", {ratio(albedo, 1, 1)}, {ratio(normal, 1, 1)}, false},
        {"one type, factor 0.5", {ratio(albedo, 2, 2)}, {ratio(albedo, 1, 2), ratio(normal, 2, 2)}, true},
        {"two types, factors differ",
         {ratio(albedo, 2, 2), ratio(normal, 2, 2)},
         {ratio(albedo, 1, 2), ratio(normal, 2, 2), ratio(roughness, 2, 2)},
         false},
        {"two types, one factor",
         {ratio(albedo, 2, 2), ratio(normal, 1, 2)},
         {ratio(albedo, 2, 4), ratio(normal, 1, 4), ratio(roughness, 4, 4)},
         true},
        {"type missing in other", {ratio(roughness, 1, 1)}, {ratio(albedo, 1, 1), ratio(normal, 1, 1)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.self.isValidSubsetOf(c.other), c.expected) << c.name;
}

TEST(TextureTypeSizeRatioList, SizeRatioRatioUsesTheFirstCommonType)
{
    const TextureTypeSizeRatioList sheet{ratio(albedo, 2, 2), ratio(normal, 1, 2)};
    // The argument's ratio is divided by the sheet's own for normal: 1.0 / 0.5 = 2.0.
    EXPECT_EQ(sheet.sizeRatioRatio(TextureTypeSizeRatioList{ratio(normal, 2, 2)}), 2.0);
    // With no type in common the result falls back to 1.0, which means no scaling.
    EXPECT_EQ(sheet.sizeRatioRatio(TextureTypeSizeRatioList{ratio(roughness, 1, 4)}), 1.0);
    EXPECT_EQ(sheet.sizeRatioRatio(sheet), 1.0);
}

TEST(PolygonSet, MergesItsListsIntoShapesAndSumsTheirArea)
{
    FakeTexture a(QStringLiteral("a.png"), QSize(256, 256));
    FakeTexture n(QStringLiteral("n.png"), QSize(64, 128));
    FakeMaterial material({{albedo, &a}, {normal, &n}});
    auto square = [](double x, double y) {
        return QPolygonF({QPointF(x, y), QPointF(x + 0.25, y), QPointF(x + 0.25, y + 0.25), QPointF(x, y + 0.25)});
    };
    // The two squares share the edge at x = 0.25, so they touch without overlapping.
    FakeList left(nullptr, &material, {square(0.0, 0.0), square(0.25, 0.0)});
    FakeList right(nullptr, &material, {square(0.75, 0.75)});
    PolygonsByTextureSet grouping;
    ASSERT_TRUE(grouping.addPolygonList(&left));
    ASSERT_TRUE(grouping.addPolygonList(&right));
    grouping.mergePolygonsToShapes();

    const PolygonSetPtr set = grouping.polygonSet(TextureSet(&material));
    const QList<PolyShape> shapes = set->polyShapes();
    ASSERT_EQ(shapes.size(), 2); // the two touching squares of `left` merge, `right` stays apart
    // A quarter by a quarter of the 2^20 grid is 2^36 square units; three of them.
    EXPECT_EQ(set->area(), 3 * (quint64(1) << 36));
    // Counts source polygons through the sub-lists to show that merging loses none: two in one
    // shape and one in the other.
    int polygons = 0;
    for (const PolyShape& shape : shapes) {
        for (const PolygonSubList& sub : shape.polygonLists())
            polygons += int(sub.polygonIndices().size());
    }
    EXPECT_EQ(polygons, 3);
}

namespace {

// Regression: a 2 x 2 second map set the texel at which the set's islands were judged, so a 20 px
// island grew to half the texture around it, far beyond the texture's edges.
TEST(PolygonSet, PlaceholderMapsNeitherCoarsenIslandsNorLetShapesLeaveTheTexture)
{
    // Steps of the integer grid across the unit square; at 512 px one pixel is 2048 steps.
    const qint64 grid = 1 << 20;
    const auto square = [](double x, double y, double side) {
        return QPolygonF({QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side), QPointF(x, y + side)});
    };
    // A 20 px island (at 512 px) near a corner and a sliver of far less than a texel on the right edge.
    const QList<QPolygonF> polygons = {square(0.95, 0.95, 20.0 / 512),
                                       QPolygonF({QPointF(0.999, 0.2), QPointF(1.0, 0.2), QPointF(1.0, 0.2005)})};
    FakeTexture large(QStringLiteral("albedo.png"), QSize(512, 512));
    FakeTexture tiny(QStringLiteral("flat.png"), QSize(2, 2));
    FakeTexture single(QStringLiteral("dot.png"), QSize(1, 1));
    FakeMaterial withPlaceholder({{albedo, &large}, {roughness, &tiny}});
    // Here the 1 x 1 map is the largest one, so no bigger texture can supply a finer texel. This
    // case checks just the bounds and the polygon count.
    FakeMaterial placeholderOnly({{albedo, &single}});
    for (FakeMaterial* material : {&withPlaceholder, &placeholderOnly}) {
        FakeList list(nullptr, material, polygons);
        // A fresh grouping per material keeps the shapes of the first round out of the second.
        PolygonsByTextureSet grouping;
        ASSERT_TRUE(grouping.addPolygonList(&list));
        grouping.mergePolygonsToShapes();
        const PolygonSetPtr set = grouping.polygonSet(TextureSet(material));
        // Without this check an empty result would skip the bounds checks in the loop below.
        ASSERT_FALSE(set->polyShapes().isEmpty());
        int polygonCount = 0;
        for (int k = 0; k < set->polyShapes().size(); ++k) {
            const QRect bounds = set->gridBounds(k);
            EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= grid && bounds.bottom() <= grid)
                << bounds.left() << "," << bounds.top() << " " << bounds.right() << "," << bounds.bottom();
            for (const PolygonSubList& sub : set->polyShapes().at(k).polygonLists()) {
                polygonCount += int(sub.polygonIndices().size());
                // Index 0 is the island in the polygon list above. Its size limit makes sense only
                // where the 512 px texture is present.
                if (material == &withPlaceholder && sub.polygonIndices().contains(0)) {
                    // The island keeps its size at the large texture's texel: 20 px and an edge texel.
                    EXPECT_LE(bounds.width() * 512 / grid, 22);
                    EXPECT_LE(bounds.height() * 512 / grid, 22);
                }
            }
        }
        // The sliver, about 0.5 by 0.26 px at 512 px, must survive the merge along with the
        // island.
        EXPECT_EQ(polygonCount, 2);
    }
}

} // namespace
