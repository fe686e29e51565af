/*
 * Checks how texture records kept in a project reach the materials of its models. A record names a
 * model path, a material and a texture type; when that model is loaded, reloaded or cloned, a
 * matching record appears on the material as an adapter texture. The tests therefore add their
 * records first, load the model, and then look for the adapter. Others cover which record wins for
 * a type, the clean-up that drops records nothing presents, and deletion with undo.
 */
#include "ProjectTestSupport.h"

#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vx;

using namespace projecttest;

namespace {

const QString kImage = QStringLiteral("fixtures/fbx/blender_pbr_channels/textures/monkey_normal.png");

// Adds a finished record to the project. It is filled in before it enters the list, and it is
// added without an undo step, so the list change is not something a test's undo would take back. A
// model loaded earlier does not get the record until its next load.
CustomTexture* record(Project& project, const QString& model, const QString& material, const QString& type)
{
    auto* custom = new CustomTexture(&project);
    custom->property<PropertyFilename>(QStringLiteral("model_file_name"))
        ->setValueWithoutUndoAndAnnounceChange(GFileName(model));
    custom->property<PropertyString>(QStringLiteral("material_name"))->setValueWithoutUndoAndAnnounceChange(material);
    custom->setTextureType(type);
    custom->setFileName(vxtest::dataPath(kImage));
    project.customTextures()->addWithoutUndo(custom);
    return custom;
}

// Looks at the first material only, so the file must have one. Null means either that the material
// has no texture of this type or that the one it has is the model's own, since the cast fails for
// both.
CustomTextureAdapter* adapterOf(GraphicsModelFile* file, const QString& type)
{
    Material* material = file->scene()->allMaterials().first();
    return dynamic_cast<CustomTextureAdapter*>(material->textureByOrigType(type));
}

} // namespace

TEST(CustomTextures, AttachOnEveryLoadOfTheirModelOnly)
{
    Project project;
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    CustomTexture* normal = record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("NormalMap"));
    // Material names are compared exactly, so this record finds no material and its adapter is
    // expected to be null below.
    record(project, cube, QStringLiteral("cubemat"), QStringLiteral("Roughness")); // letter case differs

    GraphicsModelFile* first = vxtest::addModel(project, cube);
    // A fatal check, because the lines after it dereference the pointer.
    ASSERT_NE(first, nullptr);
    CustomTextureAdapter* adapter = adapterOf(first, QStringLiteral("NormalMap"));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->customTexture(), normal);
    EXPECT_EQ(adapterOf(first, QStringLiteral("Roughness")), nullptr);
    EXPECT_EQ(adapter->textureId(), QString());
    EXPECT_EQ(adapter->fileName(true), QStringLiteral("monkey_normal.png"));
    EXPECT_TRUE(first->scene()->allTextures().contains(adapter));
    // Albedo comes with the model; the record adds NormalMap after it.
    EXPECT_EQ(first->scene()->allMaterials().first()->textureTypes(),
              (QStringList{QStringLiteral("Albedo"), QStringLiteral("NormalMap")}));
    EXPECT_NE(project.textureTypes()->getOrCreate(QStringLiteral("NormalMap")), nullptr);

    // The same file loaded again gets an adapter too: a record is not used up by the first load.
    GraphicsModelFile* second = vxtest::addModel(project, cube);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(adapterOf(second, QStringLiteral("NormalMap")), nullptr);

    // A model from another path must receive none of the cube's records.
    GraphicsModelFile* other = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    ASSERT_NE(other, nullptr);
    for (Texture* texture : other->scene()->allTextures())
        EXPECT_EQ(dynamic_cast<CustomTextureAdapter*>(texture), nullptr);

    // The record of the misspelt material is presented by nothing and leaves at the save.
    project.customTextures()->deleteUnusedCustomTextures(&project);
    // Two records went in, and the one attached to a material is left.
    ASSERT_EQ(project.customTextures()->count(), 1);
    EXPECT_EQ(project.customTextures()->at(0), normal);
}

TEST(CustomTextures, TypeTheModelBringsOrALaterRecordWinsAndTheOthersDrop)
{
    Project project;
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    // The cube's material already has a texture of this type, and the model's own texture takes
    // precedence over the record.
    record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("DiffuseColor"));
    record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("NormalMap"));
    // Same model, material and type as the record before it; the one added last is shown.
    CustomTexture* later = record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("NormalMap"));
    GraphicsModelFile* file = vxtest::addModel(project, cube);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(adapterOf(file, QStringLiteral("DiffuseColor")), nullptr);
    EXPECT_EQ(adapterOf(file, QStringLiteral("NormalMap"))->customTexture(), later);
    project.customTextures()->deleteUnusedCustomTextures(&project);
    // Of the three records, one lost to the model and one to its successor, so both count as
    // unused.
    ASSERT_EQ(project.customTextures()->count(), 1);
    EXPECT_EQ(project.customTextures()->at(0), later);
}

TEST(CustomTextures, SaveAfterRemovingTheModelDropsItsRecords)
{
    Project project;
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("NormalMap"));
    GraphicsModelFile* file = vxtest::addModel(project, cube);
    ASSERT_NE(file, nullptr);
    project.graphicsModelFilesProp()->remove(file, QStringLiteral("remove"));
    // Removing the model alone leaves the record in the list; the clean-up is what drops it, once
    // no loaded model presents it.
    EXPECT_EQ(project.customTextures()->count(), 1);
    project.customTextures()->deleteUnusedCustomTextures(&project);
    EXPECT_EQ(project.customTextures()->count(), 0);
}

