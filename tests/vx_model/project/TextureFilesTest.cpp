#include "ProjectTestSupport.h"
#include "RefusedTextures.h"
#include "TexturedQuad.h"
#include "UsageEventRecorder.h"

#include "model/project/DataModelReader.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/property/GUndoStack.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vx;

using namespace projecttest;

namespace {

const QString kSpider = QStringLiteral("fixtures/fbx/assimp_spider_7400_binary/");

void copyTo(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

Texture* textureNamed(GraphicsModelFile* file, const QString& idSuffix)
{
    for (Texture* texture : file->scene()->allTextures())
        if (texture->textureId().endsWith(QLatin1Char(':') + idSuffix))
            return texture;
    return nullptr;
}

// "event=relative path" per usage event recorded so far.
QStringList mappingEvents(const vxtest::UsageEventRecorder& recorder)
{
    QStringList result;
    for (int i = 0; i < recorder.count(); ++i)
        result.append(recorder.names().at(i) + QLatin1Char('=')
                      + recorder.properties(i).value(QStringLiteral("relative path to model file")).toString());
    return result;
}

} // namespace

// The id's texture part is what follows the model's path, whatever colons either holds.
TEST(TextureFiles, IdConstructorSplitsWhereTheModelsNameEnds)
{
    const struct
    {
        const char* model;
        const char* texture;
    } cases[] = {{"/p/m/model.fbx", "wood.png"}, {"/p/m/model.fbx", ":tex.png"}, {"/p/a:b.fbx", "c:d.png"}};
    Project project;
    for (const auto& c : cases) {
        const QString model = QString::fromUtf8(c.model);
        const QString id = model + QLatin1Char(':') + QString::fromUtf8(c.texture);
        TextureFileMapping mapping(&project, model, id);
        EXPECT_EQ(mapping.modelFileName(), model);
        EXPECT_EQ(mapping.textureId(), id);
    }
    TextureFileMapping empty(&project);
    EXPECT_EQ(empty.textureId(), QString());
}

// Regression: the id of a texture named ":tex.png" was split at its last colon, so its mapping was stored
// for the model "m.fbx:" and dropped by the next save while the model was not loaded. The mapping made now,
// and one a project stored that way before, are both kept.
TEST(TextureFiles, AMappingOfATextureBeginningWithAColonSurvivesASaveWhileItsModelIsNotLoaded)
{
    QTemporaryDir temp;
    vxtest::placeCubeNaming(temp.filePath(QStringLiteral("m")), ":tex.png", ":tex.png");
    const QString model = temp.filePath(QStringLiteral("m/cube.fbx"));
    const QString mapped = temp.filePath(QStringLiteral("maps/tex.png"));
    const QString path = temp.filePath(QStringLiteral("p.vx3d"));
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, model);
    ASSERT_NE(file, nullptr);
    Texture* texture = textureNamed(file, QStringLiteral(":tex.png"));
    ASSERT_NE(texture, nullptr);
    texture->fileMapping()->setMappedFileName(mapped);
    // As a project wrote it before, for another texture of the model.
    auto* before = new TextureFileMapping(&project);
    before->property<PropertyFilename>(QStringLiteral("model_file_name"))
        ->setValueWithoutUndoAndAnnounceChange(GFileName(model + QLatin1Char(':')));
    before->property<PropertyString>(QStringLiteral("texture"))
        ->setValueWithoutUndoAndAnnounceChange(QStringLiteral("other.png"));
    project.textureFiles()->addWithoutUndo(before);
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
    DataModelWriter().writeToFile(&project);

    const QSharedPointer<Project> read = DataModelReader().readFromFile(path);
    ASSERT_TRUE(read->graphicsModelFiles(false).isEmpty());
    read->removeUnusedEntries();
    DataModelWriter().writeToFile(read.data());
    const QSharedPointer<Project> again = DataModelReader().readFromFile(path);
    const TextureFileList* mappings = again->textureFiles();
    ASSERT_NE(mappings->mappingFor(model + QStringLiteral("::tex.png")), nullptr);
    EXPECT_EQ(mappings->mappingFor(model + QStringLiteral("::tex.png"))->modelFileName(), model);
    EXPECT_EQ(mappings->mappingFor(model + QStringLiteral("::tex.png"))->mappedFileName(), mapped);
    EXPECT_NE(mappings->mappingFor(model + QStringLiteral("::other.png")), nullptr);
}

