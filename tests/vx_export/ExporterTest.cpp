// Atlas export: output names, the clean-up of earlier outputs, refused output set-ups, copies of
// unpackable textures and the ratios.
#include "ExportTestSupport.h"

#include "export/Exporter.h"
#include "export/OutputFiles.h"
#include "export/RunStopped.h"
#include "model/project/OutputSettings.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "packing_model/ShapesToPackTogether.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace vx;

using namespace exporttest;

namespace {

// Runs the exporter against real folders in temporary directories and checks the names, errors and
// files that come out. ExportRun holds a project and the models loaded for it, and both go to an
// Exporter, whose constructor already refuses bad set-ups and collects warnings. Copies of
// unpackable textures are first staged by exportUnpackable, and saveUpdatedModelFiles then puts
// them in place together with the models. Refusals are compared as text through errorOf, and the
// state of the disk through touch and contentOf.
struct ExportRun
{
    // Declared before the files because each model is built with a plain pointer to this project:
    // members are destroyed in reverse order, so the models go first.
    QSharedPointer<Project> project{new Project()};
    QList<QSharedPointer<GraphicsModelFile>> files;

    // The models are not added to the project's own list; they live only in `files`. A model that
    // fails to load is still appended, as a null pointer, and the failure does not stop the test.
    explicit ExportRun(const QString& output, const QStringList& models = {})
    {
        project->outputSettings()->setOutputDirectory(output);
        for (const QString& model : models) {
            files.append(loadModel(*project, model));
            EXPECT_TRUE(files.last()) << model.toStdString();
        }
    }
};

// Creates the parent folders and writes the single byte "x", which later shows whether a run
// changed the file. The assertion needs a void function and, when it fails, leaves only this
// helper; the calling test carries on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Gives the text of the Error thrown by the action, or an empty text when nothing is thrown.
// Exceptions of other types pass through and fail the test.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.toString();
    }
    return QString();
}

TEST(Exporter, OutputNamesAreSafeComponentsInsideTheTexturesFolder)
{
    QTemporaryDir dir;
    ExportRun run(dir.path());
    Exporter exporter(run.project, run.files);
    const QString textures = dir.path() + QStringLiteral("/textures/");
    struct Case
    {
        // The number is padded to three digits but never cut: 7 gives 007, 1234 stays 1234.
        int index;
        QString type;
        // An unpackable texture gets the prefix u and keeps its source's extension, capitals
        // included; the others take the output image format.
        bool unpackable;
        QString extension;
        QString name;
    };
    // Characters that separate path parts become underscores and leading dots go, so ../../evil
    // comes out as _.._evil and stays in the textures folder. A type made only of dots still needs
    // a name and becomes a single underscore.
    const Case cases[] = {
        {7, QStringLiteral("BaseColor"), false, QString(), QStringLiteral("007-BaseColor.png")},
        {1234, QStringLiteral("Normal"), false, QString(), QStringLiteral("1234-Normal.png")},
        {0, QStringLiteral("BaseColor"), true, QStringLiteral("TGA"), QStringLiteral("u000-BaseColor.TGA")},
        {0, QStringLiteral("Maya|baseColor"), false, QString(), QStringLiteral("000-Maya_baseColor.png")},
        {1, QStringLiteral("../../evil"), false, QString(), QStringLiteral("001-_.._evil.png")},
        {2, QStringLiteral("a\\b:c"), true, QStringLiteral("p/ng"), QStringLiteral("u002-a_b_c.p_ng")},
        {3, QStringLiteral(".."), false, QString(), QStringLiteral("003-_.png")},
    };
    for (const Case& c : cases) {
        const QString path = exporter.textureFilePath(c.index, c.type, c.unpackable, c.extension);
        EXPECT_EQ(path, textures + c.name);
        EXPECT_NO_THROW(exporter.checkTextureOutputs({path}));
    }
    // Changed after the exporter was built: the image format has to be read from the settings on
    // each call, not kept from construction.
    run.project->outputSettings()->setImageFormat(QStringLiteral("jpeg"));
    EXPECT_EQ(exporter.textureFilePath(0, QStringLiteral("A"), false, QString()),
              textures + QStringLiteral("000-A.jpeg"));

    // Two types whose names become one file name.
    EXPECT_FALSE(errorOf([&] {
                     // Both '|' and ':' turn into '_', so both paths are 000-Maya_baseColor.png
                     // and the second texture would overwrite the first.
                     exporter.checkTextureOutputs(
                         {exporter.textureFilePath(0, QStringLiteral("Maya|baseColor"), false, QString()),
                          exporter.textureFilePath(0, QStringLiteral("Maya:baseColor"), false, QString())});
                 }).isEmpty());
    // Names that differ only in case count as a clash, since some file systems treat them as one
    // file.
    EXPECT_FALSE(errorOf([&] {
                     exporter.checkTextureOutputs(
                         {textures + QStringLiteral("000-Normal.png"), textures + QStringLiteral("000-normal.png")});
                 }).isEmpty());
    // A texture path directly in the output folder, outside its textures folder, is refused as
    // well.
    EXPECT_FALSE(errorOf([&] { exporter.checkTextureOutputs({dir.path() + QStringLiteral("/000-x.png")}); }).isEmpty());
}

