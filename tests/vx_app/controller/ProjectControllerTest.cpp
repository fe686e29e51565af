// The window's project controller: adding model files and folders, the failed-files message, usage
// events, saving and opening projects, removing model files and the modified state.
#include "../AppTestSupport.h"
#include "../ReadGate.h"
#include "ChildProcesses.h"
#include "CostlyDrawings.h"
#include "IslandModel.h"
#include "LargeModel.h"
#include "LocalHttpServer.h"
#include "RefusedTextures.h"
#include "TexturedQuad.h"
#include "UsageEventRecorder.h"

#include "app/controller/ItemSelectionModel.h"
#include "app/controller/ProjectController.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/metrics/Metrics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace vx;

using namespace apptest;

namespace {

const QString cube = QStringLiteral("blender_cube_png/blender_cube_png.fbx");
const QString multiMaterial = QStringLiteral("blender_multi_material/blender_multi_material.fbx");

// startLoadingProject, waiting for the project file's read: the project it opened, its models loading;
// null when it did not open.
// The processor time a thread has taken, in milliseconds.
qint64 threadMilliseconds(clockid_t clock)
{
    timespec time{};
    if (::clock_gettime(clock, &time) != 0)
        return -1;
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Follows the read of one file on the pool thread that reads it: the processor time that thread has
// taken since the read began, which a busy machine does not stretch as it does the wall time.
class ReadWork
{
public:
    explicit ReadWork(const QString& file)
    {
        path() = QFileInfo(file).absoluteFilePath();
        began().store(-1);
        ProjectController::setReadHook(&note);
    }
    ~ReadWork() { ProjectController::setReadHook(nullptr); }
    ReadWork(const ReadWork&) = delete;
    ReadWork& operator=(const ReadWork&) = delete;

    // Milliseconds of processor time since the read began; -1 before it began.
    qint64 spent() const
    {
        const qint64 start = began().load();
        return start < 0 ? -1 : threadMilliseconds(clock()) - start;
    }

private:
    static QString& path()
    {
        static QString instance;
        return instance;
    }
    static clockid_t& clock()
    {
        static clockid_t instance{};
        return instance;
    }
    static std::atomic<qint64>& began()
    {
        static std::atomic<qint64> instance{-1};
        return instance;
    }
    static void note(const QString& read, const IAbortCheck*)
    {
        if (QFileInfo(read).absoluteFilePath() != path() || ::pthread_getcpuclockid(::pthread_self(), &clock()) != 0)
            return;
        began().store(threadMilliseconds(clock()));
    }
};

QSharedPointer<Project> startLoadingOnceRead(ProjectController& controller, const QString& file)
{
    QSignalSpy read(&controller, &ProjectController::projectFileRead);
    controller.startLoadingProject(file);
    if (!read.wait(30000) || !read.at(0).at(0).toString().isEmpty() || read.at(0).at(1).toBool())
        return {};
    return controller.project();
}

class ProjectControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        controller.newProject();
    }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    // An empty file, its folders made as needed.
    void touch(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A real FBX model under another name (its textures are not beside it).
    void copyModel(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        ASSERT_TRUE(QFile::copy(vxtest::fixturePath(cube), path(relative)));
    }
    // The folder of the failed-files example: a model, a file of another 3D format and a text file.
    void makeMixedFolder() const
    {
        copyModel(QStringLiteral("drop/a.fbx"));
        touch(QStringLiteral("drop/b.obj"));
        touch(QStringLiteral("drop/notes.txt"));
    }
    QString addFailure(const QStringList& paths)
    {
        try {
            controller.addModelFiles(paths);
        } catch (const Error& error) {
            return error.toString();
        }
        return QString();
    }
    Project* project() const { return controller.project().data(); }

    QTemporaryDir dir;
    ProjectController controller;
};

TEST_F(ProjectControllerTest, FolderWithOtherFormatsAddsFbxAndListsTheRest)
{
    makeMixedFolder();
    vxtest::UsageEventRecorder events;
    const QString message = addFailure({path(QStringLiteral("drop"))});

    EXPECT_EQ(message, QStringLiteral("Failed to add following files:\n\n") + path(QStringLiteral("drop"))
                           + QStringLiteral("/b.obj\n\n(Only FBX model files supported)"));
    ASSERT_EQ(project()->graphicsModelFiles(true).size(), 1);
    EXPECT_EQ(project()->graphicsModelFiles(true)[0]->filename(true), QStringLiteral("a.fbx"));
    EXPECT_EQ(events.names(), (QStringList{QStringLiteral("model file dropped"), QStringLiteral("model file dropped"),
                                           QStringLiteral("model file added")}));
    EXPECT_EQ(events.properties(0).value(QStringLiteral("type")).toString(), QStringLiteral("fbx"));
    EXPECT_EQ(events.properties(1).value(QStringLiteral("type")).toString(), QStringLiteral("obj"));
    EXPECT_EQ(events.properties(2).value(QStringLiteral("error")).toString(), QStringLiteral("none"));
    EXPECT_TRUE(controller.isModified());
}

// A pipe that nobody writes to, or a device, named as a model or as its texture, must not block adding. Pipes and
// devices named as models fail at once; a model whose texture is a pipe is added, with that texture unreadable.
TEST_F(ProjectControllerTest, PipesAndDevicesDoNotBlockAdding)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.fbx"))).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), path(QStringLiteral("random.fbx"))));
    const QString message = addFailure({path(QStringLiteral("pipe.fbx")), path(QStringLiteral("random.fbx"))});
    // Each path is followed by its cause.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to add following files:\n\n")
                                   + path(QStringLiteral("pipe.fbx")) + QStringLiteral("\n    ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("not a regular file (a pipe)"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1Char('\n') + path(QStringLiteral("random.fbx")) + QStringLiteral("\n    ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("not a regular file (a device)"))) << message.toStdString();
    EXPECT_TRUE(project()->graphicsModelFiles(true).isEmpty());

    copyModel(QStringLiteral("piped/model.fbx"));
    QDir().mkpath(path(QStringLiteral("piped/textures")));
    const QString texture = path(QStringLiteral("piped/textures/cube_basecolor.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(texture).constData(), 0644), 0);
    EXPECT_TRUE(addFailure({path(QStringLiteral("piped/model.fbx"))}).isEmpty());
    ASSERT_EQ(project()->graphicsModelFiles(true).size(), 1);
    EXPECT_TRUE(ImageCache::failure(texture).contains(QStringLiteral("not a regular file (a pipe)")))
        << qPrintable(ImageCache::failure(texture));
}

// The window's way: read on a pool thread, attached on this one in path order (files given before the
// files of folders), one request after the other, with addModelFiles' message; a read for a project replaced meanwhile
// adds nothing.
TEST_F(ProjectControllerTest, AddingInTheBackgroundKeepsThePathOrderAndTheMessage)
{
    makeMixedFolder();
    QStringList errors;
    QList<int> counts;
    QObject receiver; // destroyed before the lists it fills, and the connection with it
    QObject::connect(&controller, &ProjectController::modelFilesAdded, &receiver,
                     [&](const QList<GraphicsModelFile*>& added, const QString& error) {
                         counts.append(int(added.size())); // clazy:exclude=lambda-in-connect
                         errors.append(error);             // clazy:exclude=lambda-in-connect
                     });
    controller.startAddingModelFiles({path(QStringLiteral("drop")), vxtest::fixturePath(multiMaterial)});
    controller.startAddingModelFiles({vxtest::fixturePath(cube)});
    EXPECT_TRUE(controller.isAddingModelFiles());
    EXPECT_TRUE(project()->graphicsModelFiles(true).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 2; }, 30000));
    EXPECT_FALSE(controller.isAddingModelFiles());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(
        errors[0].startsWith(QStringLiteral("Failed to add following files:\n\n") + path(QStringLiteral("drop/b.obj"))))
        << qPrintable(errors[0]);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("\n\n(Only FBX model files supported)"))) << qPrintable(errors[0]);
    EXPECT_TRUE(errors[1].isEmpty());
    EXPECT_EQ(counts, (QList<int>{2, 1}));
    QStringList names;
    for (GraphicsModelFile* file : project()->graphicsModelFiles(true))
        names.append(file->filename(true));
    EXPECT_EQ(names,
              (QStringList{QFileInfo(multiMaterial).fileName(), QStringLiteral("a.fbx"), QFileInfo(cube).fileName()}));

    const QSharedPointer<Project> before = controller.project();
    controller.startAddingModelFiles({vxtest::fixturePath(cube)});
    controller.newProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 3; }, 30000));
    EXPECT_EQ(before->graphicsModelFiles(true).size(), 3);
    EXPECT_TRUE(project()->graphicsModelFiles(true).isEmpty());
    // Named as not added.
    EXPECT_EQ(errors[2], QStringLiteral("Failed to add following files:\n\n")
                             + ProjectController::shownPath(vxtest::fixturePath(cube))
                             + QStringLiteral("\n    not added: another project was opened in the window"));
}

