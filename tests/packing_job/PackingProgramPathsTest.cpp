// The packing program's paths and names as the file system holds them, run as a process: names that are
// not UTF-8 or hold control characters, a current folder that is gone, not UTF-8 or too deep to name, and
// paths through links and "..", each the file the kernel opens for it.
#include "LargeModel.h"
#include "PackingProgramRun.h"
#include "RefusedTextures.h"
#include "StoredNameDecoys.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace packingtest;
using vxtest::colourPacked;
using vxtest::paintTexture;
using vxtest::placeCubeNaming;

// Writes bytes to a file whose name is given as bytes: names that are not UTF-8 have no QString.
void writeUnderRawName(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

struct ShellRun
{
    int exitCode = -1;
    QByteArray printed; // standard output, then standard error
};

// Runs the program from a bash command line in `folder`, "$0" in `words` naming it: names that are not
// UTF-8 have no QString, and bash makes them ($'\xff').
ShellRun runInShell(const QString& folder, const QString& words)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("bash"), {QStringLiteral("-c"), words, QStringLiteral(VX_PACKING_JOB)});
    ShellRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.printed = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

// A temporary folder that also removes what QTemporaryDir cannot: names that are not UTF-8 and folders
// deeper than the system names (QTemporaryDir takes names as text and whole), so that a test leaves
// nothing in the temporary folder.
class RawTemporaryDir : public QTemporaryDir
{
public:
    RawTemporaryDir() = default;
    ~RawTemporaryDir()
    {
        if (isValid())
            runInShell(path(), QStringLiteral("find . -mindepth 1 -delete"));
    }
    RawTemporaryDir(const RawTemporaryDir&) = delete;
    RawTemporaryDir& operator=(const RawTemporaryDir&) = delete;
};

// A file name is bytes; one that is not UTF-8 does not survive the program's text paths. The file
// exists, so the run names that cause, with the name's bytes escaped, rather than "File not found".
TEST(PackingProgram, NamesThatAreNotUtf8AreRefusedWithTheirCause)
{
    RawTemporaryDir temp;
    placeCube(temp.path());
    const QByteArray folder = QFile::encodeName(temp.path()) + '/';
    const QByteArray model = contentsOf(temp.filePath(QStringLiteral("model.fbx")));
    const QByteArray image = contentsOf(temp.filePath(QStringLiteral("textures/cube_basecolor.png")));
    ASSERT_FALSE(model.isEmpty() || image.isEmpty());
    writeUnderRawName(folder + "m\xff.fbx", model);
    // The model's texture under a name of the same length with the byte 0xFF, and the image there.
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("tex/textures"))));
    QByteArray renamed = model;
    renamed.replace("cube_basecolor.png", "cube_basecol\xffr.png");
    writeUnderRawName(folder + "tex/model.fbx", renamed);
    writeUnderRawName(folder + "tex/textures/cube_basecol\xffr.png", image);

    const struct
    {
        const char* arguments; // shell words after the program's name
        const char* message;
    } cases[] = {
        {"-o out \"$(printf 'm\\377.fbx')\"", "m\\xFF.fbx: file name is not valid UTF-8"},
        {"-o \"$(printf 'out\\377')\" model.fbx", "out\\xFF: file name is not valid UTF-8"},
        {"-o out tex/model.fbx", "cube_basecol\\xFFr.png: file name is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        const ShellRun run = runInShell(temp.path(), QStringLiteral("exec \"$0\" ") + QLatin1String(c.arguments));
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_TRUE(run.printed.contains(c.message)) << c.message << "\n" << run.printed.toStdString();
        EXPECT_FALSE(run.printed.contains("ot found")) << c.arguments << "\n" << run.printed.toStdString();
    }
}

// A shell left standing in a folder that was removed: a relative output folder has nothing to be taken
// from, and the run must not put it at the root of the file system.
TEST(PackingProgram, ARelativePathFromAFolderThatIsGoneIsRefused)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString model = temp.filePath(QStringLiteral("model.fbx"));
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("gone")));
    const ShellRun run = runInShell(
        temp.path(),
        QStringLiteral("cd gone && rmdir ../gone && exec \"$0\" -o vx-out-of-a-gone-folder '%1'").arg(model));
    EXPECT_EQ(run.exitCode, 1) << run.printed.toStdString();
    EXPECT_TRUE(run.printed.contains("vx-out-of-a-gone-folder: a relative path, and the current folder is gone"))
        << run.printed.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/vx-out-of-a-gone-folder")));
}

// The names in `folder`, given as bytes, sorted: names that are not UTF-8 have no QString.
QList<QByteArray> rawEntries(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Regression: run in a folder whose name is not UTF-8, the program took the current folder for the one
// whose name holds U+FFFD in place of the byte, and made it: `-o out` wrote the run beside the user's
// folder, and a model named from there was not found. Every path that needs the current folder is
// refused, with the folder named with the byte escaped, before anything is made; a run given whole paths
// packs.
TEST(PackingProgram, ARelativePathFromAFolderWhoseNameIsNotUtf8IsRefused)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QByteArray top = QFile::encodeName(temp.path());
    const QByteArray folder = top + "/w\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const auto word = [](const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); };
    const QString model = word(temp.filePath(QStringLiteral("model.fbx")));
    const QString out = word(temp.filePath(QStringLiteral("out")));
    const struct
    {
        QString arguments; // shell words after the program's name
        const char* relative;
    } cases[] = {
        {QStringLiteral("-o out ") + model, "out"},
        {QStringLiteral("-o ") + out + QStringLiteral(" ../model.fbx"), "../model.fbx"},
        {QStringLiteral("--log log.txt -o ") + out + QLatin1Char(' ') + model, "log.txt"},
        {QStringLiteral("--save-project p.vx3d -o ") + out + QLatin1Char(' ') + model, "p.vx3d"},
    };
    const QString inFolder = QStringLiteral("cd \"$(printf 'w\\377')\" && exec \"$0\" ");
    for (const auto& c : cases) {
        const ShellRun run = runInShell(temp.path(), inFolder + c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.relative;
        const QString refusal = temp.path()
                                + QStringLiteral("/w\\xFF: file name is not valid UTF-8 (the current folder, which "
                                                 "the relative path %1 is taken from)")
                                      .arg(QLatin1String(c.relative));
        EXPECT_TRUE(run.printed.contains(refusal.toUtf8())) << run.printed.toStdString();
    }
    const QList<QByteArray> untouched{"model.fbx", "textures", "w\xff"};
    EXPECT_EQ(rawEntries(top), untouched);
    EXPECT_EQ(rawEntries(folder), QList<QByteArray>());

    const ShellRun packed = runInShell(temp.path(), inFolder + QStringLiteral("-o ") + out + QLatin1Char(' ') + model);
    EXPECT_EQ(packed.exitCode, 0) << packed.printed.toStdString();
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("out/model.fbx"))).isFile());
    const QList<QByteArray> packedBeside{"model.fbx", "out", "textures", "w\xff"};
    EXPECT_EQ(rawEntries(top), packedBeside);
    EXPECT_EQ(::rmdir(folder.constData()), 0) << "nothing is made in the folder";
}

