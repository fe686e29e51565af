// The packing program as a user meets it, run as a process: paths from the caller's folder, arguments
// refused before anything loads, every failure with its file and cause, and what the run did with
// textures it could not pack.
#include "ChildProcesses.h"
#include "DrawnTextureModel.h"
#include "HostileNames.h"
#include "PackingProgramRun.h"
#include "PolygonModel.h"
#include "SharedUvModel.h"
#include "TestSupport.h"
#include "UnpackedTextureModel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace packingtest;

TEST(PackingProgram, RelativePathsAreTakenFromTheCallersFolder)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("myout"), QStringLiteral("model.fbx")},
                                      temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("myout/model.fbx"))).isFile()) << run.out.toStdString();
    // Progress names each model and each merged texture set.
    for (const char* step : {"loading 1/1 ", "Loading 3D model files... (1/1 model.fbx)",
                             "Analysing polygon meshes... (1/1 texture sets)"})
        EXPECT_TRUE(run.out.contains(QLatin1String(step))) << step << "\n" << run.out.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("outputs in ") + QDir(temp.path()).absoluteFilePath(QStringLiteral("myout"))))
        << run.out.toStdString();
}

// The job reports each percent of each atlas; the program prints each step's first and last report and
// a few lines a second between them, so a small atlas written in a moment takes a couple of lines.
TEST(PackingProgram, ProgressPrintsAFewLinesASecond)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")},
                                      temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    static const QRegularExpression atlasLine(
        QStringLiteral("^ *(\\d+\\.\\d+) s +\\d+% Exporting textures\\.\\.\\. \\(1/1 000-Albedo\\.png, (\\d+)%\\)$"));
    QList<double> times;
    QList<int> shares;
    for (const QString& line : run.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = atlasLine.match(line);
        if (match.hasMatch()) {
            times.append(match.captured(1).toDouble());
            shares.append(match.captured(2).toInt());
        }
    }
    ASSERT_GE(shares.size(), 2) << run.out.toStdString();
    EXPECT_EQ(shares.first(), 0) << run.out.toStdString();
    EXPECT_EQ(shares.last(), 100) << run.out.toStdString();
    EXPECT_LE(shares.size(), 3 + int(8 * (times.last() - times.first()))) << run.out.toStdString();
    // Steps of their own keep their lines: the model, the merging, the end.
    for (const char* step :
         {"Loading 3D model files... (1/1 model.fbx)", "Analysing polygon meshes... (1/1 texture sets)", "100% Done!"})
        EXPECT_TRUE(run.out.contains(QLatin1String(step))) << step << "\n" << run.out.toStdString();
}

// The outputs listed are what the run wrote, not whatever else the output folder holds.
TEST(PackingProgram, OutputsListedAreTheFilesTheRunWrote)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    for (const char* other : {"out/notes.txt", "out/deep/er/file.bin"}) {
        QDir().mkpath(QFileInfo(temp.filePath(QLatin1String(other))).absolutePath());
        QFile file(temp.filePath(QLatin1String(other)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")},
                                      temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const qsizetype start = run.out.indexOf(QStringLiteral("outputs in "));
    ASSERT_GE(start, 0) << run.out.toStdString();
    const QStringList lines = run.out.mid(start).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" (2 files):"))) << lines.first().toStdString();
    EXPECT_EQ(lines.mid(1, 2).join(QLatin1Char('|')).toStdString(), "  model.fbx|  textures/000-Albedo.png");
}

// A texture drawing is drawn by the drawing program of the same build, found beside the program as the
// build leaves it: no variable names it there (the tests and scripts name it elsewhere).
TEST(PackingProgram, DrawsATextureDrawingWithTheDrawingProgramOfItsBuild)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_FALSE(vxtest::placeCubeWithDrawnTexture(temp.path()).isEmpty());
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("cube.fbx")},
                                      temp.path(), 0, {QStringLiteral("VX_DRAW_PROGRAM")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("drawing program"))) << run.err.toStdString();
    const QImage atlas(temp.filePath(QStringLiteral("out/textures/000-Albedo.png")));
    ASSERT_FALSE(atlas.isNull()) << run.out.toStdString();
    // The islands cut from the drawing hold its colour.
    EXPECT_GT(vxtest::drawnPixels(atlas), 0);
}

// Textures of one material whose aspects differ end the run with the words the user knows and where to
// look: the model, the material and each texture with its size. Regression: only the words were said,
// and in a run of many models the user could not find the one. A texture whose name holds "%3" was named
// as another file.
TEST(PackingProgram, TexturesOfOtherAspectsAreNamedWithTheirModelAndSizes)
{
    // The base colour 256 x 64 beside the others' 128 x 128.
    QImage image(256, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    for (const QString& name : QStringList{QStringLiteral("checkerboard_diffuse")} + vxtest::formatNames()) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        placeMayaCube(temp.path(), name, image);
        const QString model = temp.filePath(QStringLiteral("cube.fbx"));
        const QString wide = temp.filePath(QStringLiteral("textures/") + name + QStringLiteral(".png"));

        const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("cube.fbx")},
                                          temp.path());
        EXPECT_NE(run.exitCode, 0);
        for (const QString& part :
             {QStringLiteral("All textures of a material must have the same aspect ratio! "),
              QStringLiteral("Material \"phong1\" in ") + model, wide + QStringLiteral(" (Albedo) 256 x 64"),
              temp.filePath(QStringLiteral("textures/checkerboard_ambient.png")) + QStringLiteral(" ("),
              QStringLiteral(") 128 x 128")})
            EXPECT_TRUE(run.err.contains(part)) << part.toStdString() << "\n" << run.err.toStdString();
    }
}

// Regression: a run whose pool has one thread (--threads 1, or one processor, which makes that the
// default) waited for good on a shape large enough to be drawn on a thread of its own: the pool's one
// thread waited for the drawing, and the drawing for a thread of the pool. One quad over most of a
// 2,048-texel texture packs to its end on one thread and bound to one processor, into the atlas that two
// threads make. The ends are waited for; the long limit only guards against a hang.
TEST(PackingProgram, ALargeShapePacksToItsEndOnOneThreadAndOnOneProcessor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString model = vxtest::writePolygonModel(
        folder.path(), QStringLiteral("quad"),
        {QPolygonF({QPointF(0.05, 0.05), QPointF(0.95, 0.05), QPointF(0.95, 0.95), QPointF(0.05, 0.95)})}, 2048);
    ASSERT_FALSE(model.isEmpty());
    const struct
    {
        const char* name;
        QStringList options;
        bool oneProcessor;
        const char* threads; // as the settings line gives them
    } cases[] = {{"two-threads", {QStringLiteral("--threads"), QStringLiteral("2")}, false, "2 threads"},
                 {"one-thread", {QStringLiteral("--threads"), QStringLiteral("1")}, false, "1 threads"},
                 {"one-processor", {}, true, "1 threads"}};
    QByteArray atlasOfTwo;
    for (const auto& c : cases) {
        QProcess process;
        if (c.oneProcessor)
            process.setChildProcessModifier(vxtest::bindToOneProcessor);
        const QString out = folder.filePath(QString::fromLatin1(c.name));
        process.start(QStringLiteral(VX_PACKING_JOB), c.options + QStringList{QStringLiteral("-o"), out, model});
        ASSERT_TRUE(process.waitForFinished(600000)) << c.name;
        const QByteArray printed = process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << c.name << process.readAllStandardError().toStdString();
        EXPECT_TRUE(printed.contains(c.threads)) << c.name << printed.toStdString();
        QFile atlas(out + QStringLiteral("/textures/000-Albedo.png"));
        ASSERT_TRUE(atlas.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = atlas.readAll();
        if (atlasOfTwo.isEmpty())
            atlasOfTwo = bytes;
        EXPECT_TRUE(bytes == atlasOfTwo) << c.name;
    }
}

TEST(PackingProgram, HelpNamesTheProgramTheDefaultsAndTheRequiredFolder)
{
    const ProgramRun run = runProgram({QStringLiteral("--help")}, QDir::tempPath());
    ASSERT_EQ(run.exitCode, 0);
    for (const char* part : {"Usage: vellumix3d-pack -o OUTPUT_DIR", "(default png)", "(default 2048)", "(default 8)",
                             "default one per core", "An output folder is required"})
        EXPECT_TRUE(run.out.contains(QLatin1String(part))) << part << "\n" << run.out.toStdString();
}

// As the desktop program answers: the name it is called by and the version, nothing else.
TEST(PackingProgram, VersionNamesTheProgram)
{
    const ProgramRun run = runProgram({QStringLiteral("--version")}, QDir::tempPath());
    ASSERT_EQ(run.exitCode, 0);
    static const QRegularExpression answer(QStringLiteral("^vellumix3d-pack \\d+\\.\\d+\\.\\d+\n$"));
    EXPECT_TRUE(answer.match(run.out).hasMatch()) << run.out.toStdString();
}

// Every bad argument is refused with the option and what it accepts, before any model is read and before
// anything is written. Regression: --save-project and --log wrote over whatever they named, a model of the
// run (given as their value, the next model taken for it) or an image, and a folder was refused only once
// the models were loaded.
TEST(PackingProgram, ArgumentsAreCheckedBeforeLoading)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    copyTo(temp.filePath(QStringLiteral("model.fbx")), temp.filePath(QStringLiteral("second.fbx")));
    copyTo(temp.filePath(QStringLiteral("model.fbx")), temp.filePath(QStringLiteral("model.bak")));
    writeBytes(temp.filePath(QStringLiteral("p.vx3d")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\"/>\n");
    const QHash<QString, QByteArray> before = vxtest::folderSnapshot(temp.path());
    const QString model = QStringLiteral("model.fbx");
    const QString out = QStringLiteral("-o");
    const QString save = QStringLiteral("--save-project");
    const QString log = QStringLiteral("--log");
    const struct
    {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--format"), QStringLiteral("webp"), out, QStringLiteral("o"), model},
         "--format \"webp\" is not offered; allowed: png, jpeg, tiff, tga"},
        {{QStringLiteral("--max-size"), QStringLiteral("1000"), out, QStringLiteral("o"), model},
         "--max-size must be a power of two from 128 to 16384, not 1000"},
        {{QStringLiteral("--mesh-distance"), QStringLiteral("two"), out, QStringLiteral("o"), model},
         "--mesh-distance needs a whole number (0 to 16), not \"two\""},
        {{QStringLiteral("--quality"), QStringLiteral("0"), out, QStringLiteral("o"), model},
         "--quality must be 1 to 100, not 0"},
        {{QStringLiteral("--threads"), QStringLiteral("0"), out, QStringLiteral("o"), model},
         "--threads must be 1 or more, not 0"},
        {{model}, "an output folder is required: --output DIR"},
        {{out, QStringLiteral("o")}, "no model files given"},
        {{QStringLiteral("--frobnicate"), out, QStringLiteral("o"), model}, "Unknown option 'frobnicate'"},
        {{out, QStringLiteral("model.fbx"), QStringLiteral("textures")}, "--output names a file, not a folder"},
        // The saved model would replace its source: refused before loading, not after packing.
        {{out, QStringLiteral("."), model}, "is the folder of the model file"},
        {{out, QStringLiteral("o"), QString()}, "a model file is named by an empty path"},
        // A file an option writes: never one of the run's inputs, a folder, or a file of another kind.
        {{save, model, out, QStringLiteral("o"), model},
         "model.fbx: --save-project names a model file of the run, which it would write over"},
        {{log, model, out, QStringLiteral("o"), model},
         "model.fbx: --log names a model file of the run, which it would write over"},
        {{save, QStringLiteral("p.vx3d"), QStringLiteral("p.vx3d")},
         "p.vx3d: --save-project names the project file of the run, which it would write over"},
        {{out, QStringLiteral("o"), save, model, QStringLiteral("second.fbx")},
         "model.fbx: --save-project names a file that is there and is not a project file"},
        {{out, QStringLiteral("o"), save, QStringLiteral("model.bak"), model},
         "model.bak: --save-project names a file that is there and is not a project file"},
        {{out, QStringLiteral("o"), log, model, QStringLiteral("second.fbx")},
         "model.fbx: --log names a model file, which it would write over"},
        {{out, QStringLiteral("o"), log, QStringLiteral("model.bak"), model},
         "model.bak: --log names a model file, which it would write over"},
        {{out, QStringLiteral("o"), log, QStringLiteral("textures/cube_basecolor.png"), model},
         "cube_basecolor.png: --log names an image, which it would write over"},
        {{out, QStringLiteral("o"), log, QStringLiteral("p.vx3d"), model},
         "p.vx3d: --log names a project file, which it would write over"},
        {{out, QStringLiteral("o"), save, QStringLiteral("textures"), model},
         "textures: --save-project names a folder, not a file"},
        {{out, QStringLiteral("o"), log, QStringLiteral("textures"), model},
         "textures: --log names a folder, not a file"},
        {{out, QStringLiteral("o"), log, QStringLiteral("new.vx3d"), save, QStringLiteral("new.vx3d"), model},
         "new.vx3d: --log names the file --save-project writes"},
        {{out, QStringLiteral("new/o"), save, QStringLiteral("new/o"), model},
         "new/o: --save-project names the output folder, not a file"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(c.arguments, temp.path());
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << c.message << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QLatin1String("loading"))) << c.message;
        // Nothing written, made or emptied: every file byte for byte as it was.
        EXPECT_TRUE(vxtest::folderSnapshot(temp.path()) == before) << c.message;
    }
}

