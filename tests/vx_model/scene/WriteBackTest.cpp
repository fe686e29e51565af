// UV write-back: placements move the polygons and their UVs, survive export and re-import, and UV
// entries shared by differently placed polygon vertices are split so every corner keeps its place.
#include "SceneTestSupport.h"

#include "geometry/ShapePlacement.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonListFbx.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using namespace vx;

using namespace scenetest;

namespace {

QList<PolygonList*> allLists(GraphicsModelFile* file)
{
    QList<PolygonList*> lists;
    for (Mesh* mesh : file->scene()->meshes())
        lists += mesh->polygonLists();
    return lists;
}

// Gives the k-th polygon of the whole file its own cell of an 8 x 8 grid (cells of 0.125, shapes of
// 0.1), rotated by a quarter turn chosen by k.
ShapePlacement cellPlacement(int k)
{
    const int angle = (k % 4) * 90;
    // A turn by 90 or 270 maps y to -x (or x to -y): offset by the shape's extent so it stays in its cell.
    const double u = (k % 8) * 0.125 + ((angle == 90 || angle == 180) ? 0.1 : 0.0);
    const double v = ((k / 8) % 8) * 0.125 + ((angle == 180 || angle == 270) ? 0.1 : 0.0);
    return ShapePlacement(u, v, 0.1, 0.1, angle);
}

bool insideCell(const QPointF& point, int k)
{
    const double u = (k % 8) * 0.125;
    const double v = ((k / 8) % 8) * 0.125;
    const double eps = 1e-9;
    return point.x() >= u - eps && point.x() <= u + 0.1 + eps && point.y() >= v - eps && point.y() <= v + 0.1 + eps;
}

// Places every polygon in its own cell, saves, reloads, and checks every corner of the reloaded file.
void placeSaveAndCheck(const QString& path, const QString& savedName)
{
    LoadedModel model = loadModel(path);
    ASSERT_TRUE(model.file) << path.toStdString();
    int k = 0;
    for (PolygonList* list : allLists(model.file.data())) {
        auto* fbx = dynamic_cast<PolygonListFbx*>(list);
        ASSERT_TRUE(fbx);
        for (int i = 0; i < list->polygons().size(); ++i)
            list->updatePolygon(i, cellPlacement(k++));
        EXPECT_TRUE(fbx->checkIfAllPointsHaveBeenUpdatedExactlyOnce());
    }
    QTemporaryDir out;
    const QString saved = out.path() + QLatin1Char('/') + savedName;
    ASSERT_TRUE(model.file->saveAs(saved, false));

    LoadedModel reloaded = loadModel(saved);
    ASSERT_TRUE(reloaded.file);
    const QList<PolygonList*> before = allLists(model.file.data());
    const QList<PolygonList*> after = allLists(reloaded.file.data());
    ASSERT_EQ(before.size(), after.size());
    k = 0;
    for (int l = 0; l < after.size(); ++l) {
        const QList<QPolygonF> moved = before.at(l)->polygons();
        const QList<QPolygonF> read = after.at(l)->polygons();
        ASSERT_EQ(moved.size(), read.size());
        for (int i = 0; i < read.size(); ++i, ++k) {
            ASSERT_EQ(moved.at(i).size(), read.at(i).size());
            for (int p = 0; p < read.at(i).size(); ++p) {
                EXPECT_TRUE(insideCell(read.at(i).at(p), k))
                    << savedName.toStdString() << " list " << l << " polygon " << i << " point " << p << ": "
                    << read.at(i).at(p).x() << "," << read.at(i).at(p).y();
                // The file holds exactly the moved point with v flipped back.
                const auto* readList = dynamic_cast<PolygonListFbx*>(after.at(l));
                double u = 0.0;
                double v = 0.0;
                ASSERT_TRUE(readList->uvElement()->directAt(readList->uvIndices().at(i).at(p), &u, &v));
                EXPECT_EQ(u, moved.at(i).at(p).x());
                EXPECT_EQ(v, 1.0 - moved.at(i).at(p).y());
            }
        }
    }
}

// How many UV entries are read by polygon lists of different materials.
int entriesSharedAcrossLists(GraphicsModelFile* file)
{
    int shared = 0;
    for (Mesh* mesh : file->scene()->meshes()) {
        QHash<int, QSet<PolygonList*>> readers;
        for (PolygonList* list : mesh->polygonLists())
            for (const QList<int>& indices : dynamic_cast<PolygonListFbx*>(list)->uvIndices())
                for (int index : indices)
                    readers[index].insert(list);
        for (const QSet<PolygonList*>& lists : std::as_const(readers))
            shared += lists.size() > 1 ? 1 : 0;
    }
    return shared;
}

} // namespace