// Whether the program's output holds a raw control byte other than its own line feeds (a C1 control as
// its UTF-8), or a line that starts with the forged text of a name.
std::string controlledOutput(const QByteArray& printed)
{
    for (qsizetype at = 0; at < printed.size(); ++at) {
        const auto byte = uchar(printed.at(at));
        const bool c1 = byte == 0xC2 && at + 1 < printed.size() && uchar(printed.at(at + 1)) >= 0x80
                        && uchar(printed.at(at + 1)) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1)
            return "raw control byte at " + std::to_string(at);
    }
    for (const QByteArray& line : printed.split('\n')) {
        if (line.startsWith("FORGED"))
            return "forged line";
    }
    return {};
}

// Regression: names come from strangers, and the program printed them raw: a texture's name inside a
// model, the model file's name, the output folder's path and the key's path (from XDG_DATA_HOME). An
// escape sequence in one cleared the screen or retitled the terminal, and a line feed printed a forged
// line of its own. Each name, holding ESC, BEL, CR and a line feed with a forged line after it, or a byte
// that is not UTF-8 beside an ESC, is printed with those escaped.
TEST(PackingProgram, NamesArePrintedWithTheirControlCharactersEscaped)
{
    RawTemporaryDir temp;
    placeCube(temp.path());
    const QByteArray folder = QFile::encodeName(temp.path()) + '/';
    const QByteArray model = contentsOf(temp.filePath(QStringLiteral("model.fbx")));
    const QByteArray image = contentsOf(temp.filePath(QStringLiteral("textures/cube_basecolor.png")));
    ASSERT_FALSE(model.isEmpty() || image.isEmpty());
    const QByteArray forged = "\x1b]0;T\a\x1b[2J\r\nFORGED: done";
    writeUnderRawName(folder + "m" + forged + ".fbx", model);
    writeUnderRawName(folder + "m\xff\x1b.fbx", model);
    // The model's texture under names of the stored name's length: one not on disk, one there that is not
    // UTF-8.
    QByteArray missing = model;
    missing.replace("cube_basecolor.png", "\x1b[2J\a\r\nFORGED:.png");
    writeUnderRawName(folder + "missing.fbx", missing);
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("tex/textures"))));
    QByteArray undecodable = model;
    undecodable.replace("cube_basecolor.png", "\a\r\nFORGED:do\xff\x1b.png");
    writeUnderRawName(folder + "tex/model.fbx", undecodable);
    writeUnderRawName(folder + "tex/textures/\a\r\nFORGED:do\xff\x1b.png", image);
    // A data home that is a file: the key's folder cannot be made there, and the warning names its path.
    writeUnderRawName(folder + "data" + forged, "a file");

    const struct
    {
        const char* environment; // bash words before the program's name
        const char* arguments;   // and after it
        const char* shown;       // how the name shows in the output
    } cases[] = {
        {"", "-o out missing.fbx", "\\x1B[2J\\x07\\x0D\\x0AFORGED:.png"},
        {"", "-o out tex/model.fbx", "\\x07\\x0D\\x0AFORGED:do\\xFF\\x1B.png"},
        {"", "-o out $'m\\e]0;T\\a\\e[2J\\r\\nFORGED: done.fbx'", "m\\x1B]0;T\\x07\\x1B[2J\\x0D\\x0AFORGED: done.fbx"},
        {"", "-o out $'m\\xff\\e.fbx'", "m\\xFF\\x1B.fbx"},
        {"", "-o $'out\\e]0;T\\a\\e[2J\\r\\nFORGED: done' model.fbx",
         "out\\x1B]0;T\\x07\\x1B[2J\\x0D\\x0AFORGED: done"},
        {"", "-o $'out\\xff\\e' model.fbx", "out\\xFF\\x1B"},
        {"XDG_DATA_HOME=\"$PWD\"/$'data\\e]0;T\\a\\e[2J\\r\\nFORGED: done'", "-o out1 model.fbx",
         "data\\x1B]0;T\\x07\\x1B[2J\\x0D\\x0AFORGED: done/vellumix3d"},
        {"XDG_DATA_HOME=\"$PWD\"/model.fbx/$'\\xff\\e'", "-o out2 model.fbx", "model.fbx/\\xFF\\x1B/vellumix3d"},
    };
    for (const auto& c : cases) {
        const ShellRun run = runInShell(temp.path(), QLatin1String(c.environment) + QStringLiteral(" exec \"$0\" ")
                                                         + QLatin1String(c.arguments));
        ASSERT_NE(run.exitCode, -1) << c.arguments;
        EXPECT_EQ(controlledOutput(run.printed), std::string()) << c.arguments << "\n" << run.printed.toStdString();
        EXPECT_TRUE(run.printed.contains(c.shown)) << c.shown << "\n" << run.printed.toStdString();
    }
}

// A project beside its models naming the one model `stored`.
void writeProject(const QString& path, const QByteArray& stored)
{
    writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
                     "vx3d_version=\"1.1.0\">\n<model_files>\n<model_file><filename>"
                         + stored + "</filename></model_file>\n</model_files>\n</vellumix3d_project>\n");
}

// A project beside its models naming the one model `stored` and the output folder `folder`.
void writeProjectInto(const QString& path, const QByteArray& stored, const QByteArray& folder)
{
    writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
                     "vx3d_version=\"1.1.0\">\n<model_files>\n<model_file><filename>"
                         + stored + "</filename></model_file>\n</model_files>\n<output_settings><output_directory>"
                         + folder + "</output_directory></output_settings>\n</vellumix3d_project>\n");
}

