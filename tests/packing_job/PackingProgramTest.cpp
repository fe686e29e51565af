// The packing program as a user meets it, run as a process: paths from the caller's folder, arguments
// refused before anything loads, every failure with its file and cause, and what the run did with
// textures it could not pack.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program in `folder`; `fileSizeLimit` bytes (when set) makes writes fail as on a full disk.
ProgramRun runProgram(const QStringList& arguments, const QString& folder, long fileSizeLimit = 0)
{
    QProcess process;
    process.setProgram(QStringLiteral(VX_PACKING_JOB));
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (fileSizeLimit > 0) {
        process.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start();
    ProgramRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString fixture(const QString& name)
{
    return vxtest::sharedPath(QStringLiteral("fixtures/fbx/%1/%1.fbx").arg(name));
}

void copyTo(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

// The cube and its texture under `folder`, the model as "model.fbx".
void placeCube(const QString& folder)
{
    copyTo(fixture(QStringLiteral("blender_cube_png")), folder + QStringLiteral("/model.fbx"));
    copyTo(vxtest::sharedPath(QStringLiteral("fixtures/fbx/blender_cube_png/textures/cube_basecolor.png")),
           folder + QStringLiteral("/textures/cube_basecolor.png"));
}

} // namespace

TEST(PackingProgram, RelativePathsAreTakenFromTheCallersFolder)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("myout"), QStringLiteral("model.fbx")}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("myout/model.fbx"))).isFile()) << run.out.toStdString();
    // Progress names each model and each merged texture set.
    for (const char* step : {"loading 1/1 ", "Loading 3D model files... (1/1 model.fbx)",
                             "Analysing polygon meshes... (1/1 texture sets)"})
        EXPECT_TRUE(run.out.contains(QLatin1String(step))) << step << "\n" << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("outputs in ") + QDir(temp.path()).absoluteFilePath(QStringLiteral("myout"))))
        << run.out.toStdString();
}

TEST(PackingProgram, HelpNamesTheProgramTheDefaultsAndTheRequiredFolder)
{
    const ProgramRun run = runProgram({QStringLiteral("--help")}, QDir::tempPath());
    ASSERT_EQ(run.exitCode, 0);
    for (const char* part : {"Usage: packing_job -o OUTPUT_DIR", "(default png)", "(default 2048)", "(default 8)",
                             "default one per core", "An output folder is required"})
        EXPECT_TRUE(run.out.contains(QLatin1String(part))) << part << "\n" << run.out.toStdString();
}

// Every bad argument is refused with the option and what it accepts, before any model is read.
TEST(PackingProgram, ArgumentsAreCheckedBeforeLoading)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString model = QStringLiteral("model.fbx");
    const QString out = QStringLiteral("-o");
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
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(c.arguments, temp.path());
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << c.message << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QLatin1String("loading"))) << c.message;
    }
}

// Each failure names the file and its cause: a folder, a missing file, a cut FBX file with the offset
// of the fault, and a full disk with the system's reason.
TEST(PackingProgram, ErrorsNameTheFileAndTheCause)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    QFile whole(temp.filePath(QStringLiteral("model.fbx")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(temp.filePath(QStringLiteral("cut.fbx")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(2500));
    cut.close();
    const QString folder = temp.path() + QLatin1Char('/');
    // The cube with a texture that is no image, and one whose texture is nowhere near.
    copyTo(fixture(QStringLiteral("blender_cube_png")), folder + QStringLiteral("junk/model.fbx"));
    QFile junk(folder + QStringLiteral("junk/textures/cube_basecolor.png"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("junk/textures")) && junk.open(QIODevice::WriteOnly));
    junk.write("no image");
    junk.close();
    copyTo(fixture(QStringLiteral("blender_cube_png")), folder + QStringLiteral("alone/bare/model.fbx"));

    const struct
    {
        QString model;
        QString message;
    } cases[] = {
        {QStringLiteral("textures"), folder + QStringLiteral("textures: a folder, not a model file")},
        {QStringLiteral("gone.fbx"), folder + QStringLiteral("gone.fbx: File not found")},
        {QStringLiteral("cut.fbx"),
         folder + QStringLiteral("cut.fbx: record at offset 2100 ends at 3250, outside its parent (which ends at 2500)")},
        {QStringLiteral("junk/model.fbx"), junk.fileName() + QStringLiteral(" (cannot be read as an image)")},
        {QStringLiteral("alone/bare/model.fbx"), QStringLiteral("cube_basecolor.png (file not found)")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), c.model}, temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << c.message.toStdString() << "\n" << run.err.toStdString();
        // A texture found nowhere is named with its model and the places looked at.
        if (c.model.startsWith(QStringLiteral("alone/"))) {
            const QString note = QStringLiteral("packing_job: model.fbx: texture \"");
            EXPECT_TRUE(run.err.contains(note)) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral(", and for cube_basecolor.png in ") + folder +
                                         QStringLiteral("alone/bare and the folders below them")))
                << run.err.toStdString();
        }
    }

    // The outputs do not fit under the file size limit: the writes fail as on a full disk.
    const ProgramRun full = runProgram({QStringLiteral("-o"), QStringLiteral("full"), QStringLiteral("model.fbx")},
                                       temp.path(), 2048);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains(QStringLiteral("packing_job: ") + folder + QStringLiteral("full/")))
        << full.err.toStdString();
    // The image writer's text names no cause (the atlas is the first write that fails); the other
    // writers give the system's reason.
    EXPECT_TRUE(full.err.contains(QStringLiteral(": File too large"))
                || full.err.contains(QStringLiteral(".png.part: Failed to write file")))
        << full.err.toStdString();
    // Nothing cut off is left behind as if it were written.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("full/textures/000-Albedo.png")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("full/textures/000-Albedo.png.part")));
}

