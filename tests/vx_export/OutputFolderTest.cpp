// The output folder as a stranger may have prepared it: links planted where the run writes, a forged
// record of earlier outputs, a second run at the same time; and a run repeated into its own output.
#include "ExportTestSupport.h"

#include "export/Exporter.h"
#include "export/OutputFolder.h"
#include "export/OutputRecord.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

using namespace exporttest;

namespace {

// Every entry below a folder, links not followed, with the bytes of the plain files and the target of
// the links.
QHash<QString, QByteArray> snapshot(const QString& folder)
{
    QHash<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray content = "<folder>";
        if (info.isSymLink()) {
            content = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile file(info.filePath());
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(QDir(folder).relativeFilePath(info.filePath()), content);
    }
    return entries;
}

// The names of a snapshot, sorted, for a failure's message.
std::string namesOf(const QHash<QString, QByteArray>& entries)
{
    QStringList names;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        names.append(it.key());
    names.sort();
    return names.join(QLatin1Char(' ')).toStdString();
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileTools::writeAll(path, bytes, FileTools::Binary);
}

// A record naming `files` as the outputs of a model that is not in the run.
QByteArray forgedRecord(const QStringList& files)
{
    QByteArray list;
    for (const QString& file : files)
        list += (list.isEmpty() ? "\"" : ", \"") + file.toUtf8() + "\"";
    return "{\"models\": {\"gone.fbx\": [" + list + "]}}";
}

// A run of the cube model into `output`: nothing to pack, so its texture is copied beside the saved
// model. The error text, empty when the run finished.
QString runCube(const QString& output)
{
    const QSharedPointer<Project> project = projectWith({vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
                                                        output, 1024);
    try {
        PackerJob job;
        job.run(project);
    } catch (const Error& error) {
        return error.toString();
    }
    return QString();
}

// Links planted inside an existing output folder, pointing at a folder outside it, and a forged record:
// the run never writes, replaces or removes anything through them. A link where the run must write is
// refused with its name; a link the record names is a file the program did not write.
TEST(OutputFolder, PlantedLinksAndForgedRecordsNeverReachOutside)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& out, const QString& outside)> prepare;
        const char* refusal; // the error's text, nullptr when the run finishes
    } cases[] = {
        {"textures is a link",
         [](const QString& out, const QString& outside) { QFile::link(outside, out + QStringLiteral("/textures")); },
         "/textures: is a symbolic link where the packing run writes"},
        {"record names a file below a linked folder",
         [](const QString& out, const QString& outside) {
             QFile::link(outside, out + QStringLiteral("/sub"));
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), forgedRecord({QStringLiteral("sub/keep.txt")}));
         },
         nullptr},
        {"record names a link to an outside file in the textures folder",
         [](const QString& out, const QString& outside) {
             QDir(out).mkpath(QStringLiteral("textures"));
             QFile::link(outside + QStringLiteral("/keep.txt"),
                         out + QStringLiteral("/textures/u000-cube_basecolor.png"));
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   forgedRecord({QStringLiteral("textures/u000-cube_basecolor.png"),
                                 QStringLiteral("textures/../../outside/keep.txt")}));
         },
         nullptr},
        {"record file is a link",
         [](const QString& out, const QString& outside) {
             QFile::link(outside + QStringLiteral("/keep.txt"), out + QStringLiteral("/.vellumix3d-outputs.json"));
         },
         nullptr},
        {"model output is a link",
         [](const QString& out, const QString& outside) {
             QFile::link(outside + QStringLiteral("/keep.txt"), out + QStringLiteral("/blender_cube_png.fbx"));
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), "{\"models\": {\"blender_cube_png.fbx\": []}}");
         },
         "/blender_cube_png.fbx: Failed to save model file: a symbolic link of that name is in the way"},
        {"lock file is a link",
         [](const QString& out, const QString& outside) {
             QFile::link(outside + QStringLiteral("/keep.txt"), out + QStringLiteral("/.vellumix3d-lock"));
         },
         "/.vellumix3d-lock: is a symbolic link"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        write(outside + QStringLiteral("/keep.txt"), "keep");
        ASSERT_TRUE(QDir().mkpath(out));
        c.prepare(out, outside);
        const QHash<QString, QByteArray> before = snapshot(outside);

        const QString error = runCube(out);
        if (c.refusal) {
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << c.name << ": " << error.toStdString();
        } else {
            EXPECT_EQ(error, QString()) << c.name;
            // The saved model and the texture it names are plain files inside the folder.
            EXPECT_TRUE(QFileInfo(out + QStringLiteral("/blender_cube_png.fbx")).isFile()) << c.name;
            Project project;
            const auto saved = loadModel(project, out + QStringLiteral("/blender_cube_png.fbx"));
            ASSERT_TRUE(saved) << c.name;
            const QFileInfo texture(saved->scene()->allTextures().first()->fileName(false));
            EXPECT_FALSE(texture.isSymLink()) << c.name << " " << texture.filePath().toStdString();
            EXPECT_EQ(QFileInfo(texture.absolutePath()).canonicalFilePath(),
                      QFileInfo(out + QStringLiteral("/textures")).canonicalFilePath())
                << c.name;
        }
        EXPECT_TRUE(snapshot(outside) == before) << c.name;
        // No lock file is left behind (a planted link of its name stays).
        const QFileInfo lock(out + QStringLiteral("/.vellumix3d-lock"));
        EXPECT_TRUE(!lock.exists() || lock.isSymLink()) << c.name;
    }
}