// Textures of one model whose stored names end alike but read other files are keyed apart: the first keeps
// the key projects store, so a mapping a project holds for it stays its own, and the other is read where
// its model says rather than from that mapping's file.
TEST(TextureFiles, AMappingOfAKeyTexturesShareIsTheFirstTexturesOnly)
{
    QTemporaryDir temp;
    const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
    vxtest::writeTexturedQuad(model, {{"body", "C:\\art\\body\\diffuse.png", {}, "DiffuseColor"},
                                      {"head", "head/diffuse.png", {}, "EmissiveColor"},
                                      {"again", "head/diffuse.png", {}, "SpecularColor"}});
    touch(temp.filePath(QStringLiteral("m/head/diffuse.png")));
    const QString chosen = temp.filePath(QStringLiteral("chosen/body.png"));
    Project project;
    auto* saved = new TextureFileMapping(&project, model, model + QStringLiteral(":diffuse.png"));
    saved->setMappedFileName(chosen);
    project.textureFiles()->addWithoutUndo(saved);

    GraphicsModelFile* file = vxtest::addModel(project, model);
    ASSERT_NE(file, nullptr);
    const QList<Texture*> textures = file->scene()->allTextures();
    ASSERT_EQ(textures.size(), 3);
    EXPECT_EQ(textures.at(0)->textureId(), model + QStringLiteral(":diffuse.png"));
    EXPECT_EQ(textures.at(0)->fileMapping(), saved);
    EXPECT_EQ(textures.at(0)->fileName(false), chosen);
    EXPECT_EQ(textures.at(1)->textureId(), model + QStringLiteral(":diffuse.png/2"));
    EXPECT_EQ(textures.at(1)->fileName(false), temp.filePath(QStringLiteral("m/head/diffuse.png")));
    // Textures that name one file alike share its key and its mapping.
    EXPECT_EQ(textures.at(2)->fileMapping(), textures.at(1)->fileMapping());
}

// The spider's textures store absolute Windows paths; copies in a temporary tree are found beside the
// model, under another letter case, and in a sibling texture folder, but not in the parent folder.
TEST(TextureFiles, MissingFilesAreFoundNearTheModel)
{
    QTemporaryDir temp;
    const QString p = temp.path();
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("spider.fbx")), p + QStringLiteral("/m/spider.fbx"));
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("drkwood2.jpg")), p + QStringLiteral("/m/drkwood2.jpg"));
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("SpiderTex.jpg")), p + QStringLiteral("/m/deeper/spidertex.JPG"));
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("wal67ar_small.jpg")),
           p + QStringLiteral("/Textures/wal67ar_small.jpg"));
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("engineflare1.jpg")), p + QStringLiteral("/engineflare1.jpg"));

    vxtest::UsageEventRecorder recorder;
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, p + QStringLiteral("/m/spider.fbx"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(textureNamed(file, QStringLiteral("drkwood2.jpg"))->fileName(false),
              p + QStringLiteral("/m/drkwood2.jpg"));
    EXPECT_EQ(textureNamed(file, QStringLiteral("SpiderTex.jpg"))->fileName(false),
              p + QStringLiteral("/m/deeper/spidertex.JPG"));
    EXPECT_EQ(textureNamed(file, QStringLiteral("wal67ar_small.jpg"))->fileName(false),
              p + QStringLiteral("/Textures/wal67ar_small.jpg"));
    EXPECT_EQ(textureNamed(file, QStringLiteral("engineflare1.jpg"))->fileMapping()->mappedFileName(), QString());
    EXPECT_EQ(project.textureFiles()->count(), 4);
    // The run says which texture was found where, and which was not found at all.
    const QString warnings = file->warnings().join(QLatin1Char('\n'));
    EXPECT_EQ(file->warnings().size(), 4) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("; using ") + p
                                  + QStringLiteral("/Textures/wal67ar_small.jpg found by the folder search")))
        << warnings.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("engineflare1.jpg not found, nor by the folder search")))
        << warnings.toStdString();
    EXPECT_EQ(mappingEvents(recorder),
              (QStringList{QStringLiteral("set texture file=."), QStringLiteral("set texture file=../Textures"),
                           QStringLiteral("set texture file=deeper")}));

    // A second load of the same file shares the mappings and searches nothing.
    GraphicsModelFile* again = vxtest::addModel(project, p + QStringLiteral("/m/spider.fbx"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(project.textureFiles()->count(), 4);
    EXPECT_EQ(textureNamed(again, QStringLiteral("drkwood2.jpg"))->fileMapping(),
              textureNamed(file, QStringLiteral("drkwood2.jpg"))->fileMapping());
}

TEST(TextureFiles, ExactNameWinsOverCaseVariantInTheSameFolder)
{
    QTemporaryDir temp;
    touch(temp.filePath(QStringLiteral("m/model.fbx")));
    touch(temp.filePath(QStringLiteral("m/WOOD.png")));
    touch(temp.filePath(QStringLiteral("m/wood.png")));
    Project project;
    GraphicsModelFile model(&project);
    model.filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(temp.filePath(QStringLiteral("m/model.fbx"))));
    EXPECT_EQ(project.textureFiles()->searchMissingFileInDefaultLocations(&model, QStringLiteral("wood.png")),
              temp.filePath(QStringLiteral("m/wood.png")));
    EXPECT_EQ(project.textureFiles()->searchMissingFileInDefaultLocations(&model, QStringLiteral("")), QString());
}