// Each failure names the file and its cause: a folder, a missing file, a cut FBX file with the offset
// of the fault, and a full disk with the system's reason.
TEST(PackingProgram, ErrorsNameTheFileAndTheCause)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_NO_FATAL_FAILURE(placeCutCube(temp.path()));
    const QString folder = temp.path() + QLatin1Char('/');
    QFile cutInMagic(folder + QStringLiteral("cut-in-magic.fbx"));
    ASSERT_TRUE(cutInMagic.open(QIODevice::WriteOnly));
    cutInMagic.write("Kaydara FBX Bi");
    cutInMagic.close();
    // The cube with a texture that is no image, and one whose texture is nowhere near.
    copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), folder + QStringLiteral("junk/model.fbx"));
    QFile junk(folder + QStringLiteral("junk/textures/cube_basecolor.png"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("junk/textures")) && junk.open(QIODevice::WriteOnly));
    junk.write("no image");
    junk.close();
    copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), folder + QStringLiteral("alone/bare/model.fbx"));
    // A model folder whose name marks it as a texture folder is also one of its parent's texture folders.
    copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), folder + QStringLiteral("lone/notex/model.fbx"));

    const struct
    {
        QString model;
        QString message;
        QString searched = QString(); // the folders the search by name starts from, as the texts name them
    } cases[] = {
        {QStringLiteral("textures"), folder + QStringLiteral("textures: a folder, not a model file")},
        {QStringLiteral("gone.fbx"), folder + QStringLiteral("gone.fbx: File not found")},
        {QStringLiteral("cut.fbx"),
         folder
             + QStringLiteral("cut.fbx: the file is cut short: record at offset 2100 ends at 3250, past the file's end "
                              "at 2500")},
        {QStringLiteral("cut-in-magic.fbx"),
         folder + QStringLiteral("cut-in-magic.fbx: the file is cut short: truncated header at offset 14")},
        {QStringLiteral("junk/model.fbx"), junk.fileName() + QStringLiteral(" (not an image of a known format)")},
        {QStringLiteral("alone/bare/model.fbx"), QStringLiteral("cube_basecolor.png (named by model.fbx: not found"),
         folder + QStringLiteral("alone/bare")},
        {QStringLiteral("lone/notex/model.fbx"), QStringLiteral("cube_basecolor.png (named by model.fbx: not found"),
         folder + QStringLiteral("lone/notex")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), c.model}, temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << c.message.toStdString() << "\n" << run.err.toStdString();
        // A texture found nowhere is named with its model and the places looked at, each folder once.
        if (!c.searched.isEmpty()) {
            EXPECT_TRUE(
                run.err.contains(QStringLiteral(": not found, nor by the folder search for cube_basecolor.png in ")
                                 + c.searched + QStringLiteral(" and the folders below them)")))
                << run.err.toStdString();
            EXPECT_TRUE(run.out.contains(QStringLiteral("not found, nor by the folder search in ") + c.searched
                                         + QStringLiteral(" and the folders below them")))
                << run.out.toStdString();
        }
    }

    // The outputs do not fit under the file size limit: the writes fail as on a full disk.
    const ProgramRun full = runProgram({QStringLiteral("-o"), QStringLiteral("full"), QStringLiteral("model.fbx")},
                                       temp.path(), 2048);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains(QStringLiteral("vellumix3d-pack: ") + folder + QStringLiteral("full/")))
        << full.err.toStdString();
    // The system's reason, and no name of a file the run writes on its way.
    EXPECT_TRUE(full.err.contains(QStringLiteral(": File too large"))) << full.err.toStdString();
    EXPECT_FALSE(full.err.contains(QStringLiteral(".part")) || full.err.contains(QStringLiteral(".vx-")))
        << full.err.toStdString();
    // Nothing cut off is left behind as if it were written.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("full/textures/000-Albedo.png")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("full/textures/000-Albedo.png.part")));
}

// The output of a run that fails on a damaged model holds the program's own lines only; the log of what
// the libraries noticed goes where --log says, a file or ("-") standard error.
TEST(PackingProgram, LogLinesStayOutOfTheOutputUnlessAskedFor)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_NO_FATAL_FAILURE(placeCutCube(temp.path()));
    const QString cutModel = temp.filePath(QStringLiteral("cut.fbx"));
    const QString failure = QStringLiteral("vellumix3d-pack: ") + cutModel
                            + QStringLiteral(": the file is cut short: record at offset 2100 ends at 3250, past the "
                                             "file's end at 2500\n");
    const QString logLine = QStringLiteral("GraphicsModelFileFbx | \"Importing FBX file failed");

    const ProgramRun plain = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("cut.fbx")},
                                        temp.path());
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err.toStdString(), failure.toStdString());
    EXPECT_EQ(plain.out.toStdString(), QStringLiteral("loading 1/1 %1 ...\n").arg(cutModel).toStdString());

    const QString logFile = temp.filePath(QStringLiteral("pack.log"));
    const ProgramRun logged = runProgram(
        {QStringLiteral("--log"), logFile, QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("cut.fbx")},
        temp.path());
    EXPECT_EQ(logged.err.toStdString(), failure.toStdString());
    EXPECT_EQ(logged.out, plain.out);
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(logLine));

    const ProgramRun terminal = runProgram({QStringLiteral("--log"), QStringLiteral("-"), QStringLiteral("-o"),
                                            QStringLiteral("out"), QStringLiteral("cut.fbx")},
                                           temp.path());
    EXPECT_TRUE(terminal.err.contains(logLine) && terminal.err.endsWith(failure)) << terminal.err.toStdString();
    EXPECT_EQ(terminal.out, plain.out);

    // A log that cannot be written stops the run before it starts, naming the file.
    const ProgramRun unwritable = runProgram({QStringLiteral("--log"),
                                              temp.filePath(QStringLiteral("no/such/folder/pack.log")),
                                              QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")},
                                             temp.path());
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.err.startsWith(QStringLiteral("vellumix3d-pack: ")
                                          + temp.filePath(QStringLiteral("no/such/folder/pack.log"))))
        << unwritable.err.toStdString();
    EXPECT_EQ(unwritable.out, QString());
}

QByteArray jpegOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return bytes;
}

