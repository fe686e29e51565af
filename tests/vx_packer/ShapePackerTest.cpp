/*
 * Feeds small hand-made buckets of rectangles to the shape packer and checks what comes back:
 * which shape sources land on which sheet, the sheet sizes, the UV placements, the error texts and
 * the progress signals. Data runs from outlines in a shape source to a bucket, from buckets to
 * groups that share texture types, and from packShapes() to a list of sheets that is asked for
 * placements by shape source. The last two tests cover the steps on either side of the packer: the
 * outline made for a shape before packing, and the UV mapping derived from a placed shape.
 */
#include "PackingTestSupport.h"

#include "packer/PackerInputShape.h"
#include "packer/ShapePacker.h"

#include "qel_tools/core/Error.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vx;

using namespace packingtest;

namespace {

// Every shape of the sheet: the placement maps its UV corners onto the outline the packer placed, and
// the outlines pass the independent overlap and padding check.
void expectSoundPackedSheet(const PackedTextureSet& sheet, const QList<PolyPacker::PlacedSprite>& placed,
                            const QSize& size)
{
    // Overlap and padding are judged from the placed outlines alone; the loop below then ties the
    // sheet's UV placements to those same outlines, so both views of the layout have to agree.
    expectSoundSheet(placed, size, kDistance);
    for (const PolyPacker::PlacedSprite& p : placed) {
        // The cast is unchecked, so every placed sprite passed in must have been made from a
        // PackerInputShape. The sheet's placements are indexed by shape index within their set.
        const auto* shape = static_cast<const PackerInputShape*>(p.sprite());
        const ShapePlacement placement = sheet.placement(shape->polgonSet()).at(shape->shapeIndex());
        const ClipperLib::Paths outline = PlacementCheck::placedOutline(p);
        // front() below needs at least one path. Only that first path is compared with the shape's
        // polygon; further paths are left to the overlap check.
        ASSERT_FALSE(outline.empty());
        const GPolygon& pixels = shape->shape().polygon();
        for (int i = 0; i < pixels.size(); ++i) {
            // UVs are fractions of the texture size the shape was packed at: pixel 64 of a
            // 256-pixel side is 0.25.
            const double u = double(pixels.at(i).x()) / shape->textureSize().width();
            const double v = double(pixels.at(i).y()) / shape->textureSize().height();
            double a = u, b = v;
            // The turn is applied to the bare UV, before scale and offset. A quarter turn takes
            // (u, v) to (-v, u), so the scales stay positive and a turned shape extends to the
            // negative side of its offset.
            switch (placement.angle()) {
            case 90:
                a = -v;
                b = u;
                break;
            case 180:
                a = -u;
                b = -v;
                break;
            case 270:
                a = v;
                b = -u;
                break;
            default:
                break;
            }
            // Scale and offset are fractions of the sheet, so multiplying by its size gives sheet
            // pixels. With offset 0.25, scale 0.5 and a = 0.5 on a 256-pixel sheet, x is 128.
            const double x = (placement.uOffset() + placement.uScale() * a) * size.width();
            const double y = (placement.vOffset() + placement.vScale() * b) * size.height();
            // Outline coordinates are in 1/10000 pixel. Vertices are paired by index, so the
            // placed outline must keep the polygon's starting vertex and order, not just its form.
            EXPECT_NEAR(x, double(outline.front().at(i).X) / 10000.0, 1e-6);
            EXPECT_NEAR(y, double(outline.front().at(i).Y) / 10000.0, 1e-6);
        }
    }
}

// A bucket of one polygon set of rectangles given in pixels of a 256 x 256 texture.
PackerBucketPtr rectBucket(const QList<QRect>& rects, const QStringList& meshes = {},
                           const PackerTextureTypes& t = types({{"albedo", 1.0}}), const QSize& largest = {256, 256})
{
    // The rectangles are stored relative to a 256-pixel texture, while `largest` decides how many
    // pixels they cover when packed: with a largest texture of 1024, a side of 200 takes 800 sheet
    // pixels.
    QList<GPolygon> outlines;
    for (const QRect& r : rects)
        outlines.append(TestShapeSource::pixelRect(256, r.x(), r.y(), r.width(), r.height()));
    return PackerBucketPtr(new TestBucket({PackerShapeSourcePtr(new TestShapeSource(outlines))}, t, largest, meshes));
}

} // namespace

