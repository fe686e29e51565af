/*
 * Checks what a Project does with its models in memory: what it reports about them, which entries
 * it keeps or drops before a save, the copy it makes for a packing run and the memory budget for
 * loading. Fixture models are loaded through vxtest::addModel, which fills the project's mapping
 * lists, and the tests then compare those lists or the bytes of a save. Two orders matter
 * throughout: a custom texture recorded by addCustomTexture is presented by a material after the
 * model is loaded again, and removeUnusedEntries() is called before the writer.
 */
#include "HostileNames.h"
#include "ProjectTestSupport.h"

#include "model/project/CustomTexture.h"
#include "model/project/DataModelReader.h"
#include "model/project/OutputSettings.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;

using namespace projecttest;

namespace {

// A copy of a fixture model with its textures folder, so that the test can move it away.
QString copyModelFolder(const QString& name, const QString& targetFolder)
{
    // The fixture lies in a folder of its own with "textures" beside it. Both are copied so that
    // the model finds its textures relative to itself, at the new place too.
    const QString source = QFileInfo(vxtest::fixtureModel(name)).absolutePath();
    // Makes the target folder along with its subfolder; QFile::copy makes no folders and does not
    // replace existing files.
    QDir().mkpath(targetFolder + QStringLiteral("/textures"));
    QFile::copy(vxtest::fixtureModel(name), targetFolder + QLatin1Char('/') + name + QStringLiteral(".fbx"));
    const QStringList textures = QDir(source + QStringLiteral("/textures")).entryList(QDir::Files);
    for (const QString& texture : textures)
        QFile::copy(source + QStringLiteral("/textures/") + texture,
                    targetFolder + QStringLiteral("/textures/") + texture);
    return targetFolder + QLatin1Char('/') + name + QStringLiteral(".fbx");
}

// Counts the entries in both lists that belong to one model. Each comparison adds 0 or 1, and the
// path must match as text, so pass it as the model file gives it.
int entriesOf(Project& project, const QString& modelPath)
{
    int count = 0;
    for (int i = 0; i < project.textureFiles()->count(); ++i)
        count += project.textureFiles()->at(i)->modelFileName() == modelPath;
    for (int i = 0; i < project.customTextures()->count(); ++i)
        count += project.customTextures()->at(i)->modelFileName() == modelPath;
    return count;
}

} // namespace

TEST(Project, EmptyProjectHasNothingToReport)
{
    Project project;
    EXPECT_TRUE(project.inputTextureTypes().isEmpty());
    // A width and height of 0, not the default QSize(), which is -1 by -1 and would not compare
    // equal.
    EXPECT_EQ(project.maxInputTextureSize(), QSize(0, 0));
    EXPECT_TRUE(project.allFilesMeshesAndMaterials().isEmpty());
    EXPECT_FALSE(project.hasBlockedChildren());
    // The order counts here as well, since it is the order in which the members are written to the
    // file.
    EXPECT_EQ(
        project.propertyNames(),
        (QList<QString>{QStringLiteral("preset_collections"), QStringLiteral("filename"), QStringLiteral("model_files"),
                        QStringLiteral("texture_files"), QStringLiteral("custom_textures"),
                        QStringLiteral("texture_types"), QStringLiteral("output_settings")}));
}

TEST(Project, UnloadedModelFilesAreListedAloneAndCountAsBlocked)
{
    Project project;
    GraphicsModelFile* loaded = vxtest::addModel(project,
                                                 vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    ASSERT_NE(loaded, nullptr);
    auto* unloaded = new GraphicsModelFile(&project);
    // Only the name is set and load() is not called, so this file has no scene.
    unloaded->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(QStringLiteral("/nowhere/m.fbx")));
    project.graphicsModelFilesProp()->addWithoutUndo(unloaded);

    EXPECT_EQ(project.graphicsModelFiles(true), (QList<GraphicsModelFile*>{loaded, unloaded}));
    EXPECT_EQ(project.graphicsModelFiles(false), QList<GraphicsModelFile*>{loaded});
    const QList<Property*> all = project.allFilesMeshesAndMaterials();
    // One for the loaded file, then its meshes and materials, and one more for the unloaded file,
    // which has nothing to list below it.
    const int expected = 1 + int(loaded->scene()->meshes().size()) + int(loaded->scene()->allMaterials().size()) + 1;
    ASSERT_EQ(all.size(), expected);
    EXPECT_EQ(all.first(), loaded);
    EXPECT_EQ(all.last(), unloaded);
    EXPECT_TRUE(project.hasBlockedChildren());

    const QStringList types = project.inputTextureTypes();
    EXPECT_FALSE(types.isEmpty());
    EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
    // The size is that of an actual texture of the loaded model, so the test asks just for a
    // positive area and not for fixed numbers.
    const QSize largest = project.maxInputTextureSize();
    EXPECT_GT(largest.width() * largest.height(), 0);
}