std::string le32(std::uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Models, textures and projects prepared by a stranger: a pipe or a device in place of a file, a
// texture cut short, damaged or whose header claims a huge image, an array that claims 2 GiB in a 2 MiB
// file. Each run ends at once with the file and the cause, in the program's own lines.
TEST(PackingProgram, FilesFromStrangersAreRefusedWithTheirCause)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QLatin1Char('/');
    auto cubeWithTexture = [&](const QString& name) {
        copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), folder + name + QStringLiteral("/model.fbx"));
        QDir().mkpath(folder + name + QStringLiteral("/textures"));
        return folder + name + QStringLiteral("/textures/cube_basecolor.png");
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe.fbx")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), folder + QStringLiteral("random.fbx")));
    const QString fifoTexture = cubeWithTexture(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoTexture).constData(), 0644), 0);
    const QString zeroTexture = cubeWithTexture(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroTexture));
    const QByteArray jpeg = jpegOf(256, 256);
    const QString cutTexture = cubeWithTexture(QStringLiteral("cut"));
    writeBytes(cutTexture, jpeg.left(jpeg.size() * 4 / 10));
    // Its markers whole, part of its scan overwritten with bytes that are no marker.
    QByteArray overwritten = jpeg;
    for (qsizetype i = jpeg.size() / 2; i < jpeg.size() / 2 + 300; ++i)
        overwritten[i] = char(i * 37 % 255);
    const QString overwrittenTexture = cubeWithTexture(QStringLiteral("overwritten"));
    writeBytes(overwrittenTexture, overwritten);
    // The headers of a real JPEG, up to the start of its scan, stating 16384 x 16384 pixels.
    QByteArray header = jpegOf(16, 16);
    const qsizetype frame = header.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    header[frame + 5] = header[frame + 7] = char(0x40);
    header[frame + 6] = header[frame + 8] = char(0);
    const QString headerTexture = cubeWithTexture(QStringLiteral("header"));
    writeBytes(headerTexture, header.left(header.indexOf(QByteArray("\xff\xda", 2)) + 30));
    // The cube's own PNG cut to half its length, and with the type of its image data chunk broken.
    QFile png(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = png.readAll();
    const QString halfTexture = cubeWithTexture(QStringLiteral("half"));
    writeBytes(halfTexture, pngBytes.left(pngBytes.size() / 2));
    const QString brokenTexture = cubeWithTexture(QStringLiteral("broken"));
    writeBytes(brokenTexture, QByteArray(pngBytes).replace(40, 20, QByteArray(20, '\0')));
    // An ASCII model whose texture's absolute name is a pipe.
    QFile tile(vxtest::fixturePath(QStringLiteral("kenney_space_kit_metalTile_7300_ascii/metalTile.fbx")));
    ASSERT_TRUE(tile.open(QIODevice::ReadOnly));
    const QString namedPipe = folder + QStringLiteral("named/net.png");
    writeBytes(folder + QStringLiteral("named/tile.fbx"),
               tile.readAll().replace("FileName: \"Textures/net.png\"", "FileName: \"" + namedPipe.toUtf8() + "\""));
    ASSERT_EQ(::mkfifo(QFile::encodeName(namedPipe).constData(), 0644), 0);
    // 2^28 doubles in 2 MiB of compressed bytes: within the inflate ratio, far over the memory budget.
    std::string bomb("Kaydara FBX Binary  \0\x1a\0", 23);
    bomb += le32(7400);
    const std::uint32_t data = 2u << 20;
    const std::string property = "d" + le32(1u << 28) + le32(1) + le32(data) + std::string(data, 'x');
    bomb += le32(std::uint32_t(bomb.size() + 14 + property.size())) + le32(1) + le32(std::uint32_t(property.size()))
            + '\x01' + 'N' + property + std::string(13, '\0');
    writeBytes(folder + QStringLiteral("bomb.fbx"), QByteArray::fromStdString(bomb));

    const struct
    {
        QString model;
        QString message;
    } cases[] = {
        {QStringLiteral("pipe.fbx"), folder + QStringLiteral("pipe.fbx: not a regular file (a pipe)")},
        {QStringLiteral("random.fbx"), folder + QStringLiteral("random.fbx: not a regular file (a device)")},
        {QStringLiteral("fifo/model.fbx"), fifoTexture + QStringLiteral(" (not a regular file (a pipe))")},
        {QStringLiteral("zero/model.fbx"), zeroTexture + QStringLiteral(" (not a regular file (a device))")},
        {QStringLiteral("named/tile.fbx"), namedPipe + QStringLiteral(" (not a regular file (a pipe))")},
        {QStringLiteral("cut/model.fbx"), cutTexture + QStringLiteral(" (the JPEG data is cut short or damaged")},
        {QStringLiteral("overwritten/model.fbx"),
         overwrittenTexture + QStringLiteral(" (the JPEG data is damaged: Corrupt JPEG data: ")},
        {QStringLiteral("half/model.fbx"),
         halfTexture
             + QStringLiteral(" (the PNG data is cut short: the file ends at byte 361, inside its IDAT chunk that "
                              "begins at byte 33)")},
        {QStringLiteral("broken/model.fbx"),
         brokenTexture
             + QStringLiteral(" (the PNG data is damaged in the chunk at byte 33: IDA[00]: invalid chunk type)")},
        {QStringLiteral("header/model.fbx"),
         headerTexture
             + QStringLiteral(" (an image of 16384 x 16384 pixels needs 3072 MiB while it is packed, more than its ")},
        {QStringLiteral("bomb.fbx"), folder
                                         + QStringLiteral("bomb.fbx: array of 268435456 values at offset 41 would take "
                                                          "the document past ")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram({QStringLiteral("--max-size"), QStringLiteral("16384"),
                                           QStringLiteral("--mesh-distance"), QStringLiteral("0"), QStringLiteral("-o"),
                                           QStringLiteral("out"), c.model},
                                          temp.path());
        EXPECT_EQ(run.exitCode, 1) << c.model.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.message.toStdString() << "\n" << run.err.toStdString();
        // The program's own lines only: no library's.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("vellumix3d-pack: "))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("libpng")) || run.out.contains(QStringLiteral("libpng")))
            << run.err.toStdString();
    }

    // A saved project whose model has since become a link to a device.
    placeCube(folder + QStringLiteral("project"));
    const ProgramRun saved = runProgram({QStringLiteral("-o"), QStringLiteral("first"),
                                         QStringLiteral("--save-project"), QStringLiteral("cube.vx3d"),
                                         QStringLiteral("model.fbx")},
                                        folder + QStringLiteral("project"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("project/model.fbx")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), folder + QStringLiteral("project/model.fbx")));
    const ProgramRun again = runProgram({QStringLiteral("cube.vx3d"), QStringLiteral("-o"), QStringLiteral("second")},
                                        folder + QStringLiteral("project"));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("model.fbx: not a regular file (a device)")))
        << again.err.toStdString();
}

// A JPEG texture with a stray byte between two of its segments before its scan, which Qt's reader and
// djpeg read whole, packs into the same atlas as the clean file.
TEST(PackingProgram, AJpegPaddedBeforeItsScanPacksAsTheCleanOne)
{
    QTemporaryDir temp;
    const QByteArray clean = jpegOf(256, 256);
    QByteArray padded = clean;
    padded.insert(clean.indexOf(QByteArray("\xff\xdb", 2)), '\0');
    QByteArray atlases[2];
    for (int i = 0; i < 2; ++i) {
        const QString folder = temp.filePath(QString::number(i));
        placeCube(folder);
        writeBytes(folder + QStringLiteral("/textures/cube_basecolor.png"), i == 0 ? clean : padded);
        const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")},
                                          folder);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile atlas(folder + QStringLiteral("/out/textures/000-Albedo.png"));
        ASSERT_TRUE(atlas.open(QIODevice::ReadOnly)) << run.out.toStdString();
        atlases[i] = atlas.readAll();
    }
    EXPECT_EQ(atlases[1], atlases[0]);
}

// Textures that cannot be packed are listed with the reason, and a run that packs nothing says so.
// Two runs into one folder at once: the second, in another process, is refused at once with a clear
// message and writes nothing.
// Two models of one file name in two folders would be saved under one name: refused before any model is
// loaded or packed, naming both, and every other such pair in the same refusal.
// A project that is no regular file is refused before loading, in the words the window uses.
TEST(PackingProgram, ProjectsThatAreNoFilesAreNamedForWhatTheyAre)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QLatin1Char('/');
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe.vx3d")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("folder.vx3d")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("device.vx3d")));
    const struct
    {
        QString project;
        QString cause;
    } cases[] = {
        {QStringLiteral("pipe.vx3d"), QStringLiteral("not a regular file (a pipe)")},
        {QStringLiteral("folder.vx3d"), QStringLiteral("a folder, not a project file")},
        {QStringLiteral("device.vx3d"), QStringLiteral("not a regular file (a device)")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram({c.project}, temp.path());
        EXPECT_EQ(run.exitCode, 1) << c.project.toStdString();
        EXPECT_EQ(
            run.err.toStdString(),
            (QStringLiteral("vellumix3d-pack: ") + folder + c.project + QStringLiteral(": ") + c.cause).toStdString()
                + '\n');
    }
}

TEST(PackingProgram, ModelsOfOneNameAreRefusedBeforeLoading)
{
    QTemporaryDir temp;
    placeCube(temp.filePath(QStringLiteral("a")));
    placeCube(temp.filePath(QStringLiteral("b")));
    const QString first = temp.filePath(QStringLiteral("a/model.fbx"));
    const QString second = temp.filePath(QStringLiteral("b/model.fbx"));
    const QString third = temp.filePath(QStringLiteral("a/other.fbx"));
    const QString fourth = temp.filePath(QStringLiteral("b/other.fbx"));
    copyTo(first, third);
    copyTo(first, fourth);
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), first, second, third, fourth},
                                      temp.path());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(first) && run.err.contains(second)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(third + QStringLiteral(" and ") + fourth + QStringLiteral(" as other.fbx")))
        << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("loading "))) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("out/textures"))));
}

// Regression: a saved model the user had edited since the run wrote it was refused only once every
// model was loaded and packed. What the output folder holds is checked as it is locked, before loading.
TEST(PackingProgram, EditedSavedModelIsRefusedBeforeLoading)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QStringList arguments = {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")};
    ASSERT_EQ(runProgram(arguments, temp.path()).exitCode, 0);
    QFile saved(temp.filePath(QStringLiteral("out/model.fbx")));
    ASSERT_TRUE(saved.open(QIODevice::Append));
    saved.write("edited");
    saved.close();
    const ProgramRun run = runProgram(arguments, temp.path());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(temp.filePath(QStringLiteral("out/model.fbx"))
                                 + QStringLiteral(", which has changed since a packing run wrote it")))
        << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("loading "))) << run.out.toStdString();
}