// Regression: paths were made whole by text, and "x/.." was dropped before the link x was followed,
// where the kernel, the shell and every other reader go up from where the link leads. A model in a
// linked folder packed the texture "../tex.png" beside the link rather than its own, "lnk/../cube.fbx"
// packed "./cube.fbx", and "-o lnk/../out", "--log" and "--save-project" through "lnk/.." wrote beside
// the link. In each case the green file is the one the kernel opens for the spelling, the red one the one
// cleaning the text gives; the names are shown as typed.
TEST(PackingProgram, PathsThroughALinkAndDotDotAreTheFilesTheKernelOpens)
{
    const struct
    {
        const char* name;
        QStringList arguments;
        QString out;         // the output folder the run writes
        QString colour;      // the base colour packed
        QStringList made;    // files that exist after the run
        QStringList notMade; // files that do not
        QString shown;       // printed, after the temporary folder's path
    } cases[] = {
        {"a texture ../ of a model in a linked folder",
         {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("proj/m/cube.fbx")},
         QStringLiteral("out"),
         QStringLiteral("green"),
         {},
         {},
         QString()},
        {"a model through lnk/..",
         {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("lnk/../cube.fbx")},
         QStringLiteral("out"),
         QStringLiteral("green"),
         {},
         {},
         QString()},
        {"the output folder through lnk/..",
         {QStringLiteral("-o"), QStringLiteral("lnk/../out"), QStringLiteral("cube.fbx")},
         QStringLiteral("other/out"),
         QStringLiteral("red"),
         {QStringLiteral("other/out/cube.fbx")},
         {QStringLiteral("out")},
         QStringLiteral("/lnk/../out (")},
        {"the log through lnk/..",
         {QStringLiteral("--log"), QStringLiteral("lnk/../log.txt"), QStringLiteral("-o"), QStringLiteral("out"),
          QStringLiteral("cube.fbx")},
         QStringLiteral("out"),
         QStringLiteral("red"),
         {QStringLiteral("other/log.txt")},
         {QStringLiteral("log.txt")},
         QString()},
        {"the project saved through lnk/..",
         {QStringLiteral("--save-project"), QStringLiteral("lnk/../p.vx3d"), QStringLiteral("-o"),
          QStringLiteral("out"), QStringLiteral("lnk/../cube.fbx")},
         QStringLiteral("out"),
         QStringLiteral("green"),
         {QStringLiteral("other/p.vx3d")},
         {QStringLiteral("p.vx3d")},
         QString()},
        {"a project naming its model through lnk/..",
         {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("q.vx3d")},
         QStringLiteral("out"),
         QStringLiteral("green"),
         {},
         {},
         QString()},
        // "@" stands for the temporary folder's whole path; r is a link to the root, whose ".." is the root.
        {"a model through a link to the root and ..",
         {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("r/..@/lnk/../cube.fbx")},
         QStringLiteral("out"),
         QStringLiteral("green"),
         {},
         {},
         QString()},
        {"the output folder through a link to the root and ..",
         {QStringLiteral("-o"), QStringLiteral("r/..@/lnk/../o3"), QStringLiteral("cube.fbx")},
         QStringLiteral("other/o3"),
         QStringLiteral("red"),
         {QStringLiteral("other/o3/cube.fbx")},
         {QStringLiteral("o3")},
         QString()},
        {"a project naming its model through links to the root and ..",
         {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("q2.vx3d")},
         QStringLiteral("out"),
         QStringLiteral("green"),
         {},
         {},
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString t = temp.path() + QLatin1Char('/');
        // proj/m is a link to real/deep/m, whose model names "../tex.png": real/deep/tex.png.
        placeCubeNaming(t + QStringLiteral("real/deep/m"), "../tex.png");
        paintTexture(t + QStringLiteral("real/deep/tex.png"), qRgb(0, 255, 0));
        paintTexture(t + QStringLiteral("proj/tex.png"), qRgb(255, 0, 0));
        ASSERT_TRUE(QFile::link(t + QStringLiteral("real/deep/m"), t + QStringLiteral("proj/m")));
        // lnk is a link to other/deep: lnk/.. is other, with its green cube; the red one is beside lnk.
        ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("other/deep")));
        ASSERT_TRUE(QFile::link(t + QStringLiteral("other/deep"), t + QStringLiteral("lnk")));
        placeCubeNaming(t + QStringLiteral("other"), "tex.png");
        paintTexture(t + QStringLiteral("other/tex.png"), qRgb(0, 255, 0));
        placeCubeNaming(temp.path(), "tex.png");
        paintTexture(t + QStringLiteral("tex.png"), qRgb(255, 0, 0));
        // A project beside lnk whose stored relative model path goes through it.
        writeProject(t + QStringLiteral("q.vx3d"), "lnk/../cube.fbx");
        ASSERT_TRUE(QFile::link(QStringLiteral("/"), t + QStringLiteral("r")));
        writeProject(t + QStringLiteral("q2.vx3d"),
                     "r/../proc/self/root/.." + QFile::encodeName(temp.path()) + "/lnk/../cube.fbx");

        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QStringLiteral("@"), temp.path());
        const ProgramRun run = runProgram(QStringList{QStringLiteral("--format"), QStringLiteral("png")} + arguments,
                                          temp.path());
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(colourPacked(t + c.out), c.colour);
        for (const QString& file : c.made)
            EXPECT_TRUE(QFileInfo::exists(t + file)) << file.toStdString();
        for (const QString& file : c.notMade)
            EXPECT_FALSE(QFileInfo::exists(t + file)) << file.toStdString();
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(run.out.contains(temp.path() + c.shown)) << run.out.toStdString();
        }
        if (QFileInfo::exists(t + QStringLiteral("other/p.vx3d"))) {
            // The project saved names its model so that it reads the same file again.
            const ProgramRun again = runProgram({QStringLiteral("--format"), QStringLiteral("png"),
                                                 QStringLiteral("-o"), QStringLiteral("again"),
                                                 QStringLiteral("other/p.vx3d")},
                                                temp.path());
            ASSERT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
            EXPECT_EQ(colourPacked(t + QStringLiteral("again")), QStringLiteral("green"));
        }
    }
}

// Regression: in a folder whose whole path is longer than the system takes (4,096 bytes), where "cat
// m.fbx" works, an existing model was "File not found" and "-o out" failed naming the current folder.
// A relative path there is refused as too long, naming it; whole paths pack.
TEST(PackingProgram, ARelativePathFromAFolderTooDeepToNameIsRefusedAsTooLong)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    // 23 folders of 200 bytes below the temporary folder: past 4,096 bytes, each name within the limit.
    const QString name(200, QLatin1Char('d'));
    QString setUp = QStringLiteral("true");
    for (int i = 0; i < 23; ++i)
        setUp += QStringLiteral(" && mkdir %1 && cd %1").arg(name);
    const QString model = temp.filePath(QStringLiteral("model.fbx"));
    const QString out = temp.filePath(QStringLiteral("out"));
    setUp += QStringLiteral(" && cp '%1' m.fbx && ").arg(model);
    const struct
    {
        QString arguments;
        const char* refused; // the name refused, after the deep folder
    } cases[] = {
        {QStringLiteral("-o '") + out + QStringLiteral("' m.fbx"), "/m.fbx"},
        {QStringLiteral("-o out2 '") + model + QLatin1Char('\''), "/out2"},
        {QStringLiteral("--log log.txt -o '") + out + QStringLiteral("' '") + model + QLatin1Char('\''), "/log.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        RawTemporaryDir run;
        const ShellRun refused = runInShell(run.path(), setUp + QStringLiteral("exec \"$0\" ") + c.arguments);
        EXPECT_EQ(refused.exitCode, 1) << refused.printed.toStdString();
        EXPECT_TRUE(refused.printed.contains(QByteArray(c.refused) + ": File name too long: the whole path takes "))
            << refused.printed.toStdString();
        EXPECT_FALSE(refused.printed.contains("File not found")) << refused.printed.toStdString();
    }
    RawTemporaryDir whole;
    const ShellRun packed = runInShell(whole.path(),
                                       setUp + QStringLiteral("exec \"$0\" -o '%1' '%2'").arg(out, model));
    EXPECT_EQ(packed.exitCode, 0) << packed.printed.toStdString();
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("out/model.fbx"))).isFile());
}

