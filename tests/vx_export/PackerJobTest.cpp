// The packing job's load and prepare phases, and the figures of its usage events.
#include "ExportTestSupport.h"

#include "export/PackerJob.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <new>
#include <stdexcept>

using namespace vx;

using namespace exporttest;

namespace {

// Checks a packing job at three levels: its static rounding helpers, the load and prepare phases
// called one by one, and whole runs that are meant to fail. The failing runs go through `run` on a
// temporary output folder, and the tests then compare the error text, the progress signals or
// usage events, and the entries left on disk. `ThrowingJob` replaces the prepare phase, so a test
// can raise an exception of its choice there or learn whether a run got that far. Phases called by
// hand must keep the order of a run: models are cloned and polygons collected before shapes are
// prepared.
TEST(PackerJob, DurationsKeepOneSignificantDigit)
{
    // Milliseconds become whole seconds first, and the seconds are then rounded to one significant
    // digit, halves going up both times. 14499 ms is 14 s and gives 10, while 14500 ms is 15 s and
    // gives 20; 94999 ms is 95 s and carries over to 100. A negative duration such as -400 gives
    // 0.
    const struct
    {
        int ms;
        int reported;
    } cases[] = {{0, 0},      {499, 0},    {500, 1},     {9499, 9},       {9500, 10},
                 {14499, 10}, {14500, 20}, {94999, 100}, {1234567, 1000}, {-400, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PackerJob::bucket(c.ms), c.reported) << c.ms;
    // Called directly, the helper takes a plain whole number, with no step from milliseconds to
    // seconds before it.
    EXPECT_EQ(PackerJob::oneSignificantDigit(123), 100);
}

TEST(PackerJob, RatiosAreReportedInStepsOfTen)
{
    // Halves round up here too: 0.05 is 5 percent and gives 10, 0.75 gives 80, but 0.734 gives 70.
    // NaN, the result of dividing zero by zero, has to come out as 0 and not as an undefined
    // integer conversion.
    const struct
    {
        double ratio;
        int reported;
    } cases[] = {{0.04, 0}, {0.05, 10}, {0.734, 70}, {0.75, 80}, {1.0, 100}, {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PackerJob::ratioPercent(c.ratio), c.reported) << c.ratio;
}

TEST(PackerJob, SheetPackerProgressMapsOntoTenToNinety)
{
    // No run is started: the slot that takes the sheet packer's own percentage is called by hand,
    // so the spy sees nothing but the mapped values.
    PackerJob job;
    QSignalSpy spy(&job, &PackerJob::progress);
    for (int percent : {0, 55, 100})
        job.packerProgress(percent, QStringLiteral("Packing shape 1/2..."));
    // An assertion that ends the test, since the lines below index into the spy and would read
    // past its end if a signal were absent.
    ASSERT_EQ(spy.size(), 3);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 10);
    // The packer's 0 to 100 fills the 80 points between 10 and 90: 10 + 55 * 0.8 = 54.
    EXPECT_EQ(spy.at(1).at(0).toInt(), 54);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 90);
}

TEST(PackerJob, LoadPhaseClonesOnlyLoadedFilesAndPreparesBuckets)
{
    auto project = QSharedPointer<Project>::create();
    auto* loaded = new GraphicsModelFile(project.data());
    ASSERT_TRUE(loaded->load(vxtest::fixtureModel(QStringLiteral("blender_multi_material"))));
    project->graphicsModelFilesProp()->add(loaded, QStringLiteral("add model file"));
    // Added to the project without a call to `load`, so it is a model the load phase has to pass
    // over.
    auto* unloaded = new GraphicsModelFile(project.data());
    project->graphicsModelFilesProp()->add(unloaded, QStringLiteral("add model file"));

    PackerJob job;
    job.cloneModelsAndCollectPolygons(project);
    ASSERT_EQ(job.modelFiles().size(), 1);
    // The job must work on a clone: a different object from the project's, so that changes made
    // while packing do not reach the project's model.
    EXPECT_NE(job.modelFiles().constFirst().data(), loaded);
    EXPECT_EQ(job.inputPolygons().textureSets().size(), 3);
    // Works on the polygons collected above, so it has to follow the load phase. The three texture
    // sets of the fixture's three materials become three shape sets.
    const ShapesToPackList list = job.prepareShapes();
    EXPECT_EQ(job.shapeSets().size(), 3);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_FALSE(PackerJob::shaderInfo(*project).isEmpty());
}

TEST(PackerJob, UnreadableTextureEndsTheLoadPhaseNamingTheFile)
{
    // The model without its textures folder.
    QTemporaryDir dir;
    // Copying the .fbx alone leaves its relative texture path leading nowhere, yet the model
    // itself still loads; the error appears only once the job needs the pixels.
    const QString model = dir.filePath(QStringLiteral("blender_cube_png.fbx"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), model));
    auto project = QSharedPointer<Project>::create();
    auto* file = new GraphicsModelFile(project.data());
    ASSERT_TRUE(file->load(model));
    project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));

    PackerJob job;
    try {
        job.cloneModelsAndCollectPolygons(project);
        // FAIL returns from the test at once. It reports through gtest and throws nothing by
        // default, so the handler below does not swallow it.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.toString().startsWith(QStringLiteral("Failed to load texture file: ")))
            << error.toString().toStdString();
        EXPECT_TRUE(error.toString().contains(QStringLiteral(".png")));
    }
}