// Regression: an atlas the user had edited was left in place as one "nothing shows" a run wrote,
// though the record showed a run wrote it, and the report then spoke of sheet 000 while the run wrote
// its atlas as 001-…. The warning says the atlas has changed, and each sheet names the atlases written.
TEST(PackingProgram, EditedAtlasIsNamedAsChangedAndEachSheetNamesItsAtlases)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QStringList arguments = {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")};
    const ProgramRun first = runProgram(arguments, temp.path());
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString textures = temp.filePath(QStringLiteral("out/textures"));
    const QStringList atlases = QDir(textures).entryList({QStringLiteral("000-*")}, QDir::Files);
    ASSERT_EQ(atlases.size(), 1);
    EXPECT_TRUE(
        first.out.contains(QStringLiteral("  sheet 000: 128x256, 1 atlas (textures/%1), ").arg(atlases.first())))
        << first.out.toStdString();
    QImage atlas(textures + QLatin1Char('/') + atlases.first());
    atlas.invertPixels();
    ASSERT_TRUE(atlas.save(textures + QLatin1Char('/') + atlases.first()));

    const ProgramRun run = runProgram(arguments, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString renamed = QString(atlases.first()).replace(0, 3, QStringLiteral("001"));
    EXPECT_TRUE(run.out.contains(QStringLiteral("warning: %1/%2 was left in place: it has changed since a packing run "
                                                "wrote it\n")
                                     .arg(textures, atlases.first())))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  sheet 000: 128x256, 1 atlas (textures/%1), ").arg(renamed)))
        << run.out.toStdString();
    EXPECT_TRUE(QFileInfo(textures + QLatin1Char('/') + renamed).isFile());
}

// Regression: a model that failed to load after the output folder was opened ended the run with its
// failure alone, and what opening the folder did (here: that no key signs the folder's own files) was lost.
TEST(PackingProgram, AModelThatFailsToLoadIsToldWithWhatOpeningTheFolderDid)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    placeCutCube(temp.path());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Below a file: the key's folder cannot be made.
    qputenv("XDG_DATA_HOME", temp.filePath(QStringLiteral("model.fbx/data")).toLocal8Bit());
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("cut.fbx")},
                                      temp.path(), 0, {QStringLiteral("VX_UNUSED")});
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(temp.filePath(QStringLiteral("cut.fbx")))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("\nwarning: No key signs the output folder's own files (")))
        << run.err.toStdString();
}

TEST(PackingProgram, FolderInUseByAnotherRunIsRefused)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("out")));
    const int lock = ::open(QFile::encodeName(temp.filePath(QStringLiteral("out/.vellumix3d-lock"))).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("model.fbx")},
                                      temp.path());
    ::close(lock);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("out: Another packing run is writing into this folder")))
        << run.err.toStdString();
    EXPECT_EQ(
        QDir(temp.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral(".vellumix3d-lock")});
}

// Regression: the output folder was trimmed where the run opened it and again where it wrote, so "out "
// was written as "out", and "o  /  " made and locked "o  " while the atlases and the model landed in "o",
// which no lock covered. The folder named, on the command line or in a project, is the folder written
// and locked, and named quoted; a name of white space only names none, and is refused as such.
TEST(PackingProgram, AnOutputFolderWhoseNameEndsInASpaceIsTheFolderWrittenAndLocked)
{
    const auto project = [](const QString& folder) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
               "vx3d_version=\"1.1.0\">\n<model_files>\n<model_file><filename>model.fbx</filename>"
               "</model_file>\n</model_files>\n<output_settings><output_directory>"
               + folder.toUtf8() + "</output_directory></output_settings>\n</vellumix3d_project>\n";
    };
    const QString model = QStringLiteral("model.fbx");
    const QString out = QStringLiteral("-o");
    const struct
    {
        const char* name;
        QStringList arguments;
        QByteArray project; // written as p.vx3d when not empty
        QString written;    // the folder that holds the saved model, or empty when refused
        bool locked;        // another run holds the named folder's lock
        const char* refusal;
    } cases[] = {
        {"ends in a space", {out, QStringLiteral("out "), model}, {}, QStringLiteral("out "), false, nullptr},
        {"spaces in and after", {out, QStringLiteral("o  /  "), model}, {}, QStringLiteral("o  /  "), false, nullptr},
        {"spaces in and after, in use",
         {out, QStringLiteral("o  /  "), model},
         {},
         QString(),
         true,
         "Another packing run is writing into this folder"},
        {"a project's",
         {QStringLiteral("p.vx3d")},
         project(QStringLiteral("out ")),
         QStringLiteral("out "),
         false,
         nullptr},
        {"spaces only",
         {out, QStringLiteral("   "), model},
         {},
         QString(),
         false,
         "--output names a folder of white space only: '   '"},
        {"a tab, a no-break and an ideographic space",
         {out, QStringLiteral("\t\u00a0\u3000"), model},
         {},
         QString(),
         false,
         "--output names a folder of white space only: $'\\x09\u00a0\u3000'"},
        {"empty", {out, QString(), model}, {}, QString(), false, "--output needs a folder\n"},
        {"a project's of spaces only",
         {QStringLiteral("p.vx3d")},
         project(QStringLiteral("   ")),
         QString(),
         false,
         "the project names no output folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        placeCube(temp.path());
        if (!c.project.isEmpty())
            writeBytes(temp.filePath(QStringLiteral("p.vx3d")), c.project);
        int lock = -1;
        if (c.locked) {
            ASSERT_TRUE(QDir(temp.path()).mkpath(c.arguments.at(1)));
            lock = ::open(
                QFile::encodeName(temp.filePath(c.arguments.at(1) + QStringLiteral("/.vellumix3d-lock"))).constData(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(lock, 0);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        const ProgramRun run = runProgram(c.arguments, temp.path());
        if (lock >= 0)
            ::close(lock);
        if (c.refusal) {
            EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.refusal))) << run.err.toStdString();
        } else {
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(QFileInfo(temp.filePath(c.written + QStringLiteral("/model.fbx"))).isFile());
            // Shown quoted: a space at a name's end is seen.
            EXPECT_TRUE(run.out.contains(QStringLiteral("outputs in '%1' (").arg(temp.filePath(c.written))))
                << run.out.toStdString();
        }
        // Nothing lands in a folder of the name trimmed.
        for (const char* trimmed : {"out", "o"})
            EXPECT_FALSE(QFileInfo::exists(temp.filePath(QLatin1String(trimmed)))) << trimmed;
    }
}

// Regression: four messages named a path holding a name with white space at an end unquoted, so that
// "/a/ out /m.fbx" read as "/a/out/m.fbx".
TEST(PackingProgram, NamesWithWhiteSpaceAtAnEndAreQuotedInEveryMessage)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    copyTo(temp.filePath(QStringLiteral("model.fbx")), temp.filePath(QStringLiteral("second.fbx")));
    const QString quoted = QLatin1Char('\'') + temp.path() + QLatin1Char('/');
    const QString o = QStringLiteral("-o");

    // A saved model changed since the run that wrote it.
    ASSERT_EQ(runProgram({o, QStringLiteral(" out "), QStringLiteral("model.fbx")}, temp.path()).exitCode, 0);
    QFile saved(temp.filePath(QStringLiteral(" out /model.fbx")));
    ASSERT_TRUE(saved.open(QIODevice::Append));
    saved.write("\n");
    saved.close();
    const ProgramRun changed = runProgram({o, QStringLiteral(" out "), QStringLiteral("model.fbx")}, temp.path());
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(changed.err.contains(QStringLiteral("The output directory already holds %1 out /model.fbx', which "
                                                    "has changed")
                                         .arg(quoted)))
        << changed.err.toStdString();

    // An earlier run's model that this run did not save.
    const QStringList both{o, QStringLiteral(" out2 "), QStringLiteral("model.fbx"), QStringLiteral("second.fbx")};
    ASSERT_EQ(runProgram(both, temp.path()).exitCode, 0);
    const ProgramRun left = runProgram(both.mid(0, 3), temp.path());
    EXPECT_EQ(left.exitCode, 0) << left.err.toStdString();
    EXPECT_TRUE(left.out.contains(QStringLiteral("warning: %1 out2 /second.fbx' was left in place").arg(quoted)))
        << left.out.toStdString();

    // A model whose texture is nowhere, in a folder and under a name with spaces at their ends (apart from
    // the cube's texture, which the folder search would find).
    const QString bare = temp.filePath(QStringLiteral("bare"));
    const QString bareQuoted = QLatin1Char('\'') + bare + QLatin1Char('/');
    copyTo(temp.filePath(QStringLiteral("model.fbx")), bare + QStringLiteral("/mdl / cube .fbx"));
    const ProgramRun missing = runProgram({o, QStringLiteral("o3"), QStringLiteral("mdl / cube .fbx")}, bare);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.contains(QStringLiteral("warning: ' cube .fbx': Texture "))) << missing.out.toStdString();
    EXPECT_TRUE(missing.out.contains(QStringLiteral(" in %1mdl ' and the folders below them").arg(bareQuoted)))
        << missing.out.toStdString();
    EXPECT_TRUE(missing.err.contains(QStringLiteral("(named by ' cube .fbx': not found, nor by the folder search for "
                                                    "cube_basecolor.png in %1mdl ' and the folders below them)")
                                         .arg(bareQuoted)))
        << missing.err.toStdString();

    // The same model with its texture beside it, saved under another name.
    copyTo(temp.filePath(QStringLiteral("textures/cube_basecolor.png")),
           bare + QStringLiteral("/mdl /textures/cube_basecolor.png"));
    const ProgramRun renamed = runProgram({o, QStringLiteral("o4"), QStringLiteral("mdl / cube .fbx")}, bare);
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err.toStdString();
    EXPECT_TRUE(
        renamed.out.contains(QStringLiteral("warning: model file %1mdl / cube .fbx' is saved as ").arg(bareQuoted)))
        << renamed.out.toStdString();
}