// Regression: a name the kernel refuses a step of ("missing/..", "file.txt/..", a loop, a link to nothing
// or to a file before "..", a trailing "/" or "/." after a file) was tidied into the name of the file
// beside it, and that model was packed, from a project and on the command line; a stored name too long for
// the system was shortened into another file's. Each is refused with the kernel's cause, naming it, and
// nothing is written.
TEST(PackingProgram, NamesTheKernelRefusesAreRefusedWithItsCause)
{
    const QString tooLong = QStringLiteral("plain/") + QStringLiteral("./").repeated(2100)
                            + QStringLiteral("../cube.fbx");
    const struct
    {
        QString name;
        const char* cause;
        bool typed; // also given on the command line (a name that long is not the program's to refuse there)
    } cases[] = {
        {QStringLiteral("missing/../cube.fbx"), "File not found", true},
        {QStringLiteral("dangling/../cube.fbx"), "File not found", true},
        {QStringLiteral("file.txt/../cube.fbx"), "Not a folder", true},
        {QStringLiteral("flink/../cube.fbx"), "Not a folder", true},
        {QStringLiteral("cube.fbx/"), "Not a folder", true},
        {QStringLiteral("cube.fbx/."), "Not a folder", true},
        {QStringLiteral("lnk/../cube.fbx/"), "Not a folder", true},
        {QStringLiteral("loop1/../cube.fbx"), "Too many links", true},
        {tooLong, "File name too long", false},
        // Too long without "..": tidied, it would name cube.fbx.
        {QStringLiteral("./").repeated(2100) + QStringLiteral("cube.fbx"), "File name too long", true},
    };
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    placeCubeNaming(temp.path(), "tex.png");
    paintTexture(t + QStringLiteral("tex.png"), qRgb(255, 0, 0));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("other/deep")));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("plain")));
    placeCubeNaming(t + QStringLiteral("other"), "tex.png");
    writeBytes(t + QStringLiteral("file.txt"), "text");
    for (const auto& [name, target] : {std::pair{"lnk", "other/deep"},
                                       {"loop1", "loop2"},
                                       {"loop2", "loop1"},
                                       {"dangling", "nothere"},
                                       {"flink", "cube.fbx"}})
        ASSERT_TRUE(QFile::link(QString::fromLatin1(target), t + QString::fromLatin1(name)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(100).toStdString());
        writeProject(t + QStringLiteral("q.vx3d"), c.name.toUtf8());
        const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        QList<QStringList> argumentLists{{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("q.vx3d")}};
        if (c.typed)
            argumentLists.append({QStringLiteral("-o"), QStringLiteral("out"), c.name});
        for (const QStringList& arguments : argumentLists) {
            const ProgramRun run = runProgram(arguments, temp.path());
            EXPECT_EQ(run.exitCode, 1) << arguments.last().toStdString();
            EXPECT_TRUE(run.err.contains(QLatin1String(c.cause))) << run.err.toStdString();
            EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        }
    }
    // An output folder through such a step is refused before anything is locked or made.
    for (const char* out : {"file.txt/../o3", "loop1/../o3", "cube.fbx/"}) {
        SCOPED_TRACE(out);
        const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        const ProgramRun run = runProgram({QStringLiteral("-o"), QString::fromLatin1(out), QStringLiteral("cube.fbx")},
                                          temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(out))) << run.err.toStdString();
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    }
    // So is a project's output folder, as "-o" refuses it: not made as "mkdir -p" makes it, nor shortened.
    const struct
    {
        QString out;
        const char* cause;
    } folders[] = {
        {QStringLiteral("missing/../o07"), "File not found"},
        {QStringLiteral("file.txt/../o07"), "Not a folder"},
        {QStringLiteral("./").repeated(2100) + QStringLiteral("o13"), "File name too long"},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(c.out.left(100).toStdString());
        writeProjectInto(t + QStringLiteral("q.vx3d"), "cube.fbx", c.out.toUtf8());
        const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        const ProgramRun run = runProgram({QStringLiteral("q.vx3d")}, temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.cause))) << run.err.toStdString();
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    }
}

// Runs the program in `folder` as an ordinary user, with a home of its own there.
ProgramRun runAsOrdinaryUser(const QStringList& arguments, const QString& folder)
{
    return runProgram(arguments, folder, 0, {},
                      {{QStringLiteral("HOME"), folder + QStringLiteral("/home")},
                       {QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/home/data")}},
                      true);
}

// Regression: as a user other than root, "nox/../cube.fbx" with nox a folder the user may not search was
// taken by text: a project packed the cube beside nox, and its output folder "nox/../o14" was written as
// "o14". The kernel refuses the name ("Permission denied"), and so does the run, writing nothing.
TEST(PackingProgram, DotDotAfterAFolderTheUserMayNotSearchIsRefused)
{
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    placeCubeNaming(temp.path(), "tex.png");
    paintTexture(t + QStringLiteral("tex.png"), qRgb(255, 0, 0));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("home/data")));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("nox")));
    // Everything the ordinary user needs is open to it, but for nox.
    const auto openToAll = [](const QString& path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    for (const QString& folder :
         {temp.path(), t + QStringLiteral("home"), t + QStringLiteral("home/data"), t + QStringLiteral("textures")})
        ASSERT_TRUE(openToAll(folder, 0777));
    const auto probe = runAsOrdinaryUser({QStringLiteral("--version")}, temp.path());
    if (probe.exitCode != 0)
        GTEST_SKIP() << "cannot run the program as an ordinary user here: " << probe.err.toStdString();
    const struct
    {
        const char* name;
        QByteArray model;   // as the project stores it
        QByteArray folder;  // the project's output folder
        QStringList output; // -o and its folder, where given
    } cases[] = {
        {"a model", "nox/../cube.fbx", "out", {}},
        {"the project's output folder", "cube.fbx", "nox/../o14", {}},
        {"the output folder given", "cube.fbx", "out", {QStringLiteral("-o"), QStringLiteral("nox/../o14")}},
    };
    for (const mode_t mode : {mode_t(0600), mode_t(0000)}) {
        ASSERT_TRUE(openToAll(t + QStringLiteral("nox"), mode));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == 0 ? " (nox 0000)" : " (nox 0600)"));
            writeProjectInto(t + QStringLiteral("q.vx3d"), c.model, c.folder);
            ASSERT_TRUE(openToAll(t + QStringLiteral("q.vx3d"), 0644));
            const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            const ProgramRun run = runAsOrdinaryUser(c.output + QStringList{QStringLiteral("q.vx3d")}, temp.path());
            EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
            EXPECT_TRUE(run.err.contains(QLatin1String("Permission denied"))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QLatin1String("nox/.."))) << run.err.toStdString();
            EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        }
    }
    ASSERT_TRUE(openToAll(t + QStringLiteral("nox"), 0755));
}

// Regression: a model named through a link to a folder above the project's (T/home, the folder holding T)
// was stored by steps up past that link, "../../../../cube.fbx", and after T was moved two folders deeper
// the project's model was not found. The link is kept ("../../../home/cube.fbx"), and the saved project
// packs the same model before and after the move.
TEST(PackingProgram, AProjectSavedThroughALinkAboveItsFolderSurvivesTheTreeMoving)
{
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    placeCubeNaming(temp.path(), "tex.png");
    paintTexture(t + QStringLiteral("tex.png"), qRgb(0, 255, 0));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("T/real/deep/pdir")));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/deep/pdir"), t + QStringLiteral("T/plink")));
    ASSERT_TRUE(QFile::link(temp.path(), t + QStringLiteral("T/home")));
    const ProgramRun run = runProgram({QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"),
                                       QStringLiteral("T/plink/out"), QStringLiteral("--save-project"),
                                       QStringLiteral("T/plink/p.vx3d"), QStringLiteral("T/home/cube.fbx")},
                                      temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(contentsOf(t + QStringLiteral("T/real/deep/pdir/p.vx3d")).contains("../../../home/cube.fbx"));
    for (const QString& project : {QStringLiteral("T/plink/p.vx3d"), QStringLiteral("a/b/T/plink/p.vx3d")}) {
        SCOPED_TRACE(project.toStdString());
        if (project.startsWith(QLatin1String("a/"))) {
            ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("a/b")));
            ASSERT_TRUE(QDir().rename(t + QStringLiteral("T"), t + QStringLiteral("a/b/T")));
        }
        const QString out = QStringLiteral("again") + QString::number(project.size());
        const ProgramRun again = runProgram(
            {QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"), out, project}, temp.path());
        ASSERT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
        EXPECT_EQ(colourPacked(t + out), QStringLiteral("green"));
    }
}