// The cube model with its texture file replaced by the given bytes.
QString cubeWithTextureBytes(const QTemporaryDir& folder, const QByteArray& bytes)
{
    // This helper returns a value, so it can use only EXPECT checks: the ASSERT macros contain a
    // plain `return` and compile in void functions alone.
    const QString model = cubeWithoutTextures(folder);
    EXPECT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("textures")));
    QFile texture(folder.filePath(QStringLiteral("textures/cube_basecolor.png")));
    // For empty bytes the write returns 0, which equals the size, so the empty file case passes
    // this check. The file is flushed and closed when `texture` goes out of scope, before a caller
    // loads the model.
    EXPECT_TRUE(texture.open(QIODevice::WriteOnly) && texture.write(bytes) == bytes.size());
    return model;
}

QStringList entriesOf(const QString& folder)
{
    QStringList entries;
    // Hidden entries are included, so that a dot file or a hidden staging folder left behind by a
    // run shows up in the comparisons too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes two listings comparable.
    entries.sort();
    return entries;
}

TEST(PackerJob, BrokenTextureFileEndsTheRunNamingItAndWritesNothing)
{
    QFile original(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray png = original.readAll();
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"not an image", QByteArray("this is no image at all")},
                 {"empty file", QByteArray()},
                 // The header and size read fine; the pixel data ends early.
                 {"truncated after the header", png.left(png.size() / 3)}};
    for (const auto& c : cases) {
        QTemporaryDir models;
        // Separate from the folder of the models, so whatever is found in it after the run was put
        // there by the run.
        QTemporaryDir out;
        const QSharedPointer<Project> project = projectWith({cubeWithTextureBytes(models, c.bytes)}, out.path(), 2048);
        PackerJob job;
        try {
            job.run(project);
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.toString().contains(QStringLiteral("cube_basecolor.png")))
                << c.name << ": " << error.toString().toStdString();
        }
        EXPECT_EQ(entriesOf(out.path()), QStringList()) << c.name;
    }
}