// Regression: models asked for while a project file was read were read for the project it replaced, and
// dropped without a word once it opened. They wait for the read, and go to the project it opens.
TEST_F(ProjectControllerTest, AnAddAskedForWhileAProjectFileIsReadGoesToTheProjectItOpens)
{
    ASSERT_EQ(controller.addModelFiles({vxtest::fixturePath(cube)}).size(), 1);
    const QString file = path(QStringLiteral("opened.vx3d"));
    controller.saveProject(file);

    ProjectController reader;
    reader.newProject();
    QStringList errors;
    QObject receiver;
    QObject::connect(&reader, &ProjectController::modelFilesAdded, &receiver,
                     [&](const QList<GraphicsModelFile*>&, const QString& error) {
                         errors.append(error); // clazy:exclude=lambda-in-connect
                     });
    ReadGate gate({file});
    reader.startLoadingProject(file);
    ASSERT_TRUE(gate.waitForHeld());
    reader.startAddingModelFiles({vxtest::fixturePath(multiMaterial)});
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isAddingModelFiles() && !errors.isEmpty(); }, 30000));

    EXPECT_EQ(errors, QStringList{QString()});
    QStringList names;
    for (GraphicsModelFile* model : reader.project()->graphicsModelFiles(true))
        names.append(model->filename(true));
    EXPECT_EQ(names, (QStringList{QFileInfo(cube).fileName(), QFileInfo(multiMaterial).fileName()}));
    EXPECT_EQ(reader.project()->filename()->value(), file);
}