TEST(ShapePacker, ABucketThatDoesNotFitBesideTheFirstWaitsForTheNextSheet)
{
    // 256 x 256 sheets: bucket 1 takes 200 x 200, bucket 2 (120 x 120) cannot go beside it, bucket 3
    // (40 x 40) can. Bucket 2 is rolled back whole and starts sheet 2.
    TestGroups groups;
    const PackerBucketPtr b1 = rectBucket({QRect(0, 0, 200, 200)});
    // The 20 x 20 square would fit beside bucket 1 on its own, but the shapes of a bucket stay
    // together: the 200-pixel square leaves a strip of 56 pixels, too narrow for 120, so both
    // shapes move on.
    const PackerBucketPtr b2 = rectBucket({QRect(0, 0, 120, 120), QRect(0, 0, 20, 20)});
    const PackerBucketPtr b3 = rectBucket({QRect(0, 0, 40, 40)});
    groups.groups.append({{b1, b2, b3}, types({{"albedo", 1.0}}), {}});
    ShapePacker packer(256, kDistance);
    const QList<PackedTextureSet> sheets = packer.packShapes(groups);
    // An assertion rather than an expectation, because the at(1) calls below need the second sheet
    // to exist.
    ASSERT_EQ(sheets.size(), 2);
    // Sets are listed in the order their buckets were placed, with bucket 2 leaving no trace
    // between the two.
    EXPECT_EQ(sheets.at(0).polygonSets(),
              (QList<PackerShapeSourcePtr>{b1->shapeSources().first(), b3->shapeSources().first()}));
    EXPECT_EQ(sheets.at(1).polygonSets(), b2->shapeSources());
    EXPECT_EQ(sheets.at(1).placement(b2->shapeSources().first()).size(), 2);
    // Asking a sheet for a set it does not hold gives an empty list, not an error.
    EXPECT_TRUE(sheets.at(0).placement(b2->shapeSources().first()).isEmpty());
    EXPECT_TRUE(b1->isPacked() && b2->isPacked() && b3->isPacked());
}

TEST(ShapePacker, ARolledBackBucketLeavesTheSheetAsItWas)
{
    // The second bucket's small square finds a place beside the first bucket, its large one does not:
    // the sheet keeps only the first bucket, at the size that one alone needs.
    TestGroups groups;
    const PackerBucketPtr first = rectBucket({QRect(0, 0, 100, 100)});
    // Beside the 100-pixel square 156 pixels are left, too few for 200. Alone on a sheet the two
    // squares fit, as 200 + 20 leaves room for the padding, so the bucket is postponed and not
    // refused.
    const PackerBucketPtr second = rectBucket({QRect(0, 0, 20, 20), QRect(0, 0, 200, 200)});
    groups.groups.append({{first, second}, types({{"albedo", 1.0}}), {}});
    ShapePacker packer(256, kDistance);
    const QList<PackedTextureSet> sheets = packer.packShapes(groups);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0).polygonSets(), first->shapeSources());
    // 100 pixels and the padding fit in 128. Had the growth tried for the second bucket survived
    // the rollback, the size would be 256 here, even with the right sets on the sheet.
    EXPECT_EQ(sheets.at(0).outputTextureTypes().first().size, QSize(128, 128));
    EXPECT_EQ(sheets.at(1).polygonSets(), second->shapeSources());
}