// Regression: two runs into one folder at once lost one run's record, or failed without a reason. A
// run holds the folder's lock from its start; a second one is refused at once, writing nothing.
TEST(OutputFolder, SecondRunIntoAFolderInUseIsRefusedAtOnce)
{
    QTemporaryDir dir;
    QString error;
    {
        OutputFolder first(dir.path());
        const QHash<QString, QByteArray> before = snapshot(dir.path());
        error = runCube(dir.path());
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
    EXPECT_EQ(error, dir.path()
                         + QStringLiteral(": Another packing run is writing into this folder; wait until it "
                                          "has finished or choose another output folder"));
    // Once the first has let go, the next run goes ahead, and leaves no lock file behind.
    EXPECT_EQ(runCube(dir.path()), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(OutputFolder::lockFileName())));
}

// Regression: a model whose name leaves no room for a temporary file's ending failed with "File name
// too long". The run writes under short names of its own and moves the files into place.
TEST(OutputFolder, ModelWithALongNameIsSaved)
{
    QTemporaryDir models;
    const QString name = QString(248, QLatin1Char('m')) + QStringLiteral(".fbx");
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), models.filePath(name)));
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            models.filePath(QStringLiteral("textures/cube_basecolor.png"))));
    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith({models.filePath(name)}, out.path(), 1024);
    PackerJob job;
    job.run(project);
    EXPECT_TRUE(QFileInfo(out.filePath(name)).isFile());
}

// Every file below a folder with its bytes, the record and the lock left out.
QHash<QString, QByteArray> outputs(const QString& folder)
{
    QHash<QString, QByteArray> files = snapshot(folder);
    files.remove(OutputRecord::fileName());
    return files;
}

// Regression: a run repeated into its own output renamed the atlases (000-Albedo.png became
// 002-Albedo.png). The same models give the same names, numbered from 000, whose files are replaced.
TEST(OutputFolder, RepeatedRunWritesTheSameNames)
{
    const QStringList models = {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))};
    for (const bool embed : {false, true}) {
        QTemporaryDir dir;
        QList<QHash<QString, QByteArray>> runs;
        for (int run = 0; run < 2; ++run) {
            const QSharedPointer<Project> project = projectWith(models, dir.path(), 1024);
            project->outputSettings()->setEmbedMedia(embed);
            // Another distance on the second run, so that its atlas differs from the first's.
            project->outputSettings()->setMeshDistance(run == 0 ? 2 : 6);
            PackerJob job;
            job.run(project);
            runs.append(outputs(dir.path()));
        }
        QStringList first = runs.first().keys();
        QStringList second = runs.last().keys();
        first.sort();
        second.sort();
        EXPECT_EQ(first, second) << embed;
        const QStringList atlases = first.filter(QStringLiteral("textures/000-"));
        ASSERT_FALSE(atlases.isEmpty()) << first.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(first.filter(QStringLiteral("textures/u000-")).isEmpty())
            << first.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(runs.first().value(atlases.first()), runs.last().value(atlases.first())) << embed;
    }
}