// A run whose output cannot be written: the output folder is a plain file; the textures folder is a
// plain file; the model's output name is taken by a folder; and, where the file system enforces it, a
// folder without write permission. Each ends with a FileError naming the path and the cause, and every
// file left is complete.
TEST(PackerJob, UnwritableOutputEndsTheRunWithAFileError)
{
    const QString model = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    // The values also index the `expected` array below, so the order here and the order of the
    // messages there must stay the same.
    enum Blocker
    {
        OutputIsFile,
        TexturesIsFile,
        ModelIsFolder,
        ReadOnlyFolder
    };
    for (Blocker blocker : {OutputIsFile, TexturesIsFile, ModelIsFolder, ReadOnlyFolder}) {
        QTemporaryDir dir;
        QString output = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(output));
        switch (blocker) {
        case OutputIsFile:
            // The folder has to go first, because a plain file of the same path takes its place.
            ASSERT_TRUE(QDir(output).removeRecursively());
            FileTools::writeAll(output, "not a folder", FileTools::Binary);
            break;
        case TexturesIsFile:
            FileTools::writeAll(output + QStringLiteral("/textures"), "not a folder", FileTools::Binary);
            break;
        case ModelIsFolder:
            ASSERT_TRUE(QDir(output).mkpath(QStringLiteral("blender_cube_png.fbx")));
            break;
        case ReadOnlyFolder:
            // Read and search permission stay, so the folder can still be listed; only creating
            // entries in it is refused.
            QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            break;
        }
        if (blocker == ReadOnlyFolder && QFileInfo(output).isWritable())
            continue; // this user may write anyway (root)
        // What the test itself planted, such as the plain file named textures, is not an output of
        // the run and is skipped in the checks below.
        const QStringList before = QFileInfo(output).isDir() ? entriesOf(output) : QStringList();

        const QSharedPointer<Project> project = projectWith({model}, output, 2048);
        PackerJob job;
        // The path and the system's reason, and nothing of the program's own inner workings.
        const QString expected[] = {output + QStringLiteral(": Failed to create folder: Not a directory"),
                                    output + QStringLiteral("/textures: Failed to create folder: Not a directory"),
                                    output
                                        + QStringLiteral("/blender_cube_png.fbx: Failed to save model file: a folder "
                                                         "of that name is in the way"),
                                    output + QStringLiteral(": Failed to write into the folder: Permission denied")};
        try {
            job.run(project);
            ADD_FAILURE() << blocker << ": no error";
        } catch (const FileError& error) {
            EXPECT_TRUE(error.toString().startsWith(expected[blocker])) << error.toString().toStdString();
        }
        // Write permission comes back before the temporary folder is destroyed, as its removal
        // needs to delete whatever the folder holds.
        QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Nothing half-written: no temporary files, and every atlas left is a whole image.
        if (!QFileInfo(output).isDir())
            continue;
        for (const QString& entry : entriesOf(output)) {
            if (before.contains(entry))
                continue;
            EXPECT_FALSE(entry.endsWith(QLatin1String(".part"))) << blocker << entry.toStdString();
            if (entry.endsWith(QLatin1String(".png"))) {
                EXPECT_FALSE(QImage(output + QLatin1Char('/') + entry).isNull()) << blocker << entry.toStdString();
            }
        }
        // Asks for a file and not for mere existence, since in the `ModelIsFolder` case a folder
        // of this name is there by design.
        EXPECT_FALSE(QFileInfo(output + QStringLiteral("/blender_cube_png.fbx")).isFile()) << blocker;
    }
}

// A job whose prepare phase throws what a library may throw.
class ThrowingJob : public PackerJob
{
public:
    explicit ThrowingJob(std::function<void()> thrower)
        : mThrower(std::move(thrower))
    {
    }
    // Stands in for the real prepare phase inside `run`. When the callable returns normally, the
    // job goes on with an empty list of shapes.
    ShapesToPackList prepareShapes() override
    {
        mThrower();
        return {};
    }

private:
    std::function<void()> mThrower;
};