// Either shape would fit a 256 x 256 sheet alone, but beside the 240-pixel square only 16 pixels
// are left for the 100-pixel one. As a bucket is never split, no further sheet can help and
// packShapes() throws.
TEST(ShapePacker, AFirstBucketTooLargeForTheMaximumSizeIsAnError)
{
    TestGroups groups;
    groups.groups.append(
        {{rectBucket({QRect(0, 0, 100, 100), QRect(0, 0, 240, 240)}, {QStringLiteral("Body"), QStringLiteral("arm")})},
         types({{"albedo", 1.0}}),
         {}});
    ShapePacker packer(256, kDistance);
    try {
        packer.packShapes(groups);
        // Reached only when packShapes() returns normally; without it the test would pass if
        // nothing were thrown.
        FAIL() << "no error";
    } catch (const Error& error) {
        // There is no advice about the mesh distance here: even at distance 0 the two squares need
        // 240 + 100 = 340 pixels.
        EXPECT_EQ(error.toString(), QStringLiteral("The following meshes can't be packed on one texture.\n"
                                                   "Try to increase maximum texture size.\n\n  - Body\n  - arm"));
    }
}

TEST(ShapePacker, EveryBucketTooLargeIsNamedAndTheAdviceIsTheCallersToGive)
{
    // Padded, a whole 256-pixel side needs more than the 256 x 256 sheet. The first bucket fails; of those
    // still waiting, in its group and in a later one, the ones that would fail alone are named too (a
    // mesh once), and the one that fits is not.
    TestGroups groups;
    // The second group has other texture types than the first, so its bucket could not simply have
    // joined that group.
    const PackerTextureTypes other = types({{"albedo", 1.0}, {"normal", 1.0}});
    // One side is enough to be too large: the 256 x 10 strip needs 256 + 2 * 2 = 260 pixels in
    // width. "arm" belongs to two failing buckets and appears where it was first met.
    groups.groups.append({{rectBucket({QRect(0, 0, 256, 256)}, {QStringLiteral("Body"), QStringLiteral("arm")}),
                           rectBucket({QRect(0, 0, 50, 50)}, {QStringLiteral("leg")}),
                           rectBucket({QRect(0, 0, 256, 10)}, {QStringLiteral("head"), QStringLiteral("arm")})},
                          types({{"albedo", 1.0}}),
                          {}});
    groups.groups.append({{rectBucket({QRect(0, 0, 256, 256)}, {QStringLiteral("tail")}, other)}, other, {}});
    ShapePacker packer(256, kDistance);
    try {
        packer.packShapes(groups);
        FAIL() << "no error";
    } catch (const PackingTooLargeError& error) {
        // At distance 0 a 256-pixel side fits a 256-pixel sheet exactly, which is why 0 is the
        // value advised.
        EXPECT_EQ(error.toString(), QStringLiteral("The following meshes can't be packed on one texture.\n"
                                                   "Try to increase maximum texture size.\n"
                                                   "Or lower the mesh distance kept around the islands to 0 in the "
                                                   "mesh distance setting (now 2).\n\n"
                                                   "  - Body\n  - arm\n  - head\n  - tail"));
        // The two arguments replace the default wording: the first the whole line about the
        // maximum size, the second the words that say where the distance is set. The heading, the
        // values and the list stay the same.
        EXPECT_TRUE(error.text(QStringLiteral("Use --max-size."), QStringLiteral("with --mesh-distance N"))
                        .startsWith(QStringLiteral("The following meshes can't be packed on one texture.\nUse "
                                                   "--max-size.\nOr lower the mesh distance kept around the islands "
                                                   "to 0 with --mesh-distance N (now 2).\n\n  - Body\n")));
    }
}