// Regression: a link into a folder whose name is not UTF-8 was decoded into the name of another folder
// (U+FFFD's bytes): the texture "l/../tex.png" was read from that decoy, and an output folder and the
// model's folder, two such folders, were taken as one and the run refused.
TEST(PackingProgram, LinksIntoFoldersWhoseNamesAreNotUtf8LeadWhereTheKernelGoes)
{
    QTemporaryDir temp;
    const QByteArray t = QFile::encodeName(temp.path()) + '/';
    placeCubeNaming(temp.path() + QStringLiteral("/m3"), "l/../tex.png");
    ASSERT_EQ(::mkdir(t
                          + "\xFF"
                            "dir",
                      0755),
              0);
    ASSERT_EQ(::mkdir(t
                          + "\xFF"
                            "dir/sub",
                      0755),
              0);
    ASSERT_EQ(::symlink("../\xFF"
                        "dir/sub",
                        t + "m3/l"),
              0);
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(green.save(&buffer, "PNG"));
    }
    writeUnderRawName(t
                          + "\xFF"
                            "dir/tex.png",
                      png);
    paintTexture(temp.path() + QStringLiteral("/\uFFFDdir/tex.png"), qRgb(255, 0, 0));
    // The output folder lo and the model's folder lm lead to \xFFout and \xFEout.
    ASSERT_EQ(::mkdir(t
                          + "\xFF"
                            "out",
                      0755),
              0);
    ASSERT_EQ(::mkdir(t
                          + "\xFE"
                            "out",
                      0755),
              0);
    ASSERT_EQ(::symlink("\xFF"
                        "out",
                        t + "lo"),
              0);
    ASSERT_EQ(::symlink("\xFE"
                        "out",
                        t + "lm"),
              0);
    placeCube(temp.path() + QStringLiteral("/lm"));

    const ProgramRun texture = runProgram({QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"),
                                           QStringLiteral("out"), QStringLiteral("m3/cube.fbx")},
                                          temp.path());
    ASSERT_EQ(texture.exitCode, 0) << texture.out.toStdString() << texture.err.toStdString();
    EXPECT_EQ(colourPacked(temp.path() + QStringLiteral("/out")), QStringLiteral("green"));

    const ProgramRun apart = runProgram({QStringLiteral("-o"), QStringLiteral("lo"), QStringLiteral("lm/model.fbx")},
                                        temp.path());
    EXPECT_EQ(apart.exitCode, 0) << apart.out.toStdString() << apart.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(temp.path() + QStringLiteral("/lo/model.fbx")));
    // QTemporaryDir takes names as text and cannot remove those that are not UTF-8.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), temp.path()});
}

// A texture named with a "/" after it: where a file of that name is there, the kernel's refusal; where
// nothing is, the folder search for the name the "/" follows.
TEST(PackingProgram, ATextureNamedAsAFolderIsSaidAsTheKernelSaysIt)
{
    QTemporaryDir temp;
    const std::vector<double> uvs{0.1, 0.1, 0.9, 0.1, 0.9, 0.9};
    vxtest::largemodel::texturedMesh(uvs, {0, 1, ~2}, 3, "dtex.png/")
        .save(QFile::encodeName(temp.filePath(QStringLiteral("m.fbx"))).toStdString());
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "a file dtex.png" : "nothing named dtex.png");
        if (there) {
            QImage texture(4, 4, QImage::Format_RGB32);
            texture.fill(Qt::red);
            ASSERT_TRUE(texture.save(temp.filePath(QStringLiteral("dtex.png")), "PNG"));
        } else {
            ASSERT_TRUE(QFile::remove(temp.filePath(QStringLiteral("dtex.png"))));
        }
        const ProgramRun run = runProgram({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("m.fbx")},
                                          temp.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(
            there ? QStringLiteral("dtex.png/ (Not a folder: the path goes on after dtex.png, which is not a folder)")
                  : QStringLiteral("dtex.png/ (named by m.fbx: not found, nor by the folder search for dtex.png in ")))
            << run.err.toStdString();
    }
}

// Regression: a project saved into a folder not there yet stored every model reached through a link, and the
// output folder, by its whole name: after the tree moved the project's model was "File not found", and a copy
// of the tree packed the original's model. Saved into new folders (below the tree, below a link, beside a
// link's target), each stored name is the one a save into the made folder stores, and the tree moved and
// then copied packs its own model into its own output folder.
TEST(PackingProgram, AProjectSavedIntoAFolderNotThereYetSurvivesTheTreeMovingAndBeingCopied)
{
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    for (const QString& project : {QStringLiteral("new/sub/p.vx3d"), QStringLiteral("plink/new/p.vx3d"),
                                   QStringLiteral("plink/../n2/sub/p.vx3d")}) {
        SCOPED_TRACE(project.toStdString());
        ASSERT_TRUE(QDir(t + QStringLiteral("T")).removeRecursively());
        ASSERT_TRUE(QDir(t + QStringLiteral("M")).removeRecursively());
        ASSERT_TRUE(QDir(t + QStringLiteral("C")).removeRecursively());
        placeCubeNaming(t + QStringLiteral("T/real/pdir/sub"), "tex.png");
        paintTexture(t + QStringLiteral("T/real/pdir/sub/tex.png"), qRgb(0, 255, 0));
        ASSERT_TRUE(QFile::link(QStringLiteral("real/pdir"), t + QStringLiteral("T/plink")));
        const QString saved = QStringLiteral("T/") + project;
        const QStringList packing{QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"),
                                  QStringLiteral("T/out")};
        const ProgramRun run = runProgram(
            packing + QStringList{QStringLiteral("--save-project"), saved, QStringLiteral("T/plink/sub/cube.fbx")},
            temp.path());
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        // The same save into the folder now made.
        const QByteArray stored = contentsOf(t + saved);
        const ProgramRun reference = runProgram(
            packing + QStringList{QStringLiteral("--save-project"), saved, QStringLiteral("T/plink/sub/cube.fbx")},
            temp.path());
        ASSERT_EQ(reference.exitCode, 0) << reference.out.toStdString() << reference.err.toStdString();
        EXPECT_EQ(stored.toStdString(), contentsOf(t + saved).toStdString());
        EXPECT_FALSE(stored.contains(QFile::encodeName(temp.path()))) << stored.toStdString();

        // Moved, then copied with its links as they are: each packs its own model into its own output folder.
        ASSERT_TRUE(QDir().rename(t + QStringLiteral("T"), t + QStringLiteral("M")));
        ASSERT_TRUE(QDir(t + QStringLiteral("M/out")).removeRecursively());
        const QString moved = QStringLiteral("M/") + project;
        const ProgramRun movedRun = runProgram({moved}, temp.path());
        ASSERT_EQ(movedRun.exitCode, 0) << movedRun.out.toStdString() << movedRun.err.toStdString();
        EXPECT_EQ(colourPacked(t + QStringLiteral("M/out")), QStringLiteral("green"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"),
                                    {QStringLiteral("-a"), t + QStringLiteral("M"), t + QStringLiteral("C")}),
                  0);
        ASSERT_TRUE(QDir(t + QStringLiteral("C/out")).removeRecursively());
        paintTexture(t + QStringLiteral("C/real/pdir/sub/tex.png"), qRgb(255, 0, 0));
        const ProgramRun copiedRun = runProgram({QStringLiteral("C/") + project}, temp.path());
        ASSERT_EQ(copiedRun.exitCode, 0) << copiedRun.out.toStdString() << copiedRun.err.toStdString();
        EXPECT_EQ(colourPacked(t + QStringLiteral("C/out")), QStringLiteral("red"));
        EXPECT_EQ(colourPacked(t + QStringLiteral("M/out")), QStringLiteral("green"));
    }
}