// A file that cannot be opened reads as empty, so a foreign file that was removed fails the
// comparison with "x" just as a changed one does.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file the first texture of a saved model names, relative to the output folder.
QString firstTextureOf(const QString& model, const QString& output)
{
    // The model is loaded afresh from disk into a project of its own, so the result is what was
    // saved and not what the exporter holds in memory. A failed load gives an empty text, which
    // matches no expected name.
    Project project;
    const QSharedPointer<GraphicsModelFile> file = loadModel(project, model);
    return file ? QDir(output).relativeFilePath(file->scene()->allTextures().first()->fileName(false)) : QString();
}

// Regression: every file of the textures folder whose name looked like an output was removed, and
// outputs were written over such files.
TEST(Exporter, FilesNoRunWroteAreNeverTouchedAndReplacedOutputsGo)
{
    QTemporaryDir dir;
    const QString textures = dir.path() + QStringLiteral("/textures/");
    // The first two look like outputs of a run. The second also occupies the first name the cube's
    // texture copy would take, which pushes the copy on to u001.
    const QStringList foreign = {QStringLiteral("textures/000-BaseColor.png"),
                                 QStringLiteral("textures/u000-cube_basecolor.png"),
                                 QStringLiteral("textures/readme.txt"), QStringLiteral("other.fbx")};
    for (const QString& name : foreign)
        touch(dir.filePath(name));
    const QString model = dir.filePath(QStringLiteral("blender_cube_png.fbx"));

    // Nothing is packed: the texture is copied beside the saved model, under the first free number,
    // and again under the same name when the run is repeated.
    const QString expected = QStringLiteral("textures/u001-cube_basecolor.png");
    // The second pass starts with a new project and exporter, so it has to recognise u001 on disk
    // as an earlier output and replace it, while the foreign u000 stays foreign.
    for (int repeat = 0; repeat < 2; ++repeat) {
        ExportRun run(dir.path(), {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))});
        Exporter exporter(run.project, run.files);
        exporter.saveUpdatedModelFiles();
        EXPECT_EQ(firstTextureOf(model, dir.path()), expected);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(expected)));
        for (const QString& name : foreign)
            EXPECT_EQ(contentOf(dir.filePath(name)), QByteArray("x")) << name.toStdString();
    }
    // This file would appear if the second pass took the first pass's copy for a foreign file and
    // moved on to the next free number.
    EXPECT_FALSE(QFileInfo::exists(textures + QStringLiteral("u002-cube_basecolor.png")));
    // Hidden folders are listed too, so a staging folder left behind by either pass would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("textures")}));

    // A model file of the output's name that no run wrote stays; the run is refused.
    QTemporaryDir other;
    touch(other.filePath(QStringLiteral("blender_cube_png.fbx")));
    ExportRun run(other.path(), {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))});
    EXPECT_TRUE(errorOf([&] { Exporter(run.project, run.files); }).contains(QStringLiteral("no packing run wrote")));
    EXPECT_EQ(contentOf(other.filePath(QStringLiteral("blender_cube_png.fbx"))), QByteArray("x"));
}