TEST_F(ProjectControllerTest, SuffixDecidesWhatIsLoadedRefusedOrIgnored)
{
    copyModel(QStringLiteral("UPPER.FBX"));
    copyModel(QStringLiteral("backup.fbx.bak"));
    touch(QStringLiteral("scene.GLTF"));
    touch(QStringLiteral("noSuffix"));
    vxtest::UsageEventRecorder events;
    const QString missing = path(QStringLiteral("missing.fbx"));

    const QString message = addFailure({path(QStringLiteral("UPPER.FBX")), path(QStringLiteral("backup.fbx.bak")),
                                        path(QStringLiteral("noSuffix")), path(QStringLiteral("scene.GLTF")), missing});

    EXPECT_EQ(message, QStringLiteral("Failed to add following files:\n\n") + path(QStringLiteral("scene.GLTF"))
                           + QLatin1Char('\n') + missing
                           + QStringLiteral("\n    File not found\n\n(Only FBX model files supported)"));
    ASSERT_EQ(project()->graphicsModelFiles(true).size(), 1);
    EXPECT_EQ(project()->graphicsModelFiles(true)[0]->filename(true), QStringLiteral("UPPER.FBX"));
    EXPECT_EQ(events.names(), (QStringList{QStringLiteral("model file dropped"), QStringLiteral("model file dropped"),
                                           QStringLiteral("model file dropped"), QStringLiteral("model file added"),
                                           QStringLiteral("model file added")}));
    EXPECT_EQ(events.properties(1).value(QStringLiteral("type")).toString(), QStringLiteral("gltf"));
    const QJsonObject failedLoad = events.properties(4);
    EXPECT_EQ(failedLoad.value(QStringLiteral("error")).toString(), QStringLiteral("load error"));
    EXPECT_EQ(failedLoad.value(QStringLiteral("found texture ratio")).toInt(-1), 0);
}

TEST_F(ProjectControllerTest, MissingFbxAloneFailsWithoutFormatNote)
{
    const QString missing = path(QStringLiteral("missing.fbx"));
    EXPECT_EQ(addFailure({missing}),
              QStringLiteral("Failed to add following files:\n\n") + missing + QStringLiteral("\n    File not found"));
    EXPECT_TRUE(project()->graphicsModelFiles(true).isEmpty());
    EXPECT_FALSE(controller.isModified());
}

// A damaged model: under its path the load error's cause, with the place of the fault in the file.
TEST_F(ProjectControllerTest, DamagedFbxFilesAreListedWithTheirCauses)
{
    QFile original(vxtest::fixturePath(cube));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray model = original.readAll();
    ASSERT_GT(model.size(), 2000);
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString cause; // the start of the cause
    } cases[] = {
        {"text named .fbx", "These are my notes, not a model.\n", QStringLiteral("expected a node name")},
        {"cut to 2,000 bytes", model.left(2000), QStringLiteral("the file is cut short: record at offset ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = path(QString::fromLatin1(c.name) + QStringLiteral(".fbx"));
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        const QString message = addFailure({damaged});
        const QString head = QStringLiteral("Failed to add following files:\n\n") + damaged + QStringLiteral("\n    ");
        ASSERT_TRUE(message.startsWith(head)) << message.toStdString();
        const QString cause = message.mid(head.size());
        EXPECT_TRUE(cause.startsWith(c.cause)) << cause.toStdString();
        EXPECT_TRUE(cause.contains(QStringLiteral("offset "))) << cause.toStdString();
        EXPECT_FALSE(cause.contains(QLatin1Char('\n'))) << cause.toStdString();
    }
    EXPECT_TRUE(project()->graphicsModelFiles(true).isEmpty());
}

TEST_F(ProjectControllerTest, FoundTextureRatioCountsReadableDistinctFiles)
{
    vxtest::UsageEventRecorder events;
    const QList<GraphicsModelFile*> added = controller.addModelFiles({vxtest::fixturePath(multiMaterial)});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(events.properties(1).value(QStringLiteral("found texture ratio")).toInt(), 100);

    // One of the three texture files goes missing: 2/3 x 10 = 6.67, rounded to 7.
    const QList<Texture*> textures = added[0]->scene()->allTextures();
    ASSERT_EQ(textures.size(), 3);
    textures[0]->fileMapping()->setMappedFileName(path(QStringLiteral("gone.png")));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second attempt finds the missing file's failed read in the image cache: still missing.
        ProjectController::trackAddFile(added[0]);
        EXPECT_EQ(events.properties(events.count() - 1).value(QStringLiteral("found texture ratio")).toInt(), 70);
    }
}

TEST_F(ProjectControllerTest, FoldersExpandLevelByLevelSkippingHiddenEntries)
{
    touch(QStringLiteral("top/B.txt"));
    touch(QStringLiteral("top/a/deep/c.txt"));
    touch(QStringLiteral("top/a/d.txt"));
    touch(QStringLiteral("top/.hidden.fbx"));
    touch(QStringLiteral("top/.hiddenDir/e.fbx"));
    QDir().mkpath(path(QStringLiteral("top/empty")));
    touch(QStringLiteral("single.fbx"));

    const QStringList expanded = ProjectController::replaceDirectoriesByContent(
        {path(QStringLiteral("top")), path(QStringLiteral("single.fbx")), path(QStringLiteral("nothing"))});

    const QString top = path(QStringLiteral("top"));
    EXPECT_EQ(expanded, (QStringList{path(QStringLiteral("single.fbx")), path(QStringLiteral("nothing")),
                                     top + QStringLiteral("/B.txt"), top + QStringLiteral("/a/d.txt"),
                                     top + QStringLiteral("/a/deep/c.txt")}));
}

TEST_F(ProjectControllerTest, SymbolicLinkLoopIsExpandedOnce)
{
    copyModel(QStringLiteral("loop/a.fbx"));
    touch(QStringLiteral("loop/sub/b.txt"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("loop")), path(QStringLiteral("loop/sub/back"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("loop/sub")), path(QStringLiteral("loop/sideways"))));

    // "sideways" sorts before "sub": the folder is listed where it is met first.
    const QString loop = path(QStringLiteral("loop"));
    EXPECT_EQ(ProjectController::replaceDirectoriesByContent({loop}).join(QLatin1Char('\n')).toStdString(),
              (QStringList{loop + QStringLiteral("/a.fbx"), loop + QStringLiteral("/sideways/b.txt")})
                  .join(QLatin1Char('\n'))
                  .toStdString());

    EXPECT_EQ(controller.addModelFiles({loop}).size(), 1);
    EXPECT_EQ(project()->graphicsModelFiles(true).size(), 1);
}