// Regression: without an output folder, or with a saved model in it that the user has edited since a
// run wrote it, the run loaded, merged and packed everything first.
TEST(PackerJob, UnusableOutputFolderEndsTheRunBeforeAnyWork)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    QTemporaryDir edited;
    {
        // The inner scope matters: at its end the QFile closes and the appended bytes reach the
        // disk, so the runs below meet a saved model that differs from what this run wrote.
        PackerJob job;
        job.run(projectWith({cube}, edited.path(), 2048));
        QFile saved(edited.filePath(QStringLiteral("blender_cube_png.fbx")));
        ASSERT_TRUE(saved.open(QIODevice::Append));
        saved.write("edited");
    }
    // The last case exceeds the limit by its repeated part alone: 2100 times "./" is 4200 bytes,
    // over 4095. The expected figure adds the folder's own bytes, 1 for the slash and 3 for "o13".
    const struct
    {
        QString folder;
        QString error;
    } cases[] = {
        {QString(), QStringLiteral("No output directory is set")},
        {edited.path(), QStringLiteral("The output directory already holds %1, which has changed since a packing run "
                                       "wrote it; move it away or choose another output directory")
                            .arg(edited.filePath(QStringLiteral("blender_cube_png.fbx")))},
        // Names the kernel refuses, as a project from anyone may store them: never made by text instead.
        {edited.filePath(QStringLiteral("missing/../o07")),
         edited
             .filePath(QStringLiteral("missing/../o07: File not found: the path goes on after %1, which is not there"))
             .arg(edited.filePath(QStringLiteral("missing")))},
        {edited.filePath(QStringLiteral("./").repeated(2100) + QStringLiteral("o13")),
         edited
             .filePath(QStringLiteral("./").repeated(2100)
                       + QStringLiteral("o13: File name too long: the whole path takes %1 bytes, and the system "
                                        "takes at most 4095"))
             .arg(edited.path().toUtf8().size() + 1 + 4200 + 3)},
    };
    for (const auto& c : cases) {
        const QSharedPointer<Project> project = projectWith({cube}, c.folder, 2048);
        bool prepared = false;
        // The callable throws nothing here; it only marks that the run reached the prepare phase,
        // which must not happen.
        ThrowingJob job([&prepared] { prepared = true; });
        QSignalSpy spy(&job, &PackerJob::progress);
        try {
            job.run(project);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.toString(), c.error);
        }
        EXPECT_FALSE(prepared) << c.error.toStdString();
        // Not even a first progress report may go out, which places the refusal ahead of the
        // loading.
        EXPECT_TRUE(spy.isEmpty()) << c.error.toStdString();
    }
    // Tidied as text, "missing/../o07" would become "o07" directly in the folder, and the long
    // path would shrink to "o13". Neither may have been created.
    EXPECT_FALSE(QFileInfo::exists(edited.filePath(QStringLiteral("o07"))));
    EXPECT_FALSE(QFileInfo::exists(edited.filePath(QStringLiteral("o13"))));
}

TEST(PackerJob, ForeignExceptionsFailTheRunAsErrors)
{
    const struct
    {
        const char* name;
        std::function<void()> thrower;
        // Left empty for the out-of-memory case, whose handler compares no text.
        QString message;
        bool outOfMemory;
    } cases[] = {
        {"library exception", [] { throw std::runtime_error("Coordinate outside allowed range"); },
         QStringLiteral("Packing failed: Coordinate outside allowed range"), false},
        {"out of memory", [] { throw std::bad_alloc(); }, QString(), true},
        {"not an exception", [] { throw 42; }, QStringLiteral("Packing failed for an unknown reason"), false},
    };
    for (const auto& c : cases) {
        QTemporaryDir out;
        const QSharedPointer<Project> project = projectWith({vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
                                                            out.path(), 2048);
        // Set up before the run, so that the start event is recorded along with the failure.
        RecordedEvents events;
        ThrowingJob job(c.thrower);
        QSignalSpy spy(&job, &PackerJob::progress);
        try {
            job.run(project);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const OutOfMemoryError&) {
            EXPECT_TRUE(c.outOfMemory) << c.name;
        } catch (const Error& error) {
            EXPECT_FALSE(c.outOfMemory) << c.name;
            EXPECT_EQ(error.toString(), c.message) << c.name;
        }
        EXPECT_EQ(events.names(), QStringList({QStringLiteral("packer start"), QStringLiteral("packer failed")}))
            << c.name;
        // Progress from before the prepare phase is allowed; only the closing message of a
        // finished run is not.
        for (const QList<QVariant>& signal : spy)
            EXPECT_NE(signal.at(1).toString(), QStringLiteral("Done!")) << c.name;
        // A failed run must expose no partial results, neither sheets nor the timings of phases it
        // did get through.
        EXPECT_TRUE(job.sheets().isEmpty() && job.phaseMilliseconds().isEmpty()) << c.name;
        EXPECT_EQ(entriesOf(out.path()), QStringList()) << c.name;
    }
}

} // namespace