// Regression: five messages named a path holding a folder with a blank at an end bare (a model named
// twice, an output folder that is a model's, two models saved under one name, the textures copied
// unchanged, the JPEG atlas that loses a texture's transparency), and no message escaped an invisible
// format character. Each hostile name is a folder the models lie in; every line of every run names it
// one way.
TEST(PackingProgram, EveryMessageShowsAHostileFolderOneWay)
{
    QTemporaryDir temp;
    const QImage cube(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")));
    ASSERT_FALSE(cube.isNull());
    const QString tiling = vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"));
    const QString o = QStringLiteral("-o");
    for (const vxtest::HostileName& hostile : vxtest::hostileNames()) {
        SCOPED_TRACE(hostile.what);
        if (!hostile.isUtf8())
            continue; // refused as such: NamesThatAreNotUtf8AreRefusedWithTheirCause
        const QString folder = temp.filePath(hostile.name());
        const auto shown = [&](const QString& below) { return hostile.shownPath(folder + QLatin1Char('/') + below); };
        placeCube(folder + QStringLiteral("/a"));
        placeCube(folder + QStringLiteral("/b"));
        copyTo(tiling, folder + QStringLiteral("/tile/tile.fbx"));
        copyTo(QFileInfo(tiling).path() + QStringLiteral("/textures/tile_brick.png"),
               folder + QStringLiteral("/tile/textures/tile_brick.png"));
        placeCube(folder + QStringLiteral("/half"));
        QImage translucent = cube.convertToFormat(QImage::Format_ARGB32);
        translucent.fill(qRgba(10, 20, 30, 128));
        ASSERT_TRUE(translucent.save(folder + QStringLiteral("/half/textures/cube_basecolor.png")));

        const QString a = QStringLiteral("a/model.fbx");
        const ProgramRun refused = runProgram({o, QStringLiteral("out"), a, a, QStringLiteral("b/model.fbx")}, folder);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("The model file %1 is named twice").arg(shown(a))))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("The model files %1 and %2 would both be saved as model.fbx")
                                             .arg(shown(a), shown(QStringLiteral("b/model.fbx")))))
            << refused.err.toStdString();

        const ProgramRun itsOwn = runProgram({o, folder + QStringLiteral("/a"), a}, folder);
        EXPECT_EQ(itsOwn.exitCode, 1);
        EXPECT_TRUE(itsOwn.err.contains(QStringLiteral("The output folder %1 is the folder of the model file %2")
                                            .arg(shown(QStringLiteral("a")), shown(a))))
            << itsOwn.err.toStdString();

        const ProgramRun packed = runProgram({QStringLiteral("--format"), QStringLiteral("jpeg"), o,
                                              QStringLiteral("out"), QStringLiteral("tile/tile.fbx"),
                                              QStringLiteral("half/model.fbx")},
                                             folder);
        EXPECT_EQ(packed.exitCode, 0) << packed.err.toStdString();
        EXPECT_TRUE(packed.out.contains(QStringLiteral("copied unchanged (1):\n  %1 (tiling UVs")
                                            .arg(shown(QStringLiteral("tile/textures/tile_brick.png")))))
            << packed.out.toStdString();
        EXPECT_TRUE(packed.out.contains(QStringLiteral("loses the transparency of texture file %1: JPEG")
                                            .arg(shown(QStringLiteral("half/textures/cube_basecolor.png")))))
            << packed.out.toStdString();
        EXPECT_TRUE(packed.out.contains(QStringLiteral("outputs in %1 (").arg(shown(QStringLiteral("out")))))
            << packed.out.toStdString();

        // A drawing whose drawing program cannot be started, both in the folder.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/draw")));
        ASSERT_FALSE(vxtest::placeCubeWithDrawnTexture(folder + QStringLiteral("/draw")).isEmpty());
        const ProgramRun undrawn = runProgram(
            {o, QStringLiteral("out-draw"), QStringLiteral("draw/cube.fbx")}, folder, 0, {},
            {{QStringLiteral("VX_DRAW_PROGRAM"), folder + QStringLiteral("/no-draw")}});
        EXPECT_EQ(undrawn.exitCode, 1);
        EXPECT_TRUE(undrawn.err.contains(
            QStringLiteral("the drawing program %1 cannot be started").arg(shown(QStringLiteral("no-draw")))))
            << undrawn.err.toStdString();
        EXPECT_TRUE(undrawn.err.contains(shown(QStringLiteral("draw/textures/checkerboard_diffuse.svg"))))
            << undrawn.err.toStdString();
        for (const ProgramRun& run : {refused, itsOwn, packed, undrawn}) {
            EXPECT_EQ(vxtest::misnamedLine(run.out, folder, hostile), QString());
            EXPECT_EQ(vxtest::misnamedLine(run.err, folder, hostile), QString());
        }
    }
}

// Regression: a project that named no model packed nothing, made its output folder and ended as a
// success, where a command line without models is refused.
TEST(PackingProgram, AProjectOfNoModelIsRefusedBeforeItsFolderIsMade)
{
    QTemporaryDir temp;
    writeBytes(temp.filePath(QStringLiteral("p.vx3d")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
               "vx3d_version=\"1.1.0\">\n<model_files/>\n<output_settings><output_directory>out"
               "</output_directory></output_settings>\n</vellumix3d_project>\n");
    const struct
    {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"its own folder", {QStringLiteral("p.vx3d")}},
        {"a folder given", {QStringLiteral("-o"), QStringLiteral("given"), QStringLiteral("p.vx3d")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram(c.arguments, temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(temp.filePath(QStringLiteral("p.vx3d: no model files given"))))
            << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Nothing was packed"))) << run.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("out"))));
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("given"))));
    }
}

// Regression: the line break between a list's failure and its cause was printed escaped, as "\x0A", as a
// name's would be.
TEST(PackingProgram, AListAProjectCannotReadIsSaidOnLinesOfItsOwn)
{
    QTemporaryDir temp;
    writeBytes(temp.filePath(QStringLiteral("p.vx3d")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
               "vx3d_version=\"1.1.0\">\n<model_files><x/></model_files>\n</vellumix3d_project>\n");
    const ProgramRun run = runProgram({QStringLiteral("p.vx3d")}, temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Failed to read 'model_files' from XML!\n(Unknown list element 'x')\n")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("\\x0A"))) << run.err.toStdString();
}

TEST(PackingProgram, CopiedTexturesAreListedWithTheirReason)
{
    QTemporaryDir temp;
    const ProgramRun run = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out"), vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))},
        temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("copied unchanged (1):\n  ")
                                 + vxtest::fixturePath(QStringLiteral("blender_tiling_uv/textures/tile_brick.png"))
                                 + QStringLiteral(" (tiling UVs")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Nothing was packed"))) << run.out.toStdString();

    const ProgramRun packed = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out2"), vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
        temp.path());
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    EXPECT_FALSE(packed.out.contains(QStringLiteral("copied unchanged (")));
    EXPECT_FALSE(packed.out.contains(QStringLiteral("Nothing was packed")));
    EXPECT_TRUE(packed.out.contains(QStringLiteral("packable ratio: the share of source texture files")));
    // A texture hung on the mesh's model node as well is packed alone: the node reads nothing through UVs.
    const ProgramRun hung = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out4"),
         vxtest::fixturePath(QStringLiteral("fbxconv_softimage_cube_uv_7300/Models/cube_single_uv.fbx"))},
        temp.path());
    ASSERT_EQ(hung.exitCode, 0) << hung.err.toStdString();
    EXPECT_FALSE(hung.out.contains(QStringLiteral("copied unchanged ("))) << hung.out.toStdString();

    // Meshes the packer must leave alone are named with the reason; media embedded in a model are
    // named after the model, not after the run's temporary folder.
    const ProgramRun left = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out3"), vxtest::fixtureModel(QStringLiteral("blender_two_uvmaps")),
         vxtest::fixturePath(QStringLiteral("ufbx_marvelous_quad_7700_ascii/marvelous_quad_7700_ascii.fbx"))},
        temp.path());
    ASSERT_EQ(left.exitCode, 0) << left.err.toStdString();
    EXPECT_TRUE(left.out.contains(
        QStringLiteral("meshes left as they are (2), their textures untouched:\n"
                       "  blender_two_uvmaps.fbx: Mesh 'TwoUVCube': mesh defines multiple uv sets\n"
                       "  marvelous_quad_7700_ascii.fbx: Mesh 'marvelous_quad': Material "
                       "'Material75041': tiling UVs: the mesh repeats the texture beyond one copy\n")))
        << left.out.toStdString();
    EXPECT_TRUE(left.out.contains(
        QStringLiteral("  marvelous_quad_diffuse_100-1.png embedded in marvelous_quad_7700_ascii.fbx (tiling UVs")))
        << left.out.toStdString();
}