// Where the islands of a bucket alone need more than the maximum, its largest textures say what they
// need with the mesh distance kept around them; where that distance alone is in the way of every
// bucket named, the advice says how far to lower it.
TEST(ShapePacker, TheRefusalSaysWhatTheIslandsNeedWithTheMeshDistance)
{
    struct Island
    {
        int texture; // side of the bucket's largest texture, in pixels
        QRect rect;  // the island, in pixels of that texture
    };
    struct Case
    {
        const char* name;
        QList<Island> buckets;
        QStringList textureLines;
        QString distanceLine;               // empty: none
        QString stem = QStringLiteral("t"); // of the textures' names, before the bucket's number
    };
    // The distance counts on both sides of the island: a 250 x 100 island needs 250 + 2 * 8 = 266
    // by 100 + 2 * 8 = 116. Both numbers go into one arg() call, so neither can be taken for a
    // marker of the other.
    const auto need = [](int width, int height) {
        return QStringLiteral(", which needs %1 x %2 with the mesh distance of 8 px")
            .arg(QString::number(width), QString::number(height));
    };
    // The distance advised is half of what the island leaves of the maximum: 250 pixels leave 6,
    // so 3. With several islands the smallest such value counts (3 and 2 give 2). An island over
    // 256 pixels fits at no distance, so it gets no distance advice, or is set apart as needing a
    // larger maximum.
    const Case cases[] = {
        {"a whole texture as large as the maximum",
         {{256, QRect(0, 0, 256, 256)}},
         {QStringLiteral("t0.png (256 x 256)") + need(272, 272), QStringLiteral("t0_normal.png (128 x 128)")},
         QStringLiteral(
             "Or lower the mesh distance kept around the islands to 0 in the mesh distance setting (now 8).")},
        {"an island that leaves 6 px of the maximum",
         {{256, QRect(3, 20, 250, 100)}},
         {QStringLiteral("t0.png (256 x 256)") + need(266, 116), QStringLiteral("t0_normal.png (128 x 128)")},
         QStringLiteral("Or lower the mesh distance kept around the islands to 3 or less in the mesh distance setting "
                        "(now 8).")},
        {"an island larger than the maximum",
         {{512, QRect(0, 0, 300, 200)}},
         {QStringLiteral("t0.png (512 x 512)") + need(316, 216), QStringLiteral("t0_normal.png (256 x 256)")},
         {}},
        {"one of each: the distance fits the one, a larger maximum both",
         {{256, QRect(0, 0, 256, 256)}, {512, QRect(0, 0, 300, 200)}},
         {QStringLiteral("t0.png (256 x 256)") + need(272, 272), QStringLiteral("t1.png (512 x 512)") + need(316, 216)},
         QStringLiteral("Or lower the mesh distance kept around the islands to 0 in the mesh distance setting (now 8), "
                        "which fits t0.png; the other textures need a larger maximum.")},
        {"the larger island first: the distance that fits both, and the one it does not fit",
         {{512, QRect(0, 0, 300, 200)}, {256, QRect(3, 20, 250, 100)}, {256, QRect(0, 0, 256, 256)}},
         {QStringLiteral("t0.png (512 x 512)") + need(316, 216), QStringLiteral("t1.png (256 x 256)") + need(266, 116),
          QStringLiteral("t2.png (256 x 256)") + need(272, 272)},
         QStringLiteral("Or lower the mesh distance kept around the islands to 0 in the mesh distance setting (now 8), "
                        "which fits t1.png and t2.png; the other textures need a larger maximum.")},
        {"two that the distance fits, on their own",
         {{256, QRect(3, 20, 250, 100)}, {256, QRect(0, 4, 252, 240)}},
         {QStringLiteral("t0.png (256 x 256)") + need(266, 116), QStringLiteral("t1.png (256 x 256)") + need(268, 256)},
         QStringLiteral(
             "Or lower the mesh distance kept around the islands to 2 or less in the mesh distance setting (now 8).")},
        // A name is text, never a format. Regression: "a%2 0.png" was named "a256 0.png".
        {"a texture whose name holds place markers",
         {{256, QRect(0, 0, 256, 256)}},
         {QStringLiteral("a%2 0.png (256 x 256)") + need(272, 272), QStringLiteral("a%2 0_normal.png (128 x 128)")},
         QStringLiteral(
             "Or lower the mesh distance kept around the islands to 0 in the mesh distance setting (now 8)."),
         QStringLiteral("a%2 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGroups groups;
        // Each island gets a bucket and a group of its own. The first bucket fails the packing,
        // and the later ones are named because those still waiting in other groups are tested
        // alone too.
        for (int b = 0; b < c.buckets.size(); ++b) {
            const Island& island = c.buckets.at(b);
            const QRect& r = island.rect;
            // The names are joined with + because arg() could fill a marker that is part of the
            // stem. The second file has half the side, matching the ratio 0.5 of the normal type
            // below.
            const QList<PackerTextureFile> textures{
                {c.stem + QString::number(b) + QStringLiteral(".png"), QSize(island.texture, island.texture)},
                {c.stem + QString::number(b) + QStringLiteral("_normal.png"),
                 QSize(island.texture / 2, island.texture / 2)}};
            const PackerTextureTypes t = types({{"albedo", 1.0}, {"normal", 0.5}});
            // The outline is given at the island's own texture size, which is also the bucket's
            // largest, so the rectangle's pixels are sheet pixels: 300 of a 512 texture stay 300.
            const PackerBucketPtr bucket(new TestBucket(
                {PackerShapeSourcePtr(new TestShapeSource(
                    {TestShapeSource::pixelRect(island.texture, r.x(), r.y(), r.width(), r.height())}))},
                t, QSize(island.texture, island.texture), {QStringLiteral("mesh%1").arg(b)}, true, textures));
            groups.groups.append({{bucket}, t, {}});
        }
        ShapePacker packer(256, 8);
        try {
            packer.packShapes(groups);
            FAIL() << "no error";
        } catch (const PackingTooLargeError& error) {
            const QStringList lines = error.toString().split(QLatin1Char('\n'));
            // Looks for whole lines anywhere in the list, so a texture that gained or lost its ",
            // which needs" part is noticed, while the order is not checked.
            for (const QString& line : c.textureLines)
                EXPECT_TRUE(lines.contains(QStringLiteral("  - ") + line)) << line.toStdString() << "\n"
                                                                           << error.toString().toStdString();
            EXPECT_EQ(lines.at(2), c.distanceLine.isEmpty() ? QString() : c.distanceLine)
                << error.toString().toStdString();
        }
    }
}

TEST(ShapePacker, EmptyInputAndUnpackableGroupsMakeNoSheetAndNoProgress)
{
    TestGroups groups;
    ShapePacker packer(256, kDistance);
    // Connected before the first call and read after the second, so the zero at the end covers
    // both the empty input and the unpackable bucket.
    QSignalSpy spy(&packer, &ShapePacker::progress);
    EXPECT_TRUE(packer.packShapes(groups).isEmpty());
    // The 10 x 10 shape would easily fit; the final `false` marks the bucket as not packable, and
    // that alone keeps it off a sheet. It is passed over silently, not reported as too large.
    const PackerBucketPtr tiled(
        new TestBucket({PackerShapeSourcePtr(new TestShapeSource({TestShapeSource::pixelRect(256, 0, 0, 10, 10)}))},
                       types({{"albedo", 1.0}}), QSize(256, 256), {}, false));
    groups.groups.append({{tiled}, types({{"albedo", 1.0}}), {}});
    EXPECT_TRUE(packer.packShapes(groups).isEmpty());
    EXPECT_EQ(spy.count(), 0);
}

// The signal comes after every tenth shape and after the last: 10, 20 and 25 of 25 shapes give 40,
// 80 and 100 percent. As 25 is no multiple of ten, the closing signal is seen apart from the
// regular ones.
TEST(ShapePacker, ProgressCountsPlacedShapes)
{
    QList<QRect> rects;
    // The rectangles all lie at the same place in the texture, yet each is a shape of its own and
    // is placed separately.
    for (int i = 0; i < 25; ++i)
        rects.append(QRect(0, 0, 10, 10));
    TestGroups groups;
    groups.groups.append({{rectBucket(rects)}, types({{"albedo", 1.0}}), {}});
    ShapePacker packer(256, kDistance);
    QSignalSpy spy(&packer, &ShapePacker::progress);
    packer.packShapes(groups);
    ASSERT_EQ(spy.count(), 3);
    // The outer index picks the signal, the inner one its argument: 0 is the percentage, 1 the
    // text.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 40);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("Packing shape 10/25..."));
    EXPECT_EQ(spy.at(1).at(0).toInt(), 80);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 100);
    EXPECT_EQ(spy.at(2).at(1).toString(), QStringLiteral("Packing shape 25/25..."));
}

TEST(ShapePacker, AFillerBucketStaysWithinTheSizeTheSheetReached)
{
    // The sheet's own bucket needs 128 x 128; the filler would need the sheet to grow, though 256 allows it.
    TestGroups groups;
    const PackerBucketPtr own = rectBucket({QRect(0, 0, 100, 100)}, {}, types({{"albedo", 1.0}, {"normal", 1.0}}));
    const PackerBucketPtr filler = rectBucket({QRect(0, 0, 60, 60)});
    // The {1} is the index of the group whose buckets may fill up this group's sheets.
    groups.groups.append({{own}, types({{"albedo", 1.0}, {"normal", 1.0}}), {1}});
    groups.groups.append({{filler}, types({{"albedo", 1.0}}), {}});
    ShapePacker packer(256, kDistance);
    const QList<PackedTextureSet> sheets = packer.packShapes(groups);
    // Beside the 100-pixel square a 128-pixel sheet has 28 pixels left, too few for 60. The filler
    // is not lost: its own group is packed afterwards and gives it a second sheet.
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0).polygonSets(), own->shapeSources());
    EXPECT_EQ(sheets.at(0).outputTextureTypes().first().size, QSize(128, 128));
    EXPECT_EQ(sheets.at(1).polygonSets(), filler->shapeSources());
}