TEST(CustomTextures, RecordFromMaterialNamesItsModelAndMaterial)
{
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_NE(file, nullptr);
    Material* material = file->scene()->allMaterials().first();
    // Built from the material itself and never added to the project's list, so findMaterial has to
    // work for a record outside the list.
    CustomTexture custom(&project, material, QStringLiteral("Roughness"));
    EXPECT_EQ(custom.modelFileName(), file->filename(false));
    EXPECT_EQ(custom.materialName(), QStringLiteral("CubeMat"));
    EXPECT_EQ(custom.textureType(), QStringLiteral("Roughness"));
    EXPECT_EQ(custom.findMaterial(&project), material);
    custom.setUvSet(QStringLiteral("UVMap"));
    // Unlike the setters used in the helper above for path and material name, setUvSet leaves a
    // step on the undo stack.
    EXPECT_EQ(project.undoStack()->undoText(), QStringLiteral("set uv-set name"));
}

TEST(CustomTextures, DeleteTextureRemovesOnlyItsOwnAdapterAndCanBeUndone)
{
    Project project;
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    // Both records aim at the same material and type. The later one is attached at the load, so
    // this first one has no adapter.
    CustomTexture* shadowed = record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("NormalMap"));
    CustomTexture* shown = record(project, cube, QStringLiteral("CubeMat"), QStringLiteral("NormalMap"));
    GraphicsModelFile* file = vxtest::addModel(project, cube);
    ASSERT_NE(file, nullptr);

    // The unattached record goes; the material keeps the other record's adapter.
    project.customTextures()->deleteTexture(shadowed);
    EXPECT_EQ(project.customTextures()->count(), 1);
    ASSERT_NE(adapterOf(file, QStringLiteral("NormalMap")), nullptr);
    EXPECT_EQ(adapterOf(file, QStringLiteral("NormalMap"))->customTexture(), shown);

    // Now the attached record goes, and its adapter has to leave the material at once, without a
    // reload. The model's own Albedo stays.
    project.customTextures()->deleteTexture(shown);
    EXPECT_EQ(project.customTextures()->count(), 0);
    EXPECT_EQ(adapterOf(file, QStringLiteral("NormalMap")), nullptr);
    EXPECT_EQ(file->scene()->allMaterials().first()->textureTypes(), QStringList{QStringLiteral("Albedo")});
    // One undo step brings the record back into the list.
    project.undoStack()->undo();
    EXPECT_EQ(project.customTextures()->count(), 1);

    // A record whose model is not loaded is still removed.
    CustomTexture* elsewhere = record(project, QStringLiteral("/not/loaded.fbx"), QStringLiteral("M"),
                                      QStringLiteral("X"));
    // There is no material to take an adapter from; the count goes from 2 back to 1.
    project.customTextures()->deleteTexture(elsewhere);
    EXPECT_EQ(project.customTextures()->count(), 1);
}

// Each model, loaded or cloned, gets the records of its own path, and the list is indexed once for all
// of them rather than walked once per model; a record added later is found at the next load.
TEST(CustomTextures, RecordsAreFoundByTheirModelWithOneIndexOfTheList)
{
    // Declared before the project, so it is destroyed after it and the copied files exist for as
    // long as the project does.
    QTemporaryDir temp;
    QList<CustomTexture*> records;
    Project project;
    // Five copies of one model under different paths: material and type are the same in all five
    // records, so the path alone tells them apart. All records are added before the first load,
    // which keeps the list unchanged while index builds are counted.
    for (int i = 0; i < 5; ++i) {
        const QString path = temp.filePath(QStringLiteral("cube%1.fbx").arg(i));
        ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), path));
        records.append(record(project, path, QStringLiteral("CubeMat"), QStringLiteral("NormalMap")));
    }
    QList<GraphicsModelFile*> files;
    for (int i = 0; i < records.size(); ++i) {
        files.append(vxtest::addModel(project, records.at(i)->modelFileName()));
        ASSERT_NE(files.last(), nullptr);
        ASSERT_NE(adapterOf(files.last(), QStringLiteral("NormalMap")), nullptr);
        // A lookup that ignored the path would give some model the record of another copy.
        EXPECT_EQ(adapterOf(files.last(), QStringLiteral("NormalMap"))->customTexture(), records.at(i));
        // The clone must find the record by itself, under the path it shares with its source.
        const QSharedPointer<GraphicsModelFile> clone = files.last()->clone();
        ASSERT_NE(adapterOf(clone.data(), QStringLiteral("NormalMap")), nullptr);
        EXPECT_EQ(adapterOf(clone.data(), QStringLiteral("NormalMap"))->customTexture(), records.at(i));
    }
    // Five loads and five clones have looked up their records by now, all through a single build.
    EXPECT_EQ(project.customTextures()->indexBuilds(), 1);

    CustomTexture* later = record(project, files.first()->filename(false), QStringLiteral("CubeMat"),
                                  QStringLiteral("Roughness"));
    // The new record changes the list after the index was built, so this reload succeeds only if
    // the lookup notices the addition.
    ASSERT_TRUE(files.first()->load(files.first()->filename(false)));
    ASSERT_NE(adapterOf(files.first(), QStringLiteral("Roughness")), nullptr);
    EXPECT_EQ(adapterOf(files.first(), QStringLiteral("Roughness"))->customTexture(), later);
    // The second copy has another path, so even a fresh clone of it must not pick up the new
    // record. The temporary clone lives until the end of the statement, long enough for the check.
    EXPECT_EQ(adapterOf(files.at(1)->clone().data(), QStringLiteral("Roughness")), nullptr);
}