// A model's path comes from the project, which may be anyone's: the load's message shows it as one line,
// cut, and no cause repeats it whole.
TEST_F(ProjectControllerTest, AModelPathFromAProjectIsShownAsOneShortLine)
{
    const QString model = path(QStringLiteral("gone/")) + QString(5000, QLatin1Char('n'))
                          + QStringLiteral("\nforged.fbx");
    const QString file = path(QStringLiteral("p.vx3d"));
    QFile project(file);
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write("<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\"><model_files><model_file><filename>"
                  + model.toUtf8() + "</filename></model_file></model_files></vellumix3d_project>\n");
    project.close();

    ProjectController reopened;
    QStringList errors;
    QObject receiver;
    QObject::connect(&reopened, &ProjectController::projectLoaded, &receiver,
                     [&](const QString& error) { errors.append(error); }); // clazy:exclude=lambda-in-connect
    reopened.startLoadingProject(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 30000));
    const QStringList lines = errors[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << qPrintable(errors[0].left(2000));
    EXPECT_EQ(lines[2], TerminalText::shownName(model, ProjectController::kMaxShownPathChars));
    EXPECT_TRUE(lines[2].contains(QChar(0x2026)));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("n\\x0Aforged.fbx"))) << lines[2].toStdString();
    EXPECT_LT(errors[0].size(), 1000);
}

TEST_F(ProjectControllerTest, SavedProjectOpensAgainUnmodified)
{
    ASSERT_EQ(controller.addModelFiles({vxtest::fixturePath(cube), vxtest::fixturePath(multiMaterial)}).size(), 2);
    EXPECT_TRUE(controller.isModified());
    const QString file = path(QStringLiteral("p.vx3d"));
    controller.saveProject(file);
    EXPECT_FALSE(controller.isModified());
    EXPECT_EQ(project()->filename()->value(), file);

    ProjectController reopened;
    reopened.newProject();
    const QSharedPointer<Project> loaded = reopened.loadProject(file, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(reopened.project(), loaded);
    EXPECT_EQ(reopened.itemSelectionModel()->project(), loaded.data());
    EXPECT_FALSE(reopened.isModified());
    EXPECT_EQ(loaded->undoStack()->count(), 0);
    const QList<GraphicsModelFile*> files = loaded->graphicsModelFiles(false);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0]->filename(false), QDir::cleanPath(vxtest::fixturePath(cube)));
    EXPECT_EQ(files[1]->filename(false), QDir::cleanPath(vxtest::fixturePath(multiMaterial)));
    EXPECT_EQ(files[1]->scene()->allTextures().size(), 3);
    EXPECT_EQ(loaded->textureFiles()->count(), project()->textureFiles()->count());
}

// Regression: Save As into a folder not there yet, below a link, stored the model reached through the link
// by its whole name, and the project lost it once its tree moved. The name is the one a save into the made
// folder stores, and the moved tree opens its model.
TEST_F(ProjectControllerTest, AProjectSavedIntoAFolderNotThereYetOpensItsModelOnceItsTreeMoved)
{
    copyModel(QStringLiteral("T/real/pdir/sub/a.fbx"));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/pdir"), path(QStringLiteral("T/plink"))));
    ASSERT_EQ(controller.addModelFiles({path(QStringLiteral("T/plink/sub/a.fbx"))}).size(), 1);
    const QString file = path(QStringLiteral("T/plink/new/sub/p.vx3d"));
    controller.saveProject(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray stored = saved.readAll();
    saved.close();
    controller.saveProject(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.toStdString(), saved.readAll().toStdString());
    EXPECT_FALSE(stored.contains(QFile::encodeName(dir.path())));

    ASSERT_TRUE(QDir().rename(path(QStringLiteral("T")), path(QStringLiteral("M"))));
    const QSharedPointer<Project> loaded = controller.loadProject(path(QStringLiteral("M/plink/new/sub/p.vx3d")),
                                                                  nullptr);
    ASSERT_TRUE(loaded);
    const QList<GraphicsModelFile*> files = loaded->graphicsModelFiles(false);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]->filename(false)).canonicalFilePath(),
              QFileInfo(path(QStringLiteral("M/real/pdir/sub/a.fbx"))).canonicalFilePath());
}

TEST_F(ProjectControllerTest, ModelThatCannotBeLoadedStaysInOpenedProject)
{
    copyModel(QStringLiteral("moving/a.fbx"));
    ASSERT_EQ(controller.addModelFiles({path(QStringLiteral("moving/a.fbx"))}).size(), 1);
    const QString file = path(QStringLiteral("p.vx3d"));
    controller.saveProject(file);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("moving/a.fbx"))));

    const QSharedPointer<Project> loaded = controller.loadProject(file, nullptr);
    ASSERT_EQ(loaded->graphicsModelFiles(true).size(), 1);
    EXPECT_TRUE(loaded->graphicsModelFiles(false).isEmpty());
    EXPECT_FALSE(controller.isModified());
}