// Regression: a save while a model could not be loaded (a drive not mounted, a folder renamed) used
// to drop that model's texture mappings and custom textures, so its set-up was gone for good.
TEST(Project, UnloadableModelKeepsItsSetUpThroughASave)
{
    QTemporaryDir temp;
    // The model is copied below "drive" so that renaming this one folder makes it unreachable,
    // textures included.
    const QString model = copyModelFolder(QStringLiteral("blender_cube_png"),
                                          temp.filePath(QStringLiteral("drive/cube")));
    const QString projectPath = temp.filePath(QStringLiteral("work/room.vx3d"));
    Project project;
    GraphicsModelFile* moved = vxtest::addModel(project, model);
    // Stays in the fixture folder and can be loaded throughout, which shows that one missing model
    // does not affect the other.
    GraphicsModelFile* shared = vxtest::addModel(project,
                                                 vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    ASSERT_TRUE(moved && shared);
    // Adds the record; the load after it makes the material present the texture, so that the
    // clean-up below sees it in use.
    addCustomTexture(project, moved, QStringLiteral("MyMask"));
    ASSERT_TRUE(moved->load(model));
    // More than one entry means that the model has texture mappings besides the custom texture, so
    // both lists are put to the test.
    ASSERT_GT(entriesOf(project, model), 1);
    // Cleaned before the first save too, so that the later comparison of bytes does not differ by
    // entries that were unused from the start.
    project.removeUnusedEntries();
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(projectPath));
    DataModelWriter().writeToFile(&project);
    const QByteArray saved = contentOf(projectPath);

    // The drive is gone: the project is opened, the model cannot be loaded, and the user saves.
    ASSERT_TRUE(QDir().rename(temp.filePath(QStringLiteral("drive")), temp.filePath(QStringLiteral("unmounted"))));
    QSharedPointer<Project> reopened = DataModelReader().readFromFile(projectPath);
    // The results are not checked, as the moved model has to fail here; the line after the loop
    // expects exactly one loaded model.
    for (GraphicsModelFile* file : reopened->graphicsModelFiles(true))
        file->load(file->filename(false));
    ASSERT_EQ(reopened->graphicsModelFiles(false).size(), 1);
    // Without a scene the project cannot tell which entries are in use, so those of the model that
    // failed to load must all stay.
    reopened->removeUnusedEntries();
    DataModelWriter().writeToFile(reopened.data());
    EXPECT_EQ(contentOf(projectPath).toStdString(), saved.toStdString());

    // Back on its drive, the model finds its mappings and its custom texture again.
    ASSERT_TRUE(QDir().rename(temp.filePath(QStringLiteral("unmounted")), temp.filePath(QStringLiteral("drive"))));
    // Read from the file saved while the model was away, so this shows that the save kept the
    // set-up and not just the object in memory.
    QSharedPointer<Project> again = DataModelReader().readFromFile(projectPath);
    for (GraphicsModelFile* file : again->graphicsModelFiles(true))
        ASSERT_TRUE(file->load(file->filename(false)));
    EXPECT_EQ(again->undoStack()->count(), 0) << "nothing had to be added";
    EXPECT_NE(again->graphicsModelFiles(false).first()->scene()->allMaterials().first()->textureByOrigType(
                  QStringLiteral("MyMask")),
              nullptr);
}