// Regression: the load line counted only the textures of a texture type, and the textures inside
// layered textures were copied without a word: a model of five textures said "2 textures", and the
// list of copies was empty while five files were copied. Each is said with its own reason.
TEST(PackingProgram, TexturesOfNoTypeAreCountedAndListedAsCopied)
{
    QTemporaryDir temp;
    const QString folder = QStringLiteral("ufbx_maya_texture_layers_7500_binary");
    const ProgramRun run = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out"),
         vxtest::fixturePath(folder + QStringLiteral("/maya_texture_layers_7500_binary.fbx"))},
        temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("1 meshes, 1 materials, 5 textures (3 of no texture type: 3 inside a "
                                                "layered texture)\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("copied unchanged (5):\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  ")
                                 + vxtest::fixturePath(folder + QStringLiteral("/textures/checkerboard_weight.png"))
                                 + QStringLiteral(" (not packed: inside a layered texture)\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("outputs in %1 (6 files):").arg(temp.filePath(QStringLiteral("out")))))
        << run.out.toStdString();

    // One of them gone is said to be missing; a pipe in its place is no file to copy, and is named for what it is.
    const QString copied = temp.filePath(QStringLiteral("layers"));
    for (const QString& name : QDir(vxtest::fixturePath(folder)).entryList(QDir::Files))
        copyTo(vxtest::fixturePath(folder + QLatin1Char('/') + name), copied + QLatin1Char('/') + name);
    for (const QString& name : QDir(vxtest::fixturePath(folder + QStringLiteral("/textures"))).entryList(QDir::Files))
        copyTo(vxtest::fixturePath(folder + QStringLiteral("/textures/") + name),
               copied + QStringLiteral("/textures/") + name);
    const QString weight = copied + QStringLiteral("/textures/checkerboard_weight.png");
    ASSERT_TRUE(QFile::remove(weight));
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "nothing there");
        if (pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(weight).constData(), 0644), 0);
        }
        const ProgramRun left = runProgram({QStringLiteral("-o"),
                                            pipe ? QStringLiteral("out3") : QStringLiteral("out2"),
                                            copied + QStringLiteral("/maya_texture_layers_7500_binary.fbx")},
                                           temp.path());
        // Gone, it is named as the model stores it.
        EXPECT_TRUE(left.out.contains(pipe ? weight + QStringLiteral(" not copied: not a regular file (a pipe); ")
                                           : QStringLiteral("checkerboard_weight.png not found; ")))
            << left.out.toStdString() << left.err.toStdString();
    }
}

// A material holding a texture the run does not pack keeps its polygons where they are, and the run
// says which mesh, which material and why, and why its bitmap was copied rather than packed.
TEST(PackingProgram, MeshesOfAMaterialWithAProceduralMapAreLeftAndSaidWhy)
{
    // A map with no file name holding a bitmap, and a texture with a UV transform of its own, leave their
    // material's meshes as a procedural map does.
    const struct
    {
        vxtest::UnpackedTexture kind;
        const char* why;
        const char* emissive; // why emissive.png is copied unchanged, where it is of no texture type
    } cases[] = {
        {vxtest::UnpackedTexture::UnderProceduralMap, "EmissiveColor: unsupported procedural texture",
         "not packed: inside a procedural texture"},
        {vxtest::UnpackedTexture::UnderMapWithoutFile,
         "EmissiveColor: unsupported map with no file name holding other textures",
         "not packed: under a map with no file name"},
        {vxtest::UnpackedTexture::TranslatedTexture, "EmissiveColor: uv translation offsets not supported", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir temp;
        const QString model = vxtest::writeUnpackedTextureModel(temp.path(), c.kind);
        ASSERT_FALSE(model.isEmpty());
        const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), model}, temp.path());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString why = QStringLiteral("Material 'mat': ") + QLatin1String(c.why);
        EXPECT_TRUE(run.out.contains(QStringLiteral("meshes left as they are (1), their textures untouched:\n"
                                                    "  model.fbx: Mesh 'm': ")
                                     + why + QLatin1Char('\n')))
            << run.out.toStdString();
        for (const QString& name : {QStringLiteral("diffuse.png"), QStringLiteral("emissive.png")}) {
            const QString reason = c.emissive && name == QLatin1String("emissive.png")
                                       ? QLatin1String(c.emissive)
                                       : QStringLiteral("its meshes are left as they are: ") + why;
            EXPECT_TRUE(run.out.contains(QStringLiteral("  ") + temp.filePath(name) + QStringLiteral(" (") + reason
                                         + QStringLiteral(")\n")))
                << run.out.toStdString();
        }
        EXPECT_TRUE(run.out.contains(QStringLiteral("Nothing was packed"))) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("a procedural map?"))) << run.out.toStdString();
    }
}

// Regression: only the mesh of the blocked material was named, not the meshes its texture group keeps
// in place with it, nor the meshes whose UVs tile.
TEST(PackingProgram, EveryMeshLeftInPlaceIsNamedWithItsReason)
{
    QTemporaryDir temp;
    const QString model = vxtest::writeSharedUvModel(temp.path(), vxtest::SharedUv::OneGroupKeptInPlace);
    ASSERT_FALSE(model.isEmpty());
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), model}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString shares = QStringLiteral(
        "Material 'p': shares a texture with model.fbx: Mesh 'b': Material 'b', which is left as it is\n");
    EXPECT_TRUE(run.out.contains(QStringLiteral("meshes left as they are (3), their textures untouched:\n"
                                                "  model.fbx: Mesh 'p': ")
                                 + shares
                                 + QStringLiteral("  model.fbx: Mesh 'b': Material 'b': EmissiveColor: unsupported "
                                                  "procedural texture\n  model.fbx: Mesh 'q': ")
                                 + shares))
        << run.out.toStdString();
}

// A project that names more model files than one project may hold, or a model by an empty path, is
// refused naming the project file and the cause before any model is read.
TEST(PackingProgram, ProjectsBeyondTheLimitsAreRefusedBeforeLoading)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const auto project = [](const QByteArray& models) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
               "vx3d_version=\"1.1.0\">\n<model_files>\n"
               + models
               + "</model_files>\n<output_settings><output_directory>out</output_directory></output_settings>\n"
                 "</vellumix3d_project>\n";
    };
    QByteArray many;
    for (int i = 0; i <= 10000; ++i)
        many += "<model_file><filename>m" + QByteArray::number(i) + ".fbx</filename></model_file>\n";
    // 64 KB naming a model by 21,000 references to a 4,000-character entity (163 MB printed once), and
    // 256 KB whose root element has 40,000 attributes, compared pairwise by Qt's reader.
    const QByteArray entities =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE p [<!ENTITY a \"" + QByteArray(4000, 'a') + "\">]>\n"
        + project("<model_file><filename>" + QByteArray("&a;").repeated(21000) + "</filename></model_file>\n").mid(39);
    QByteArray attributes = project({});
    QByteArray list;
    for (int i = 0; i < 40000; ++i)
        list += " a" + QByteArray::number(i) + "=''";
    attributes.insert(attributes.indexOf("<vellumix3d_project") + 19, list);
    const struct
    {
        QString name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {QStringLiteral("many.vx3d"), project(many),
         QStringLiteral("many.vx3d: 10001 model files are more than the 10000 one project may hold")},
        {QStringLiteral("empty.vx3d"),
         project("<model_file><filename>model.fbx</filename></model_file>\n"
                 "<model_file><filename></filename></model_file>\n"),
         QStringLiteral("empty.vx3d: model file 2 is named by an empty path")},
        {QStringLiteral("entities.vx3d"), entities,
         QStringLiteral("entities.vx3d: XML parser error: a document type declaration, whose entities could expand "
                        "the text many times over (line 2)")},
        {QStringLiteral("attributes.vx3d"), attributes,
         QStringLiteral("attributes.vx3d: XML parser error: an element with more than 256 attributes (line 2)")},
    };
    for (const auto& c : cases) {
        writeBytes(temp.filePath(c.name), c.bytes);
        const ProgramRun run = runProgram({c.name}, temp.path());
        EXPECT_EQ(run.exitCode, 1) << c.name.toStdString();
        EXPECT_TRUE(run.err.contains(temp.filePath(c.message))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("loading"))) << run.out.left(300).toStdString();
        EXPECT_LT(run.out.size() + run.err.size(), 4096) << c.name.toStdString();
    }
}

// Regression: a stranger's project set to the root or the home folder had the run write its model, its
// atlas and its record there without a word, the record unsigned as the key's folder lies inside. The
// run's first line says where it writes and that the project named it, and a folder that holds the key's
// folder is refused, naming why.
TEST(PackingProgram, AProjectsOutputFolderIsNamedAndOneHoldingTheKeyIsRefused)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString project = temp.filePath(QStringLiteral("p.vx3d"));
    // The tests' home, which holds the key's folder.
    const QString home = qEnvironmentVariable("HOME");
    const QString keyFolder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/vellumix3d");
    const struct
    {
        QString named;
        QString folder;
        bool refused;
    } cases[] = {
        {home, home, true},
        {QStringLiteral("/"), QStringLiteral("/"), true},
        {QStringLiteral("out"), temp.filePath(QStringLiteral("out")), false},
    };
    for (const auto& c : cases) {
        writeBytes(project, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
                            "vx3d_version=\"1.1.0\">\n<model_files>\n<model_file><filename>model.fbx</filename>"
                            "</model_file>\n</model_files>\n<output_settings><output_directory>"
                                + c.named.toHtmlEscaped().toUtf8()
                                + "</output_directory></output_settings>\n</vellumix3d_project>\n");
        const ProgramRun run = runProgram({project}, temp.path());
        EXPECT_TRUE(
            run.out.startsWith(QStringLiteral("output folder %1, named by the project %2\n").arg(c.folder, project)))
            << run.out.toStdString();
        if (!c.refused) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            continue;
        }
        // Asserted: a run that is not refused writes into that folder.
        ASSERT_EQ(run.exitCode, 1) << c.folder.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("vellumix3d-pack: %1: cannot be the output folder: it holds %2, the folder "
                                          "of the key that signs the packing runs' own files, and a run cannot keep "
                                          "its own state in the folder it writes into; choose another output folder\n")
                               .arg(c.folder, keyFolder));
        EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/model.fbx"))) << c.folder.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/.vellumix3d-lock"))) << c.folder.toStdString();
    }
}

// A missing texture the model stores as a Windows path is named as stored, with the folders the search
// looked in, once in the failure: not glued to the model's folder, not repeated on further lines.
TEST(PackingProgram, AMissingTextureIsNamedAsStoredOnce)
{
    QTemporaryDir temp;
    copyTo(vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx")),
           temp.filePath(QStringLiteral("m/cube.fbx")));
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("m/cube.fbx")},
                                      temp.path());
    EXPECT_EQ(run.exitCode, 1);
    const QString stored = QStringLiteral("D:/Dev/clean/ufbx/data/textures/checkerboard_diffuse.png");
    EXPECT_EQ(run.err.count(stored), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(stored
                                 + QStringLiteral(" (named by cube.fbx: not found, nor by the folder search "
                                                  "for checkerboard_diffuse.png in ")
                                 + temp.filePath(QStringLiteral("m")) + QStringLiteral(" and the folders below them)")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("/D:"))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
}