TEST(ShapePacker, AFillerBucketIsScaledToTheSheetsTextureTypes)
{
    // Sheet types albedo 1.0 and normal 0.5; the filler has only a normal map (ratio 1.0, 512 x 512), so
    // its shapes are packed at 1024 x 1024 and its UVs scale accordingly.
    TestGroups groups;
    const PackerBucketPtr own = rectBucket({QRect(0, 0, 200, 200)}, {}, types({{"albedo", 1.0}, {"normal", 0.5}}),
                                           QSize(1024, 1024));
    // The sheet's normal map has half the sheet's side, so a 512-pixel normal map keeps its
    // resolution only if its shapes are packed at 512 / 0.5 = 1024. The rectangle, 16/256 of the
    // texture, then covers 64 pixels, which fit beside the 800 pixels of the first bucket.
    const PackerBucketPtr filler = rectBucket({QRect(0, 0, 16, 16)}, {}, types({{"normal", 1.0}}), QSize(512, 512));
    groups.groups.append({{own}, types({{"albedo", 1.0}, {"normal", 0.5}}), {1}});
    groups.groups.append({{filler}, types({{"normal", 1.0}}), {}});
    ShapePacker packer(1024, kDistance);
    const QList<PackedTextureSet> sheets = packer.packShapes(groups);
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets.first().polygonSets().size(), 2);
    const PackerTextureTypes out = sheets.first().outputTextureTypes();
    ASSERT_EQ(out.size(), 2);
    const QSize sheet = out.at(0).size;
    EXPECT_EQ(out.at(1).size, QSize(sheet.width() / 2, sheet.height() / 2));
    const ShapePlacement placement = sheets.first().placement(filler->shapeSources().first()).first();
    // After a quarter turn the texture's width runs along the sheet's height, so vScale carries it
    // instead of uScale.
    const double side = (placement.angle() % 180 == 0) ? placement.uScale() : placement.vScale();
    EXPECT_DOUBLE_EQ(side * sheet.width(), 1024.0);
}