// The window's road: the file at once, the models read on the pool and attached as they come, as a
// synchronous open leaves them; failures listed with their causes; models added meanwhile follow the load.
TEST_F(ProjectControllerTest, LoadingInTheBackgroundEndsAsTheSynchronousOpenAndAddsWaitForIt)
{
    copyModel(QStringLiteral("moving/a.fbx"));
    touch(QStringLiteral("damaged.fbx"));
    ASSERT_EQ(controller
                  .addModelFiles({vxtest::fixturePath(multiMaterial), path(QStringLiteral("moving/a.fbx")),
                                  vxtest::fixturePath(cube)})
                  .size(),
              3);
    // Named by the project, though it never loaded.
    auto* damaged = new GraphicsModelFile(project());
    damaged->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(path(QStringLiteral("damaged.fbx"))));
    project()->graphicsModelFilesProp()->add(damaged, QString());
    const QString file = path(QStringLiteral("p.vx3d"));
    controller.saveProject(file);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("moving/a.fbx"))));

    ProjectController reopened;
    QList<int> progress;
    QStringList errors;
    bool modifiedWhenLoaded = true;
    QObject receiver;
    QObject::connect(&reopened, &ProjectController::modelFileLoaded, &receiver,
                     [&](int done, int) { progress.append(done); }); // clazy:exclude=lambda-in-connect
    QObject::connect(&reopened, &ProjectController::projectLoaded, &receiver, [&](const QString& error) {
        errors.append(error);                       // clazy:exclude=lambda-in-connect
        modifiedWhenLoaded = reopened.isModified(); // clazy:exclude=lambda-in-connect
    });
    const QSharedPointer<Project> loading = startLoadingOnceRead(reopened, file);
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(reopened.isLoadingProject());
    EXPECT_EQ(loading->graphicsModelFiles(true).size(), 4);
    EXPECT_FALSE(reopened.isModified());
    const QString added = path(QStringLiteral("later/b.fbx"));
    copyModel(QStringLiteral("later/b.fbx"));
    reopened.startAddingModelFiles({added});
    EXPECT_TRUE(reopened.isAddingModelFiles());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !reopened.isAddingModelFiles(); }, 30000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(modifiedWhenLoaded);
    EXPECT_EQ(progress.constLast(), 4);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Failed to load following files:\n\n")
                                     + path(QStringLiteral("moving/a.fbx")) + QStringLiteral("\n    File not found\n")
                                     + path(QStringLiteral("damaged.fbx")) + QStringLiteral("\n    ")))
        << qPrintable(errors[0]);

    ProjectController synchronous;
    const QSharedPointer<Project> expected = synchronous.loadProject(file, nullptr);
    QStringList loadedNames;
    QStringList expectedNames;
    for (GraphicsModelFile* model : loading->graphicsModelFiles(true))
        loadedNames.append(model->filename(false) + (model->scene() ? QString() : QStringLiteral(" (unloaded)")));
    for (GraphicsModelFile* model : expected->graphicsModelFiles(true))
        expectedNames.append(model->filename(false) + (model->scene() ? QString() : QStringLiteral(" (unloaded)")));
    EXPECT_EQ(loadedNames, expectedNames + QStringList{added});
    EXPECT_TRUE(reopened.isModified());
}

TEST_F(ProjectControllerTest, NonProjectXmlIsRefusedAndProjectStays)
{
    ASSERT_EQ(controller.addModelFiles({vxtest::fixturePath(cube)}).size(), 1);
    const QSharedPointer<Project> before = controller.project();
    GraphicsModelFile* model = before->graphicsModelFiles(true)[0];
    controller.itemSelectionModel()->setSelectedProperties({model});

    const QString xml = path(QStringLiteral("other.xml"));
    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<library><book title=\"x\"/></library>\n");
    file.close();

    try {
        controller.loadProject(xml, nullptr);
        ADD_FAILURE() << "the file was taken as a project";
    } catch (const Error& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("'%1' is not a Vellumix3D project file").arg(xml));
    }
    EXPECT_EQ(controller.project(), before);
    EXPECT_EQ(controller.itemSelectionModel()->project(), before.data());
    EXPECT_EQ(controller.itemSelectionModel()->selectedProperties<GraphicsModelFile>(),
              QList<GraphicsModelFile*>{model});
    EXPECT_TRUE(controller.isModified());
}

TEST_F(ProjectControllerTest, FailedSaveLeavesProjectModified)
{
    ASSERT_EQ(controller.addModelFiles({vxtest::fixturePath(cube)}).size(), 1);
    touch(QStringLiteral("plain"));
    const QString file = path(QStringLiteral("plain/p.vx3d"));
    EXPECT_THROW(controller.saveProject(file), Error);
    EXPECT_TRUE(controller.isModified());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ProjectControllerTest, RemovingSelectedModelsEmptiesSelectionFirst)
{
    const QList<GraphicsModelFile*> added = controller.addModelFiles(
        {vxtest::fixturePath(cube), vxtest::fixturePath(multiMaterial)});
    ASSERT_EQ(added.size(), 2);
    controller.saveProject(path(QStringLiteral("p.vx3d")));
    const int steps = project()->undoStack()->count();
    ItemSelectionModel* selection = controller.itemSelectionModel().data();
    selection->setSelectedProperties({added[0], added[1]});

    int filesWhenAnnounced = -1;
    QObject receiver; // destroyed before the count it sets, and the connection with it
    QObject::connect(selection, &ItemSelectionModel::selectionChanged, &receiver,
                     [&](const QSet<Property*>&, const QSet<Property*>& now) {
                         const int files = int(project()->graphicsModelFiles(true).size());
                         if (now.isEmpty())
                             filesWhenAnnounced = files; // clazy:exclude=lambda-in-connect
                     });
    controller.deleteSelectedModelFiles();

    EXPECT_EQ(filesWhenAnnounced, 2);
    EXPECT_TRUE(project()->graphicsModelFiles(true).isEmpty());
    EXPECT_EQ(project()->undoStack()->count(), steps + 2);
    EXPECT_EQ(project()->undoStack()->text(steps + 1), QStringLiteral("remove model"));
    EXPECT_EQ(project()->textureFiles()->count(), 0);
    EXPECT_TRUE(controller.isModified());

    // Nothing selected: nothing happens.
    controller.deleteSelectedModelFiles();
    EXPECT_EQ(project()->undoStack()->count(), steps + 2);
}