// A texture the model embeds is refused under the name the user knows, the medium and its model, not
// by the run's temporary copy of it, which is gone once the run ends.
TEST(PackingProgram, ADamagedEmbeddedTextureIsNamedByItsModel)
{
    QTemporaryDir temp;
    QFile original(vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray model = original.readAll();
    // The embedded JPEG's markers whole, part of its scan overwritten with bytes that are no marker.
    const qsizetype start = model.indexOf(QByteArray("\xff\xd8\xff", 3));
    const qsizetype end = model.indexOf(QByteArray("\xff\xd9", 2), start);
    ASSERT_GT(start, 0);
    ASSERT_GT(end, start + 1000);
    for (qsizetype i = (start + end) / 2; i < (start + end) / 2 + 300; ++i)
        model[i] = char(i * 37 % 255);
    writeBytes(temp.filePath(QStringLiteral("m/e.fbx")), model);

    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("m/e.fbx")},
                                      temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Failed to load texture file: sphere_albedo.jpg embedded in e.fbx "
                                                "(the JPEG data is damaged: Corrupt JPEG data: ")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("fbx-embedded-media"))) << run.err.toStdString();
}

// Every texture the maximum is too small for is named with its size, and so is the option that raises it.
TEST(PackingProgram, TexturesTooLargeAreAllNamedWithTheOptionToRaiseTheMaximum)
{
    QTemporaryDir temp;
    const ProgramRun run = runProgram(
        QStringList{QStringLiteral("--max-size"), QStringLiteral("128"), QStringLiteral("-o"), QStringLiteral("out")}
            + fourModelsTooLargeFor128(),
        temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("can't be packed on one texture.\nTry to increase maximum texture "
                                                "size with --max-size N (now 128, at most 16384).\n")))
        << run.err.toStdString();
    for (const char* texture : {"blender_cube_png/textures/cube_basecolor.png (128 x 128)",
                                "blender_shared_material/textures/shared_wood.png (128 x 64)",
                                "assimp_spider_7400_binary/drkwood2.jpg (768 x 768)"}) {
        EXPECT_TRUE(run.err.contains(QStringLiteral("\n  - ") + vxtest::fixturePath(QString::fromUtf8(texture))))
            << texture << "\n"
            << run.err.toStdString();
    }
    // The spider's other textures fit.
    EXPECT_FALSE(run.err.contains(QStringLiteral("SpiderTex.jpg"))) << run.err.toStdString();
    // A texture the model embeds is named by its model, not by where the run unpacked it.
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("\n  - sphere_albedo.jpg embedded in blender_embedded_jpg.fbx (256 x 128)")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("fbx-embedded-media"))) << run.err.toStdString();

    // A texture whose name holds "%2" is named as it is, not as another file beside it.
    QImage large(256, 256, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    for (const QString& name : vxtest::formatNames()) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir folder;
        placeMayaCube(folder.path(), name, large);
        const ProgramRun named = runProgram({QStringLiteral("--max-size"), QStringLiteral("128"), QStringLiteral("-o"),
                                             QStringLiteral("out"), QStringLiteral("cube.fbx")},
                                            folder.path());
        EXPECT_EQ(named.exitCode, 1);
        EXPECT_TRUE(named.err.contains(QStringLiteral("\n  - ") + folder.filePath(QStringLiteral("textures/") + name)
                                       + QStringLiteral(".png (256 x 256)")))
            << named.err.toStdString();
    }
}

// Two models' cubes whose islands fill textures as large as the maximum: the refusal names each mesh
// with its model, says what each texture needs with the mesh distance kept around the islands and how
// far to lower that distance; lowered so, the same run packs.
TEST(PackingProgram, TheMeshDistanceInTheWayIsNamedWithWhatEachTextureNeeds)
{
    QTemporaryDir temp;
    QStringList models;
    const QStringList folders{QStringLiteral("a"), QStringLiteral("b")};
    for (const QString& folder : folders) {
        models.append(temp.filePath(folder + QStringLiteral("/cube_") + folder + QStringLiteral(".fbx")));
        copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), models.last());
        copyTo(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
               temp.filePath(folder + QStringLiteral("/textures/cube_basecolor.png")));
    }
    const QStringList options{QStringLiteral("--max-size"), QStringLiteral("128"), QStringLiteral("-o"),
                              QStringLiteral("out")};
    const ProgramRun run = runProgram(options + models, temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("can't be packed on one texture.\nTry to increase maximum texture "
                                                "size with --max-size N (now 128, at most 16384).\nOr lower the mesh "
                                                "distance kept around the islands to 0 with --mesh-distance N (now "
                                                "8).\n\n")))
        << run.err.toStdString();
    for (const QString& model : models)
        EXPECT_TRUE(run.err.contains(QStringLiteral("\n  - Cube in %1\n").arg(model))) << run.err.toStdString();
    for (const QString& folder : folders) {
        EXPECT_TRUE(run.err.contains(QStringLiteral("\n  - %1 (128 x 128), which needs 112 x 144 with the mesh "
                                                    "distance of 8 px")
                                         .arg(temp.filePath(folder + QStringLiteral("/textures/cube_basecolor.png")))))
            << run.err.toStdString();
    }

    const ProgramRun lowered = runProgram(
        options + QStringList{QStringLiteral("--mesh-distance"), QStringLiteral("0")} + models, temp.path());
    EXPECT_EQ(lowered.exitCode, 0) << lowered.err.toStdString();
}

// Lowering the distance fits some of the textures named while others need a larger maximum anyway:
// both remedies are given, the distance with the textures it fits.
TEST(PackingProgram, TheMeshDistanceIsGivenForTheTexturesItFitsBesideOnesThatNeedALargerMaximum)
{
    QTemporaryDir temp;
    const QString wood = vxtest::fixturePath(QStringLiteral("blender_shared_material/textures/shared_wood.png"));
    const QString cube = vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png"));
    const ProgramRun run = runProgram(QStringList{QStringLiteral("--max-size"), QStringLiteral("128"),
                                                  QStringLiteral("--mesh-distance"), QStringLiteral("16"),
                                                  QStringLiteral("-o"), QStringLiteral("out")}
                                          + fourModelsTooLargeFor128(),
                                      temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("can't be packed on one texture.\nTry to increase maximum texture "
                                        "size with --max-size N (now 128, at most 16384).\nOr lower the mesh "
                                        "distance kept around the islands to 0 with --mesh-distance N (now 16), "
                                        "which fits %1 and %2; the other textures need a larger maximum.\n\n")
                             .arg(wood, cube)))
        << run.err.toStdString();
}

// Regression: islands that each fit with the mesh distance but not all together were refused as needing
// a larger maximum alone, though a smaller distance packs them.
TEST(PackingProgram, TheMeshDistanceBetweenIslandsInTheWayIsNamed)
{
    QTemporaryDir temp;
    const QStringList models{
        vxtest::fixturePath(QStringLiteral("fbxconv_softimage_cube_uv_7300/Models/cube_single_uv.fbx")),
        vxtest::fixturePath(
            QStringLiteral("ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx"))};
    const QStringList options{QStringLiteral("--max-size"), QStringLiteral("512"), QStringLiteral("-o"),
                              QStringLiteral("out")};
    const ProgramRun run = runProgram(options + models, temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("size with --max-size N (now 512, at most 16384).\nOr lower the mesh "
                                                "distance kept around the islands to 1 or less with --mesh-distance "
                                                "N (now 8).\n\n")))
        << run.err.toStdString();

    const ProgramRun lowered = runProgram(
        options + QStringList{QStringLiteral("--mesh-distance"), QStringLiteral("1")} + models, temp.path());
    EXPECT_EQ(lowered.exitCode, 0) << lowered.err.toStdString();
}

// A run with fewer models than the last one into its folder names the earlier run's model it leaves
// there, with that model's atlases.
TEST(PackingProgram, AnEarlierRunsModelLeftInTheFolderIsNamedInAWarning)
{
    QTemporaryDir temp;
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString multi = vxtest::fixtureModel(QStringLiteral("blender_multi_material"));
    const QStringList options{QStringLiteral("-o"), QStringLiteral("out")};
    const ProgramRun both = runProgram(options + QStringList{cube, multi}, temp.path());
    ASSERT_EQ(both.exitCode, 0) << both.err.toStdString();
    EXPECT_FALSE(both.out.contains(QStringLiteral("was left in place"))) << both.out.toStdString();
    const QStringList firstAtlases = QDir(temp.filePath(QStringLiteral("out/textures"))).entryList(QDir::Files);

    const ProgramRun one = runProgram(options + QStringList{cube}, temp.path());
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    const QString out = QDir(temp.filePath(QStringLiteral("out"))).canonicalPath();
    const QStringList warnings = one.out.split(QLatin1Char('\n')).filter(QStringLiteral("warning: "));
    ASSERT_EQ(warnings.size(), 1) << one.out.toStdString();
    const QString prefix = QStringLiteral("warning: %1/blender_multi_material.fbx was left in place with ").arg(out);
    const QString suffix = QStringLiteral(": an earlier packing run saved that model there, this run did not");
    ASSERT_TRUE(warnings.first().startsWith(prefix) && warnings.first().endsWith(suffix)) << one.out.toStdString();
    // The earlier model's atlases, and only those: the cube's first atlas was replaced under its name.
    QStringList named = warnings.first()
                            .mid(prefix.size(), warnings.first().size() - prefix.size() - suffix.size())
                            .split(QStringLiteral(", "));
    QStringList expected;
    for (const QString& atlas : firstAtlases) {
        if (QFileInfo::exists(temp.filePath(QStringLiteral("out/textures/") + atlas))
            && !one.out.contains(QStringLiteral("\n  textures/") + atlas + QLatin1Char('\n')))
            expected.append(QStringLiteral("textures/") + atlas);
    }
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(named, expected) << one.out.toStdString();
}