TEST(Exporter, RefusesOutputSetUpsThatWouldLoseData)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    {
        // Without an output folder there is nowhere to write, and the constructor refuses before
        // any export step.
        ExportRun run(QString(), {cube});
        EXPECT_FALSE(errorOf([&] { Exporter(run.project, run.files); }).isEmpty());
    }
    {
        // The output folder is the model's own folder: the output would replace the source model.
        ExportRun run(QFileInfo(cube).absolutePath(), {cube});
        const QString error = errorOf([&] { Exporter(run.project, run.files); });
        EXPECT_TRUE(error.contains(QStringLiteral("blender_cube_png.fbx"))) << error.toStdString();
    }
    {
        // Two model files of one name.
        QTemporaryDir dir;
        ExportRun run(dir.path(), {cube, cube});
        EXPECT_FALSE(errorOf([&] { Exporter(run.project, run.files); }).isEmpty());
        // The refusal comes before anything is written: the output folder is still empty.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

// Two models of one file name in two folders: the refusal names both, as the user cannot tell them
// apart by the output name alone.
TEST(Exporter, ModelsOfOneNameAreRefusedNamingBoth)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    QTemporaryDir other;
    // Differs from the fixture's name only in case, so the comparison has to ignore case to find
    // the clash.
    const QString copy = other.filePath(QStringLiteral("Blender_Cube_PNG.fbx"));
    ASSERT_TRUE(QFile::copy(cube, copy));
    QTemporaryDir dir;
    ExportRun run(dir.path(), {cube, copy});
    // The same clash is sought in two ways: through the constructor with loaded models, and
    // through the static check with paths alone. The second list has an unrelated name between the
    // two, so comparing neighbours is not enough.
    for (const QString& error : {errorOf([&] { Exporter(run.project, run.files); }), errorOf([&] {
                                     Exporter::checkModelNames({cube, other.filePath(QStringLiteral("b.fbx")), copy});
                                 })}) {
        EXPECT_TRUE(error.contains(cube) && error.contains(copy)) << error.toStdString();
    }
    EXPECT_TRUE(errorOf([&] { Exporter::checkModelNames({cube, other.filePath(QStringLiteral("b.fbx"))}); }).isEmpty());
    // One path given twice is reported as a repeated model, not as two models that share a name.
    EXPECT_TRUE(errorOf([&] {
                    Exporter::checkModelNames({cube, cube});
                }).contains(cube + QStringLiteral(" is named twice")));
}

// Every clash is named in the one refusal, so that the user mends them all at once.
TEST(Exporter, EveryClashOfNamesIsNamedInOneRefusal)
{
    // The paths need not exist, as the check works on the names alone. The rows cover two clashes
    // in one sentence, three models of one name ("all" instead of "both"), two repeated paths, and
    // a mix in which the repeated path comes first, on a line of its own. A clash is reported
    // under the spelling of its first model, so y.fbx and Y.fbx are saved as y.fbx.
    const struct
    {
        QStringList models;
        QString refusal;
    } cases[] = {
        {{QStringLiteral("/a/x.fbx"), QStringLiteral("/b/x.fbx"), QStringLiteral("/a/y.fbx"),
          QStringLiteral("/b/Y.fbx")},
         QStringLiteral("The model files /a/x.fbx and /b/x.fbx would both be saved as x.fbx, /a/y.fbx and /b/Y.fbx as "
                        "y.fbx; model files with the same name cannot be packed together")},
        {{QStringLiteral("/a/x.fbx"), QStringLiteral("/b/x.fbx"), QStringLiteral("/c/x.fbx")},
         QStringLiteral("The model files /a/x.fbx, /b/x.fbx and /c/x.fbx would all be saved as x.fbx; model files "
                        "with the same name cannot be packed together")},
        {{QStringLiteral("/a/x.fbx"), QStringLiteral("/a/y.fbx"), QStringLiteral("/a/x.fbx"),
          QStringLiteral("/a/y.fbx")},
         QStringLiteral("The model files /a/x.fbx and /a/y.fbx are each named twice; each model file can be packed "
                        "once")},
        {{QStringLiteral("/a/x.fbx"), QStringLiteral("/a/x.fbx"), QStringLiteral("/b/y.fbx"),
          QStringLiteral("/c/y.fbx")},
         QStringLiteral("The model file /a/x.fbx is named twice; each model file can be packed once\n"
                        "The model files /b/y.fbx and /c/y.fbx would both be saved as y.fbx; model files with the "
                        "same name cannot be packed together")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { Exporter::checkModelNames(c.models); }).toStdString(), c.refusal.toStdString());
}

