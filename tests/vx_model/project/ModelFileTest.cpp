/*
 * Exercises GraphicsModelFile against real FBX fixtures: loading, pruning of the scene, failed
 * loads, cloning and stopping. A load builds a Scene of meshes, materials and textures and ties
 * its textures and texture types to mapping entries held by the Project, so the tests look at both
 * sides. Files that must be damaged, renamed or removed are copies in a temporary folder, which
 * leaves the shared fixtures as they are. Cloning reads the model from disk again, and several
 * tests change the file between load and clone to show it.
 */
#include "ProjectTestSupport.h"
#include "RefusedTextures.h"

#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/OutputSettings.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/property/ChangeManager.h"
#include "qel_tools/property/Observable.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>

using namespace vx;

using namespace projecttest;

namespace {

// Fixture files below the shared FBX folder.
const char* const kFixtures[] = {
    "blender_cube_png/blender_cube_png.fbx",
    "blender_multi_material/blender_multi_material.fbx",
    "blender_pbr_channels/blender_pbr_channels.fbx",
    "blender_shared_material/blender_shared_material.fbx",
    "blender_two_uvmaps/blender_two_uvmaps.fbx",
    "blender_tiling_uv/blender_tiling_uv.fbx",
    "ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx",
    "ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx",
    "assimp_spider_7400_binary/spider.fbx",
};

// Returns the target path whether or not the copy succeeded; a failed copy shows up only when the
// caller loads or opens the file.
QString copyOfFixture(const QTemporaryDir& temp, const QString& name, const QString& newName)
{
    const QString target = temp.filePath(newName);
    QFile::copy(vxtest::fixtureModel(name), target);
    return target;
}

// Counts announcements, so a test can tell a deferred one (still 0) from one delivered once (1).
struct CountingObserver : Observer
{
    int calls = 0;
    void observedObjectChanged(const Observable*) override { ++calls; }
};

} // namespace