TEST(TextureFiles, ExistingStoredPathGetsEmptyMappingAndNoEvent)
{
    vxtest::UsageEventRecorder recorder;
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(project.textureFiles()->count(), 1);
    EXPECT_EQ(project.textureFiles()->at(0)->mappedFileName(), QString());
    EXPECT_TRUE(mappingEvents(recorder).isEmpty());
}

// Regression: a stored name longer than the system takes was tidied before it was asked for ("./" many times
// over is short), and the texture beside the model was taken as stored, where opening the name fails; a pipe
// or a link to a device named as the texture was taken for one not there. The kernel refuses the name (too
// long), or finds something there: it stands as stored, so that reading it says so, and the folder search does
// not put the file beside the model in its place.
TEST(TextureFiles, AStoredNameTheSystemCannotTakeIsRefusedNotReplaced)
{
    QTemporaryDir temp;
    const QString model = temp.filePath(QStringLiteral("m.fbx"));
    QFile texture(temp.filePath(QStringLiteral("tex.png")));
    ASSERT_TRUE(texture.open(QIODevice::WriteOnly));
    texture.close();
    EXPECT_TRUE(TextureFileList::locateTexture(model, QStringLiteral("tex.png")).storedExists);
    const QString tooLong = QStringLiteral("./").repeated(2100) + QStringLiteral("tex.png");
    const GraphicsModelFile::TextureLocation location = TextureFileList::locateTexture(model, tooLong);
    EXPECT_TRUE(location.storedExists);
    EXPECT_EQ(location.found, QString());
    EXPECT_TRUE(KernelPath::whyRefused(temp.path() + QLatin1Char('/') + tooLong)
                    .startsWith(QLatin1String("File name too long")));
    // Nothing there (no such folder, a name that goes on after a file, a link to nothing): the folder search
    // stands in. A loop the kernel will not go: refused, as the name too long. Something there that is no file
    // to read (a pipe, a device, a folder): it stands, and reading it says what it is.
    ASSERT_TRUE(QFile::link(QStringLiteral("loop"), temp.filePath(QStringLiteral("loop"))));
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("dangling")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nothing"), temp.filePath(QStringLiteral("dangling/tex.png"))));
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.filePath(QStringLiteral("pipe/tex.png"))).constData(), 0644), 0);
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("device")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), temp.filePath(QStringLiteral("device/tex.png"))));
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("folder/tex.png")));
    const struct
    {
        const char* stored;
        bool stands;
    } cases[] = {{"missing/tex.png", false}, {"m.fbx/tex.png", false}, {"dangling/tex.png", false},
                 {"loop/tex.png", true},     {"pipe/tex.png", true},   {"device/tex.png", true},
                 {"folder/tex.png", true}};
    QFile modelFile(model);
    ASSERT_TRUE(modelFile.open(QIODevice::WriteOnly));
    modelFile.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const GraphicsModelFile::TextureLocation found = TextureFileList::locateTexture(model, QLatin1String(c.stored));
        EXPECT_EQ(found.storedExists, c.stands);
        EXPECT_EQ(found.found, c.stands ? QString() : temp.filePath(QStringLiteral("tex.png")));
    }
}