// Removing models of an opened project (its undo stack empty) drops the mappings no model uses any
// more; undoing the removal brings them back with the models, whose textures point at them.
TEST_F(ProjectControllerTest, UndoingARemovalBringsTheModelsMappingsBack)
{
    ASSERT_EQ(controller.addModelFiles({vxtest::fixturePath(cube), vxtest::fixturePath(multiMaterial)}).size(), 2);
    const QString file = path(QStringLiteral("p.vx3d"));
    controller.saveProject(file);
    ProjectController reopened;
    const QSharedPointer<Project> loaded = reopened.loadProject(file, nullptr);
    const QList<GraphicsModelFile*> files = loaded->graphicsModelFiles(false);
    ASSERT_EQ(files.size(), 2);
    const int mappings = loaded->textureFiles()->count();
    reopened.itemSelectionModel()->setSelectedProperties({files[0], files[1]});
    reopened.deleteSelectedModelFiles();
    EXPECT_EQ(loaded->textureFiles()->count(), 0);
    loaded->undoStack()->undo();
    loaded->undoStack()->undo();
    ASSERT_EQ(loaded->graphicsModelFiles(false), files);
    EXPECT_EQ(loaded->textureFiles()->count(), mappings);
    for (GraphicsModelFile* back : files) {
        for (Texture* texture : back->scene()->allTextures())
            EXPECT_EQ(texture->fileMapping(), loaded->textureFiles()->mappingFor(texture->textureId()));
    }
    // Redone, the mappings go again.
    loaded->undoStack()->redo();
    loaded->undoStack()->redo();
    EXPECT_EQ(loaded->textureFiles()->count(), 0);
}

// The records that reach the metrics service, in the order they were raised.
class ProjectControllerMetricsTest : public ProjectControllerTest
{
protected:
    void SetUp() override
    {
        ProjectControllerTest::SetUp();
        QSettings().clear();
        GSettings settings;
        settings.setValue(QStringLiteral("metrics/endpoint"),
                          QStringLiteral("http://127.0.0.1:%1/p").arg(server.port()));
        settings.setStatisticsUUID(QStringLiteral("0123456789abcdef0123456789abcdef"));
        settings.setSendStatisticsEnabled(true);
        Metrics::createInstance(QStringLiteral("30261568"));
        Metrics::instance()->initNetworkAccessManager();
    }
    void TearDown() override
    {
        Metrics::deleteInstance();
        QSettings().clear();
    }

    LocalHttpServer server;
};

TEST_F(ProjectControllerMetricsTest, EventsReachServiceInOrder)
{
    makeMixedFolder();
    addFailure({path(QStringLiteral("drop"))});

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 3; }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(server.requests().size(), 3);
    QList<QJsonObject> records;
    for (const LocalHttpServer::Request& request : server.requests())
        records.append(QJsonDocument::fromJson(request.body).object());
    // Requests may overtake each other on the wire; the time stamps keep the order of submission.
    std::sort(records.begin(), records.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("ts")).toDouble() < b.value(QStringLiteral("ts")).toDouble();
    });
    QStringList seen;
    for (const QJsonObject& record : records)
        seen.append(record.value(QStringLiteral("e")).toString() + QLatin1Char(' ')
                    + QString::fromUtf8(
                        QJsonDocument(record.value(QStringLiteral("p")).toObject()).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("model file dropped {\"type\":\"fbx\"}"),
                                 QStringLiteral("model file dropped {\"type\":\"obj\"}"),
                                 QStringLiteral("model file added {\"error\":\"none\",\"found texture ratio\":0}")}));
}

} // namespace

// A project names models up to a memory budget: those past it are not read, stay in the project
// unloaded and are listed with the cause, in the window's load as in the synchronous one.
TEST_F(ProjectControllerTest, ModelsPastTheProjectsMemoryBudgetStayUnloadedWithTheirCause)
{
    ASSERT_EQ(controller.addModelFiles({vxtest::fixturePath(cube), vxtest::fixturePath(multiMaterial)}).size(), 2);
    const qint64 first = project()->graphicsModelFiles(true).constFirst()->loadedMemory();
    ASSERT_GT(first, 0);
    const QString file = path(QStringLiteral("p.vx3d"));
    controller.saveProject(file);

    ProjectController reopened;
    reopened.setModelMemoryLimit(first);
    QStringList errors;
    QObject receiver;
    QObject::connect(&reopened, &ProjectController::projectLoaded, &receiver,
                     [&](const QString& error) { errors.append(error); }); // clazy:exclude=lambda-in-connect
    const QSharedPointer<Project> loading = startLoadingOnceRead(reopened, file);
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 30000));
    const QList<GraphicsModelFile*> models = loading->graphicsModelFiles(true);
    ASSERT_EQ(models.size(), 2);
    EXPECT_NE(models.at(0)->scene(), nullptr);
    EXPECT_EQ(models.at(1)->scene(), nullptr);
    EXPECT_TRUE(errors[0].contains(models.at(1)->filename(false) + QStringLiteral("\n    ")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("the limit for one project"))) << qPrintable(errors[0]);

    ProjectController synchronous;
    synchronous.setModelMemoryLimit(first);
    const QList<GraphicsModelFile*> expected = synchronous.loadProject(file, nullptr)->graphicsModelFiles(true);
    ASSERT_EQ(expected.size(), 2);
    EXPECT_NE(expected.at(0)->scene(), nullptr);
    EXPECT_EQ(expected.at(1)->scene(), nullptr);
}