// Textures that cannot be packed are listed with the reason, and a run that packs nothing says so.
TEST(PackingProgram, CopiedTexturesAreListedWithTheirReason)
{
    QTemporaryDir temp;
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), fixture(QStringLiteral("blender_tiling_uv"))},
                               temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("copied unchanged (1):\n  ")
                                 + vxtest::sharedPath(QStringLiteral("fixtures/fbx/blender_tiling_uv/textures/tile_brick.png"))
                                 + QStringLiteral(" (tiling UVs")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Nothing was packed"))) << run.out.toStdString();

    const ProgramRun packed = runProgram({QStringLiteral("-o"), QStringLiteral("out2"), fixture(QStringLiteral("blender_cube_png"))},
                                  temp.path());
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    EXPECT_FALSE(packed.out.contains(QStringLiteral("copied unchanged (")));
    EXPECT_FALSE(packed.out.contains(QStringLiteral("Nothing was packed")));
    EXPECT_TRUE(packed.out.contains(QStringLiteral("packable ratio: the share of source texture files")));

    // Meshes the packer must leave alone are named with the reason; media embedded in a model are
    // named after the model, not after the run's temporary folder.
    const ProgramRun left = runProgram({QStringLiteral("-o"), QStringLiteral("out3"),
                                        fixture(QStringLiteral("blender_two_uvmaps")),
                                        vxtest::sharedPath(QStringLiteral("fixtures/fbx/ufbx_marvelous_quad_7700_ascii/marvelous_quad_7700_ascii.fbx"))},
                                       temp.path());
    ASSERT_EQ(left.exitCode, 0) << left.err.toStdString();
    EXPECT_TRUE(left.out.contains(QStringLiteral("meshes left as they are (1), their textures untouched:\n"
                                                 "  blender_two_uvmaps.fbx: Mesh 'TwoUVCube': mesh defines multiple uv sets")))
        << left.out.toStdString();
    EXPECT_TRUE(left.out.contains(QStringLiteral("  marvelous_quad_diffuse_100-1.png embedded in marvelous_quad_7700_ascii.fbx (tiling UVs")))
        << left.out.toStdString();
}

// A texture missing from its stored place but found by the folder search is used, and the run says where.
TEST(PackingProgram, TexturesFoundElsewhereAreReported)
{
    QTemporaryDir temp;
    copyTo(fixture(QStringLiteral("blender_cube_png")), temp.filePath(QStringLiteral("m/model.fbx")));
    const QString found = temp.filePath(QStringLiteral("textures/cube_basecolor.png"));
    copyTo(vxtest::sharedPath(QStringLiteral("fixtures/fbx/blender_cube_png/textures/cube_basecolor.png")), found);
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("m/model.fbx")}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("warning: model.fbx: Texture ")) && run.out.contains(QStringLiteral("; using ") + found))
        << run.out.toStdString();
}

// Each sheet is explained: its atlases against the sources they replace, and what its islands need with
// the mesh distance, so that a user sees why the atlas of a cube whose cross is as high as its texture
// takes twice the texture's area, and the same size without the distance.
TEST(PackingProgram, SheetsSayWhatTheirIslandsNeed)
{
    QTemporaryDir temp;
    const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), fixture(QStringLiteral("blender_cube_png"))},
                                      temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "sheets: 1 (128x256)\n"
        "  sheet 000: 128x256, 1 atlas, 32768 px for 1 source texture of 16384 px (2.000); its islands cover 6144 px "
        "within 96x128 px and need 112x144 px with 8 px kept between them and to the edges, rounded up to powers of two\n")))
        << run.out.toStdString();

    const ProgramRun close = runProgram({QStringLiteral("-o"), QStringLiteral("out2"), QStringLiteral("--mesh-distance"),
                                         QStringLiteral("0"), fixture(QStringLiteral("blender_cube_png"))},
                                        temp.path());
    ASSERT_EQ(close.exitCode, 0) << close.err.toStdString();
    EXPECT_TRUE(close.out.contains(QStringLiteral(
        "  sheet 000: 128x128, 1 atlas, 16384 px for 1 source texture of 16384 px (1.000); its islands cover 6144 px "
        "within 96x128 px and need 96x128 px, rounded up to powers of two\n")))
        << close.out.toStdString();

    // Several atlases and sources on one sheet.
    const ProgramRun pbr = runProgram({QStringLiteral("-o"), QStringLiteral("out3"), fixture(QStringLiteral("blender_pbr_channels"))},
                                      temp.path());
    ASSERT_EQ(pbr.exitCode, 0) << pbr.err.toStdString();
    EXPECT_TRUE(pbr.out.contains(QStringLiteral("  sheet 000: 128x256, 3 atlases, 98304 px for 3 source textures of 49152 px (2.000)")))
        << pbr.out.toStdString();
}