TEST(ModelFile, LoadSelectsFbxByEndingInAnyCaseAndFailuresChangeNothing)
{
    QTemporaryDir temp;
    Project project;
    // A file without a scene counts as having blocked children, has no valid timestamp and refuses
    // to save. The refusal is a false return with the reason in saveError(), not an exception.
    GraphicsModelFile file(&project);
    EXPECT_TRUE(file.hasBlockedChildren()) << "a file that was never loaded";
    EXPECT_FALSE(file.fileTimestamp().isValid());
    EXPECT_FALSE(file.saveAs(temp.filePath(QStringLiteral("x.fbx")), false));
    ASSERT_TRUE(file.saveError());
    EXPECT_EQ(file.saveError()->toString(),
              temp.filePath(QStringLiteral("x.fbx")) + QStringLiteral(": the model file is not loaded"));

    const QString upper = copyOfFixture(temp, QStringLiteral("blender_cube_png"), QStringLiteral("CUBE.FBX"));
    ASSERT_TRUE(file.load(upper));
    // Kept to compare by pointer after the failed loads below: a load that fails must leave this
    // very scene in place, not an equal one built anew.
    Scene* scene = file.scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(file.fileTimestamp().isValid());

    // The content is a valid FBX file, so only the ending can be the reason for the refusal.
    const QString otherEnding = copyOfFixture(temp, QStringLiteral("blender_cube_png"), QStringLiteral("cube.obj"));
    EXPECT_FALSE(file.load(otherEnding));
    EXPECT_FALSE(file.load(temp.filePath(QStringLiteral("gone.fbx"))));
    QFile broken(temp.filePath(QStringLiteral("broken.fbx")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The length is given by hand because the signature holds NUL bytes: 20 characters of text,
    // then three bytes, 23 in all. A length taken from the string would stop at 20. Nothing
    // follows the signature, so the ending is accepted and the reading itself has to fail.
    broken.write("Kaydara FBX Binary  \0\x1a\0", 23);
    broken.close();
    EXPECT_FALSE(file.load(broken.fileName()));
    ASSERT_TRUE(file.loadError());
    // The error names the file that failed, while filename() below still names the one that was
    // loaded last with success.
    EXPECT_EQ(file.loadError()->fileName(), broken.fileName());
    EXPECT_EQ(file.scene(), scene);
    EXPECT_EQ(file.filename(false), upper);
    EXPECT_EQ(file.filename(true), QStringLiteral("CUBE.FBX"));
}

// A texture that names its file by its RelativeFilename alone, found nowhere, was read as a procedural map and
// keyed by its own name; read now as the missing file beside the model, it keeps that key, by which projects
// map it.
TEST(ModelFile, ATextureNamedByItsRelativeFilenameAloneAndFoundNowhereKeepsItsKey)
{
    QTemporaryDir temp;
    vxtest::placeCubeNaming(temp.path(), "tex9.png", "tex9.png");
    const QString model = temp.filePath(QStringLiteral("cube.fbx"));
    vxtest::dropFileName(model, "tex9.png");
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, model);
    ASSERT_NE(file, nullptr);
    const QList<Texture*> textures = file->scene()->allTextures();
    // Looked up by the shown name because the position in allTextures() is not what is tested. The
    // assertion after it guards the dereferences that follow.
    const auto texture = std::find_if(textures.cbegin(), textures.cend(),
                                      [](const Texture* t) { return t->shownFileName() == QLatin1String("tex9.png"); });
    ASSERT_NE(texture, textures.cend());
    EXPECT_EQ((*texture)->fileName(false), temp.filePath(QStringLiteral("tex9.png")));
    // File name and key differ on purpose: the file name points beside the model, while the key
    // starts with the model's own path and ":[". A key made from the texture's path would no
    // longer match the mappings in saved projects.
    EXPECT_TRUE((*texture)->textureId().startsWith(model + QStringLiteral(":[")))
        << (*texture)->textureId().toStdString();
}

TEST(ModelFile, LoadedScenesKeepOnlyWhatIsPackedOrBlocked)
{
    for (const char* name : kFixtures) {
        Project project;
        GraphicsModelFile* file = vxtest::addModel(project, vxtest::fixturePath(QString::fromLatin1(name)));
        ASSERT_NE(file, nullptr) << name;
        Scene* scene = file->scene();
        // Both sets are gathered from the users' side, materials from the meshes and textures from
        // the materials. Anything the scene lists beyond them must be blocked, otherwise the
        // pruning has left something over.
        QSet<Material*> used;
        QSet<Texture*> presented;
        for (Mesh* mesh : scene->meshes()) {
            EXPECT_TRUE(!mesh->polygonLists().isEmpty() || mesh->isBlocked()) << name;
            for (Material* material : mesh->materials())
                used.insert(material);
        }
        for (Material* material : scene->allMaterials()) {
            EXPECT_TRUE(used.contains(material) || material->isBlocked()) << name;
            for (const QString& type : material->origTextureTypes())
                presented.insert(material->textureByOrigType(type));
            // Each original type has the project's mapping of that name.
            ASSERT_EQ(material->typeMappings().size(), material->origTextureTypes().size()) << name;
            // The mappings belong to the project, not to the scene, so each must point back to the
            // project that the file was loaded into.
            for (TextureTypeMapping* mapping : material->typeMappings())
                EXPECT_EQ(mapping->project(), &project) << name;
        }
        for (Texture* texture : scene->allTextures()) {
            EXPECT_TRUE(presented.contains(texture) || texture->isBlocked()) << name;
            ASSERT_NE(texture->fileMapping(), nullptr) << name;
            EXPECT_EQ(texture->fileMapping()->textureId(), texture->textureId()) << name;
        }
        // The messages must come sorted and without repeats; turning the list into a set would
        // shrink it if one occurred twice.
        const QStringList messages = file->allErrorMessages();
        EXPECT_TRUE(std::is_sorted(messages.begin(), messages.end())) << name;
        EXPECT_EQ(QSet<QString>(messages.begin(), messages.end()).size(), messages.size()) << name;
    }
}

TEST(ModelFile, LoadingTheSameFileTwiceSharesTheMappings)
{
    Project project;
    GraphicsModelFile* first = vxtest::addModel(project,
                                                vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    ASSERT_NE(first, nullptr);
    // Counted between the two loads: the second must find its entries by their keys and add none,
    // or one texture could be mapped in two different ways.
    const int files = project.textureFiles()->count();
    const int types = project.textureTypes()->count();
    GraphicsModelFile* second = vxtest::addModel(project,
                                                 vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(project.textureFiles()->count(), files);
    EXPECT_EQ(project.textureTypes()->count(), types);
    ASSERT_FALSE(first->scene()->allTextures().isEmpty());
    // Equal counts alone would not show that both scenes use the same entry, so the pointers are
    // compared too.
    EXPECT_EQ(first->scene()->allTextures().first()->fileMapping(),
              second->scene()->allTextures().first()->fileMapping());
}

TEST(ModelFile, CloneOfAVanishedFileNamesIt)
{
    QTemporaryDir temp;
    Project project;
    GraphicsModelFile* file = vxtest::addModel(
        project, copyOfFixture(temp, QStringLiteral("blender_cube_png"), QStringLiteral("cube.fbx")));
    ASSERT_NE(file, nullptr);
    // The scene stays in memory, yet clone() fails, because it reads the file again instead of
    // copying the scene. Its error shows the bare file name, without the folder.
    QFile::remove(temp.filePath(QStringLiteral("cube.fbx")));
    try {
        file->clone();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Failed to load file cube.fbx: File not found"));
    }
}

// Each failed load keeps its cause on the model file: the file, what was wrong and, for a damaged
// file, the byte offset of the fault; a clone's error carries the same cause.
TEST(ModelFile, FailedLoadsKeepTheirCause)
{
    QTemporaryDir temp;
    const QString cube = copyOfFixture(temp, QStringLiteral("blender_cube_png"), QStringLiteral("cube.fbx"));
    QFile whole(cube);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(temp.filePath(QStringLiteral("cut.fbx")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first 2500 bytes end inside the record that starts at 2100 and should run to 3250, so
    // its last 750 bytes are missing. The expected message and byte offset below depend on exactly
    // this cut and on the fixture's content; a changed fixture needs new numbers.
    cut.write(whole.read(2500));
    cut.close();
    QDir(temp.path()).mkdir(QStringLiteral("folder.fbx"));

    struct Case
    {
        QString path;
        QString cause;
        qint64 offset;
    };
    // An offset of -1 stands for a failure that has no place in the file. Only the cut file has
    // one, the start of the record that runs past the end.
    const QList<Case> cases{
        {temp.filePath(QStringLiteral("gone.fbx")), QStringLiteral("File not found"), -1},
        {QString(), QStringLiteral("the path of the model file is empty"), -1},
        {temp.filePath(QStringLiteral("folder.fbx")), QStringLiteral("a folder, not a model file"), -1},
        {cut.fileName(),
         QStringLiteral("the file is cut short: record at offset 2100 ends at 3250, past the file's end at 2500"),
         2100},
    };
    Project project;
    for (const Case& c : cases) {
        // A fresh model file for each case, so that no cause can be left over from the case
        // before.
        GraphicsModelFile file(&project);
        EXPECT_FALSE(file.load(c.path));
        ASSERT_TRUE(file.loadError()) << c.path.toStdString();
        EXPECT_EQ(file.loadError()->fileName(), c.path);
        EXPECT_EQ(file.loadError()->errorMessage(), c.cause);
        EXPECT_EQ(file.loadError()->byteOffset(), c.offset);
    }

    // Chosen in a dialog or dropped, a name that is not UTF-8 reaches the model decoded, and changed:
    // the file is there, under bytes that Qt cannot give back.
    const QByteArray raw = QFile::encodeName(temp.path()) + "/m\xff.fbx";
    // Copied under a plain name first and then renamed through the C function with raw bytes,
    // since a QString cannot carry the lone byte FF to the file system unchanged. That byte occurs
    // nowhere in valid UTF-8. The message expected below writes it out as \xFF to keep the path
    // readable.
    ASSERT_TRUE(QFile::copy(cube, temp.filePath(QStringLiteral("copy.fbx"))));
    ASSERT_EQ(::rename(QFile::encodeName(temp.filePath(QStringLiteral("copy.fbx"))).constData(), raw.constData()), 0);
    GraphicsModelFile undecodable(&project);
    EXPECT_FALSE(undecodable.load(QFile::decodeName(raw)));
    ASSERT_TRUE(undecodable.loadError());
    EXPECT_EQ(undecodable.loadError()->toString(),
              temp.path() + QStringLiteral("/m\\xFF.fbx: file name is not valid UTF-8"));

    GraphicsModelFile* file = vxtest::addModel(project, cube);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->loadError());
    // QFile::copy does not overwrite, so the intact file has to go before the cut one can take its
    // name. The model loaded without error, which leaves the clone's new read as the only source
    // of the failure.
    ASSERT_TRUE(QFile::remove(cube));
    ASSERT_TRUE(QFile::copy(cut.fileName(), cube));
    try {
        file->clone();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Failed to load file cube.fbx: the file is cut short: record at offset "
                                               "2100 ends at 3250, past the file's end at 2500"));
    }
}

TEST(ModelFile, ListRefusesOtherItems)
{
    Project project;
    auto* mapping = new TextureFileMapping(&project);
    try {
        // Passed as a plain Property, the mapping has to be refused by a check at run time. The
        // error names the kind of the item and the list.
        project.graphicsModelFilesProp()->add(static_cast<Property*>(mapping), QString());
        FAIL() << "no error";
    } catch (const ErrorTypeConflict& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("cannot add 'texture_file' to list 'model_files', wrong type"));
    }
    // A refused item stays with the caller. Had the list taken it over before throwing, this would
    // delete it twice.
    delete mapping;
}

TEST(ModelFile, CustomTexturesAreAttachedOnLoad)
{
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_NE(file, nullptr);
    CustomTexture* record = addCustomTexture(project, file, QStringLiteral("MyMask"));
    // The record was added after the first load, so the model is loaded again under its full path.
    // The scene built now must offer the record as a texture of its material.
    ASSERT_TRUE(file->load(file->filename(false)));
    Material* material = file->scene()->allMaterials().first();
    auto* adapter = dynamic_cast<CustomTextureAdapter*>(material->textureByOrigType(QStringLiteral("MyMask")));
    ASSERT_NE(adapter, nullptr);
    // The adapter refers to the project's record and has an empty texture id, unlike textures that
    // come from the model.
    EXPECT_EQ(adapter->customTexture(), record);
    EXPECT_TRUE(adapter->textureId().isEmpty());
    EXPECT_TRUE(file->scene()->allTextures().contains(adapter)) << "kept by the pruning";
    // Offered only by a custom texture, the type is no input type of the models.
    EXPECT_FALSE(project.inputTextureTypes().contains(QStringLiteral("MyMask")));
    // Shows that the check above did not pass merely because there are no input types at all.
    EXPECT_FALSE(project.inputTextureTypes().isEmpty());
    bool mapped = false;
    for (int i = 0; i < project.textureTypes()->count(); ++i)
        mapped |= project.textureTypes()->at(i)->originalTypeName() == QLatin1String("MyMask");
    EXPECT_TRUE(mapped);
}

// The packer clones on a pool thread while the window shows the project: the clones must neither
// add to the project's lists nor push undo steps nor disturb the GUI thread's deferred announcements.
TEST(ModelFile, CloneOnAWorkerThreadLeavesTheProjectAlone)
{
    Project project;
    GraphicsModelFile* cube = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    GraphicsModelFile* multi = vxtest::addModel(project,
                                                vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    ASSERT_TRUE(cube && multi);
    CustomTexture* record = addCustomTexture(project, cube, QStringLiteral("MyMask"));
    // Entries the project lacks, as after an edit on disk: the clones must do without adding them.
    project.textureFiles()->removeWithoutUndo(0);
    // Without its mapping, the custom type is one that the clones meet but the project does not
    // know.
    for (int i = 0; i < project.textureTypes()->count(); ++i)
        if (project.textureTypes()->at(i)->originalTypeName() == QLatin1String("MyMask"))
            project.textureTypes()->removeWithoutUndo(i);
    // The preparation may have left undo steps. With the stack emptied here, the count at the end
    // covers only what happens from now on.
    project.undoStack()->clear();
    // The saved form serves as a fingerprint of the whole project. The same path is used for both
    // snapshots, so a difference can only come from the project's content.
    const QByteArray before = projectBytes(project, QStringLiteral("/p/before.vx3d"));

    CountingObserver observer;
    project.outputSettings()->meshDistanceProp()->registerObserver(&observer);
    // Left open while the clones are made. If cloning closed or flushed this bulk operation, the
    // observer would be called too early.
    ChangeManager::instance()->startBulkOperation({});

    QList<QSharedPointer<GraphicsModelFile>> clones;
    QThread* worker = nullptr;
    // The lambda works on the locals by reference, which holds because the test waits for it to
    // finish before it touches them again.
    QtConcurrent::run([&] {
        worker = QThread::currentThread();
        for (GraphicsModelFile* file : project.graphicsModelFiles(false))
            clones.append(file->clone());
    }).waitForFinished();
    // Makes sure that the cloning really left this thread; otherwise the checks below would prove
    // nothing about threads.
    ASSERT_NE(worker, QThread::currentThread());

    project.outputSettings()->setMeshDistance(3);
    EXPECT_EQ(observer.calls, 0) << "the GUI thread's bulk operation still defers";
    ChangeManager::instance()->finishBulkOperation(true);
    EXPECT_EQ(observer.calls, 1);
    // Takes the distance back from 3 so that the bytes can match the snapshot. The undone step
    // stays on the stack, which is why one step is still counted below.
    project.undoStack()->undo();
    // The observer is a local that is destroyed before the project, so it must not stay
    // registered.
    project.outputSettings()->meshDistanceProp()->unregister(&observer);

    EXPECT_EQ(project.undoStack()->count(), 1) << "only the mesh distance step";
    EXPECT_EQ(projectBytes(project, QStringLiteral("/p/before.vx3d")).toStdString(), before.toStdString());
    EXPECT_EQ(project.graphicsModelFilesProp()->count(), 2);

    ASSERT_EQ(clones.size(), 2);
    for (const QSharedPointer<GraphicsModelFile>& clone : clones) {
        ASSERT_NE(clone->scene(), nullptr);
        EXPECT_TRUE(clone->isClone());
        // One texture file entry was removed from the project above, yet each texture in a clone
        // needs a mapping. Adapters are left out of this check.
        for (Texture* texture : clone->scene()->allTextures()) {
            if (!dynamic_cast<CustomTextureAdapter*>(texture)) {
                EXPECT_NE(texture->fileMapping(), nullptr);
            }
        }
        for (Material* material : clone->scene()->allMaterials())
            EXPECT_EQ(material->typeMappings().size(), material->origTextureTypes().size());
    }
    // The clones were appended in the project's order, so the first one belongs to the cube, the
    // model with the custom texture.
    Material* clonedMaterial = clones.first()->scene()->allMaterials().first();
    auto* adapter = dynamic_cast<CustomTextureAdapter*>(clonedMaterial->textureByOrigType(QStringLiteral("MyMask")));
    ASSERT_NE(adapter, nullptr) << "the clone reads the custom textures";
    EXPECT_EQ(adapter->customTexture(), record);
    // The record is shared, but each scene has an adapter of its own; sharing it would tie the
    // clone to the original's scene.
    EXPECT_NE(adapter, cube->scene()->allMaterials().first()->textureByOrigType(QStringLiteral("MyMask")));
}

namespace {

// Answers "stop" from its k-th question on (never with k = 0), counting the questions.
class StopFrom : public IAbortCheck
{
public:
    explicit StopFrom(int k)
        : mK(k)
    {
    }
    // The comma operator counts the question first and then decides. With k = 3, questions 1 and 2
    // are answered 0 and the third and later ones 1.
    int shouldAbort() const override { return ++asked, mK > 0 && asked >= mK ? 1 : 0; }
    // Mutable because shouldAbort() is const and the checks are handed over as const objects.
    mutable int asked = 0;

private:
    int mK;
};

// A stop request ends a load wherever it comes (reading, building the scene, building the polygon
// lists): the load fails as stopped, not as a damaged file, and the model file stays unloaded; a
// clone throws LoadStopped.
TEST(ModelFile, AStopRequestEndsTheLoadAsStopped)
{
    const QString model = vxtest::fixturePath(
        QStringLiteral("ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx"));
    // The first run is never stopped and only counts the questions. That number bounds the loop
    // below, which stops one load at each of them, and it relies on the load asking equally often
    // each time.
    const StopFrom never(0);
    Project project;
    GraphicsModelFile file(&project);
    ASSERT_TRUE(file.load(model, &never));
    EXPECT_FALSE(file.loadStopped());
    ASSERT_GT(never.asked, 1);
    for (int k = 1; k <= never.asked; ++k) {
        const StopFrom stop(k);
        // A new project and model file per round, so a null scene means that the stopped load left
        // nothing behind.
        Project stopped;
        GraphicsModelFile stoppedFile(&stopped);
        EXPECT_FALSE(stoppedFile.load(model, &stop)) << "stopped at question " << k;
        EXPECT_TRUE(stoppedFile.loadStopped());
        EXPECT_EQ(stoppedFile.scene(), nullptr);
        ASSERT_TRUE(stoppedFile.loadError());
        // Text and offset tell a stopped load from a damaged file, for which an offset would be
        // reported.
        EXPECT_EQ(stoppedFile.loadError()->errorMessage(), QStringLiteral("the read was stopped"));
        EXPECT_EQ(stoppedFile.loadError()->byteOffset(), -1);
    }
    // Stops at the very first question. The file itself is loaded, so LoadStopped can only come
    // from the clone's own read.
    const StopFrom now(1);
    EXPECT_THROW(file.clone(&now), LoadStopped);
    EXPECT_FALSE(file.clone(&never)->loadStopped());
}

} // namespace