// A model saved under a name other than its own is named with its new name and why: otherwise only the
// list of outputs shows it, where the user cannot tell which model it was.
TEST(Exporter, AModelSavedUnderAnotherNameIsNamedWithWhy)
{
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("cube \"q\" it's.fbx"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), model));
    QTemporaryDir dir;
    // The second model keeps its name and must add no warning, because the whole list is compared
    // below.
    ExportRun run(dir.path(), {model, vxtest::fixtureModel(QStringLiteral("blender_multi_material"))});
    const Exporter exporter(run.project, run.files);
    EXPECT_EQ(exporter.warnings(),
              QStringList{QStringLiteral("model file %1 is saved as cube _q_ it's.fbx: '\"' cannot be part of a file "
                                         "name on every system, so it became '_'")
                              .arg(model)});

    const struct
    {
        const char* name;
        // Empty when the name stays as it is. A replaced character is named once however often it
        // occurs, as ':' in the second row, and the two kinds of change are joined by a semicolon.
        const char* why;
    } cases[] = {
        {"plain name.fbx", ""},
        {"a:b|c:d.fbx", "':' and '|' cannot be part of a file name on every system, so each became '_'"},
        {" dotted.fbx.", "blanks and dots at either end of a file name are dropped"},
        {"..?.fbx ", "'?' cannot be part of a file name on every system, so it became '_'; blanks and dots at either "
                     "end of a file name are dropped"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputFiles::fileNameChanges(QString::fromUtf8(c.name)), QString::fromUtf8(c.why)) << c.name;
}