// Regression: a texture in a folder the user may read but not search was taken for one not there, and the
// folder search packed another file of its name in its place; so were a pipe and a link to a device named as
// the texture; and the model's RelativeFilename stood in for a FileName the kernel refuses (a loop of links, a
// name too long, a folder that may not be searched), without a word, the run ending as packed. The run refuses
// each with its cause, naming the file, as it refuses a texture file the user may not read: another file stands
// in only where the kernel finds nothing. As root and as an ordinary user, on both roads.
TEST(PackingProgram, ATextureTheKernelRefusesOrThatIsNoFileIsRefusedWithItsCauseAndNoOtherFileIsPacked)
{
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    const QString models = t + QStringLiteral("models");
    placeCubeNaming(models, "t.png");
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("home/data")));
    for (const QString& folder : {temp.path(), t + QStringLiteral("home"), t + QStringLiteral("home/data"), models,
                                  models + QStringLiteral("/textures")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const ProgramRun probe = runAsOrdinaryUser({QStringLiteral("--version")}, temp.path());
    for (const bool ordinaryUser : {false, true}) {
        if (ordinaryUser && probe.exitCode != 0)
            GTEST_SKIP() << "cannot run the program as an ordinary user here: " << probe.err.toStdString();
        vxtest::forEachRefusedTexture(models, ordinaryUser, [&](const vxtest::RefusedTexture& c) {
            ASSERT_TRUE(QDir(t + QStringLiteral("out")).removeRecursively());
            const QStringList arguments{QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"),
                                        QStringLiteral("out"), QStringLiteral("models/cube.fbx")};
            const ProgramRun run = ordinaryUser ? runAsOrdinaryUser(arguments, temp.path())
                                                : runProgram(arguments, temp.path());
            const QString printed = run.out + run.err;
            EXPECT_FALSE(printed.contains(QLatin1String("folder search"))) << printed.toStdString();
            if (c.cause.isEmpty()) {
                EXPECT_EQ(run.exitCode, 0) << printed.toStdString();
                EXPECT_EQ(colourPacked(t + QStringLiteral("out")), QStringLiteral("green"));
                return;
            }
            EXPECT_EQ(run.exitCode, 1) << printed.toStdString();
            EXPECT_TRUE(run.err.contains(models + QLatin1Char('/') + c.name + QLatin1Char(' ') + c.cause))
                << run.err.toStdString();
            EXPECT_EQ(colourPacked(t + QStringLiteral("out")), QStringLiteral("none"));
        });
    }
    ::chmod(QFile::encodeName(models + QStringLiteral("/texdir")).constData(), 0755);
}

// Regression: a file --save-project or --log names was judged by its name: a link named ".vx3d" to a texture
// took the project's text, a hard link or a link without an ending to a PSD texture, or to a text model whose
// first line is blank, was emptied, and a project or log named inside the output folder was written there
// before the run refused it as a file no run of its wrote. Each is refused before anything is read or
// written, naming the option and the file: every file stays byte for byte as it was and nothing is left. As
// root and as an ordinary user, who may write every file here: the refusal is the run's, not the kernel's.
TEST(PackingProgram, AFileAnOptionWritesIsJudgedByWhatItIsNotByItsName)
{
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    placeCube(temp.path());
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("home/data")));
    const QString maya = vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii"))
                         + QStringLiteral("/maya_textured_cube_6100_ascii.fbx");
    writeBytes(t + QStringLiteral("ascii.fbx"), "\n; kept by hand\n" + contentsOf(maya));
    copyTo(vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/crate_rgb.psd")),
           t + QStringLiteral("textures/crate.psd"));
    copyTo(vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_blue.tga")),
           t + QStringLiteral("textures/blue.tga"));
    writeBytes(t + QStringLiteral("p.vx3d"), "<?xml version=\"1.0\"?>\n<vellumix3d_project version=\"1.0\"/>\n");
    QStringList targets{QStringLiteral("model.fbx"),
                        QStringLiteral("ascii.fbx"),
                        QStringLiteral("textures/cube_basecolor.png"),
                        QStringLiteral("textures/crate.psd"),
                        QStringLiteral("textures/blue.tga"),
                        QStringLiteral("p.vx3d")};
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    for (const char* format : {"jpg", "bmp", "tif", "webp"}) {
        const QString name = QStringLiteral("textures/red.") + QLatin1String(format);
        if (red.save(t + name))
            targets.append(name);
    }
    for (const QString& folder :
         {temp.path(), t + QStringLiteral("home"), t + QStringLiteral("home/data"), t + QStringLiteral("textures")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    for (const QString& target : targets)
        ASSERT_EQ(::chmod(QFile::encodeName(t + target).constData(), 0666), 0);
    const QHash<QString, QByteArray> before = vxtest::folderSnapshot(temp.path());

    // Each link is made, the program run, and the link removed; "out" made where a case asks for it.
    struct Case
    {
        QString what;
        QStringList arguments;
        QString named; // the file the refusal names, from the folder
        QString option;
        QStringList links; // [name, leads to] pairs, the first the one named
        bool hardLink = false;
        bool outThere = false;
    };
    QList<Case> cases;
    for (const QString& target : targets) {
        const QStringList run = target == QLatin1String("p.vx3d")
                                    ? QStringList{target}
                                    : QStringList{QStringLiteral("-o"), QStringLiteral("out"),
                                                  QStringLiteral("model.fbx")};
        for (const QString& option : {QStringLiteral("--save-project"), QStringLiteral("--log")}) {
            const auto add = [&](const QString& how, const QStringList& links, bool hard) {
                cases.append({option + QLatin1Char(' ') + how + QStringLiteral(" to ") + target,
                              QStringList{option, links.first()} + run, links.first(), option, links, hard});
            };
            add(QStringLiteral("a link named .vx3d"), {QStringLiteral("x.vx3d"), t + target}, false);
            add(QStringLiteral("a link without an ending"), {QStringLiteral("notes"), t + target}, false);
            add(QStringLiteral("a hard link"), {QStringLiteral("hard.log"), t + target}, true);
            add(QStringLiteral("a chain of links"),
                {QStringLiteral("chain.vx3d"), QStringLiteral("middle"), QStringLiteral("middle"), t + target}, false);
        }
    }
    for (const QString& option : {QStringLiteral("--save-project"), QStringLiteral("--log")}) {
        for (const bool outThere : {false, true}) {
            cases.append({option
                              + (outThere ? QStringLiteral(" into the empty output folder")
                                          : QStringLiteral(" into the output folder to be made")),
                          {QStringLiteral("-o"), QStringLiteral("out"), option, QStringLiteral("out/m.fbx"),
                           QStringLiteral("model.fbx")},
                          QStringLiteral("out/m.fbx"),
                          option,
                          {},
                          false,
                          outThere});
        }
    }

    const ProgramRun probe = runAsOrdinaryUser({QStringLiteral("--version")}, temp.path());
    for (const bool ordinaryUser : {false, true}) {
        if (ordinaryUser && probe.exitCode != 0)
            GTEST_SKIP() << "cannot run the program as an ordinary user here: " << probe.err.toStdString();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what.toStdString() + (ordinaryUser ? " (as an ordinary user)" : " (as root)"));
            for (int i = 0; i + 1 < c.links.size(); i += 2) {
                const QByteArray name = QFile::encodeName(t + c.links.at(i));
                const QByteArray target = QFile::encodeName(c.links.at(i + 1));
                ASSERT_EQ(c.hardLink ? ::link(target.constData(), name.constData())
                                     : ::symlink(target.constData(), name.constData()),
                          0);
            }
            if (c.outThere) {
                ASSERT_TRUE(QDir().mkdir(t + QStringLiteral("out")));
                ASSERT_EQ(::chmod(QFile::encodeName(t + QStringLiteral("out")).constData(), 0777), 0);
            }
            const ProgramRun run = ordinaryUser ? runAsOrdinaryUser(c.arguments, temp.path())
                                                : runProgram(c.arguments, temp.path());
            EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(t + c.named + QStringLiteral(": ") + c.option + QStringLiteral(" names")))
                << run.err.toStdString();
            EXPECT_FALSE(run.out.contains(QLatin1String("loading"))) << run.out.toStdString();
            for (int i = 0; i + 1 < c.links.size(); i += 2)
                ASSERT_EQ(::unlink(QFile::encodeName(t + c.links.at(i)).constData()), 0);
            if (c.outThere) {
                EXPECT_TRUE(QDir().rmdir(t + QStringLiteral("out"))) << "the output folder is left empty";
            }
            EXPECT_TRUE(vxtest::folderSnapshot(temp.path()) == before);
        }
    }
}