// A packing run of a window reads a copy of the window's project, made as the run starts: it holds every
// value the run uses, shares nothing the window goes on changing, and its clones of the models find the
// project's texture files and custom textures.
TEST(Project, ACopyForARunHoldsTheProjectAsItWasAndSharesNothingOfIt)
{
    QTemporaryDir temp;
    Project project;
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(temp.filePath(QStringLiteral("p.vx3d"))));
    GraphicsModelFile* cube = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_NE(cube, nullptr);
    // A model whose load failed. It stays in the list with its error, which the copy has to carry
    // over.
    auto* missing = new GraphicsModelFile(&project);
    ASSERT_FALSE(missing->load(temp.filePath(QStringLiteral("gone.fbx"))));
    project.graphicsModelFilesProp()->addWithoutUndo(missing);
    addCustomTexture(project, cube, QStringLiteral("MyMask"));
    const QString mapped = temp.filePath(QStringLiteral("other.png"));
    // A real image under another name, so that the clone further down can load the mapped file.
    ASSERT_TRUE(QFile::copy(cube->scene()->allTextures().first()->fileName(false), mapped));
    ASSERT_GT(project.textureFiles()->count(), 0);
    project.textureFiles()->at(0)->setMappedFileName(mapped);
    project.outputSettings()->setMaxTextureSize(512);
    project.outputSettings()->setOutputDirectory(temp.filePath(QStringLiteral("out")));
    const QString path = project.filename()->value();
    // The state before the copy, as the bytes a save would give. It is compared twice: right after
    // the copy and again after the project was changed.
    const QByteArray before = projectBytes(project, path);

    const QSharedPointer<Project> copy = project.copyForRun();
    EXPECT_EQ(projectBytes(*copy, path).toStdString(), before.toStdString());
    const QList<GraphicsModelFile*> files = copy->graphicsModelFiles(true);
    ASSERT_EQ(files.size(), 2);
    // The model that could not be loaded is in the copy's list, but not among the files to pack.
    EXPECT_EQ(copy->modelFilesToPack(), QList<GraphicsModelFile*>{files.first()});
    EXPECT_EQ(files.first()->scene(), nullptr) << "the scene stays with the window's project";
    ASSERT_TRUE(files.last()->loadError().has_value());
    EXPECT_EQ(files.last()->loadError()->toString(), missing->loadError()->toString());

    // The window goes on: the copy stays as it was.
    ASSERT_NE(vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_multi_material"))), nullptr);
    // Undoes the mapping and changes a setting in the original. A mapping or settings object
    // shared with the copy would now show in its bytes.
    project.textureFiles()->at(0)->setMappedFileName(QString());
    project.outputSettings()->setMaxTextureSize(1024);
    EXPECT_EQ(projectBytes(*copy, path).toStdString(), before.toStdString());

    // The run's clone reads the texture file and the custom texture the copy names.
    const QSharedPointer<GraphicsModelFile> clone = files.first()->clone();
    ASSERT_NE(clone->scene(), nullptr);
    EXPECT_EQ(clone->scene()->allTextures().first()->fileName(false), mapped);
    EXPECT_NE(clone->scene()->allMaterials().first()->textureByOrigType(QStringLiteral("MyMask")), nullptr);
}