// A window that goes, or opens another project, while its project reads a large model waits for that
// read: the drop ends it under way, not once the model is read. The drop comes a fifth of the read's
// processor time into it, and the end is waited for, however busy the machine; that the read took far
// less than a whole read's processor time shows the drop ended it.
TEST_F(ProjectControllerTest, ALoadDroppedWhileALargeModelIsReadEndsTheReadUnderWay)
{
    QDir().mkpath(path(QStringLiteral("large")));
    const QString model = path(QStringLiteral("large/large.fbx"));
    vxtest::writeLargeModel(model, 6'000'000);
    auto* large = new GraphicsModelFile(project());
    large->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(model));
    project()->graphicsModelFilesProp()->add(large, QString());
    const QString file = path(QStringLiteral("p.vx3d"));
    controller.saveProject(file);

    const qint64 before = threadMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    ASSERT_TRUE(GraphicsModelFile::importFile(project(), model).implementation);
    const qint64 read = threadMilliseconds(CLOCK_THREAD_CPUTIME_ID) - before;

    const ReadWork work(model);
    ProjectController reopened;
    ASSERT_NE(startLoadingOnceRead(reopened, file), nullptr);
    ASSERT_TRUE(reopened.isLoadingProject());
    ASSERT_TRUE(QTest::qWaitFor([&] { return work.spent() >= read / 5; }, 120000));
    reopened.newProject();
    EXPECT_FALSE(reopened.isLoadingProject());
    EXPECT_LT(work.spent(), read / 2) << "a read of the model takes " << read << " ms of processor time";
}

// Whatever read the window started decodes the models' textures under its stop: the controller that
// goes, or another project in its place, ends the decode of a costly texture. Unstopped, the drawing here
// is drawn for its whole 15 s of processor time, and the controller that goes waits for it. The read is
// dropped once the drawing program has drawn for a while, and the program's end shows what ended it: it
// took far less processor time than its limit. Each end is waited for, however busy the machine.
TEST_F(ProjectControllerTest, ADecodeOfAReadThatIsDroppedEndsOnTheStop)
{
    constexpr qint64 kDrawnBeforeDropMs = 1000;
    const QByteArray drawing = vxtest::drawingWhoseCostHidesInReuse("glyphs");
    ASSERT_FALSE(drawing.isEmpty());
    const struct
    {
        const char* name;
        bool open;           // opening a project that holds the model, else adding it
        bool controllerGoes; // else a new project takes the place of the one read for
    } cases[] = {
        {"add, controller goes", false, true},
        {"add, new project", false, false},
        {"open, controller goes", true, true},
        {"open, new project", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString model = vxtest::writeIslandModel(folder, 4, 0, drawing);
        ASSERT_FALSE(model.isEmpty());
        auto reader = std::make_unique<ProjectController>();
        reader->newProject();
        if (c.open) {
            auto* file = new GraphicsModelFile(reader->project().data());
            file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(model));
            reader->project()->graphicsModelFilesProp()->add(file, QString());
            const QString projectFile = folder + QStringLiteral("/p.vx3d");
            reader->saveProject(projectFile);
            reader->startLoadingProject(projectFile);
        } else {
            reader->startAddingModelFiles({model});
        }
        vxtest::DrawingProgramWatch program(::getpid());
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.milliseconds() >= kDrawnBeforeDropMs; }, 120000));

        if (c.controllerGoes)
            reader.reset();
        else
            reader->newProject();
        // A guard against a hang alone: its limit would have ended the drawing long before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.ended(); }, 120000));
        EXPECT_LT(program.milliseconds(), qint64(QtUniversalImageLoader::kDrawingCpuSeconds) * 1000 / 2);
        reader.reset();
    }
}

