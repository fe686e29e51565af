// The one command-line parser: the framework's switches, Qt's own options taken without complaint, files
// made absolute, and unknown switches refused.
#include "qel_tools/core/GCommandLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

// One row of the table below: arguments go to parse() with the program name first, and the other
// fields say what the parser must hold afterwards. The label is streamed into each check, so a
// failing row can be told from the rest.
struct Case
{
    const char* label;
    QStringList arguments;
    GCommandLine::Outcome outcome;
    QStringList languages;
    QStringList files; // relative to the current folder
};

} // namespace

TEST(GCommandLine, ReadsSwitchesQtOptionsAndFilesAndRefusesUnknownSwitches)
{
    using Outcome = GCommandLine::Outcome;
    const QString program = QStringLiteral("vellumix3d");
    // Both language forms add to the same list, so --language=de followed by --language en gives
    // de, en in that order. In the row for Qt's options, offscreen is taken as the value of
    // -platform, -style=fusion carries its own and -reverse takes none; if offscreen were not
    // taken up, it would be read as a file beside x.vx3d.
    const Case cases[] = {
        {"nothing", {program}, Outcome::Run, {}, {}},
        {"files in order",
         {program, QStringLiteral("b.vx3d"), QStringLiteral("a.fbx")},
         Outcome::Run,
         {},
         {QStringLiteral("b.vx3d"), QStringLiteral("a.fbx")}},
        {"language, both forms",
         {program, QStringLiteral("--language=de"), QStringLiteral("--language"), QStringLiteral("en")},
         Outcome::Run,
         {QStringLiteral("de"), QStringLiteral("en")},
         {}},
        {"Qt's options with one dash and their values",
         {program, QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style=fusion"),
          QStringLiteral("-reverse"), QStringLiteral("x.vx3d")},
         Outcome::Run,
         {},
         {QStringLiteral("x.vx3d")}},
        {"help", {program, QStringLiteral("-h")}, Outcome::ShowHelp, {}, {}},
        {"help wins over version",
         {program, QStringLiteral("--version"), QStringLiteral("--help")},
         Outcome::ShowHelp,
         {},
         {}},
        {"version", {program, QStringLiteral("--version")}, Outcome::ShowVersion, {}, {}},
        {"unknown switch, files still read",
         {program, QStringLiteral("--bogus"), QStringLiteral("y.vx3d")},
         Outcome::Error,
         {},
         {QStringLiteral("y.vx3d")}},
        {"value on a plain switch", {program, QStringLiteral("--report-crash=yes")}, Outcome::Error, {}, {}},
    };
    for (const Case& c : cases) {
        // A new parser for each row keeps the switches and files of one row out of the next.
        GCommandLine commandLine;
        EXPECT_EQ(commandLine.parse(c.arguments), c.outcome) << c.label;
        EXPECT_EQ(commandLine.values(GCommandLine::LanguageOption), c.languages) << c.label;
        // Names are made absolute against the same current folder parse() ran in: with /w current,
        // b.vx3d is expected as /w/b.vx3d.
        QStringList files;
        for (const QString& file : c.files)
            files.append(QDir::current().absoluteFilePath(file));
        EXPECT_EQ(commandLine.files(), files) << c.label;
        if (c.outcome == Outcome::Error) {
            EXPECT_FALSE(commandLine.errorText().isEmpty()) << c.label;
        }
    }
}

TEST(GCommandLine, ProgramSwitchesJoinTheHelpAndFilesCanBeTakenOut)
{
    GCommandLine commandLine;
    commandLine.addOption(QCommandLineOption(QStringLiteral("self-check"), QStringLiteral("Check the files.")));
    // The second option of the same name must change nothing: the help is checked below for the
    // first description and against the second.
    commandLine.addOption(QCommandLineOption(QStringLiteral("self-check"), QStringLiteral("Added twice.")));
    ASSERT_EQ(commandLine.parse({QStringLiteral("/usr/bin/vellumix3d"), QStringLiteral("--self-check"),
                                 QStringLiteral("/m/a.fbx"), QStringLiteral("/p/b.vx3d"), QStringLiteral("/m/c.FBX")}),
              GCommandLine::Outcome::Run);
    EXPECT_TRUE(commandLine.isSet(QStringLiteral("self-check")));
    EXPECT_FALSE(commandLine.isSet(GCommandLine::ReportCrashOption));
    const QString help = commandLine.helpLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: "))) << qPrintable(help);
    EXPECT_TRUE(help.contains(QStringLiteral(" [options] [files...]\n"))) << qPrintable(help);
    EXPECT_FALSE(help.contains(QStringLiteral("<executable_name>"))) << qPrintable(help);
    EXPECT_TRUE(help.contains(QStringLiteral("Check the files.")));
    EXPECT_FALSE(help.contains(QStringLiteral("Added twice.")));
    // Qt's own options are accepted by parse() but not offered in the help.
    EXPECT_FALSE(help.contains(QStringLiteral("platform")));

    // Taking files moves them out: the two .fbx files come back in their given order, the
    // upper-case one included, and only the .vx3d file stays in files().
    const QStringList models = commandLine.takeFiles(
        [](const QString& file) { return file.endsWith(QStringLiteral(".fbx"), Qt::CaseInsensitive); });
    EXPECT_EQ(models, (QStringList{QStringLiteral("/m/a.fbx"), QStringLiteral("/m/c.FBX")}));
    EXPECT_EQ(commandLine.files(), QStringList{QStringLiteral("/p/b.vx3d")});
}

// Regression: run in a folder whose name is not UTF-8, a relative file was taken from the folder Qt names
// with U+FFFD in place of the byte, another folder. It is refused, the folder named with the byte escaped
// and the cause a file name that is not UTF-8 gets; a whole path is read as ever.
TEST(GCommandLine, ARelativeFileFromAFolderWhoseNameIsNotUtf8IsRefused)
{
    QTemporaryDir temp;
    // The byte FF occurs in no valid UTF-8, so the name is built as bytes and passed to mkdir()
    // directly.
    const QByteArray folder = QFile::encodeName(temp.path()) + "/w\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    GCommandLine commandLine;
    GCommandLine::Outcome outcome = GCommandLine::Outcome::Error;
    {
        // The current folder belongs to the whole process. A descriptor of it leads back with
        // fchdir() whatever its name, and the return comes before the checks on the outcome, so a
        // failure there cannot leave later tests in a removed folder.
        const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(back, 0);
        ASSERT_EQ(::chdir(folder.constData()), 0);
        outcome = commandLine.parse(
            {QStringLiteral("vellumix3d"), QStringLiteral("m.fbx"), QStringLiteral("/p/b.vx3d")});
        ASSERT_EQ(::fchdir(back), 0);
        ::close(back);
    }
    ::rmdir(folder.constData());
    // A refused file is no parse error: the outcome stays Run, and the file is kept in
    // refusedFiles() instead of files().
    EXPECT_EQ(outcome, GCommandLine::Outcome::Run);
    EXPECT_EQ(commandLine.files(), QStringList{QStringLiteral("/p/b.vx3d")});
    ASSERT_EQ(commandLine.refusedFiles().size(), 1);
    EXPECT_EQ(commandLine.refusedFiles().constFirst().toString(),
              temp.path()
                  + QStringLiteral("/w\\xFF: file name is not valid UTF-8 (the current folder, which the relative path "
                                   "m.fbx is taken from); give the whole path, or run from another folder"));
}
