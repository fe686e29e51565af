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
    QList<QStringList> result;
    for (const ShapesToPackTogetherPtr& bucket : buckets) {
        QStringList sets;
        for (const TextureSet& set : bucket->textureSets())
            sets.append(set.files().constFirst().fileName());
        result.append(sets);
    }
    return result;
}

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
    const Case cases[] = {
        {"none", {}, {}},
        {"shared through a later set", {{"a"}, {"c"}, {"a", "b"}, {"b"}}, {{"a", "a", "b"}, {"c"}}},
        {"chain", {{"a"}, {"a", "b"}, {"b", "c"}, {"c"}}, {{"a", "a", "b", "c"}}},
        {"chain met backwards", {{"c"}, {"x"}, {"b", "c"}, {"a", "b"}, {"a"}}, {{"c", "b", "a", "a"}, {"x"}}},
        {"nothing shared", {{"a"}, {"b"}, {"c"}}, {{"a"}, {"b"}, {"c"}}},
    };
    for (const Case& c : cases) {
        Grouping g;
        for (const QStringList& files : c.sets) {
            QStringList entries;
            for (int i = 0; i < files.size(); ++i)
                entries.append(QStringLiteral("t%1:%2:64x64").arg(i).arg(files[i]));
            g.add(entries);
        }
        EXPECT_EQ(describe(ShapesToPackTogether::buildBuckets(g.grouping)), c.expected) << c.name;
    }
}

TEST(Buckets, SortTheirSetsByAreaLargestFirstAndEqualAreasInMetOrder)
{
    Grouping g;
    const PolygonSetPtr small = g.add({"a:a:64x64"}, 10);
    const PolygonSetPtr firstEqual = g.add({"a:a:64x64", "n:b:64x64"}, 50);
    const PolygonSetPtr large = g.add({"n:b:64x64"}, 900);
    const PolygonSetPtr secondEqual = g.add({"a:a:64x64", "n:c:64x64"}, 50);
    const auto buckets = ShapesToPackTogether::buildBuckets(g.grouping);
    ASSERT_EQ(buckets.size(), 1);
    EXPECT_EQ(buckets[0]->polygonSets(), (QList<PolygonSetPtr>{large, firstEqual, secondEqual, small}));
    EXPECT_EQ(buckets[0]->textureSets().first(), large->textureSet());
    EXPECT_EQ(buckets[0]->area(), 1010u);
}

TEST(Buckets, TypesRatiosAndLargestSize)
{
    Grouping g;
    g.add({"albedo:a.png:2048x2048", "normal:n.png:1024x1024"});
    g.add({"albedo:a.png:2048x2048", "rough:r.png:512x512", "albedo2:a.png:2048x2048"});
    const auto buckets = ShapesToPackTogether::buildBuckets(g.grouping);
    ASSERT_EQ(buckets.size(), 1);
    const ShapesToPackTogether& bucket = *buckets[0];
    EXPECT_EQ(bucket.largestTextureSize(), QSize(2048, 2048));
    const TextureTypeSizeRatioList types = bucket.textureTypes();
    ASSERT_EQ(types.size(), 4);
    const char* names[] = {"albedo", "normal", "rough", "albedo2"};
    const double ratios[] = {1.0, 0.5, 0.25, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(types[i].type(), QLatin1String(names[i]));
        EXPECT_EQ(types[i].sizeRatio(), ratios[i]) << names[i];
    }
    // One file under two types is listed under both; a file met twice for one type is listed once.
    EXPECT_EQ(bucket.textureFiles(QStringLiteral("albedo")), QStringList{"a.png"});
    EXPECT_EQ(bucket.textureFiles(QStringLiteral("albedo2")), QStringList{"a.png"});
    EXPECT_EQ(bucket.indexOfType(QStringLiteral("rough")), 2);
    EXPECT_EQ(bucket.indexOfType(QStringLiteral("Rough")), -1);
    EXPECT_TRUE(bucket.textureFiles(QStringLiteral("specular")).isEmpty());
}

TEST(Buckets, LargestSizeIsTheWidestFirstFileOfATypeAndTheFirstOfEquals)
{
    Grouping g;
    g.add({"a:a.png:512x256", "b:b.png:1024x512", "c:c.png:1024x512", "d:d.png:256x128"});
    EXPECT_EQ(ShapesToPackTogether::buildBuckets(g.grouping).at(0)->largestTextureSize(), QSize(1024, 512));

    // Equal widths: the first stays, although the second is no different here but for its name.
    Grouping h;
    h.add({"a:a.png:1024x1024", "b:b.png:1024x1024"});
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
        QString expected;
    };
    const QString aspect = QStringLiteral("All textures of a material must have the same aspect ratio!");
    const Case cases[] = {
        {"aspect within one material", {{"albedo:a.png:2048x1024", "normal:n.png:1024x1024"}}, aspect},
        {"aspect across materials",
         {{"albedo:a.png:2048x1024"}, {"albedo:a.png:2048x1024", "normal:n.png:1024x1024"}},
         aspect},
        {"conflicting sizes",
         {{"albedo:a.png:1024x1024", "normal:n.png:64x64"}, {"albedo:b.png:512x512", "normal:n.png:64x64"}},
         QStringLiteral("Conflicting texture sizes (a.png, b.png)!")},
        {"same file again is not compared",
         {{"albedo:a.png:1024x1024"}, {"albedo:a.png:1024x1024", "normal:n.png:512x512"}},
         QString()},
        {"same aspect, other sizes", {{"albedo:a.png:2048x1024", "normal:n.png:1024x512"}}, QString()},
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
    g.add({"albedo:a.png:64x64"});
    g.add({"albedo:a.png:64x64", "normal:n.png:32x32"}, 0, true);
    g.add({"albedo:other.png:64x64"});
    const auto buckets = ShapesToPackTogether::buildBuckets(g.grouping);
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_FALSE(buckets[0]->isPackable());
    EXPECT_EQ(buckets[0]->textureTypes().size(), 2);
    EXPECT_TRUE(buckets[1]->isPackable());
    EXPECT_FALSE(buckets[1]->isPacked());
    buckets[1]->setPacked(true);
    EXPECT_TRUE(buckets[1]->isPacked());

    // The checks still end the run for an unpackable bucket.
    g.add({"albedo:a.png:64x64", "rough:r.png:64x32"}, 0, true);
    EXPECT_EQ(errorOf(g), QStringLiteral("All textures of a material must have the same aspect ratio!"));
}

TEST(Buckets, MeshNamesCountEachMeshOnceSortedCaseSensitively)
{
    Grouping g;
    g.add({"albedo:a.png:64x64"}, 0, false, QStringLiteral("arm"));
    g.add({"albedo:a.png:64x64", "normal:n.png:64x64"}, 0, false, QStringLiteral("Body"));
    g.add({"albedo:a.png:64x64", "normal:m.png:64x64"}, 0, false, QStringLiteral("arm"));
    // A second list of the first mesh.
    FakeList again(g.meshes.front().get(), nullptr);
    g.grouping.polygonSet(textureSet({"albedo:a.png:64x64"}))->addPolygonList(&again);
    EXPECT_EQ(ShapesToPackTogether::buildBuckets(g.grouping).at(0)->meshNames(), (QStringList{"Body", "arm", "arm"}));
}
