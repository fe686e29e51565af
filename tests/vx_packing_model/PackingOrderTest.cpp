/*
 * Builds buckets from one hand-made texture set apiece and checks how they are sorted into groups,
 * ordered inside a group and picked out again by state. The ordered list of types with their size
 * ratios decides the group; area times width decides the place within it. Expected lists hold
 * shared pointers, so the comparisons are by bucket identity. Packed flags live on the shared
 * buckets, which lets a test change them after the groups are built and query the same groups
 * again.
 */
#include "FakeScene.h"

#include "packing_model/ShapesToPack.h"

#include <gtest/gtest.h>

using namespace vx;

using namespace packtest;

namespace {

// Buckets made one by one: each from one texture set of its own files.
struct Buckets
{
    // Owns the meshes and lists that the polygon sets refer to by raw pointer. It is declared
    // before the bucket list so that it is destroyed after it.
    Grouping g;
    QList<ShapesToPackTogetherPtr> list;

    ShapesToPackTogetherPtr add(const QStringList& entries, quint64 area = 0, bool tiling = false)
    {
        // Entries need file names of their own on each call: an equal texture set would return the
        // polygon set made earlier, overwrite its area and put one set into two buckets.
        const PolygonSetPtr set = g.add(entries, area, tiling);
        list.append(ShapesToPackTogetherPtr::create(QList<PolygonSetPtr>{set}));
        return list.last();
    }
};

} // namespace

TEST(PackingOrder, GroupsByTypeListMostTypesFirstInOrderOfTheirFirstBucket)
{
    Buckets b;
    const auto k1 = b.add({QStringLiteral("albedo:k1a:64x64"), QStringLiteral("normal:k1n:64x64")});
    const auto k2 = b.add({QStringLiteral("albedo:k2a:64x64")});
    // The normal map is half as wide as the albedo, so the ratios are 1 and 0.5 against 1 and 1
    // for k1 and k4, which keeps k3 out of their group.
    const auto k3 = b.add({QStringLiteral("albedo:k3a:64x64"), QStringLiteral("normal:k3n:32x32")});
    const auto k4 = b.add({QStringLiteral("albedo:k4a:128x128"), QStringLiteral("normal:k4n:128x128")});
    const ShapesToPackList groups(b.list);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0], (QList<ShapesToPackTogetherPtr>{k1, k4}));
    EXPECT_EQ(groups[1], (QList<ShapesToPackTogetherPtr>{k3}));
    // k2 arrived second but comes last, as it has one type and the other groups have two.
    EXPECT_EQ(groups[2], (QList<ShapesToPackTogetherPtr>{k2}));

    // The same types in another order make another group.
    const auto k5 = b.add({QStringLiteral("normal:k5n:64x64"), QStringLiteral("albedo:k5a:64x64")});
    const ShapesToPackList more(b.list);
    ASSERT_EQ(more.size(), 4);
    // k5 lands behind k3, the last two-type group to arrive, and pushes k2 to index 3.
    EXPECT_EQ(more[2], (QList<ShapesToPackTogetherPtr>{k5}));
    EXPECT_EQ(groups[1].textureTypes(), k3->textureTypes());

    EXPECT_TRUE(ShapesToPackList(QList<ShapesToPackTogetherPtr>()).isEmpty());
    EXPECT_TRUE(ShapesToPack().textureTypes().isEmpty());
}

TEST(PackingOrder, AGroupTakesAreaTimesFirstWidthLargestFirstAndTiesInArrivalOrder)
{
    Buckets b;
    const auto x = b.add({QStringLiteral("albedo:x:1024x1024")}, 100);
    const auto y = b.add({QStringLiteral("albedo:y:256x256")}, 300);
    // 150 x 512 equals 300 x 256, so this bucket ties with y and must stay behind it.
    const auto tieWithY = b.add({QStringLiteral("albedo:t:512x512")}, 150);
    const auto z = b.add({QStringLiteral("albedo:z:2048x2048")}, 60);
    // A zero area gives key 0, which puts the widest texture of all last.
    const auto empty = b.add({QStringLiteral("albedo:e:4096x4096")}, 0);
    const ShapesToPackList groups(b.list);
    ASSERT_EQ(groups.size(), 1);
    // Keys 122880, 102400, 76800, 76800, 0.
    EXPECT_EQ(groups[0], (QList<ShapesToPackTogetherPtr>{z, x, y, tieWithY, empty}));

    // Areas far beyond float precision still order exactly.
    Buckets big;
    // Added first on purpose: a float keeps 24 significant bits, so both areas would round to the
    // same value and the tie would leave this bucket in front.
    const auto less = big.add({QStringLiteral("albedo:p:16384x16384")}, (quint64(1) << 50));
    const auto more = big.add({QStringLiteral("albedo:q:16384x16384")}, (quint64(1) << 50) + 1);
    EXPECT_EQ(ShapesToPackList(big.list)[0], (QList<ShapesToPackTogetherPtr>{more, less}));
}