TEST(Project, SaveDropsTheEntriesOfRemovedModelsAndStaleCustomTextures)
{
    Project project;
    GraphicsModelFile* cube = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    GraphicsModelFile* multi = vxtest::addModel(project,
                                                vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    ASSERT_TRUE(cube && multi);
    const QString cubePath = cube->filename(false);
    // This record is the one that must survive: the load after it makes the material present the
    // texture, so it counts as used.
    addCustomTexture(project, cube, QStringLiteral("MyMask"));
    ASSERT_TRUE(cube->load(cubePath));
    // A record whose type the material already serves from the model is not presented: dropped.
    const QString servedType = cube->scene()->allMaterials().first()->origTextureTypes().first();
    addCustomTexture(project, cube, servedType);
    ASSERT_TRUE(cube->load(cubePath));
    // A record for a material the model does not have: dropped.
    auto* stray = new CustomTexture(&project);
    // The model file is right and loaded; the material name alone makes the record stale.
    stray->property<PropertyFilename>(QStringLiteral("model_file_name"))
        ->setValueWithoutUndoAndAnnounceChange(GFileName(cubePath));
    stray->property<PropertyString>(QStringLiteral("material_name"))
        ->setValueWithoutUndoAndAnnounceChange(QStringLiteral("NoSuchMaterial"));
    project.customTextures()->addWithoutUndo(stray);
    // A mapping without model file: dropped.
    project.textureFiles()->addWithoutUndo(new TextureFileMapping(&project));

    project.removeUnusedEntries();
    // Of the records added above, just the one for MyMask is presented by a material of a loaded
    // model.
    EXPECT_EQ(project.customTextures()->count(), 1);
    EXPECT_EQ(project.customTextures()->at(0)->textureType(), QStringLiteral("MyMask"));
    // The mapping made without a model has an empty id, so an empty id would mean that it was
    // kept.
    for (int i = 0; i < project.textureFiles()->count(); ++i)
        EXPECT_FALSE(project.textureFiles()->at(i)->textureId().isEmpty());

    // Removing the model from the list leaves its entries alone. They go when
    // removeUnusedEntries() runs, as the two checks around that call show.
    project.graphicsModelFilesProp()->remove(cube, QStringLiteral("remove model file"));
    EXPECT_GT(entriesOf(project, cubePath), 0) << "kept until the save";
    project.removeUnusedEntries();
    EXPECT_EQ(entriesOf(project, cubePath), 0);
    EXPECT_GT(project.textureFiles()->count(), 0) << "the other model keeps its mappings";
}

// The models one project loads are counted against its memory limit: a file whose bytes alone pass
// what is left is refused before it is read, a loaded one that passes it is named with the limit.
TEST(Project, LoadBudgetRefusesTheModelThatPassesTheLimit)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    Project project;
    // Loaded by itself and not added to the project's list; the budget is tested on the file
    // directly.
    GraphicsModelFile file(&project);
    ASSERT_TRUE(file.load(cube));
    const qint64 memory = file.loadedMemory();
    // The second case needs this: with a limit of memory - 1 the size on disk must still fit, so
    // that the refusal comes after the load and not before it.
    ASSERT_GT(memory, QFileInfo(cube).size());

    // The limits are derived from the measured memory, as its value is not fixed. One byte less
    // than the file's size is refused at both steps, one byte less than the loaded memory only
    // after loading, and exactly the loaded memory is accepted: the limit itself is still allowed.
    const struct
    {
        qint64 limit;
        bool refusedBefore;
        bool refusedAfter;
    } cases[] = {
        {QFileInfo(cube).size() - 1, true, true},
        {memory - 1, false, true},
        {memory, false, false},
    };
    for (const auto& c : cases) {
        // A new budget for each case, because it adds up what it counts.
        Project::LoadBudget budget(c.limit);
        const QString what = QStringLiteral("limit %1").arg(c.limit);
        bool before = false;
        bool after = false;
        QString message;
        // Two separate blocks, so that count() is tried even when checkBefore() has already
        // refused the file.
        try {
            budget.checkBefore(cube);
        } catch (const Error& e) {
            before = true;
            message = e.toString();
        }
        try {
            budget.count(file);
        } catch (const Error& e) {
            after = true;
            message = e.toString();
        }
        EXPECT_EQ(before, c.refusedBefore) << what.toStdString();
        EXPECT_EQ(after, c.refusedAfter) << what.toStdString();
        if (after) {
            // If both steps throw, this is the message of the second. The shift turns bytes into
            // whole MiB and rounds down: 5000000 >> 20 gives 4.
            EXPECT_EQ(message, QStringLiteral("with %1 the models would take more than %2 MiB of memory, the "
                                              "limit for one project")
                                   .arg(cube, QString::number(c.limit >> 20)));
        }
    }
    // A model whose name holds "%2" is named as it is.
    for (const QString& name : vxtest::formatNames()) {
        const QString path = QStringLiteral("/m/") + name + QStringLiteral(".fbx");
        try {
            // The limit is 3 MiB and the amount is at least 4 MiB whatever the model takes, so
            // count() must throw. This overload takes an amount and a path, so no such file is
            // needed.
            Project::LoadBudget(3 << 20).count(memory + (4 << 20), path);
            ADD_FAILURE() << name.toStdString();
        } catch (const Error& e) {
            // Joined with + and not with arg(), so that a "%2" in the name stays as it is in the
            // expected text.
            EXPECT_EQ(e.toString(), QStringLiteral("with ") + path
                                        + QStringLiteral(" the models would take more than 3 MiB of memory, the "
                                                         "limit for one project"));
        }
    }
}