TEST(ShapePacker, UvScaleFollowsThePackingSizeOfASetWithoutTheLargestTexture)
{
    // Two materials share n.png (1024); one also has a.png (2048). Both sets are packed at 2048, so the
    // normal-only set's shapes cover 2048-texel widths of the sheet, not the 1024 of its own texture.
    const PackerTextureTypes t{PackerTextureType{QStringLiteral("albedo"), QSize(2048, 2048), 1.0},
                               PackerTextureType{QStringLiteral("normal"), QSize(1024, 1024), 0.5}};
    const PackerShapeSourcePtr withAlbedo(new TestShapeSource({TestShapeSource::pixelRect(2048, 100, 100, 300, 200)}));
    const PackerShapeSourcePtr normalOnly(new TestShapeSource({TestShapeSource::pixelRect(2048, 600, 600, 200, 100)}));
    // Both sets take their packing size from the bucket's 2048 x 2048, whatever textures their
    // materials use.
    const PackerBucketPtr bucket(new TestBucket({withAlbedo, normalOnly}, t, QSize(2048, 2048)));
    TestGroups groups;
    groups.groups.append({{bucket}, t, {}});
    ShapePacker packer(2048, kDistance);
    const QList<PackedTextureSet> sheets = packer.packShapes(groups);
    ASSERT_EQ(sheets.size(), 1);
    const QSize sheet = sheets.first().outputTextureTypes().first().size;
    for (const PackerShapeSourcePtr& set : {withAlbedo, normalOnly}) {
        const ShapePlacement p = sheets.first().placement(set).first();
        // The number of sheet pixels that the UV range 0 to 1 covers. A scale taken from the 1024
        // texture would give 1024 here, and the set would sample an area half as wide as the one
        // its shapes were packed into. The texture is square, so a turn does not change the
        // result.
        const double uTexels = p.uScale() * sheet.width();
        const double vTexels = p.vScale() * sheet.height();
        EXPECT_DOUBLE_EQ(uTexels, 2048.0);
        EXPECT_DOUBLE_EQ(vTexels, 2048.0);
    }
}