// The set-up compares every model and texture of the run; a stop asked meanwhile ends it there.
TEST(Exporter, SetUpStopsWhenAsked)
{
    struct Stop : IAbortCheck
    {
        // Any check made during the set-up is told to stop, so the constructor must ask at least
        // once.
        int shouldAbort() const override { return 1; }
    } stop;
    QTemporaryDir dir;
    ExportRun run(dir.path(), {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))});
    EXPECT_THROW(Exporter(run.project, run.files, &stop), RunStopped);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(Exporter, UnpackableTexturesAreCopiedAndTheSavedModelPointsAtTheCopies)
{
    QTemporaryDir dir;
    ExportRun run(dir.path(), {vxtest::fixtureModel(QStringLiteral("blender_tiling_uv")),
                               vxtest::fixtureModel(QStringLiteral("blender_cube_png"))});
    PolygonsByTextureSet grouping;
    // Both models go into one grouping, so the buckets and the ratio below cover the whole run.
    for (const auto& file : run.files)
        groupAndMerge(file.data(), grouping);
    const ShapesToPackList list(ShapesToPackTogether::buildBuckets(grouping));

    Exporter exporter(run.project, run.files);
    const QList<PolygonSetPtr> unpackable = Exporter::findUnpackable(list);
    // Only the tiling model's texture set cannot be packed; the cube's can, which makes the
    // packable ratio one of two, 0.5.
    ASSERT_EQ(unpackable.size(), 1);
    const TextureFileInfo source = unpackable.first()->textureSet().files().first();
    exporter.exportUnpackable(list);
    const QString copy = dir.path() + QStringLiteral("/textures/u000-%1.png").arg(source.type());
    // Written in the staging folder, in place only with the models.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_DOUBLE_EQ(Exporter::packableRatio(list), 0.5);

    exporter.saveUpdatedModelFiles();
    ASSERT_TRUE(QFileInfo::exists(copy));
    {
        QFile a(copy), b(source.fileName());
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The copy is the source byte for byte, not an image read and encoded again.
        EXPECT_EQ(a.readAll(), b.readAll());
    }
    Project reloadProject;
    QSharedPointer<GraphicsModelFile> reloaded = loadModel(reloadProject,
                                                           dir.path() + QStringLiteral("/blender_tiling_uv.fbx"));
    ASSERT_TRUE(reloaded);
    // Both sides are normalised, since the same file may be spelled in different ways.
    EXPECT_EQ(OutputFiles::normalizedPath(reloaded->scene()->allTextures().first()->fileName(false)),
              OutputFiles::normalizedPath(copy));
    // The cube model is saved too, although nothing was packed for it.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/blender_cube_png.fbx")));
    // The saved file names the copy relative to its own folder, so the output folder can move.
    QFile saved(dir.path() + QStringLiteral("/blender_tiling_uv.fbx"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // A binary string property: 'S', its 32-bit little-endian length, its bytes.
    const QByteArray relative = QByteArrayLiteral("textures/u000-") + source.type().toUtf8()
                                + QByteArrayLiteral(".png");
    // The length in front makes the match exact: an absolute path ending in the same text would
    // have another length and other bytes before it. With the type BaseColor the name has 27
    // bytes, so the loop appends 1b 00 00 00, lowest byte first.
    QByteArray property("S");
    const quint32 length = quint32(relative.size());
    for (int shift = 0; shift < 32; shift += 8)
        property.append(char((length >> shift) & 0xff));
    EXPECT_TRUE(bytes.contains(property + relative));
}

TEST(Exporter, FailedCopyIsAFileError)
{
    QTemporaryDir dir;
    ExportRun run(dir.path());
    Exporter exporter(run.project, run.files);
    // The set has no polygons and its source file does not exist, so only the copying can fail.
    auto set = QSharedPointer<PolygonSet>::create(TextureSet(
        {TextureFileInfo(QStringLiteral("BaseColor"), QStringLiteral("/nonexistent/wall.png"), QSize(4, 4))}));
    try {
        exporter.exportTextures({set});
        FAIL() << "no error";
    } catch (const FileError& error) {
        // The error names the file that was to be written, not the missing source.
        EXPECT_EQ(error.fileName(), dir.path() + QStringLiteral("/textures/u000-BaseColor.png"));
    }
    // No partial copy may remain, not even a hidden one. A textures folder that was never created
    // also lists as empty.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/textures")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// An output folder that cannot be written: a plain file where it should be, and (for users the file
// system checks) a folder without write permission.
TEST(Exporter, UnwritableOutputFolderIsAFileError)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("out"));
    touch(plain);
    QTemporaryDir locked;
    QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not bind every user, root for example. The locked folder is then still
    // writable and its case is skipped.
    const bool lockedWorks = !QFileInfo(locked.path()).isWritable();
    for (const QString& output : {plain, locked.path()}) {
        if (output == locked.path() && !lockedWorks)
            continue; // the file system lets this user write anyway
        ExportRun run(output, {vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))});
        PolygonsByTextureSet grouping;
        groupAndMerge(run.files.first().data(), grouping);
        const ShapesToPackList list(ShapesToPackTogether::buildBuckets(grouping));
        // Which of the three steps fails is left open; what counts is that a FileError arrives
        // before the run is through.
        EXPECT_THROW(
            {
                Exporter exporter(run.project, run.files);
                exporter.exportUnpackable(list);
                exporter.saveUpdatedModelFiles();
            },
            FileError)
            << output.toStdString();
    }
    // Gives the write permission back before QTemporaryDir removes the folder at the end of the
    // test.
    QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Exporter, RatiosWithoutAnythingAreZero)
{
    // Nothing out of nothing is defined as 0; a plain floating-point division would give NaN,
    // which equals nothing.
    EXPECT_EQ(Exporter::ratio(0, 0), 0.0);
    EXPECT_EQ(Exporter::packableRatio(ShapesToPackList()), 0.0);
    // Whole-number division would give 0 here, so the counts must be divided as floating-point
    // values.
    EXPECT_DOUBLE_EQ(Exporter::ratio(2, 3), 2.0 / 3.0);
}

} // namespace