TEST(TextureFiles, ExistingMappingIsUsedWithoutSearch)
{
    QTemporaryDir temp;
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("spider.fbx")), temp.filePath(QStringLiteral("spider.fbx")));
    copyTo(vxtest::dataPath(kSpider + QStringLiteral("drkwood2.jpg")), temp.filePath(QStringLiteral("drkwood2.jpg")));
    Project project;
    const QString model = temp.filePath(QStringLiteral("spider.fbx"));
    auto* saved = new TextureFileMapping(&project, model, model + QStringLiteral(":drkwood2.jpg"));
    saved->setMappedFileName(temp.filePath(QStringLiteral("gone/drkwood2.jpg")));
    project.textureFiles()->addWithoutUndo(saved);
    GraphicsModelFile* file = vxtest::addModel(project, temp.filePath(QStringLiteral("spider.fbx")));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(textureNamed(file, QStringLiteral("drkwood2.jpg"))->fileMapping(), saved);
    EXPECT_EQ(saved->mappedFileName(), temp.filePath(QStringLiteral("gone/drkwood2.jpg")));
}

// A model in a large tree must not hang the load: a link back up the tree and a very deep chain of
// folders end the walk quickly.
TEST(TextureFiles, SearchEndsOnLinkCyclesAndDeepTrees)
{
    QTemporaryDir temp;
    const QString m = temp.filePath(QStringLiteral("m"));
    touch(m + QStringLiteral("/model.fbx"));
    ASSERT_TRUE(QFile::link(m, m + QStringLiteral("/loop")));
    ASSERT_TRUE(QFile::link(temp.path(), m + QStringLiteral("/up")));
    QString deep = temp.filePath(QStringLiteral("textures"));
    for (int level = 0; level < 60; ++level)
        deep += QStringLiteral("/d");
    ASSERT_TRUE(QDir().mkpath(deep));
    touch(deep + QStringLiteral("/buried.png"));
    touch(m + QStringLiteral("/a/b/c/near.png"));

    Project project;
    GraphicsModelFile model(&project);
    model.filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(m + QStringLiteral("/model.fbx")));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(project.textureFiles()->searchMissingFileInDefaultLocations(&model, QStringLiteral("absent.png")),
              QString());
    EXPECT_EQ(project.textureFiles()->searchMissingFileInDefaultLocations(&model, QStringLiteral("buried.png")),
              QString());
    EXPECT_EQ(project.textureFiles()->searchMissingFileInDefaultLocations(&model, QStringLiteral("near.png")),
              m + QStringLiteral("/a/b/c/near.png"));
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(TextureFiles, TrackMappingReportsOnlyFilesNearTheModel)
{
    const QList<QPair<QString, bool>> cases = {
        {QStringLiteral("/p/m/a.png"), true},     {QStringLiteral("/p/m/s/a.png"), true},
        {QStringLiteral("/p/m/s/t/a.png"), true}, {QStringLiteral("/p/m/s/t/u/a.png"), false},
        {QStringLiteral("/p/a.png"), true},       {QStringLiteral("/p/sib/a.png"), true},
        {QStringLiteral("/p/sib/x/a.png"), true}, {QStringLiteral("/p/sib/x/y/a.png"), false},
        {QStringLiteral("/a.png"), false},
    };
    for (const auto& [path, reported] : cases) {
        vxtest::UsageEventRecorder recorder;
        Project project;
        TextureFileMapping mapping(&project, QStringLiteral("/p/m/model.fbx"), QStringLiteral("/p/m/model.fbx:a.png"));
        mapping.setMappedFileName(path);
        EXPECT_EQ(mapping.mappedFileName(), path);
        EXPECT_EQ(mappingEvents(recorder).size(), reported ? 1 : 0) << path.toStdString();
        const int steps = project.undoStack()->count();
        mapping.setMappedFileName(path);
        EXPECT_EQ(mappingEvents(recorder).size(), reported ? 1 : 0);
        EXPECT_EQ(project.undoStack()->count(), steps);
    }
}