// A texture missing from its stored place but found by the folder search is used, and the run says where.
TEST(PackingProgram, TexturesFoundElsewhereAreReported)
{
    QTemporaryDir temp;
    copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), temp.filePath(QStringLiteral("m/model.fbx")));
    const QString found = temp.filePath(QStringLiteral("textures/cube_basecolor.png"));
    copyTo(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")), found);
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("m/model.fbx")},
                                      temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("warning: model.fbx: Texture "))
                && run.out.contains(QStringLiteral("; using ") + found))
        << run.out.toStdString();
}

// An atlas format without alpha (JPEG) loses the transparency of what it packs: the run says so for each
// texture whose packed pixels are not all opaque, naming the atlas. A texture that is transparent only
// where no island takes it, or whose format has alpha but is opaque, packs silently, and so does any
// texture into an atlas that keeps alpha.
TEST(PackingProgram, AnAtlasWithoutAlphaSaysWhichTexturesLoseTheirTransparency)
{
    QTemporaryDir temp;
    // The cube's texture with alpha: half transparent inside its islands, transparent only in a corner no
    // island reaches, or opaque.
    const QImage cube(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")));
    ASSERT_FALSE(cube.isNull());
    const auto cubeWithAlpha = [&](const QString& name, const QRect& area, int alpha) {
        placeCube(temp.filePath(name));
        QImage image = cube.convertToFormat(QImage::Format_ARGB32);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                image.setPixel(x, y, qRgba(10, 20, 30, alpha));
        const QString texture = temp.filePath(name + QStringLiteral("/textures/cube_basecolor.png"));
        EXPECT_TRUE(image.save(texture));
        return texture;
    };
    const QRect middle(cube.width() * 7 / 16, cube.height() * 5 / 8, 4, 4);
    const QString halfTransparent = cubeWithAlpha(QStringLiteral("half"), middle, 128);
    cubeWithAlpha(QStringLiteral("corner"), QRect(0, 0, 6, 6), 0);
    cubeWithAlpha(QStringLiteral("opaque"), middle, 255);
    const QString psdModel = vxtest::fixtureModel(QStringLiteral("blender_psd_texture"));
    const QString decal = QStringLiteral("decal_rgba_rle.psd");

    const struct
    {
        QString model;
        QString format;
        QString lost; // the texture named, empty for none
    } cases[] = {
        {QStringLiteral("half/model.fbx"), QStringLiteral("jpeg"), halfTransparent},
        {psdModel, QStringLiteral("jpeg"), decal},
        {psdModel, QStringLiteral("png"), QString()},
        {QStringLiteral("half/model.fbx"), QStringLiteral("tga"), QString()},
        {QStringLiteral("corner/model.fbx"), QStringLiteral("jpeg"), QString()},
        {QStringLiteral("opaque/model.fbx"), QStringLiteral("jpeg"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.model + QLatin1Char(' ') + c.format).toStdString());
        const QString out = temp.filePath(QStringLiteral("out-") + c.format
                                          + QFileInfo(c.model).path().replace(QLatin1Char('/'), QLatin1Char('_')));
        const ProgramRun run = runProgram({QStringLiteral("--format"), c.format, QStringLiteral("--mesh-distance"),
                                           QStringLiteral("0"), QStringLiteral("-o"), out, c.model},
                                          temp.path());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const qsizetype at = run.out.indexOf(QStringLiteral("warning: atlas textures/"));
        if (c.lost.isEmpty()) {
            EXPECT_EQ(run.out.indexOf(QStringLiteral("loses the transparency")), -1) << run.out.toStdString();
            continue;
        }
        ASSERT_GE(at, 0) << run.out.toStdString();
        const QString line = run.out.mid(at, run.out.indexOf(QLatin1Char('\n'), at) - at);
        EXPECT_TRUE(line.contains(QStringLiteral(".jpeg loses the transparency of texture file ")))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(c.lost + QStringLiteral(": JPEG keeps no alpha (PNG, TIFF and TGA keep it)")))
            << line.toStdString();
        EXPECT_EQ(run.out.count(QStringLiteral("loses the transparency")), 1) << run.out.toStdString();
    }
}

// Each sheet is explained: its atlases by name and against the sources they replace, and what its islands need with
// the mesh distance, so that a user sees why the atlas of a cube whose cross is as high as its texture
// takes twice the texture's area, and the same size without the distance.
TEST(PackingProgram, SheetsSayWhatTheirIslandsNeed)
{
    QTemporaryDir temp;
    const ProgramRun run = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out"), vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
        temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "sheets: 1 (128x256)\n"
        "  sheet 000: 128x256, 1 atlas (textures/000-Albedo.png), 32768 px for 1 source texture of 16384 px (2.000); "
        "its islands cover 6144 px "
        "within 96x128 px and need 112x144 px with 8 px kept between them and to the edges, rounded up to powers of "
        "two\n")))
        << run.out.toStdString();

    const ProgramRun close = runProgram({QStringLiteral("-o"), QStringLiteral("out2"),
                                         QStringLiteral("--mesh-distance"), QStringLiteral("0"),
                                         vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
                                        temp.path());
    ASSERT_EQ(close.exitCode, 0) << close.err.toStdString();
    EXPECT_TRUE(close.out.contains(
        QStringLiteral("  sheet 000: 128x128, 1 atlas (textures/000-Albedo.png), 16384 px for 1 source texture of "
                       "16384 px (1.000); its "
                       "islands cover 6144 px within 96x128 px and need 96x128 px, rounded up to powers of two\n")))
        << close.out.toStdString();

    // Several atlases and sources on one sheet.
    const ProgramRun pbr = runProgram(
        {QStringLiteral("-o"), QStringLiteral("out3"), vxtest::fixtureModel(QStringLiteral("blender_pbr_channels"))},
        temp.path());
    ASSERT_EQ(pbr.exitCode, 0) << pbr.err.toStdString();
    EXPECT_TRUE(pbr.out.contains(
        QStringLiteral("  sheet 000: 128x256, 3 atlases (textures/000-Albedo.png, textures/000-NormalMap.png, "
                       "textures/000-ShininessExponent.png), 98304 px for 3 source textures of 49152 px (2.000)")))
        << pbr.out.toStdString();

    // A texture type and a model a project names with "%1" in them name the atlas and the model written
    // and leave the figures in their places. Regression: "Glow%6" was reported as "000-Glow8192.png",
    // which the run never wrote.
    for (const QString& type : vxtest::formatNames()) {
        SCOPED_TRACE(type.toStdString());
        QTemporaryDir folder;
        placeCube(folder.path());
        const QString model = type + QStringLiteral(".fbx");
        ASSERT_TRUE(QFile::rename(folder.filePath(QStringLiteral("model.fbx")), folder.filePath(model)));
        writeBytes(folder.filePath(QStringLiteral("p.vx3d")),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
                   "vx3d_version=\"1.1.0\">\n<model_files>\n<model_file><filename>"
                       + model.toUtf8()
                       + "</filename></model_file>\n</"
                         "model_files>\n<texture_types><texture_type><original_type_name>DiffuseColor"
                         "</original_type_name><mapped_type_name>"
                       + type.toUtf8() + "</mapped_type_name></texture_type></texture_types>\n</vellumix3d_project>\n");
        const ProgramRun typed = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("p.vx3d")},
                                            folder.path());
        ASSERT_EQ(typed.exitCode, 0) << typed.err.toStdString();
        const QString atlas = QStringLiteral("textures/000-") + type + QStringLiteral(".png");
        EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("out/") + atlas)).isFile());
        EXPECT_TRUE(typed.out.contains(QStringLiteral("  sheet 000: 128x256, 1 atlas (") + atlas
                                       + QStringLiteral("), 32768 px for 1 source texture of 16384 px (2.000); its "
                                                        "islands cover 6144 px within 96x128 px and need 112x144 px "
                                                        "with 8 px kept between them and to the edges, rounded up "
                                                        "to powers of two\n")))
            << typed.out.toStdString();
        EXPECT_TRUE(typed.out.contains(QStringLiteral("\n  ") + atlas + QLatin1Char('\n'))) << typed.out.toStdString();
        EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("out/") + model)).isFile());
        EXPECT_TRUE(typed.out.contains(QStringLiteral("loaded ") + model + QStringLiteral(" in ")))
            << typed.out.toStdString();
        EXPECT_TRUE(typed.out.contains(QStringLiteral(" s: 1 meshes, 1 materials, 1 textures\n")))
            << typed.out.toStdString();
    }
}

// Regression: scripts/run without a display removed out/ with everything in it before it packed the
// samples, a user's own files among them. The packing program decides what in out/ it replaces: a
// user's file stays, and a second run replaces what the first wrote. The script runs from a copy of
// the checkout that holds only it, this build and the project's data folder, as a clone would.
TEST(RunScript, WithoutADisplayTwiceKeepsTheUsersFileInOut)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString clone = temp.filePath(QStringLiteral("clone"));
    copyTo(QStringLiteral(VX_SOURCE_DIR "/scripts/run"), clone + QStringLiteral("/scripts/run"));
    const QString build =
        QFileInfo(QStringLiteral(VX_PACKING_JOB)).absoluteDir().absoluteFilePath(QStringLiteral(".."));
    ASSERT_TRUE(QDir().mkpath(clone + QStringLiteral("/build")));
    ASSERT_TRUE(QFile::link(QDir::cleanPath(build), clone + QStringLiteral("/build/dev")));
    ASSERT_TRUE(QFile::link(vxtest::dataDir(), clone + QStringLiteral("/data")));
    const QString notes = clone + QStringLiteral("/out/my_notes.txt");
    QDir().mkpath(QFileInfo(notes).absolutePath());
    ASSERT_TRUE(QFile(notes).open(QIODevice::WriteOnly));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    for (int run = 1; run <= 2; ++run) {
        QProcess script;
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {clone + QStringLiteral("/scripts/run")});
        ASSERT_TRUE(script.waitForFinished(300000)) << run;
        const QByteArray output = script.readAll();
        EXPECT_EQ(script.exitCode(), 0) << run << "\n" << output.constData();
        EXPECT_TRUE(output.contains("100% Done!")) << run << "\n" << output.constData();
        EXPECT_TRUE(QFileInfo::exists(notes)) << run;
    }
}
