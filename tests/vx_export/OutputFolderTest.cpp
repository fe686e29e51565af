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

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <functional>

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

} // namespace