// Regression: --save-project naming a project, the name made a link to the run's model after the check and
// before the write (another process's doing), replaced the model by the project's text, said "saved" and
// then failed reading the model. The save writes the file it judged or nothing: the model stays byte for
// byte, nothing is said saved, and the run fails naming the file. The name is changed through the program's
// test seam (in the program the tests build with it), at each step of the write.
TEST(PackingProgram, ASaveWritesTheFileItJudgedOrNothing)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString model = temp.filePath(QStringLiteral("model.fbx"));
    const QByteArray modelBytes = contentsOf(model);
    const QString saved = temp.filePath(QStringLiteral("s.vx3d"));
    for (const char* step : {"resolve", "replace"}) {
        SCOPED_TRACE(step);
        QFile::remove(saved);
        writeBytes(saved, "<?xml version=\"1.0\"?>\n<vellumix3d_project version=\"1.0\"/>\n");
        const ProgramRun run = runProgram(
            {QStringLiteral("--save-project"), QStringLiteral("s.vx3d"), QStringLiteral("-o"), QStringLiteral("out"),
             QStringLiteral("model.fbx")},
            temp.path(), 0, {},
            {{QStringLiteral("VX_TEST_WRITE_SEAM"), QLatin1String(step) + QStringLiteral(":link:s.vx3d:model.fbx")}},
            false, VX_PACKING_JOB_WITH_WRITE_SEAM);
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Failed to write "))
                    && run.err.contains(QStringLiteral("s.vx3d: ")))
            << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("saved"))) << run.out.toStdString();
        EXPECT_EQ(contentsOf(model), modelBytes);
    }
}

