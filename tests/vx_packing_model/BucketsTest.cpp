/*
 * Checks how texture sets are grouped into buckets that must share a sheet, and when such a
 * grouping is refused. The tests fill a Grouping through add(), whose entries are written as
 * type:file:WIDTHxHEIGHT, and hand its grouping member to ShapesToPackTogether::buildBuckets. They
 * then either read the returned buckets or, through errorOf(), the text of the Error that was
 * thrown. The order of the add() calls matters: it is the met order that the expected buckets,
 * types and equal areas follow.
 */
#include "FakeScene.h"

#include "packing_model/ShapesToPackTogether.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

using namespace vx;

using namespace packtest;

namespace {

// Each bucket as the first file names of its texture sets, e.g. {"a", "b"} for sets led by a.png
// and b.png in bucket order.
QList<QStringList> describe(const QList<ShapesToPackTogetherPtr>& buckets)
{
    // Only the first file of a set is written out, so a set {a, b} shows up as "a". constFirst()
    // needs each set to hold at least one file.
    QList<QStringList> result;
    for (const ShapesToPackTogetherPtr& bucket : buckets) {
        QStringList sets;
        for (const TextureSet& set : bucket->textureSets())
            sets.append(set.files().constFirst().fileName());
        result.append(sets);
    }
    return result;
}

// Builds the buckets only to see whether that throws, and drops the result. An empty string means
// the grouping was accepted. Exceptions of types other than Error pass through and fail the test.
QString errorOf(const Grouping& g)
{
    try {
        ShapesToPackTogether::buildBuckets(g.grouping);
    } catch (const Error& error) {
        return error.toString();
    }
    return QString();
}

} // namespace