TEST(TextureFiles, SaveDropsMappingsOfRemovedModelsAndEmptyIds)
{
    Project project;
    GraphicsModelFile* cube = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    GraphicsModelFile* pbr = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    ASSERT_TRUE(cube && pbr);
    project.textureFiles()->addWithoutUndo(new TextureFileMapping(&project));
    EXPECT_EQ(project.textureFiles()->count(), 5);
    EXPECT_EQ(project.textureFiles()->modelFiles(&project).size(), 4);
    project.graphicsModelFilesProp()->remove(pbr, QStringLiteral("remove"));
    project.textureFiles()->scanProjectRemoveUnusedMappings(&project);
    ASSERT_EQ(project.textureFiles()->count(), 1);
    EXPECT_EQ(project.textureFiles()->at(0)->textureId(),
              cube->filename(false) + QStringLiteral(":cube_basecolor.png"));
}

// Only a texture that is not there is mapped: a pipe named as the texture stands, and reading it says what it
// is, where the file below the folder would be packed in its place.
TEST(TextureFiles, MapMissingTexturesFindsFilesBelowAFolder)
{
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe named as the texture" : "nothing there");
        QTemporaryDir temp;
        copyTo(vxtest::dataPath(kSpider + QStringLiteral("spider.fbx")),
               temp.filePath(QStringLiteral("model/spider.fbx")));
        copyTo(vxtest::dataPath(kSpider + QStringLiteral("drkwood2.jpg")),
               temp.filePath(QStringLiteral("lib/a/drkwood2.jpg")));
        touch(temp.filePath(QStringLiteral("lib/z/other.jpg")));
        ASSERT_TRUE(QFile::link(temp.filePath(QStringLiteral("lib")), temp.filePath(QStringLiteral("lib/a/loop"))));
        const QString named = temp.filePath(QStringLiteral("model/drkwood2.jpg"));
        if (pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0644), 0);
        }
        Project project;
        GraphicsModelFile* spider = vxtest::addModel(project, temp.filePath(QStringLiteral("model/spider.fbx")));
        ASSERT_NE(spider, nullptr);
        Texture* wood = textureNamed(spider, QStringLiteral("drkwood2.jpg"));
        Texture* skin = textureNamed(spider, QStringLiteral("SpiderTex.jpg"));
        ASSERT_TRUE(wood && skin);
        ASSERT_EQ(QFileInfo::exists(wood->fileName(false)), pipe);
        project.textureFiles()->mapMissingTextures(&project, temp.filePath(QStringLiteral("lib")));
        EXPECT_EQ(wood->fileName(false), pipe ? named : temp.filePath(QStringLiteral("lib/a/drkwood2.jpg")));
        EXPECT_EQ(skin->fileMapping()->mappedFileName(), QString());
    }
}