TEST(PackingOrder, StatesSelectBucketsAsPackingGoesOn)
{
    Buckets b;
    const auto first = b.add({QStringLiteral("albedo:a:64x64")}, 30);
    const auto tiled = b.add({QStringLiteral("albedo:b:64x64")}, 20, true);
    const auto second = b.add({QStringLiteral("albedo:c:64x64")}, 10);
    const ShapesToPackList groups(b.list);
    ASSERT_EQ(groups.size(), 1);
    const ShapesToPack& group = groups[0];
    using L = QList<ShapesToPackTogetherPtr>;
    EXPECT_EQ(group.shapes(AllShapes), (L{first, tiled, second}));
    EXPECT_EQ(group.shapes(UnpackedShapes), (L{first, second}));
    // A tiling bucket still counts among all shapes but is neither unpacked nor packed.
    EXPECT_EQ(group.shapes(UnpackableShapes), (L{tiled}));
    EXPECT_TRUE(group.shapes(PackedShapes).isEmpty());
    // A value outside the enumeration selects nothing.
    EXPECT_TRUE(group.shapes(static_cast<PackState>(7)).isEmpty());
    EXPECT_TRUE(group.containsUnpacked());

    // Flags set through the bucket list are seen through every copy of the groups.
    b.list[0]->setPacked(true);
    EXPECT_EQ(group.shapes(PackedShapes), (L{first}));
    second->setPacked(true);
    // The tiled bucket was never packed, yet it does not count as remaining work.
    EXPECT_TRUE(group.shapes(UnpackedShapes).isEmpty());
    EXPECT_FALSE(groups[0].containsUnpacked());
}

TEST(PackingOrder, FillerGroupsStillHoldWorkAndFitTheSheetsTypes)
{
    Buckets b;
    const auto sheet = b.add(
        {QStringLiteral("albedo:s:64x64"), QStringLiteral("normal:sn:64x64"), QStringLiteral("rough:sr:64x64")});
    const auto half = b.add({QStringLiteral("albedo:h:64x64"), QStringLiteral("normal:hn:32x32")});
    const auto fits = b.add({QStringLiteral("albedo:f:64x64"), QStringLiteral("normal:fn:64x64")});
    // Its type and ratio would suit the sheet; being packed already is what rules it out.
    const auto fitsDone = b.add({QStringLiteral("albedo:d:32x32")});
    const auto fitsTiled = b.add({QStringLiteral("rough:t:64x64")}, 0, true);
    const auto foreign = b.add({QStringLiteral("specular:x:64x64")});
    fitsDone->setPacked(true);
    const ShapesToPackList groups(b.list);
    ASSERT_EQ(groups.size(), 6);
    // Groups: {sheet}, {half}, {fits}, {fitsDone}, {fitsTiled}, {foreign}.
    const QList<ShapesToPack> fillers = groups.unpackedShapesWithSmallerTextureSets(groups[0]);
    ASSERT_EQ(fillers.size(), 1); // half's normal map is half as wide as its albedo, the sheet's is not
    EXPECT_EQ(fillers[0], (QList<ShapesToPackTogetherPtr>{fits}));
    EXPECT_FALSE(groups[1].isValidSubsetOf(groups[0]));
    // Seen from {fits}, only fitsDone has a suitable type list, and it is packed.
    EXPECT_TRUE(groups.unpackedShapesWithSmallerTextureSets(groups[2]).isEmpty());
    Q_UNUSED(sheet);
    Q_UNUSED(half);
    Q_UNUSED(fitsTiled);
    Q_UNUSED(foreign);
}