// A round trip: positions are recovered from the UV offsets, the outlines are rebuilt from them,
// and the UV mapping must then hit every vertex while the outlines keep their distance.
TEST(ShapePacker, PlacementsMapEveryShapeOntoItsPlacedOutline)
{
    TestGroups groups;
    const PackerBucketPtr a = rectBucket({QRect(0, 0, 120, 30), QRect(0, 0, 30, 90), QRect(0, 0, 50, 50)});
    const PackerBucketPtr b = rectBucket({QRect(10, 20, 100, 12), QRect(5, 5, 20, 140)});
    groups.groups.append({{a, b}, types({{"albedo", 1.0}}), {}});
    ShapePacker packer(256, kDistance);
    const QList<PackedTextureSet> sheets = packer.packShapes(groups);
    ASSERT_EQ(sheets.size(), 1);
    // Rebuild the placed sprites from the packer's input shapes through the sheet's own placements.
    QList<PolyPacker::PlacedSprite> placed;
    // PlacedSprite refers to its shape by plain pointer, so this list has to outlive the check at
    // the end. The shared pointers keep each shape at its address while the list grows.
    QList<QSharedPointer<PackerInputShape>> shapes;
    const QSize size = sheets.first().outputTextureTypes().first().size;
    for (const PackerShapeSourcePtr& set : sheets.first().polygonSets()) {
        const QList<ShapePlacement> placements = sheets.first().placement(set);
        ASSERT_EQ(placements.size(), set->shapeCount());
        for (int i = 0; i < set->shapeCount(); ++i) {
            // The size must be the one the buckets were packed at, rectBucket's default of 256 x
            // 256; with another one the rebuilt outlines would not match the placements.
            shapes.append(QSharedPointer<PackerInputShape>::create(set, i, QSize(256, 256)));
            const ShapePlacement& p = placements.at(i);
            // Placed positions are whole pixels, so rounding only removes the floating-point error
            // of dividing by the sheet size and multiplying back.
            placed.append(PolyPacker::PlacedSprite(
                shapes.last().data(), QPoint(qRound(p.uOffset() * size.width()), qRound(p.vOffset() * size.height())),
                p.angle()));
        }
    }
    expectSoundPackedSheet(sheets.first(), placed, size);
}