// A model loaded with a stop check ends its folder search once a stop is requested, so that a run
// stops within a model whose missing textures would each walk many folders.
TEST(TextureFiles, SearchEndsOnAStopRequest)
{
    QTemporaryDir temp;
    const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
    copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), model);
    const QString found = temp.filePath(QStringLiteral("textures/cube_basecolor.png"));
    copyTo(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")), found);

    class Stop : public IAbortCheck
    {
    public:
        int shouldAbort() const override { return ++asked, 1; }
        mutable int asked = 0;
    };
    const Stop stop;
    Project stopped;
    GraphicsModelFile stoppedFile(&stopped);
    // Read without the check, which would end the read itself: only the search after it is asked.
    ASSERT_TRUE(stoppedFile.load(GraphicsModelFile::importFile(&stopped, model), &stop));
    EXPECT_GT(stop.asked, 0);
    EXPECT_EQ(stoppedFile.scene()->allTextures().constFirst()->fileName(false),
              stoppedFile.scene()->allTextures().constFirst()->origFileName());

    Project project;
    GraphicsModelFile file(&project);
    ASSERT_TRUE(file.load(model));
    EXPECT_EQ(file.scene()->allTextures().constFirst()->fileName(false), found);
}

// Models that come and go, by loads, clones, removals, undo and redo: every texture gets the mapping a
// walk of the whole list would find, and the list is indexed once for all of them, not once per model.
TEST(TextureFiles, MappingsAreFoundAsModelsComeAndGoWithOneIndexOfTheList)
{
    QTemporaryDir temp;
    constexpr int kModels = 6;
    copyTo(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
           temp.filePath(QStringLiteral("textures/cube_basecolor.png")));
    QStringList paths;
    for (int i = 0; i < kModels; ++i) {
        paths.append(temp.filePath(QStringLiteral("cube%1.fbx").arg(i)));
        copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), paths.last());
    }
    Project project;
    const TextureFileList* list = project.textureFiles();
    // What a walk from the end of the list finds: a project file may list an id twice.
    const auto walked = [list](const QString& id) -> TextureFileMapping* {
        for (int i = list->count() - 1; i >= 0; --i)
            if (list->at(i)->textureId() == id)
                return list->at(i);
        return nullptr;
    };
    const auto expectFound = [&](GraphicsModelFile* file, const char* when) {
        for (Texture* texture : file->scene()->allTextures()) {
            EXPECT_NE(texture->fileMapping(), nullptr) << when;
            EXPECT_EQ(texture->fileMapping(), walked(texture->textureId())) << when;
        }
    };

    QList<GraphicsModelFile*> files;
    for (const QString& path : std::as_const(paths))
        files.append(vxtest::addModel(project, path));
    ASSERT_FALSE(files.contains(nullptr));
    EXPECT_EQ(list->count(), kModels);
    for (GraphicsModelFile* file : std::as_const(files)) {
        expectFound(file, "loaded");
        expectFound(file->clone().data(), "cloned");
    }
    EXPECT_EQ(list->indexBuilds(), 1);

    // A removed model's mapping goes when unused ones are dropped; loaded again, it gets a new one.
    project.graphicsModelFilesProp()->remove(files.last(), QStringLiteral("remove model"));
    project.textureFiles()->scanProjectRemoveUnusedMappings(&project);
    EXPECT_EQ(list->count(), kModels - 1);
    GraphicsModelFile* again = vxtest::addModel(project, paths.last());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(list->count(), kModels);
    expectFound(again, "loaded again");

    // Undone, the add and its mapping go, and a clone made meanwhile makes its own; redone, both are back.
    project.undoStack()->undo();
    project.undoStack()->undo();
    EXPECT_EQ(list->count(), kModels - 1);
    const QSharedPointer<GraphicsModelFile> clone = again->clone();
    for (Texture* texture : clone->scene()->allTextures()) {
        EXPECT_NE(texture->fileMapping(), nullptr);
        EXPECT_EQ(walked(texture->textureId()), nullptr);
    }
    project.undoStack()->redo();
    project.undoStack()->redo();
    EXPECT_EQ(list->count(), kModels);
    expectFound(again, "redone");
    expectFound(again->clone().data(), "cloned when redone");
    // A project file may list an id twice: the later mapping wins.
    auto* twice = new TextureFileMapping(&project, list->at(0)->modelFileName(), list->at(0)->textureId());
    project.textureFiles()->addWithoutUndo(twice);
    expectFound(files.first()->clone().data(), "listed twice");
}