// The models of the run that a kill interrupts: the cube and the tiling model saved again with
// another atlas, and a model the earlier run did not have.
QSharedPointer<Project> interruptedRun(const QString& output, bool embedMedia)
{
    const QSharedPointer<Project> project = projectWith(
        {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
         vxtest::fixtureModel(QStringLiteral("blender_tiling_uv")),
         vxtest::fixturePath(QStringLiteral("ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx"))},
        output, 1024);
    project->outputSettings()->setMeshDistance(6);
    project->outputSettings()->setEmbedMedia(embedMedia);
    return project;
}

int gStepsLeft = 0;

void endProcessAtStep(const char*)
{
    if (--gStepsLeft == 0)
        ::_exit(86);
}

// Run in a child process by KilledPlacementLeavesTheEarlierOrTheNewOutput: the interrupted run into
// VX_KILL_FOLDER (embedding media when VX_KILL_EMBED is 1), ended like a SIGKILL (no clean-up of any
// kind) at step VX_KILL_STEP of its writes and placement; it finishes when the run has fewer steps.
TEST(OutputFolder, DISABLED_RunKilledAtAStep)
{
    const QString folder = qEnvironmentVariable("VX_KILL_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    gStepsLeft = qEnvironmentVariableIntValue("VX_KILL_STEP");
    OutputFolder::setStepHook(&endProcessAtStep);
    PackerJob job;
    job.run(interruptedRun(folder, qEnvironmentVariableIntValue("VX_KILL_EMBED") == 1));
    OutputFolder::setStepHook(nullptr);
}

// The exit code of the child run into `folder` killed at `step` (0: not killed): 86 when it was
// killed, 0 when it finished.
int runKilledAt(const QString& folder, int step, bool embedMedia)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_KILL_FOLDER"), folder);
    environment.insert(QStringLiteral("VX_KILL_STEP"), QString::number(step));
    environment.insert(QStringLiteral("VX_KILL_EMBED"), QString::number(int(embedMedia)));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=OutputFolder.DISABLED_RunKilledAtAStep")});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_TRUE(child.exitCode() == 86 || output.contains("[  PASSED  ] 1 test")) << output.constData();
    return child.exitCode();
}

// The snapshot of a run's output folder with the folder's own path, and the path of the folder it was
// copied from, left out: saved models name their textures by path.
QHash<QString, QByteArray> outputIn(const QString& folder, const QString& copiedFrom)
{
    QHash<QString, QByteArray> files = snapshot(folder);
    for (QByteArray& bytes : files)
        bytes.replace(QFile::encodeName(folder), "<out>").replace(QFile::encodeName(copiedFrom), "<out>");
    return files;
}

void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
}

// Regression: a run killed while it moved its outputs into place left the new atlas with the old
// models, half the models new, and the earlier files in a hidden folder no later run touched. Killed
// at every file it stages and every step of its placement, then followed by the next run's start, the
// folder holds exactly the earlier outputs or exactly the new ones.
TEST(OutputFolder, KilledPlacementLeavesTheEarlierOrTheNewOutput)
{
    QTemporaryDir earlierRun;
    {
        const QSharedPointer<Project> project = projectWith({vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                                             vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))},
                                                            earlierRun.path(), 1024);
        PackerJob job;
        job.run(project);
    }
    QTemporaryDir emptyFolder;

    // Models that embed their media are saved between the moves of the textures and their own; a run
    // into an empty folder makes the textures folder.
    const struct
    {
        bool embed;
        const QTemporaryDir& earlierRun; // the folder as the earlier run left it
    } cases[] = {{false, earlierRun}, {true, earlierRun}, {false, emptyFolder}};
    for (const auto& c : cases) {
        const bool embed = c.embed;
        const QHash<QString, QByteArray> earlier = outputIn(c.earlierRun.path(), c.earlierRun.path());
        QTemporaryDir finishedRun;
        copyFolder(c.earlierRun.path(), finishedRun.path());
        ASSERT_EQ(runKilledAt(finishedRun.path(), 0, embed), 0);
        const QHash<QString, QByteArray> finished = outputIn(finishedRun.path(), c.earlierRun.path());
        ASSERT_FALSE(finished == earlier);

        int step = 1;
        int newOutputs = 0;
        for (;; ++step) {
            ASSERT_LT(step, 500);
            QTemporaryDir dir;
            copyFolder(c.earlierRun.path(), dir.path());
            if (runKilledAt(dir.path(), step, embed) != 86)
                break;
            {
                // The start of the next run.
                OutputFolder next(dir.path());
            }
            const QHash<QString, QByteArray> after = outputIn(dir.path(), c.earlierRun.path());
            EXPECT_TRUE(after == earlier || after == finished) << embed << " " << c.earlierRun.path().toStdString()
                                                               << " killed at step " << step << ": " << namesOf(after);
            newOutputs += after == finished ? 1 : 0;
            if (step == 3) {
                // The next run goes ahead over what the interrupted one left.
                PackerJob job;
                EXPECT_NO_THROW(job.run(interruptedRun(dir.path(), embed))) << step;
                EXPECT_TRUE(outputIn(dir.path(), c.earlierRun.path()) == finished);
            }
        }
        // Every rename of the placement was a step, and a kill after the commit keeps the new output.
        EXPECT_GE(step, 10) << embed << c.earlierRun.path().toStdString();
        EXPECT_GE(newOutputs, 1) << embed << c.earlierRun.path().toStdString();
    }
}