TEST(Buckets, AreTheConnectedComponentsOfSharedFiles)
{
    struct Case
    {
        const char* name;
        QList<QStringList> sets; // file names, one texture set each, in first-met order
        QList<QStringList> expected;
    };
    // In "shared through a later set", {b} has nothing in common with {a}, but {a, b} links the
    // two, so three sets form one bucket, described as a, a, b, while c stays alone. "chain met
    // backwards" also fixes the order of the buckets: the one holding c comes first because c was
    // met before x, although its other sets came after x.
    const Case cases[] = {
        {"none", {}, {}},
        {"shared through a later set",
         {{QStringLiteral("a")},
          {QStringLiteral("c")},
          {QStringLiteral("a"), QStringLiteral("b")},
          {QStringLiteral("b")}},
         {{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}},
        {"chain",
         {{QStringLiteral("a")},
          {QStringLiteral("a"), QStringLiteral("b")},
          {QStringLiteral("b"), QStringLiteral("c")},
          {QStringLiteral("c")}},
         {{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}},
        {"chain met backwards",
         {{QStringLiteral("c")},
          {QStringLiteral("x")},
          {QStringLiteral("b"), QStringLiteral("c")},
          {QStringLiteral("a"), QStringLiteral("b")},
          {QStringLiteral("a")}},
         {{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a")}, {QStringLiteral("x")}}},
        {"nothing shared",
         {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}},
         {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}}},
    };
    for (const Case& c : cases) {
        Grouping g;
        for (const QStringList& files : c.sets) {
            QStringList entries;
            // The type comes from the position in the set: {a, b} becomes t0:a:64x64 and
            // t1:b:64x64. The file b is therefore t1 in one set and t0 in another, which shows
            // that sets are joined by file, whatever its type. One size for all keeps the aspect
            // and size checks out of these cases.
            for (int i = 0; i < files.size(); ++i)
                entries.append(QStringLiteral("t%1:%2:64x64").arg(QString::number(i), files[i]));
            g.add(entries);
        }
        EXPECT_EQ(describe(ShapesToPackTogether::buildBuckets(g.grouping)), c.expected) << c.name;
    }
}

TEST(Buckets, SortTheirSetsByAreaLargestFirstAndEqualAreasInMetOrder)
{
    Grouping g;
    // The second argument is the area. The sets are met as 10, 50, 900, 50, so neither met order
    // nor its reverse gives the expected result, and the two sets of 50 show whether the sort
    // keeps equals in place.
    const PolygonSetPtr small = g.add({QStringLiteral("a:a:64x64")}, 10);
    const PolygonSetPtr firstEqual = g.add({QStringLiteral("a:a:64x64"), QStringLiteral("n:b:64x64")}, 50);
    const PolygonSetPtr large = g.add({QStringLiteral("n:b:64x64")}, 900);
    const PolygonSetPtr secondEqual = g.add({QStringLiteral("a:a:64x64"), QStringLiteral("n:c:64x64")}, 50);
    const auto buckets = ShapesToPackTogether::buildBuckets(g.grouping);
    ASSERT_EQ(buckets.size(), 1);
    EXPECT_EQ(buckets[0]->polygonSets(), (QList<PolygonSetPtr>{large, firstEqual, secondEqual, small}));
    EXPECT_EQ(buckets[0]->textureSets().first(), large->textureSet());
    // The bucket's area is the sum over its sets: 10 + 50 + 900 + 50.
    EXPECT_EQ(buckets[0]->area(), 1010u);
}

TEST(Buckets, TypesRatiosAndLargestSize)
{
    Grouping g;
    g.add({QStringLiteral("albedo:a.png:2048x2048"), QStringLiteral("normal:n.png:1024x1024")});
    g.add({QStringLiteral("albedo:a.png:2048x2048"), QStringLiteral("rough:r.png:512x512"),
           QStringLiteral("albedo2:a.png:2048x2048")});
    const auto buckets = ShapesToPackTogether::buildBuckets(g.grouping);
    ASSERT_EQ(buckets.size(), 1);
    const ShapesToPackTogether& bucket = *buckets[0];
    EXPECT_EQ(bucket.largestTextureSize(), QSize(2048, 2048));
    const TextureTypeSizeRatioList types = bucket.textureTypes();
    // Ends the test on a wrong count, because the loop below indexes four types.
    ASSERT_EQ(types.size(), 4);
    const char* names[] = {"albedo", "normal", "rough", "albedo2"};
    // Each ratio is the type's size over the bucket's largest, 2048: 1024 gives 0.5 and 512 gives
    // 0.25. These are exact in binary, so comparing with EXPECT_EQ is sound.
    const double ratios[] = {1.0, 0.5, 0.25, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(types[i].type(), QLatin1String(names[i]));
        EXPECT_EQ(types[i].sizeRatio(), ratios[i]) << names[i];
    }
    // One file under two types is listed under both; a file met twice for one type is listed once.
    EXPECT_EQ(bucket.textureFiles(QStringLiteral("albedo")), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(bucket.textureFiles(QStringLiteral("albedo2")), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(bucket.indexOfType(QStringLiteral("rough")), 2);
    // Type names are matched with case, and an unknown one gives -1 here and an empty list from
    // textureFiles().
    EXPECT_EQ(bucket.indexOfType(QStringLiteral("Rough")), -1);
    EXPECT_TRUE(bucket.textureFiles(QStringLiteral("specular")).isEmpty());
}

TEST(Buckets, LargestSizeIsTheWidestFirstFileOfATypeAndTheFirstOfEquals)
{
    Grouping g;
    // The widest size is neither first nor last, so taking either end of the list would fail.
    g.add({QStringLiteral("a:a.png:512x256"), QStringLiteral("b:b.png:1024x512"), QStringLiteral("c:c.png:1024x512"),
           QStringLiteral("d:d.png:256x128")});
    EXPECT_EQ(ShapesToPackTogether::buildBuckets(g.grouping).at(0)->largestTextureSize(), QSize(1024, 512));

    // Equal widths: the first stays, although the second is no different here but for its name.
    Grouping h;
    h.add({QStringLiteral("a:a.png:1024x1024"), QStringLiteral("b:b.png:1024x1024")});
    // auto copies the pointer out of the temporary list, which is gone after this statement.
    const auto bucket = ShapesToPackTogether::buildBuckets(h.grouping).at(0);
    EXPECT_EQ(bucket->largestTextureSize(), QSize(1024, 1024));
    EXPECT_EQ(bucket->textureTypes()[1].sizeRatio(), 1.0);
}

TEST(Buckets, RefuseTexturesWhoseSizesDoNotFitTogether)
{
    struct Case
    {
        const char* name;
        QList<QStringList> sets;
        // Empty when the sets are to be accepted, matching what errorOf() returns then.
        QString expected;
    };
    // The words, then the textures of the set where the aspect differs with their sizes.
    const QString aspect = QStringLiteral("All textures of a material must have the same aspect ratio! Textures: "
                                          "a.png (albedo) 2048 x 1024, n.png (normal) 1024 x 1024.");
    // In "conflicting sizes" every texture is square, so the aspect check has nothing to refuse.
    // What clashes is the albedo size beside the same 64 wide normal: 1024 / 64 is 16 in one set
    // and 512 / 64 is 8 in the other, so no single ratio between the two types fits both. In "same
    // aspect, other sizes" both textures are 2:1, and differing sizes within one set are fine.
    const Case cases[] = {
        {"aspect within one material",
         {{QStringLiteral("albedo:a.png:2048x1024"), QStringLiteral("normal:n.png:1024x1024")}},
         aspect},
        {"aspect across materials",
         {{QStringLiteral("albedo:a.png:2048x1024")},
          {QStringLiteral("albedo:a.png:2048x1024"), QStringLiteral("normal:n.png:1024x1024")}},
         aspect},
        // The texture measured against is named with the set it came with.
        {"aspect across materials through a shared texture",
         {{QStringLiteral("albedo:a.png:2048x1024"), QStringLiteral("rough:r.png:2048x1024")},
          {QStringLiteral("rough:r.png:2048x1024"), QStringLiteral("normal:n.png:64x64")}},
         QStringLiteral(
             "All textures of a material must have the same aspect ratio! Textures: r.png (rough) 2048 x "
             "1024, n.png (normal) 64 x 64. They share a sheet with textures: a.png (albedo) 2048 x 1024, r.png "
             "(rough) 2048 x 1024.")},
        {"conflicting sizes",
         {{QStringLiteral("albedo:a.png:1024x1024"), QStringLiteral("normal:n.png:64x64")},
          {QStringLiteral("albedo:b.png:512x512"), QStringLiteral("normal:n.png:64x64")}},
         QStringLiteral("Conflicting texture sizes (a.png, b.png)!")},
        {"same file again is not compared",
         {{QStringLiteral("albedo:a.png:1024x1024")},
          {QStringLiteral("albedo:a.png:1024x1024"), QStringLiteral("normal:n.png:512x512")}},
         QString()},
        {"same aspect, other sizes",
         {{QStringLiteral("albedo:a.png:2048x1024"), QStringLiteral("normal:n.png:1024x512")}},
         QString()},
    };
    for (const Case& c : cases) {
        Grouping g;
        for (const QStringList& set : c.sets)
            g.add(set);
        EXPECT_EQ(errorOf(g), c.expected) << c.name;
    }
}

TEST(Buckets, AListWithTilingUVsMakesTheWholeBucketUnpackableButStillChecked)
{
    Grouping g;
    g.add({QStringLiteral("albedo:a.png:64x64")});
    // The last argument marks the list as having tiling UVs. Only this set has it, yet the first
    // set becomes unpackable too, because a.png puts both in one bucket; other.png shares nothing
    // and stays packable.
    g.add({QStringLiteral("albedo:a.png:64x64"), QStringLiteral("normal:n.png:32x32")}, 0, true);
    g.add({QStringLiteral("albedo:other.png:64x64")});
    const auto buckets = ShapesToPackTogether::buildBuckets(g.grouping);
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_FALSE(buckets[0]->isPackable());
    // The unpackable bucket still gathers its types, albedo and normal.
    EXPECT_EQ(buckets[0]->textureTypes().size(), 2);
    EXPECT_TRUE(buckets[1]->isPackable());
    EXPECT_FALSE(buckets[1]->isPacked());
    buckets[1]->setPacked(true);
    EXPECT_TRUE(buckets[1]->isPacked());

    // The checks still end the run for an unpackable bucket.
    g.add({QStringLiteral("albedo:a.png:64x64"), QStringLiteral("rough:r.png:64x32")}, 0, true);
    // Builds again from the same grouping, now with the added set: a.png is 1:1 and r.png is 2:1,
    // so the tiling flag does not spare the set from the aspect check.
    EXPECT_EQ(errorOf(g), QStringLiteral("All textures of a material must have the same aspect ratio! Textures: a.png "
                                         "(albedo) 64 x 64, r.png (rough) 64 x 32."));
}

TEST(Buckets, MeshNamesCountEachMeshOnceSortedCaseSensitively)
{
    Grouping g;
    g.add({QStringLiteral("albedo:a.png:64x64")}, 0, false, QStringLiteral("arm"));
    g.add({QStringLiteral("albedo:a.png:64x64"), QStringLiteral("normal:n.png:64x64")}, 0, false,
          QStringLiteral("Body"));
    g.add({QStringLiteral("albedo:a.png:64x64"), QStringLiteral("normal:m.png:64x64")}, 0, false,
          QStringLiteral("arm"));
    // A second list of the first mesh.
    FakeList again(g.meshes.front().get(), nullptr);
    // Uses the same entry as the first add(), so the extra list brings in no new texture, only a
    // mesh that is already counted.
    g.grouping.polygonSet(textureSet({QStringLiteral("albedo:a.png:64x64")}))->addPolygonList(&again);
    // Two different meshes are both called arm and both are listed, so it is the mesh that counts
    // once, not its name. Body comes first because uppercase letters sort before lowercase ones
    // when case matters.
    EXPECT_EQ(ShapesToPackTogether::buildBuckets(g.grouping).at(0)->meshNames(),
              (QStringList{QStringLiteral("Body"), QStringLiteral("arm"), QStringLiteral("arm")}));
}
