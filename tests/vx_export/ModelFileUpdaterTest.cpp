// Model file updates on real fixtures with hand-made placements: texel-exact atlases under the moved
// UVs, texture paths of the file's own materials only, and saving.
#include "ExportTestSupport.h"
#include "OtherProcess.h"

#include "export/ModelFileUpdater.h"
#include "export/PackedTextureImage.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/ImageCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

using namespace vx;

using namespace exporttest;

namespace {

// Walks the meshes in scene order and keeps each mesh's own list order, so two calls on an
// unchanged scene pair up by index. The tests below rely on this when they compare lists before
// and after an update.
QList<PolygonList*> listsOf(GraphicsModelFile* file)
{
    QList<PolygonList*> lists;
    for (Mesh* mesh : file->scene()->meshes())
        lists += mesh->polygonLists();
    return lists;
}

// Keeps a set together with its placements, because copying the images into the atlas and moving
// the UVs must use the same ones. There is one placement for each of the set's shapes.
struct PlacedSet
{
    PolygonSetPtr set;
    QList<ShapePlacement> placements;
};

// Every shape of every polygon set gets a square cell of its own in one row (see cellPlacements).
QList<PlacedSet> placeInCells(const PolygonsByTextureSet& grouping, QSize* atlasSize)
{
    // Two passes are needed: cellPlacements takes the final atlas size, which is known only once
    // every set has been counted. With three shapes on a 64x32 texture and two on a 16x16 one, the
    // width is 3 * 64 + 2 * 16 = 224 and the height is 64.
    int width = 0;
    int height = 0;
    for (const TextureSet& key : grouping.textureSets()) {
        const QSize texture = key.largestTextureSize();
        // The longer side makes the cell square, so a shape of a texture that is not square fits
        // whichever way it is turned.
        const int side = std::max(texture.width(), texture.height());
        width += side * int(grouping.polygonSet(key)->polyShapes().size());
        height = std::max(height, side);
    }
    *atlasSize = QSize(width, height);
    QList<PlacedSet> placed;
    // Both run on across the sets, so that cells do not overlap and no set starts from the seed of
    // another with shapes before it. In the example above the second set starts at left 192 with
    // seed 3.
    int left = 0;
    int seed = 0;
    for (const TextureSet& key : grouping.textureSets()) {
        const PolygonSetPtr set = grouping.polygonSet(key);
        const QSize texture = key.largestTextureSize();
        const int count = int(set->polyShapes().size());
        placed.append({set, cellPlacements(count, left, texture, *atlasSize, seed)});
        left += std::max(texture.width(), texture.height()) * count;
        seed += count;
    }
    return placed;
}

class TexelExactAtlas : public ::testing::TestWithParam<const char*>
{
};

// For sampled points inside every polygon, the atlas texel under the moved UV is the source texel under
// the old UV, for every texture type; only pixels on a shape's anti-aliased rim are left out.
TEST_P(TexelExactAtlas, MovedUVsReadTheSourceTexels)
{
    Project project;
    QSharedPointer<GraphicsModelFile> file = loadModel(project, vxtest::fixtureModel(QString::fromLatin1(GetParam())));
    ASSERT_TRUE(file);
    PolygonsByTextureSet grouping;
    groupAndMerge(file.data(), grouping);
    ASSERT_FALSE(grouping.textureSets().isEmpty());

    // The UVs are moved in place, so the old ones have to be taken here. They are keyed by list
    // because the check below walks the lists set by set and not in scene order.
    QHash<PolygonList*, QList<QPolygonF>> before;
    for (PolygonList* list : listsOf(file.data()))
        before.insert(list, list->polygons());

    QSize atlasSize;
    const QList<PlacedSet> placed = placeInCells(grouping, &atlasSize);
    // One atlas for each texture type, shared by all sets: a type that several sets have is
    // created once, at the first file that names it.
    QHash<QString, PackedTextureImage*> atlases;
    for (const PlacedSet& p : placed) {
        for (const TextureFileInfo& info : p.set->textureSet().files()) {
            if (!atlases.contains(info.type())) {
                // Both sizes are the full atlas size, since the check below looks up the texels of
                // every type with that one size.
                TextureTypeSizeRatio ratio(info.type(), atlasSize);
                ratio.setLargestTextureSize(atlasSize);
                atlases.insert(info.type(), new PackedTextureImage(ratio));
            }
        }
    }
    ModelFileUpdater updater(file);
    for (const PlacedSet& p : placed) {
        // All atlases get the set's shapes while its lists still hold the old UVs; only then does
        // updateUVs move them. Keep this order within a set.
        for (PackedTextureImage* atlas : std::as_const(atlases))
            atlas->copyShapeImages(p.set, p.placements);
        updater.updateUVs(p.set, p.placements);
    }

    // Samples compared, and samples skipped because their atlas pixel is not fully covered. Their
    // proportion is checked at the end.
    int checked = 0;
    int rim = 0;
    for (const PlacedSet& p : placed) {
        for (PolygonList* list : p.set->polygonLists()) {
            const QList<QPolygonF> moved = list->polygons();
            const QList<QPolygonF> old = before.value(list);
            // Polygons are paired by index from here on, which holds only if the update neither
            // drops nor adds any.
            ASSERT_EQ(moved.size(), old.size());
            for (const TextureFileInfo& info : p.set->textureSet().files()) {
                // The comparison is exact, so the source is brought to plain 8-bit ARGB first,
                // whatever format the file was stored in.
                const QImage source = ImageCache::loadImage(info.fileName()).convertToFormat(QImage::Format_ARGB32);
                const QImage texture = atlases.value(info.type())->texture();
                const QImage coverage = atlases.value(info.type())->coverage();
                for (int i = 0; i < moved.size(); ++i) {
                    // A UV outside 0..1 would make the texel lookup leave the atlas. The small
                    // slack allows for rounding in the move.
                    for (const QPointF& uv : moved.at(i))
                        ASSERT_TRUE(uv.x() >= -1e-9 && uv.x() <= 1 + 1e-9 && uv.y() >= -1e-9 && uv.y() <= 1 + 1e-9);
                    // Sample s of the moved polygon and sample s of the old one stand for the same
                    // spot on the surface, so both must come from the same sampling.
                    const QList<QPointF> newPoints = samplePoints(moved.at(i));
                    const QList<QPointF> oldPoints = samplePoints(old.at(i));
                    for (int s = 0; s < newPoints.size(); ++s) {
                        // On the border between two source texels the slightest rounding decides
                        // which one is read, so a mismatch there would say nothing about the
                        // update.
                        if (onTexelEdge(oldPoints.at(s), source.size()))
                            continue;
                        const QPoint target = texelAt(newPoints.at(s), atlasSize);
                        // An entirely empty pixel counts as rim too. UVs moved to the wrong place
                        // therefore don't go unnoticed: they raise this count until the final
                        // check fails.
                        if (qAlpha(coverage.pixel(target)) < 255) {
                            ++rim;
                            continue;
                        }
                        ++checked;
                        ASSERT_EQ(texture.pixel(target), source.pixel(texelAt(oldPoints.at(s), source.size())))
                            << info.fileName().toStdString() << " polygon " << i << " sample " << s;
                    }
                }
            }
        }
    }
    // Guards against a pass that compared next to nothing: 50 rim samples call for at least 501
    // compared ones. If every sample was skipped, 0 > 0 is false and the test fails as well.
    EXPECT_GT(checked, 10 * rim) << "too few samples away from the shapes' rims";
    qDeleteAll(atlases);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TexelExactAtlas,
                         ::testing::Values("blender_cube_png", "blender_pbr_channels", "blender_shared_material",
                                           "blender_multi_material", "blender_psd_texture"));

// Covers both forms of the call: several sets with parallel lists of types and paths, and a single
// set with one path for each of its texture files.
TEST(ModelFileUpdater, TexturePathsFollowTheTypesAMaterialHas)
{
    Project project;
    QSharedPointer<GraphicsModelFile> file = loadModel(project,
                                                       vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    ASSERT_TRUE(file);
    PolygonsByTextureSet grouping;
    groupAndMerge(file.data(), grouping);
    const PolygonSetPtr set = grouping.polygonSet(grouping.textureSets().constFirst());
    Material* material = set->polygonLists().first()->material();
    const QStringList types = material->textureTypes();
    // The first two types are given new paths below, so the fixture must have at least that many.
    ASSERT_GE(types.size(), 2);

    ModelFileUpdater updater(file);
    // The set must use this one material and no other, otherwise the checks on it would not speak
    // for the whole set.
    ASSERT_EQ(updater.collectMaterials({set}), QList<Material*>{material});
    // Path i belongs to type i. The material lacks the third type, so its path must be passed over
    // without an error and without landing on another texture. Nothing is created under /out; only
    // the stored names matter.
    updater.updateTexturePaths({set}, {types.at(0), types.at(1), QStringLiteral("NoSuchType")},
                               {QStringLiteral("/out/textures/000-a.png"), QStringLiteral("/out/textures/000-b.png"),
                                QStringLiteral("/out/textures/000-c.png")});
    EXPECT_EQ(material->textureByType(types.at(0))->origFileName(), QStringLiteral("/out/textures/000-a.png"));
    EXPECT_EQ(material->textureByType(types.at(1))->origFileName(), QStringLiteral("/out/textures/000-b.png"));
    // Types that were not in the list keep the name they had.
    for (int i = 2; i < types.size(); ++i)
        EXPECT_FALSE(material->textureByType(types.at(i))->origFileName().startsWith(QStringLiteral("/out/")));

    // An unpackable set: one path per file of its texture set, by the file's type.
    QStringList copies;
    for (int i = 0; i < set->textureSet().files().size(); ++i)
        copies.append(QStringLiteral("/out/textures/u000-%1.png").arg(i));
    // This replaces the names set by the call above, so the numbered paths found below can come
    // only from this call.
    updater.updateTexturePaths(set, copies);
    for (int i = 0; i < set->textureSet().files().size(); ++i)
        EXPECT_EQ(material->textureByType(set->textureSet().files().at(i).type())->origFileName(), copies.at(i));
}

// Two model files whose lists share one polygon set: each updater moves and renames only its own.
TEST(ModelFileUpdater, SharedPolygonSetChangesOnlyTheOwnFile)
{
    Project project;
    // The same fixture is loaded twice to get two independent scenes with equal textures, which is
    // what makes their lists fall into one set.
    QSharedPointer<GraphicsModelFile> a = loadModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    QSharedPointer<GraphicsModelFile> b = loadModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_TRUE(a && b);
    PolygonsByTextureSet grouping;
    for (GraphicsModelFile* file : {a.data(), b.data()})
        for (PolygonList* list : listsOf(file))
            grouping.addPolygonList(list);
    // Shapes are merged only after the lists of both files are in, so that the set's shapes cover
    // both.
    grouping.mergePolygonsToShapes();
    ASSERT_EQ(grouping.textureSets().size(), 1);
    const PolygonSetPtr set = grouping.polygonSet(grouping.textureSets().constFirst());
    // Without one list from each file in the set, the checks on the second file would prove
    // nothing.
    ASSERT_EQ(set->polygonLists().size(), 2);

    const QList<QPolygonF> bBefore = listsOf(b.data()).constFirst()->polygons();
    const QString bTexture = b->scene()->allTextures().first()->origFileName();
    ModelFileUpdater updater(a);
    // No atlas image is made here, so token sizes will do: the placements only have to move the
    // UVs.
    const QList<ShapePlacement> placements = cellPlacements(int(set->polyShapes().size()), 0, QSize(1, 1), QSize(8, 8),
                                                            1);
    updater.updateUVs(set, placements);
    // The first list may belong to either file. That doesn't matter, as both come from the same
    // fixture and have the same type names.
    updater.updateTexturePaths({set}, set->polygonLists().first()->material()->textureTypes().mid(0, 1),
                               {QStringLiteral("/out/atlas.png")});

    EXPECT_NE(listsOf(a.data()).constFirst()->polygons(), bBefore);
    EXPECT_EQ(listsOf(b.data()).constFirst()->polygons(), bBefore);
    EXPECT_EQ(a->scene()->allTextures().first()->origFileName(), QStringLiteral("/out/atlas.png"));
    EXPECT_EQ(b->scene()->allTextures().first()->origFileName(), bTexture);
    // The set holds materials of both files, but the updater reports just the one of its own file.
    EXPECT_EQ(updater.collectMaterials({set}).size(), 1);
}

// Answers "stop" from the first question on.
class StopAtOnce : public IAbortCheck
{
public:
    // Any value other than zero would mean stop as well.
    int shouldAbort() const override { return 1; }
};

// The write-back of a model of a million polygons takes a second: a stop ends it with AbortedError
// before the next shape is moved.
TEST(ModelFileUpdater, StoppedUvUpdateEndsBeforeTheNextShape)
{
    Project project;
    QSharedPointer<GraphicsModelFile> file = loadModel(project,
                                                       vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_TRUE(file);
    PolygonsByTextureSet grouping;
    groupAndMerge(file.data(), grouping);
    ASSERT_EQ(grouping.textureSets().size(), 1);
    const PolygonSetPtr set = grouping.polygonSet(grouping.textureSets().constFirst());
    const QList<PolygonList*> lists = listsOf(file.data());
    QList<QList<QPolygonF>> before;
    for (PolygonList* list : lists)
        before.append(list->polygons());
    const QList<ShapePlacement> placements = cellPlacements(int(set->polyShapes().size()), 0, QSize(1, 1), QSize(8, 8),
                                                            1);
    ModelFileUpdater updater(file);
    const StopAtOnce stop;
    EXPECT_THROW(updater.updateUVs(set, placements, &stop), AbortedError);
    // With a stop from the first question on, no list may have changed, so the question has to
    // come before the first shape and not after it.
    for (int i = 0; i < lists.size(); ++i)
        EXPECT_EQ(lists.at(i)->polygons(), before.at(i));
}

TEST(ModelFileUpdater, SavesIntoANewFolderAndReimports)
{
    QTemporaryDir dir;
    Project project;
    QSharedPointer<GraphicsModelFile> file = loadModel(project,
                                                       vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_TRUE(file);
    ModelFileUpdater updater(file);
    updater.updateTexturePaths();
    for (Texture* texture : file->scene()->allTextures())
        EXPECT_EQ(texture->origFileName(), texture->fileName(false));

    // Neither folder exists in the new temporary folder, so the save has to make both before it
    // can write.
    const QString path = dir.filePath(QStringLiteral("deeper/still/cube.fbx"));
    updater.saveUpdatedModelAs(path, false);
    EXPECT_TRUE(QFileInfo::exists(path));
    // A fresh project makes the reimport depend on the saved file alone, not on what the first
    // project has loaded.
    Project other;
    EXPECT_TRUE(loadModel(other, path));
}

// A save that fails names the cause, that of the step of its folders that failed too (regression: the open
// after it said "No such file or directory"), and leaves nothing it made: never a folder another process made.
TEST(ModelFileUpdater, FailedSaveIsAFileError)
{
    Project project;
    QSharedPointer<GraphicsModelFile> file = loadModel(project,
                                                       vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_TRUE(file);
    using Other = vxtest::OtherProcess;
    // 304 characters with the extension, more than the 255 bytes common file systems allow for one
    // name. The folder can be made, and the failure comes when the file itself is created.
    const QString tooLong = QString(300, QLatin1Char('n')) + QStringLiteral(".fbx");
    // The cases fail at different steps: replacing the target, making the folders above it, and
    // creating the file once its folder is there. Model and `at` are relative to the temporary
    // folder of the case.
    const struct
    {
        const char* name;
        QString model;
        Other::Act other;
        const char* at;
        QString cause; // "%1": the model, "%2": the folder `at`
    } cases[] = {
        {"a folder in the way", QStringLiteral("A"), Other::Nothing, "",
         QStringLiteral("cannot replace %1: Is a directory")},
        {"a file in the way", QStringLiteral("s1/s2/cube.fbx"), Other::PutsAFile, "s1",
         QStringLiteral("Not a directory (making the folder %2)")},
        {"a folder made meanwhile", QStringLiteral("s1/") + tooLong, Other::MakesTheFolder, "s1",
         QStringLiteral("cannot create %1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString at = dir.filePath(QString::fromLatin1(c.at));
        // Set up before the save, so that it can step in while the save is making its folders.
        Other other(dir.path(), c.other, at);
        const QString model = dir.filePath(c.model);
        try {
            ModelFileUpdater(file).saveUpdatedModelAs(model, false);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            // The text is copied because replace changes it in place. For the second case in a
            // folder D this gives "Not a directory (making the folder D/s1)".
            const QString cause =
                QString(c.cause).replace(QStringLiteral("%1"), model).replace(QStringLiteral("%2"), at);
            EXPECT_TRUE(error.toString().startsWith(model + QStringLiteral(": Failed to save model file: ") + cause))
                << error.toString().toStdString();
        }
        // If the other process never got its turn, the case would have tested an ordinary save, so
        // its part is checked as well.
        EXPECT_EQ(other.acted(), c.other != Other::Nothing);
        // Compares the whole tree: anything left behind by the failed save shows up, and so does
        // anything of the other process that the save removed.
        EXPECT_TRUE(vxtest::treeOf(dir.path()) == other.expected());
        ASSERT_TRUE(file->saveError());
        EXPECT_EQ(file->saveError()->fileName(), model);
    }
    QTemporaryDir dir;
    // The same file object went through all the failures above, so it still holds the last error
    // when this save starts.
    EXPECT_TRUE(file->saveAs(dir.filePath(QStringLiteral("other.fbx")), false));
    EXPECT_FALSE(file->saveError()) << "a successful save forgets the failure before it";
}

} // namespace