TEST(PackerInputShape, AShapeBelowAPixelGetsAOnePixelOutline)
{
    // A sliver 0.2 texels wide renders to nothing; it must still occupy a pixel, where it lies.
    const int k = TestShapeSource::kGrid / 256;
    // k is the number of grid units in one pixel of a 256 texture, so the triangle runs from x =
    // 30.1 to 30.3 and from y = 40 to 40.5, inside the single pixel (30, 40).
    const PackerShapeSourcePtr set(
        new TestShapeSource({GPolygon{QPoint(30 * k + k / 10, 40 * k), QPoint(30 * k + 3 * k / 10, 40 * k),
                                      QPoint(30 * k + 3 * k / 10, 40 * k + k / 2)}}));
    // Makes sure the source itself yields no outline at this size; otherwise the checks below
    // would not exercise the replacement.
    ASSERT_TRUE(set->pixelShape(0, QSize(256, 256)).polygon().isEmpty());
    const PackerInputShape shape(set, 0, QSize(256, 256));
    // The outline's vertices lie on pixel corners, from (30, 40) to (31, 41), and a QRect made of
    // two points includes both. The source rectangle counts pixels instead, hence 1 x 1.
    EXPECT_EQ(shape.shape().polygon().boundingRect(), QRect(QPoint(30, 40), QPoint(31, 41)));
    EXPECT_EQ(shape.sourceRect(), QRect(30, 40, 1, 1));

    // Its bucket packs instead of failing with the maximum-size message.
    TestGroups groups;
    groups.groups.append({{PackerBucketPtr(new TestBucket({set}, types({{"albedo", 1.0}}), QSize(256, 256)))},
                          types({{"albedo", 1.0}}),
                          {}});
    ShapePacker packer(256, kDistance);
    EXPECT_EQ(packer.packShapes(groups).size(), 1);
}

TEST(ShapePlacement, DefaultIsTheIdentityAndQuarterTurnsSwapTheScales)
{
    const ShapePlacement identity;
    EXPECT_EQ(identity.uOffset(), 0.0);
    EXPECT_EQ(identity.uScale(), 1.0);
    EXPECT_EQ(identity.vScale(), 1.0);
    EXPECT_EQ(identity.angle(), 0);

    const PackerShapeSourcePtr set(new TestShapeSource({TestShapeSource::pixelRect(1024, 0, 0, 10, 10)}));
    // The texture is not square, so that swapped scales show; the 10 x 10 outline has no part in
    // the expected values.
    const PackerInputShape shape(set, 0, QSize(1024, 512));
    // The offset is the position over the sheet size: 512 / 2048 and 256 / 1024. Turned by 90
    // degrees, the texture's height of 512 lies along the sheet's width, giving 512 / 2048 = 0.25,
    // and its width of 1024 fills the sheet's height, giving 1.0.
    const ShapePlacement turned = placementOf(PolyPacker::PlacedSprite(&shape, QPoint(512, 256), 90),
                                              QSize(2048, 1024));
    EXPECT_DOUBLE_EQ(turned.uOffset(), 0.25);
    EXPECT_DOUBLE_EQ(turned.vOffset(), 0.25);
    EXPECT_DOUBLE_EQ(turned.uScale(), 0.25);
    EXPECT_DOUBLE_EQ(turned.vScale(), 1.0);
    // A half turn keeps the axes, so the scales are 1024 / 2048 and 512 / 1024. They stay
    // positive: the reversal is expressed by the angle, not by a sign.
    const ShapePlacement half = placementOf(PolyPacker::PlacedSprite(&shape, QPoint(0, 0), 180), QSize(2048, 1024));
    EXPECT_DOUBLE_EQ(half.uScale(), 0.5);
    EXPECT_DOUBLE_EQ(half.vScale(), 0.5);
}