// Regression: --log naming an empty texture of the run, by its name, through a link, or as the standard
// input the texture was given as, wrote the log into it, and the run then blamed the texture; so it did with
// an empty texture of a model whose load then failed. The log's records wait until the run knows every file
// it reads: such a log is refused, naming it, and the texture stays empty; a run that has not loaded every
// model takes no empty file it did not make. An empty file the run does not read is taken for the log, and
// the next run takes that log again.
TEST(PackingProgram, TheLogNeverWritesIntoAFileTheRunReads)
{
    QTemporaryDir temp;
    placeCube(temp.path());
    const QString texture = temp.filePath(QStringLiteral("textures/cube_basecolor.png"));
    writeBytes(texture, QByteArray());
    ASSERT_TRUE(QFile::link(texture, temp.filePath(QStringLiteral("t.log"))));
    writeBytes(temp.filePath(QStringLiteral("run.log")), QByteArray());
    const QByteArray model = contentsOf(temp.filePath(QStringLiteral("model.fbx")));
    writeBytes(temp.filePath(QStringLiteral("cut.fbx")), model.left(model.size() / 2));
    const char* const ofTheRun = "--log names a file of the run, which it would write over";
    const struct
    {
        const char* words;           // after the program's name
        const char* named;           // the file the refusal names; empty: the log is written to run.log
        const char* cause = nullptr; // of the refusal; none: the file is one of the run's
    } cases[] = {
        {"--log textures/cube_basecolor.png -o out model.fbx", "textures/cube_basecolor.png"},
        {"--log t.log -o out model.fbx", "t.log"},
        {"--log /proc/self/fd/0 -o out model.fbx < textures/cube_basecolor.png", "/proc/self/fd/0"},
        {"--log textures/cube_basecolor.png -o out cut.fbx", "textures/cube_basecolor.png",
         "--log names an empty file that is no log of this program and may be a texture of a model the run has "
         "not loaded"},
        {"--log textures/cube_basecolor.png -o out model.fbx cut.fbx", "textures/cube_basecolor.png"},
        {"--log run.log -o out model.fbx", ""},
        {"--log run.log -o out model.fbx", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // Qt's own notes give the run records to write before any model is read.
        const ShellRun run = runInShell(temp.path(), QStringLiteral("QT_LOGGING_RULES='*.debug=true' exec \"$0\" ")
                                                         + QLatin1String(c.words));
        EXPECT_EQ(QFileInfo(texture).size(), 0);
        EXPECT_TRUE(run.printed.contains("loading 1/")) << run.printed.toStdString();
        if (!*c.named) {
            const QByteArray log = contentsOf(temp.filePath(QStringLiteral("run.log")));
            EXPECT_TRUE(log.startsWith("LOG  | ") && log.contains("DEBG | ")) << log.left(200).toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.printed.toStdString();
        EXPECT_TRUE(run.printed.contains(QByteArray(c.named) + ": " + (c.cause ? c.cause : ofTheRun)))
            << run.printed.toStdString();
    }
}

// Regression: a texture whose stored name holds a backslash ("a\t.png", that file there) was read as
// "a/t.png", a name the model's scene was not built with, and the folder search packed another file of the
// name "t.png", with only a warning. The texture is read by the name the scene found it under.
TEST(PackingProgram, ATextureNameHoldingABackslashIsReadAsTheSceneFoundIt)
{
    QTemporaryDir temp;
    const QString t = temp.path() + QLatin1Char('/');
    const QString models = t + QStringLiteral("models");
    placeCubeNaming(models, "none.png", (models + QStringLiteral("/a\\t.png")).toUtf8());
    paintTexture(models + QStringLiteral("/a\\t.png"), qRgb(255, 0, 0));
    paintTexture(models + QStringLiteral("/textures/t.png"), qRgb(0, 255, 0));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("home/data")));
    for (const QString& folder : {temp.path(), t + QStringLiteral("home"), t + QStringLiteral("home/data"), models,
                                  models + QStringLiteral("/textures")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const ProgramRun probe = runAsOrdinaryUser({QStringLiteral("--version")}, temp.path());
    for (const bool ordinaryUser : {false, true}) {
        if (ordinaryUser && probe.exitCode != 0)
            GTEST_SKIP() << "cannot run the program as an ordinary user here: " << probe.err.toStdString();
        SCOPED_TRACE(ordinaryUser ? "as an ordinary user" : "as root");
        ASSERT_TRUE(QDir(t + QStringLiteral("out")).removeRecursively());
        const QStringList arguments{QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"),
                                    QStringLiteral("out"), QStringLiteral("models/cube.fbx")};
        const ProgramRun run = ordinaryUser ? runAsOrdinaryUser(arguments, temp.path())
                                            : runProgram(arguments, temp.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE((run.out + run.err).contains(QLatin1String("folder search"))) << run.out.toStdString();
        EXPECT_EQ(colourPacked(t + QStringLiteral("out")), QStringLiteral("red"));
    }
}

// Regression: a texture's relative name was looked up in the folder the program ran in. A model naming
// "tex8.png" with nothing of that name beside it packed a red "tex8.png" of that folder, with a warning that
// it was not found, and so did "sub\tex8.png"; one naming "sub\tex.png" packed the blue "tex.png" the folder
// search found beside it rather than its file "sub\tex.png", unless run from the model's own folder. A model,
// and a project, run from its own folder and from one holding a red file under every name they store write
// the same files; a name found nowhere fails the run as missing, named as the model stores it. So too a name
// beginning with ":" (":tex.png", ":/tex.png"), which Qt took for one of its resources and read from the working
// folder, and a texture that stores only a RelativeFilename, which found nowhere was taken for a procedural map
// and the run succeeded. As root and as an ordinary user.
TEST(PackingProgram, StoredNamesAreReadBesideTheFileThatStoresThemFromAnyWorkingFolder)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/data")));
    for (const QString& folder : {home, home + QStringLiteral("/data")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QList<std::pair<QString, QString>> environment{
        {QStringLiteral("HOME"), home}, {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data")}};
    for (const bool ordinaryUser : {false, true}) {
        if (ordinaryUser
            && runProgram({QStringLiteral("--version")}, temp.path(), 0, {}, environment, true).exitCode != 0)
            GTEST_SKIP() << "cannot run the program as an ordinary user here";
        for (const vxtest::StoredNameCase& c : vxtest::storedNameCases()) {
            const vxtest::StoredNamePlaces places = vxtest::placeStoredNameCase(temp.path(), c);
            const struct
            {
                const char* road;
                QStringList arguments;
                QString ownFolder;
            } roads[] = {
                {"the model", {QStringLiteral("-o"), places.out, places.model}, QFileInfo(places.model).path()},
                {"its project", {places.project}, QFileInfo(places.project).path()},
            };
            for (const auto& road : roads) {
                QHash<QString, QByteArray> fromOwnFolder;
                for (const QString& folder : {road.ownFolder, places.decoys}) {
                    SCOPED_TRACE(std::string(c.what) + ", " + road.road + ", run in " + folder.toStdString()
                                 + (ordinaryUser ? ", as an ordinary user" : ""));
                    ASSERT_TRUE(QDir(places.out).removeRecursively());
                    const ProgramRun run = runProgram(road.arguments, folder, 0, {}, environment, ordinaryUser);
                    if (c.packed.isEmpty()) {
                        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
                        EXPECT_TRUE(run.err.contains(QStringLiteral("Failed to load texture file: ") + c.missing
                                                     + QStringLiteral(" (named by cube.fbx: not found")))
                            << run.err.toStdString();
                    } else {
                        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                        EXPECT_FALSE((run.out + run.err).contains(QLatin1String("not found"))) << run.out.toStdString();
                    }
                    vxtest::expectOutputsOfTheOwnFolder(c, places, folder, &fromOwnFolder);
                }
            }
        }
    }
}

// Regression: a texture on a material property no texture type reads, found nowhere, was said missing twice,
// the second time as the place it was looked for ("<working folder>/../../a/mdl/other9.png") where the model was
// given by a relative name; and where the folder search found a file of its name, one warning said that file
// stood in for it and the next that it was not found. The run copies it as the model names it: it is said
// missing once, as the model stores it.
TEST(PackingProgram, ATextureOfNoTypeFoundNowhereIsSaidMissingOnceAsStored)
{
    QByteArray model = contentsOf(
        vxtest::fixturePath(QStringLiteral("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx")));
    ASSERT_TRUE(model.contains("FileName: \"Textures/astronaut.png\"") && model.contains(", \"DiffuseColor\""));
    model.replace("Textures/astronaut.png", "other9.png").replace(", \"DiffuseColor\"", ", \"VendorSpecialMap\"");
    for (const bool searchFindsOne : {false, true}) {
        SCOPED_TRACE(searchFindsOne ? "a file of its name in a texture folder beside" : "nowhere");
        QTemporaryDir temp;
        writeBytes(temp.filePath(QStringLiteral("a/mdl/m.fbx")), model);
        if (searchFindsOne)
            copyTo(vxtest::fixturePath(QStringLiteral("kenney_space_kit_astronaut_7300_ascii/Textures/astronaut.png")),
                   temp.filePath(QStringLiteral("a/textures/other9.png")));
        ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("b/cwd"))));
        const ProgramRun run = runProgram(
            {QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("../../a/mdl/m.fbx")},
            temp.filePath(QStringLiteral("b/cwd")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString said = run.out + run.err;
        EXPECT_EQ(said.count(QLatin1String("other9.png")), 1) << said.toStdString();
        EXPECT_TRUE(
            said.contains(QLatin1String("Texture 'astronaut': texture file other9.png not found; the saved model "
                                        "names it as it was")))
            << said.toStdString();
    }
}

// Regression: Qt takes a name beginning with ":" for one of its resources, so "-o :out" and the model ":m.fbx" on
// the command line failed with "File not found", and so did a project naming them, or it read and wrote the
// files of those names in the folder the program ran in. They are files: on the command line in the working
// folder, in a project beside it from any working folder.
TEST(PackingProgram, NamesBeginningWithAColonAreFilesOfThoseNames)
{
    QTemporaryDir temp;
    const vxtest::ColonNamePlaces places = vxtest::placeColonNames(temp.path());
    const struct
    {
        const char* road;
        QStringList arguments;
        QString folder;
    } roads[] = {
        {"the command line", {QStringLiteral("-o"), QStringLiteral(":out"), QStringLiteral(":m.fbx")}, places.folder},
        {"a project", {places.project}, places.decoys},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_TRUE(QDir(places.out).removeRecursively());
        const ProgramRun run = runProgram(road.arguments, road.folder);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(colourPacked(places.out), QStringLiteral("green"));
        EXPECT_FALSE(QFileInfo::exists(places.decoys + QStringLiteral("/:out")));
    }
}