// Regression: Save As onto a link named ".vx3d" to a model of the project, its "Replace?" answered, wrote
// the project over the model; so it did through a hard link or a chain of links to a texture. The save is
// refused, naming the file, whatever name or link leads to a model, an image or a file the project reads,
// and every file stays byte for byte as it was.
TEST_F(ProjectControllerTest, SaveAsNeverWritesOverAFileTheProjectReadsOrAnotherKindOfFile)
{
    const QString model = path(QStringLiteral("m/cube.fbx"));
    copyModel(QStringLiteral("m/cube.fbx"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("m/textures"))));
    const QString texture = path(QStringLiteral("m/textures/cube_basecolor.png"));
    ASSERT_TRUE(
        QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")), texture));
    const QString psd = path(QStringLiteral("crate.psd"));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/crate_rgb.psd")), psd));
    ASSERT_EQ(controller.addModelFiles({model}).size(), 1);
    ASSERT_TRUE(QFile::link(model, path(QStringLiteral("x.vx3d"))));
    ASSERT_EQ(::link(QFile::encodeName(texture).constData(),
                     QFile::encodeName(path(QStringLiteral("hard.vx3d"))).constData()),
              0);
    ASSERT_TRUE(QFile::link(texture, path(QStringLiteral("middle"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("middle")), path(QStringLiteral("chain.vx3d"))));
    ASSERT_TRUE(QFile::link(psd, path(QStringLiteral("notes.vx3d"))));
    const QHash<QString, QByteArray> before = vxtest::folderSnapshot(dir.path());
    const struct
    {
        const char* name;
        const char* cause;
    } cases[] = {
        {"x.vx3d", "the file chosen is a model file of the project, which saving would write over"},
        {"hard.vx3d", "the file chosen is an image of the project, which saving would write over"},
        {"chain.vx3d", "the file chosen is an image of the project, which saving would write over"},
        {"notes.vx3d", "the file chosen is a file that is there and is not a project file, which saving would write "
                       "over"},
    };
    for (const auto& c : cases) {
        QString said;
        try {
            controller.saveProject(path(QString::fromLatin1(c.name)));
        } catch (const Error& error) {
            said = error.toString();
        }
        EXPECT_TRUE(said.contains(path(QString::fromLatin1(c.name)) + QStringLiteral(": ") + QLatin1String(c.cause)))
            << c.name << ": " << said.toStdString();
        EXPECT_TRUE(vxtest::folderSnapshot(dir.path()) == before) << c.name;
    }
    EXPECT_TRUE(controller.isModified());
    controller.saveProject(path(QStringLiteral("p.vx3d")));
    EXPECT_FALSE(controller.isModified());
}

// Regression: a save onto a project whose name was made a link to the model between the save's check and
// its write (another process's doing) replaced the model by the project's text, and said nothing. The save
// writes the file it judged or nothing, and says so: the model stays as it was and the project unsaved.
TEST_F(ProjectControllerTest, ASaveWritesTheFileItJudgedOrNothing)
{
    const QString model = path(QStringLiteral("m/cube.fbx"));
    copyModel(QStringLiteral("m/cube.fbx"));
    ASSERT_EQ(controller.addModelFiles({model}).size(), 1);
    const QString saved = path(QStringLiteral("p.vx3d"));
    const auto bytesOf = [](const QString& file) {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    const QByteArray modelBytes = bytesOf(model);
    for (const FileTools::WriteStep step :
         {FileTools::WriteStep::BeforeNameResolved, FileTools::WriteStep::BeforeReplacing}) {
        // A project of its own under the name, which the save may replace.
        QFile::remove(saved);
        Project other;
        other.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(saved));
        DataModelWriter().writeToFile(&other);
        ASSERT_TRUE(controller.isModified());
        FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
            if (at == step && QFile::remove(saved)) {
                ASSERT_TRUE(QFile::link(model, saved));
            }
        });
        QString said;
        try {
            controller.saveProject(saved);
        } catch (const Error& error) {
            said = error.toString();
        }
        FileTools::setWriteSeam({});
        EXPECT_TRUE(said.startsWith(QStringLiteral("Failed to write %1: ").arg(saved))) << said.toStdString();
        EXPECT_EQ(bytesOf(model), modelBytes);
        EXPECT_TRUE(controller.isModified());
    }
}

// Regression: a texture whose stored name holds a backslash ("a\t.png", that file there) was read as
// "a/t.png", not the name the scene was built with, and the folder search put a file "t.png" found below
// the model in its place, with a warning. The window reads the file the scene found, as the packing run does.
TEST_F(ProjectControllerTest, ATextureNameHoldingABackslashIsTheFileTheSceneFound)
{
    const QString models = path(QStringLiteral("models"));
    const QString stored = models + QStringLiteral("/a\\t.png");
    vxtest::placeCubeNaming(models, "none.png", stored.toUtf8());
    vxtest::paintTexture(stored, qRgb(255, 0, 0));
    vxtest::paintTexture(models + QStringLiteral("/textures/t.png"), qRgb(0, 255, 0));
    const QList<GraphicsModelFile*> added = controller.addModelFiles({models + QStringLiteral("/cube.fbx")});
    ASSERT_EQ(added.size(), 1);
    QStringList read;
    for (const Texture* texture : added[0]->scene()->allTextures())
        read.append(texture->fileName(false));
    EXPECT_TRUE(read.contains(stored)) << read.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(added[0]->warnings().isEmpty()) << added[0]->warnings().join(QLatin1Char('\n')).toStdString();
}

// Regression: the window's folder search matched a name's last part only, so "body/diffuse.png" and
// "head/diffuse.png", neither where the model says, both read the first "diffuse.png" of the walk. Each reads
// the file whose folders repeat its name's, and one not there is never given the other's.
TEST_F(ProjectControllerTest, TexturesFoundByTheFolderSearchAreEachTheirOwn)
{
    for (const bool headThere : {true, false}) {
        SCOPED_TRACE(headThere ? "both in a texture folder" : "only the body's");
        const QString models = path(headThere ? QStringLiteral("both") : QStringLiteral("body"));
        vxtest::writeTexturedQuad(models + QStringLiteral("/model.fbx"),
                                  {{"head", "C:\\art\\head\\diffuse.png", "head\\diffuse.png", "DiffuseColor"},
                                   {"body", "C:\\art\\body\\diffuse.png", "body\\diffuse.png", "EmissiveColor"}});
        vxtest::paintTexture(models + QStringLiteral("/tex/body/diffuse.png"), qRgb(0, 255, 0));
        if (headThere)
            vxtest::paintTexture(models + QStringLiteral("/tex/head/diffuse.png"), qRgb(255, 0, 0));
        const QList<GraphicsModelFile*> added = controller.addModelFiles({models + QStringLiteral("/model.fbx")});
        ASSERT_EQ(added.size(), 1);
        const QList<Texture*> textures = added[0]->scene()->allTextures();
        ASSERT_EQ(textures.size(), 2);
        EXPECT_EQ(textures.at(0)->fileName(false), headThere ? models + QStringLiteral("/tex/head/diffuse.png")
                                                             : models + QStringLiteral("/C:/art/head/diffuse.png"));
        EXPECT_EQ(textures.at(1)->fileName(false), models + QStringLiteral("/tex/body/diffuse.png"));
    }
}