TEST(WriteBack, QuarterTurnsScalesAndOffsets)
{
    struct Case
    {
        int angle;
        QPointF expected;
    };
    // The point (0.25, 0.75) with scales 0.5 and offsets (0.5, 0).
    const QList<Case> cases = {
        {0, QPointF(0.625, 0.375)},   {90, QPointF(0.125, 0.125)},   {-90, QPointF(0.875, -0.125)},
        {450, QPointF(0.125, 0.125)}, {180, QPointF(0.375, -0.375)}, {-450, QPointF(0.5, 0.0)},
        {45, QPointF(0.5, 0.0)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        CraftedModel crafted;
        crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                       QStringLiteral("IndexToDirect"), QStringLiteral("0.25,0.25,1,0,1,1,0,1"),
                                       QStringLiteral("0,1,2,0,2,3"));
        LoadedModel model = loadModel(writeFile(dir.path(), QStringLiteral("quad.fbx"), craftedText(crafted)));
        ASSERT_TRUE(model.file);
        PolygonList* list = model.file->scene()->meshes().at(0)->polygonLists().at(0);
        list->updatePolygon(0, ShapePlacement(0.5, 0.0, 0.5, 0.5, c.angle));
        EXPECT_EQ(list->polygons().at(0).at(0), c.expected) << c.angle;

        const QString saved = dir.path() + QStringLiteral("/out/quad.fbx");
        ASSERT_TRUE(model.file->saveAs(saved, false)); // creates the missing folder
        LoadedModel reloaded = loadModel(saved);
        ASSERT_TRUE(reloaded.file);
        const QPointF read = reloaded.file->scene()->meshes().at(0)->polygonLists().at(0)->polygons().at(0).at(0);
        EXPECT_NEAR(read.x(), c.expected.x(), 1e-15) << c.angle;
        EXPECT_NEAR(read.y(), c.expected.y(), 1e-15) << c.angle;
    }
}

TEST(WriteBack, UpdateCountsAndIdentityPlacement)
{
    LoadedModel model = loadModel(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")));
    ASSERT_TRUE(model.file);
    auto* list = dynamic_cast<PolygonListFbx*>(model.file->scene()->meshes().at(0)->polygonLists().at(0));
    ASSERT_TRUE(list);
    const QList<QPolygonF> original = list->polygons();
    EXPECT_FALSE(list->checkIfAllPointsHaveBeenUpdatedExactlyOnce());
    for (int i = 0; i < original.size(); ++i)
        list->updatePolygon(i, ShapePlacement(0.0, 0.0, 1.0, 1.0, 0));
    EXPECT_EQ(list->polygons(), original);
    EXPECT_TRUE(list->checkIfAllPointsHaveBeenUpdatedExactlyOnce());
    list->updatePolygon(2, ShapePlacement(0.0, 0.0, 1.0, 1.0, 0));
    EXPECT_FALSE(list->checkIfAllPointsHaveBeenUpdatedExactlyOnce());
}

TEST(WriteBack, PlacementsSurviveExportOfBinaryAndAsciiFiles)
{
    placeSaveAndCheck(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")),
                      QStringLiteral("cube.fbx"));
    placeSaveAndCheck(
        vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx")),
        QStringLiteral("cube6100.fbx"));
    placeSaveAndCheck(vxtest::fixturePath(
                          QStringLiteral("ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx")),
                      QStringLiteral("shared6100.fbx"));
}

// Regression: UV entries shared by polygons that land in different places got the last placement, so
// corners pointed into the wrong part of the atlas.
TEST(WriteBack, SharedUvEntriesGetAnEntryPerPlacement)
{
    const QString path = vxtest::fixturePath(QStringLiteral("blender_multi_material/blender_multi_material.fbx"));
    LoadedModel model = loadModel(path);
    ASSERT_TRUE(model.file);
    ASSERT_GT(entriesSharedAcrossLists(model.file.data()), 0) << "the fixture no longer shares UV entries";
    placeSaveAndCheck(path, QStringLiteral("multi.fbx"));
    placeSaveAndCheck(vxtest::fixturePath(QStringLiteral(
                          "ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx")),
                      QStringLiteral("barbarian.fbx"));
}

TEST(WriteBack, SharedControlPointUvsBecomePerPolygonVertex)
{
    QTemporaryDir dir;
    CraftedModel crafted;
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByVertice"), QStringLiteral("Direct"),
                                   QStringLiteral("0,0,1,0,1,1,0,1"));
    const QString path = writeFile(dir.path(), QStringLiteral("cp.fbx"), craftedText(crafted));
    placeSaveAndCheck(path, QStringLiteral("cp.fbx"));
}