// Regression: a run whose record of outputs could not be written left its outputs in place and
// finished with a warning; the next run then refused them as files no packing run wrote. The record
// is part of what a run commits: without it the run fails and the folder stays as it was.
TEST(OutputFolder, RunWhoseRecordCannotBeWrittenFailsAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(OutputRecord::fileName() + QStringLiteral("/in-the-way")));
    const QHash<QString, QByteArray> before = snapshot(dir.path());
    const QString error = runCube(dir.path());
    EXPECT_TRUE(error.startsWith(dir.filePath(OutputRecord::fileName()) + QStringLiteral(": "))) << error.toStdString();
    EXPECT_TRUE(snapshot(dir.path()) == before) << namesOf(snapshot(dir.path()));
}

// Regression: the files of a run were written into its staging folder by path, so a link swapped in
// for that folder while the run wrote took them elsewhere. Every write goes through the descriptor
// of the folder the run made: nothing lands where the link points.
TEST(OutputFolder, StagingFolderSwappedForALinkReceivesNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(outside));
    std::atomic<bool> done{false};
    std::atomic<int> swapped{0};
    std::thread swapper([&] {
        const QByteArray folder = QFile::encodeName(out);
        while (!done) {
            const QStringList staging = QDir(out).entryList({QStringLiteral(".vx-*")},
                                                            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
            for (const QString& name : staging) {
                const QByteArray path = folder + '/' + QFile::encodeName(name);
                const QByteArray aside = QFile::encodeName(dir.filePath(QStringLiteral("aside-") + name));
                if (::rename(path.constData(), aside.constData()) == 0
                    && ::symlink(QFile::encodeName(outside).constData(), path.constData()) == 0)
                    ++swapped;
            }
        }
    });
    PackerJob job;
    try {
        job.run(interruptedRun(out, false));
    } catch (const Error&) {
        // Whether the run finishes is not the point here.
    }
    done = true;
    swapper.join();
    EXPECT_GE(swapped.load(), 1);
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Regression: a texture copied unchanged got the default permissions (0644) whatever its source
// had. A copy is never more readable than its source.
TEST(OutputFolder, CopyIsNeverMoreReadableThanItsSource)
{
    // A tiling model: its texture cannot be packed and is copied as it is.
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("tiling.fbx"));
    const QString texture = models.filePath(QStringLiteral("textures/tile_brick.png"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_tiling_uv")), model));
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_tiling_uv/textures/tile_brick.png")), texture));
    ASSERT_EQ(::chmod(QFile::encodeName(texture).constData(), 0600), 0);
    QTemporaryDir out;
    PackerJob job;
    job.run(projectWith({model}, out.path(), 1024));
    const QStringList copies = QDir(out.filePath(QStringLiteral("textures"))).entryList(QDir::Files);
    ASSERT_EQ(copies, QStringList{QStringLiteral("u000-Albedo.png")});
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(out.filePath(QStringLiteral("textures/") + copies.first())).constData(), &info),
              0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