TEST(WriteBack, RenamedTextureIsWrittenWithItsRelativeName)
{
    LoadedModel model = loadModel(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")));
    ASSERT_TRUE(model.file);
    Texture* texture = model.file->scene()->allTextures().at(0);
    const QString current = texture->origFileName();
    texture->setOrigFileName(current);
    EXPECT_EQ(texture->origFileName(), current);

    QTemporaryDir out;
    const QString atlas = out.path() + QStringLiteral("/textures/000-Albedo.png");
    texture->setOrigFileName(atlas);
    EXPECT_EQ(texture->origFileName(), atlas);
    EXPECT_EQ(texture->fileMapping(), nullptr);
    const QString saved = out.path() + QStringLiteral("/cube.fbx");
    ASSERT_TRUE(model.file->saveAs(saved, false));
    LoadedModel reloaded = loadModel(saved);
    ASSERT_TRUE(reloaded.file);
    EXPECT_EQ(reloaded.file->scene()->allTextures().at(0)->fileName(true), QStringLiteral("000-Albedo.png"));
}

// Regression: a texture the caller did not rename kept the relative name of the folder it was read
// from, so a model saved into another folder named files that do not exist there.
TEST(WriteBack, UntouchedTexturesSavedElsewhereStillFindTheirFiles)
{
    // Found by its relative name, and by its base name beside the model only.
    for (const char* path : {"blender_cube_png/blender_cube_png.fbx", "assimp_spider_7400_binary/spider.fbx"}) {
        LoadedModel model = loadModel(vxtest::fixturePath(QString::fromLatin1(path)));
        ASSERT_TRUE(model.file) << path;
        QTemporaryDir out;
        const QString saved = out.path() + QStringLiteral("/elsewhere/model.fbx");
        ASSERT_TRUE(model.file->saveAs(saved, false)) << path;
        LoadedModel reloaded = loadModel(saved);
        ASSERT_TRUE(reloaded.file) << path;
        const QList<Texture*> before = model.file->scene()->allTextures();
        const QList<Texture*> after = reloaded.file->scene()->allTextures();
        ASSERT_EQ(before.size(), after.size()) << path;
        ASSERT_FALSE(after.isEmpty()) << path;
        for (int i = 0; i < after.size(); ++i) {
            EXPECT_TRUE(QFileInfo(after.at(i)->fileName(false)).isFile()) << path << " " << i;
            EXPECT_EQ(QFileInfo(after.at(i)->fileName(false)).canonicalFilePath(),
                      QFileInfo(before.at(i)->fileName(false)).canonicalFilePath())
                << path << " " << i;
        }

        // Moved to another depth its relative names miss; the stored names are the files themselves.
        ASSERT_TRUE(QDir().mkpath(out.filePath(QStringLiteral("a/b"))));
        ASSERT_TRUE(
            QDir().rename(out.filePath(QStringLiteral("elsewhere")), out.filePath(QStringLiteral("a/b/moved"))));
        LoadedModel moved = loadModel(out.filePath(QStringLiteral("a/b/moved/model.fbx")));
        ASSERT_TRUE(moved.file) << path;
        for (Texture* texture : moved.file->scene()->allTextures())
            EXPECT_TRUE(QFileInfo(texture->fileName(false)).isFile())
                << path << " " << texture->fileName(false).toStdString();
    }
}
