#include "ChildProcesses.h"
#include "ChildProgram.h"
#include "CostlyDrawings.h"
#include "HangingLookup.h"
#include "IslandModel.h"
#include "LocalHttpServer.h"
#include "PolygonModel.h"
#include "RefusedTextures.h"
#include "StoredNameDecoys.h"
#include "TestSupport.h"

#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "qel_tools/image/DrawingProcess.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using vxapptest::ChildRun;
using vxapptest::runProgram;

TEST(ProgramStart, OpensOneProjectWindowOf1200By700)
{
    QTemporaryDir home;
    const ChildRun run = runProgram({}, home.path());
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.value(QStringLiteral("windows")), QStringLiteral("1"));
    EXPECT_EQ(run.value(QStringLiteral("window")), QStringLiteral("1200x700"));
}

TEST(ProgramStart, ModelFilesOnTheCommandLineAreAddedToTheFirstWindow)
{
    QTemporaryDir home;
    const QStringList models = {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                vxtest::fixtureModel(QStringLiteral("blender_multi_material"))};
    const ChildRun run = runProgram(models, home.path());
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.value(QStringLiteral("windows")), QStringLiteral("1"));
    EXPECT_EQ(run.value(QStringLiteral("models")), QStringLiteral("2"));
}

// Regression: a project and a model on one command line read the project into the first window and lost
// the model. The model is added to the first window, and the project opens in a window of its own. A project
// named twice, through a link to its folder and through the folder itself, opened in two windows, each of
// which then saved over what the other had saved: the file is known by what it is, and one window shows it.
TEST(ProgramStart, AProjectAndAModelOnOneCommandLineOpenInTwoWindows)
{
    QTemporaryDir home;
    QTemporaryDir files;
    ASSERT_TRUE(QDir().mkpath(files.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(files.filePath(QStringLiteral("real")), files.filePath(QStringLiteral("link"))));
    Project project;
    const QString projectFile = files.filePath(QStringLiteral("real/harbour.vx3d"));
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(projectFile));
    DataModelWriter().writeToFile(&project);
    const QStringList namings[] = {{projectFile}, {files.filePath(QStringLiteral("link/harbour.vx3d")), projectFile}};
    for (const QStringList& names : namings) {
        SCOPED_TRACE(names.join(QLatin1Char(' ')).toStdString());
        const ChildRun run = runProgram(names + QStringList{vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
                                        home.path());
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_EQ(run.value(QStringLiteral("windows")), QStringLiteral("2"));
        EXPECT_EQ(run.value(QStringLiteral("models")), QStringLiteral("1"));
    }
}

// Regression: a quit asked for as the first window showed, before the projects of the command line were
// opened (the program quits here once its window shows), was agreed by that window, and the project then
// opened in a new window: the program went on, with no quit left to end it. Once every window has agreed,
// nothing opens any more and the program ends.
TEST(ProgramStart, AQuitAsTheWindowShowsEndsTheProgramWithAProjectOnTheCommandLine)
{
    QTemporaryDir home;
    const QString projectFile = home.filePath(QStringLiteral("harbour.vx3d"));
    Project project;
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(projectFile));
    DataModelWriter().writeToFile(&project);
    const ChildRun run = runProgram({projectFile}, home.path());
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.value(QStringLiteral("windows")), QStringLiteral("1"));
}

TEST(ProgramStart, FlushSettingsPrintsOneLineEmptiesTheStoreAndShowsNoWindow)
{
    QTemporaryDir home;
    const ChildRun first = runProgram({QStringLiteral("--enable-tracking")}, home.path());
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    const QString settingsFile = first.value(QStringLiteral("settings"));
    ASSERT_FALSE(QSettings(settingsFile, QSettings::IniFormat).allKeys().isEmpty());

    const ChildRun flush = runProgram({QStringLiteral("--flushsettings")}, home.path());
    EXPECT_EQ(flush.exitCode, 0) << qPrintable(flush.err);
    // The event loop never ran: nothing but the one line, no window reported.
    EXPECT_EQ(flush.out, QStringLiteral("Flushing all settings\n"));
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).allKeys(), QStringList());
}

namespace {

// A crash log in the home folder's crash folder, as the crash handler leaves it.
bool writeCrashLog(const QTemporaryDir& home)
{
    const QString folder = home.filePath(QStringLiteral(".local/state/Vellumix3D/crashes"));
    QFile log(folder + QStringLiteral("/Vellumix3D_%1.crash").arg(QDateTime::currentSecsSinceEpoch()));
    return QDir().mkpath(folder) && log.open(QIODevice::WriteOnly) && log.write("Signal: 11 (SIGSEGV)\n") > 0;
}

} // namespace

// "--report-crash" ends with status 0 once it has done what was asked, and shows no window: a crash log
// written since the last look is offered (its dialog dismissed here) and never again, and when there is
// none it says so. Before, every such start ended with status 1, and without a log said nothing.
TEST(ProgramStart, ReportCrashOffersANewCrashLogOnceAndSaysWhenThereIsNone)
{
    QTemporaryDir home;
    const QStringList reportCrash = {QStringLiteral("--report-crash")};
    const QString mode = QStringLiteral("report crash");
    const std::string none = "No new crash log to report\n";
    const ChildRun first = runProgram(reportCrash, home.path(), mode);
    EXPECT_EQ(first.exitCode, 0) << qPrintable(first.err);
    EXPECT_EQ(first.out.toStdString(), none);

    ASSERT_TRUE(writeCrashLog(home));
    const ChildRun offered = runProgram(reportCrash, home.path(), mode);
    EXPECT_EQ(offered.exitCode, 0) << qPrintable(offered.err);
    EXPECT_EQ(offered.out.toStdString(), "crash report offered\n");

    const ChildRun again = runProgram(reportCrash, home.path(), mode);
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
    EXPECT_EQ(again.out.toStdString(), none);
}

TEST(ProgramStart, TrackingSwitchesAreExactAndDisableWins)
{
    struct Case
    {
        QStringList before; // a first start, leaving its choice in the settings
        QStringList arguments;
        const char* tracking;
    };
    const QList<Case> cases = {
        {{}, {QStringLiteral("--enable-tracking")}, "on"},
        {{}, {QStringLiteral("--enable-tracking"), QStringLiteral("--disable-tracking")}, "off"},
        {{}, {QStringLiteral("--disable-tracking"), QStringLiteral("--enable-tracking")}, "off"},
        {{QStringLiteral("--enable-tracking")}, {}, "on"},
        {{QStringLiteral("--enable-tracking")}, {QStringLiteral("--disable-tracking")}, "off"},
    };
    for (const Case& c : cases) {
        const QString label = c.before.join(QLatin1Char(' ')) + QStringLiteral(" | ")
                              + c.arguments.join(QLatin1Char(' '));
        QTemporaryDir home;
        if (!c.before.isEmpty()) {
            ASSERT_EQ(runProgram(c.before, home.path()).exitCode, 0) << qPrintable(label);
        }
        const ChildRun run = runProgram(c.arguments, home.path());
        ASSERT_EQ(run.exitCode, 0) << qPrintable(label) << qPrintable(run.err);
        EXPECT_EQ(run.value(QStringLiteral("tracking")), QLatin1String(c.tracking)) << qPrintable(label);
    }
}

// A switch that is not exactly one of the program's stops the start with a hint, changing nothing.
TEST(ProgramStart, UnknownSwitchesAreRefusedWithAHintAndChangeNothing)
{
    const QStringList wrong[] = {{QStringLiteral("--enable-trackingX")},
                                 {QStringLiteral("--Enable-Tracking")},
                                 {QStringLiteral("--DISABLE-TRACKING")},
                                 {QStringLiteral("--disable-tracking=yes")}};
    QTemporaryDir home;
    ASSERT_EQ(runProgram({QStringLiteral("--enable-tracking")}, home.path()).exitCode, 0);
    for (const QStringList& arguments : wrong) {
        const ChildRun run = runProgram(arguments, home.path());
        EXPECT_EQ(run.exitCode, 1) << qPrintable(arguments.first());
        EXPECT_EQ(run.out, QString()) << qPrintable(arguments.first());
        EXPECT_TRUE(run.err.contains(QStringLiteral("--help"))) << qPrintable(run.err);
    }
    EXPECT_EQ(runProgram({}, home.path()).value(QStringLiteral("tracking")), QStringLiteral("on"));
}

TEST(ProgramStart, HelpAndVersionAnswerAndExitWithoutAWindow)
{
    QTemporaryDir home;
    const ChildRun version = runProgram({QStringLiteral("--version")}, home.path());
    EXPECT_EQ(version.exitCode, 0) << qPrintable(version.err);
    EXPECT_EQ(version.out, QStringLiteral("Vellumix3D 1.1.0\n"));

    const ChildRun help = runProgram({QStringLiteral("--help")}, home.path());
    EXPECT_EQ(help.exitCode, 0) << qPrintable(help.err);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: "))) << qPrintable(help.out);
    for (const char* option : {"--help", "--version", "--language <CODE>", "--report-crash", "--enable-tracking",
                               "--disable-tracking", "--flushsettings", "--self-check", "[files...]"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    // Qt's own options are taken but not listed.
    EXPECT_FALSE(help.out.contains(QStringLiteral("platform")));
    EXPECT_EQ(help.value(QStringLiteral("windows")), QString());
}

TEST(ProgramStart, StartEventWaitsForTheNetworkStartAndThenReachesTheMetricsService)
{
    LocalHttpServer server;
    QTemporaryDir home;
    const ChildRun first = runProgram({QStringLiteral("--enable-tracking")}, home.path());
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    {
        QSettings settings(first.value(QStringLiteral("settings")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("metrics/endpoint"), QString::fromLatin1(server.base() + "/p"));
    }

    const ChildRun run = runProgram({}, home.path(), QStringLiteral("network"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.value(QStringLiteral("tracking")), QStringLiteral("on"));
    // Shown, but nothing sent yet: the start event waited in the queue for the network start.
    EXPECT_GE(run.value(QStringLiteral("queued")).toInt(), 1);

    QList<QJsonObject> startEvents;
    for (const LocalHttpServer::Request& request : server.requests()) {
        const QJsonObject record = QJsonDocument::fromJson(request.body).object();
        if (record.value(QStringLiteral("e")).toString() == QLatin1String("vx3d start"))
            startEvents.append(record);
    }
    ASSERT_EQ(startEvents.size(), 1);
    // The first start was today.
    const QJsonValue days =
        startEvents.first().value(QStringLiteral("p")).toObject().value(QStringLiteral("days since first start"));
    EXPECT_TRUE(days.isDouble());
    EXPECT_EQ(days.toInt(-1), 0);
}

TEST(ProgramStart, CrashReportIsOfferedBeforeTheWindowOpens)
{
    QTemporaryDir home;
    const ChildRun first = runProgram({}, home.path());
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    EXPECT_EQ(first.value(QStringLiteral("crash offer with windows")), QString());

    ASSERT_TRUE(writeCrashLog(home));
    const ChildRun run = runProgram({}, home.path());
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.value(QStringLiteral("crash offer with windows")), QStringLiteral("0"));
    EXPECT_EQ(run.value(QStringLiteral("windows")), QStringLiteral("1"));
}

// Files on the command line that fail are said over the window they concern, once it is shown, modal to
// it alone, all in one box (a second box would hide under the first); a file that is neither a model nor
// a project is refused as such, not read as a project.
TEST(ProgramStart, FailuresOfTheFilesGivenAreShownOverTheShownWindow)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QString broken = files.filePath(QStringLiteral("broken.fbx"));
    const QString readme = files.filePath(QStringLiteral("README.md"));
    const QString missing = files.filePath(QStringLiteral("missing.fbx"));
    const QString missingProject = files.filePath(QStringLiteral("missing.vx3d"));
    for (const QString& path : {broken, readme}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# not a model\n");
    }
    const ChildRun run = runProgram({broken, readme, missing, missingProject}, home.path(), QStringLiteral("boxes"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.value(QStringLiteral("windows")), QStringLiteral("1"));
    const QStringList boxes = run.out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^box ")));
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.out);
    const QString& box = boxes.first();
    EXPECT_TRUE(box.startsWith(QStringLiteral("box first shown window: Some files could not be opened. | ")))
        << qPrintable(box);
    EXPECT_TRUE(box.contains(readme
                             + QStringLiteral(": not a model file: only .fbx models and .vx3d projects are "
                                              "read")))
        << qPrintable(box);
    EXPECT_FALSE(box.contains(QStringLiteral("XML"))) << qPrintable(box);
    EXPECT_TRUE(box.contains(broken) && box.contains(missing + QStringLiteral(" /     File not found")))
        << qPrintable(box);
    EXPECT_TRUE(box.contains(missingProject + QStringLiteral(": File not found"))) << qPrintable(box);
}

// A project named on the command line that is no regular file is refused with the packing program's
// words for what it is.
TEST(ProgramStart, ProjectsThatAreNoFilesAreNamedForWhatTheyAre)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QString pipe = files.filePath(QStringLiteral("pipe.vx3d"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = files.filePath(QStringLiteral("folder.vx3d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString device = files.filePath(QStringLiteral("device.vx3d"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const ChildRun run = runProgram({pipe, folder, device}, home.path(), QStringLiteral("boxes"));
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList boxes = run.out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^box ")));
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.out);
    for (const QString& refusal : {pipe + QStringLiteral(": not a regular file (a pipe)"),
                                   folder + QStringLiteral(": a folder, not a project file"),
                                   device + QStringLiteral(": not a regular file (a device)")})
        EXPECT_TRUE(boxes.first().contains(refusal)) << qPrintable(refusal) << "\n" << qPrintable(boxes.first());
}

// The program's log (its own notes and Qt's) goes to its file in the state folder; the terminal gets it
// only when asked, and a log file that cannot be written stops the start.
TEST(ProgramStart, TheLogGoesToItsFileAndToTheTerminalOnlyWhenAsked)
{
    QTemporaryDir files;
    const QString missing = files.filePath(QStringLiteral("missing.fbx"));
    const QString asked = files.filePath(QStringLiteral("asked.log"));
    const QString note = QStringLiteral("File not found: ") + missing;
    const struct
    {
        QStringList switches;
        bool onTerminal;
        QString file; // where the log is written, "%1" the home folder; empty for none
    } cases[] = {
        {{}, false, QStringLiteral("%1/.local/state/Vellumix3D/vellumix3d.log")},
        {{QStringLiteral("--log"), QStringLiteral("-")}, true, QString()},
        {{QStringLiteral("--log"), asked}, false, asked},
    };
    for (const auto& c : cases) {
        const QString label = c.switches.join(QLatin1Char(' '));
        QTemporaryDir home;
        const ChildRun run = runProgram(c.switches + QStringList{missing}, home.path(), QStringLiteral("boxes"));
        ASSERT_EQ(run.exitCode, 0) << qPrintable(label + run.err);
        EXPECT_EQ(run.err.contains(note), c.onTerminal) << qPrintable(label + run.err);
        if (!c.onTerminal) {
            EXPECT_FALSE(run.err.contains(QStringLiteral(" | "))) << qPrintable(label + run.err);
        }
        const QString ownLog = home.path() + QStringLiteral("/.local/state/Vellumix3D/vellumix3d.log");
        if (c.file.isEmpty()) {
            EXPECT_FALSE(QFile::exists(ownLog)) << qPrintable(label);
            continue;
        }
        QFile log(QString(c.file).replace(QStringLiteral("%1"), home.path()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(label);
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(note)) << qPrintable(label);
    }

    QTemporaryDir home;
    const QString unwritable = files.filePath(QStringLiteral("no folder/vellumix3d.log"));
    const ChildRun refused = runProgram({QStringLiteral("--log"), unwritable}, home.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(unwritable) && refused.err.contains(QStringLiteral("No such file or directory")))
        << qPrintable(refused.err);
    EXPECT_EQ(refused.err.count(QLatin1Char('\n')), 1) << qPrintable(refused.err);
}

namespace {

// Runs this binary as the program with a display (Qt's offscreen one) or none at all, as root or as the
// user "nobody" (a test run as root; status 120 where that user cannot be taken).
ChildRun runWithOrWithoutDisplay(const QStringList& arguments, const QString& home, bool display, bool ordinaryUser,
                                 const QString& input = QString())
{
    QProcessEnvironment environment = vxapptest::childEnvironment(home, QStringLiteral("1"));
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([ordinaryUser] {
        if (ordinaryUser && ::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(120);
    });
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    ChildRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// Regression: "--log" wrote wherever it was pointed, before the display was even looked for: "--log m.fbx
// m.fbx" emptied a large model or appended the log to a small one, which then failed to load, and so it did
// to a texture, whatever name or link led there; so it wrote into an empty texture of a model, by its name,
// a link, or as the standard input. A log is written only into the program's own log or a file it makes,
// never over a file the command line names, judged by what the file is, nor into an empty file while a
// model the command line names may read it once it is open: the start is refused,
// naming the option and the file, with a display and without, and every file stays byte for byte as it was.
// As root and as an ordinary user, who may write every file here.
TEST(ProgramStart, TheLogIsNeverWrittenOverAModelATextureOrAProject)
{
    QTemporaryDir files;
    const QString f = files.path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), f + QStringLiteral("m.fbx")));
    QFile maya(
        vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx")));
    ASSERT_TRUE(maya.open(QIODevice::ReadOnly));
    QFile ascii(f + QStringLiteral("ascii.fbx"));
    ASSERT_TRUE(ascii.open(QIODevice::WriteOnly));
    ascii.write("\n; kept by hand\n" + maya.readAll());
    ascii.close();
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            f + QStringLiteral("tex.png")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/crate_rgb.psd")),
                            f + QStringLiteral("crate.psd")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_blue.tga")),
                            f + QStringLiteral("blue.tga")));
    Project project;
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(f + QStringLiteral("p.vx3d")));
    DataModelWriter().writeToFile(&project);
    QFile notes(f + QStringLiteral("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("someone's notes\n");
    notes.close();
    ASSERT_TRUE(QFile::link(f + QStringLiteral("crate.psd"), f + QStringLiteral("notes")));
    ASSERT_EQ(::link(QFile::encodeName(f + QStringLiteral("blue.tga")).constData(),
                     QFile::encodeName(f + QStringLiteral("hard.log")).constData()),
              0);
    ASSERT_TRUE(QFile::link(f + QStringLiteral("ascii.fbx"), f + QStringLiteral("ml")));
    ASSERT_TRUE(QFile::link(f + QStringLiteral("p.vx3d"), f + QStringLiteral("middle")));
    ASSERT_TRUE(QFile::link(f + QStringLiteral("middle"), f + QStringLiteral("chain.log")));
    // The model's texture, empty: the window reads it once the model is open.
    const QString empty = f + QStringLiteral("textures/cube_basecolor.png");
    ASSERT_TRUE(QDir().mkpath(f + QStringLiteral("textures")));
    QFile emptyTexture(empty);
    ASSERT_TRUE(emptyTexture.open(QIODevice::WriteOnly));
    emptyTexture.close();
    ASSERT_TRUE(QFile::link(empty, f + QStringLiteral("empty.log")));
    ASSERT_EQ(::chmod(QFile::encodeName(files.path()).constData(), 0777), 0);
    for (const char* name : {"m.fbx", "ascii.fbx", "tex.png", "crate.psd", "blue.tga", "p.vx3d", "notes.txt",
                             "textures/cube_basecolor.png"})
        ASSERT_EQ(::chmod(QFile::encodeName(f + QLatin1String(name)).constData(), 0666), 0);
    const QHash<QString, QByteArray> before = vxtest::folderSnapshot(files.path());
    const struct
    {
        const char* what;
        QStringList arguments;
        const char* named;         // in the folder, or an absolute name
        QString input = QString(); // the standard input's file
    } cases[] = {
        {"a model the command line names",
         {QStringLiteral("--log"), f + QStringLiteral("m.fbx"), f + QStringLiteral("m.fbx")},
         "m.fbx"},
        {"a model, its file name forgotten", {QStringLiteral("--log"), f + QStringLiteral("m.fbx")}, "m.fbx"},
        {"a texture", {QStringLiteral("--log"), f + QStringLiteral("tex.png")}, "tex.png"},
        {"a link without an ending to a PSD texture", {QStringLiteral("--log"), f + QStringLiteral("notes")}, "notes"},
        {"a hard link to a TGA texture", {QStringLiteral("--log"), f + QStringLiteral("hard.log")}, "hard.log"},
        {"a link to a text model whose first line is blank", {QStringLiteral("--log"), f + QStringLiteral("ml")}, "ml"},
        {"a chain of links to a project", {QStringLiteral("--log"), f + QStringLiteral("chain.log")}, "chain.log"},
        {"a project the command line names through a link",
         {QStringLiteral("--log"), f + QStringLiteral("chain.log"), f + QStringLiteral("p.vx3d")},
         "chain.log"},
        {"a file that is no log of the program's",
         {QStringLiteral("--log"), f + QStringLiteral("notes.txt")},
         "notes.txt"},
        {"an empty texture of the model the command line names",
         {QStringLiteral("--log"), empty, f + QStringLiteral("m.fbx")},
         "textures/cube_basecolor.png"},
        {"a link to that texture",
         {QStringLiteral("--log"), f + QStringLiteral("empty.log"), f + QStringLiteral("m.fbx")},
         "empty.log"},
        {"that texture as the standard input",
         {QStringLiteral("--log"), QStringLiteral("/proc/self/fd/0"), f + QStringLiteral("m.fbx")},
         "/proc/self/fd/0",
         empty},
    };
    for (const bool ordinaryUser : {false, true}) {
        QTemporaryDir home;
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
        if (ordinaryUser
            && runWithOrWithoutDisplay({QStringLiteral("--version")}, home.path(), true, true).exitCode != 0)
            GTEST_SKIP() << "cannot run the program as an ordinary user here";
        for (const bool display : {true, false}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (display ? ", with a display" : ", without a display")
                             + (ordinaryUser ? ", as an ordinary user" : ", as root"));
                const ChildRun run = runWithOrWithoutDisplay(c.arguments, home.path(), display, ordinaryUser, c.input);
                EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out + run.err);
                const QString named = c.named[0] == '/' ? QString::fromLatin1(c.named) : f + QLatin1String(c.named);
                EXPECT_TRUE(run.err.contains(named + QStringLiteral(": --log names"))) << qPrintable(run.err);
                EXPECT_FALSE(run.out.contains(QStringLiteral("windows"))) << qPrintable(run.out);
                EXPECT_TRUE(vxtest::folderSnapshot(files.path()) == before);
            }
        }
    }
}

// Regression: started in a folder whose name is not UTF-8, the program took a relative path from the
// folder Qt names with U+FFFD in place of the byte, another folder: a model given so was not found, and a
// log given so was written there. Both are refused, the folder named with the byte escaped, and nothing
// is made in it or beside it.
TEST(ProgramStart, ARelativePathFromAFolderWhoseNameIsNotUtf8IsRefused)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QByteArray folder = QFile::encodeName(files.path()) + "/w\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // The program starts in the folder this process is in.
    ChildRun opened;
    ChildRun logged;
    {
        const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(back, 0);
        ASSERT_EQ(::chdir(folder.constData()), 0);
        opened = runProgram({QStringLiteral("m.fbx")}, home.path(), QStringLiteral("boxes"));
        logged = runProgram({QStringLiteral("--log"), QStringLiteral("log.txt")}, home.path());
        ASSERT_EQ(::fchdir(back), 0);
        ::close(back);
    }
    const auto refusal = [&files](const char* relative) {
        return files.path()
               + QStringLiteral("/w\\xFF: file name is not valid UTF-8 (the current folder, which the relative path ")
               + QLatin1String(relative) + QStringLiteral(" is taken from)");
    };
    ASSERT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
    const QStringList boxes = opened.out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^box ")));
    ASSERT_EQ(boxes.size(), 1) << qPrintable(opened.out);
    EXPECT_TRUE(boxes.first().contains(refusal("m.fbx"))) << qPrintable(boxes.first());
    EXPECT_EQ(logged.exitCode, 1);
    EXPECT_TRUE(logged.err.contains(refusal("log.txt"))) << qPrintable(logged.err);
    // The folder alone, listed as bytes (Qt lists no name that is not UTF-8): nothing made beside it.
    QList<QByteArray> beside;
    if (DIR* dir = ::opendir(QFile::encodeName(files.path()).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                beside.append(QByteArray(entry->d_name));
        }
        ::closedir(dir);
    }
    EXPECT_EQ(beside, QList<QByteArray>{"w\xff"});
    EXPECT_EQ(::rmdir(folder.constData()), 0) << "nothing is made in the folder";
}

// Regression: the window made its command line's paths whole by text: "lnk/../model.fbx" was "./model.fbx",
// "File not found" where only the model beside where lnk leads is there. The model the kernel opens is
// added, and the log goes there too.
TEST(ProgramStart, PathsThroughALinkAreTheFilesTheKernelOpens)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QString top = files.path();
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/other/deep")));
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/other/deep"), top + QStringLiteral("/lnk")));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                            top + QStringLiteral("/other/model.fbx")));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/other/textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            top + QStringLiteral("/other/textures/cube_basecolor.png")));
    ChildRun opened;
    {
        const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(back, 0);
        ASSERT_EQ(::chdir(QFile::encodeName(top).constData()), 0);
        opened = runProgram(
            {QStringLiteral("--log"), QStringLiteral("lnk/../log.txt"), QStringLiteral("lnk/../model.fbx")},
            home.path());
        ASSERT_EQ(::fchdir(back), 0);
        ::close(back);
    }
    ASSERT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
    EXPECT_EQ(opened.value(QStringLiteral("models")), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo::exists(top + QStringLiteral("/other/log.txt")));
    EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("/log.txt")));
}

// Regression: a name on the command line was printed raw, in the log on the terminal and in the refusal
// of a log that cannot be written: its escape sequence acted on the terminal, and its line feed printed a
// forged line. The names are printed with their control characters escaped; in the log, a line feed
// starts a line marked as the record's continuation.
TEST(ProgramStart, NamesArePrintedWithTheirControlCharactersEscaped)
{
    QTemporaryDir files;
    const QString forged = QStringLiteral("\x1b]0;T\a\x1b[2J\r\nFORGED: done");
    const struct
    {
        QStringList arguments;
        QString shown;
    } cases[] = {
        {{QStringLiteral("--log"), QStringLiteral("-"),
          files.filePath(QStringLiteral("m") + forged + QStringLiteral(".fbx"))},
         QStringLiteral("m\\x1B]0;T\\x07\\x1B[2J\\x0D")},
        {{QStringLiteral("--log"), files.filePath(forged + QStringLiteral("/vellumix3d.log"))},
         QStringLiteral("\\x1B]0;T\\x07\\x1B[2J\\x0D\\x0AFORGED: done/vellumix3d.log")},
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        const ChildRun run = runProgram(c.arguments, home.path(), QStringLiteral("boxes"));
        // Standard output holds the lines of this test's stand-in for the window, which shows plain text.
        const QString printed = run.err;
        EXPECT_TRUE(printed.contains(c.shown)) << qPrintable(printed);
        const bool raw = std::any_of(printed.begin(), printed.end(), [](QChar character) {
            const char16_t code = character.unicode();
            return code != u'\n' && (code < 0x20 || (code >= 0x7F && code < 0xA0));
        });
        EXPECT_FALSE(raw) << qPrintable(printed);
        for (const QString& line : printed.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.startsWith(QStringLiteral("FORGED"))) << qPrintable(printed);
    }
}

// SIGTERM, SIGINT, and SIGHUP when the terminal it was started from closes, end the program through its
// own way out, asking nothing: status 128 + the signal, and the folder of the media it extracted from
// its models removed. By default each signal ended it on the spot and left that folder behind.
namespace {

// Starts the program on a model that embeds its texture, with its home and temporary folder, the
// signals in `ignored` ignored as its parent set them; returns once the window holds the model.
void startOnEmbeddedModel(QProcess& process, const QTemporaryDir& home, const QTemporaryDir& temp,
                          const std::string& what, const std::vector<int>& ignored = {})
{
    ASSERT_TRUE(home.isValid() && temp.isValid());
    QProcessEnvironment environment = vxapptest::childEnvironment(home.path(), QStringLiteral("signal"));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    process.setProcessEnvironment(environment);
    if (!ignored.empty()) {
        process.setChildProcessModifier([ignored] {
            for (const int signal : ignored)
                std::signal(signal, SIG_IGN);
        });
    }
    process.start(QCoreApplication::applicationFilePath(),
                  {vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg"))});
    QByteArray printed;
    const bool added = QTest::qWaitFor(
        [&] {
            printed += process.readAllStandardOutput();
            return printed.contains("models 1\n") || process.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(added && printed.contains("models 1\n")) << what << printed.toStdString();
}

} // namespace

TEST(ProgramStart, StopSignalsEndTheProgramAndRemoveItsTemporaryFolder)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string what = sigabbrev_np(signal);
        QTemporaryDir home;
        QTemporaryDir temp;
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(startOnEmbeddedModel(process, home, temp, what));
        // The window's model holds its embedded texture in the program's temporary folder.
        const auto ownFolders = [&temp] {
            return QDir(temp.path()).entryList({QStringLiteral("Vellumix3D-*")}, QDir::AllEntries | QDir::Hidden);
        };
        const QStringList made = ownFolders();
        ASSERT_EQ(made.size(), 1) << what;
        EXPECT_TRUE(QDirIterator(temp.filePath(made.constFirst()), {QStringLiteral("*.jpg")}, QDir::Files,
                                 QDirIterator::Subdirectories)
                        .hasNext())
            << what;

        ASSERT_TRUE(vxtest::signalOwnRun(process, signal)) << what << ": the program ended before the signal";
        ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) << what;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(process.exitCode(), 128 + signal) << what << process.readAllStandardError().toStdString();
        EXPECT_TRUE(ownFolders().isEmpty()) << what;
    }
}

// SIGTERM while the window decodes the texture of a model being added ends the program, and the decode
// with it: before, the program waited for the decode, here a drawing its program would draw for its whole
// 15 s of processor time. The signal comes once the drawing program has drawn for a while, and its end
// shows what ended it: it took far less processor time than its limit. Each end is waited for, however
// busy the machine. Bound to one processor (one pool thread) the window's painting waited for the thread
// that waited for the drawing, and the signal's end with it, until the drawing reached its limit.
TEST(ProgramStart, AStopSignalWhileAModelsTextureIsDecodedEndsTheProgramAndTheDecode)
{
    constexpr qint64 kDrawnBeforeStopMs = 1000;
    for (const bool oneProcessor : {false, true}) {
        const char* what = oneProcessor ? "bound to one processor" : "on every processor";
        QTemporaryDir home;
        QTemporaryDir folder;
        ASSERT_TRUE(home.isValid() && folder.isValid());
        const QString model = vxtest::writeIslandModel(folder.path(), 4, 0,
                                                       vxtest::drawingWhoseCostHidesInReuse("glyphs"));
        ASSERT_FALSE(model.isEmpty());
        QProcess process;
        process.setProcessEnvironment(vxapptest::childEnvironment(home.path(), QStringLiteral("signal")));
        if (oneProcessor)
            process.setChildProcessModifier(vxtest::bindToOneProcessor);
        process.start(QCoreApplication::applicationFilePath(), {model});
        ASSERT_TRUE(process.waitForStarted()) << what;
        vxtest::DrawingProgramWatch drawing(pid_t(process.processId()));
        const auto ended = [&process] { return process.state() == QProcess::NotRunning; };
        ASSERT_TRUE(QTest::qWaitFor([&] { return (drawing.milliseconds() >= kDrawnBeforeStopMs) || ended(); }, 120000))
            << what;
        ASSERT_GE(drawing.milliseconds(), kDrawnBeforeStopMs) << what << process.readAllStandardError().toStdString();

        ASSERT_TRUE(vxtest::signalOwnRun(process, SIGTERM)) << what << ": the program ended before the signal";
        // A guard against a hang alone: its limit would have ended the drawing long before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawing.ended() && ended(); }, 120000)) << what;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << what << process.readAllStandardError().toStdString();
        EXPECT_LT(drawing.milliseconds(), qint64(QtUniversalImageLoader::kDrawingCpuSeconds) * 1000 / 2) << what;
    }
}

// Ctrl+Q while the window reads a project file is heard during the read, which stops, and the program
// ends without opening the project.
TEST(ProgramStart, TheQuitKeyWhileAProjectFileIsReadStopsTheReadAndEndsTheProgram)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile file(home.filePath(QStringLiteral("read.vx3d")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<vellumix3d_project/>");
    file.close();
    const ChildRun run = runProgram({}, home.path(), QStringLiteral("quit key while reading"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.value(QStringLiteral("quit heard during the read")), QStringLiteral("yes")) << run.out.toStdString();
}

// Regression: File > Quit while the update check parsed a feed closed every window, but the program went
// on, unseen, until the parse ended, minutes later. Once its windows are gone it ends, whatever it was
// reading, and the parse with it. A parse now takes moments, so the program holds its pool, and with it
// the parse of a feed of 100,000 elements, until the quit has ended its event loop: the parse then ends
// on the stop, not at the end of the feed, and the program ends. The end is waited for, however busy
// the machine.
TEST(ProgramStart, QuitWhileTheUpdateFeedIsParsedEndsTheProgramAndTheParse)
{
    LocalHttpServer server;
    server.setBody("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><item>"
                   + QByteArray("<a/>").repeated(100000) + "</item></channel></rss>");
    QTemporaryDir home;
    const ChildRun first = runProgram({}, home.path());
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    {
        QSettings settings(first.value(QStringLiteral("settings")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("services/baseUrl"), QString::fromLatin1(server.base()));
    }

    QProcess process;
    process.setProcessEnvironment(vxapptest::childEnvironment(home.path(), QStringLiteral("update check")));
    process.start(QCoreApplication::applicationFilePath(), {});
    // A guard against a hang alone.
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    const std::string printed = process.readAllStandardOutput().toStdString();
    ASSERT_TRUE(ended) << printed << process.readAllStandardError().toStdString();
    EXPECT_NE(printed.find("quitting while parsing\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("parse stopped\n"), std::string::npos) << printed;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(server.requests().size(), 1);
}

namespace {

// A project of the one model beside it, packed into the folder "out" beside it with atlases of up to
// 4,096 texels: its path.
QString writePackingProject(const QString& model)
{
    const QFileInfo info(model);
    const QString path = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".vx3d");
    QFile file(path);
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\">\n"
                            "<model_files><model_file><filename>"
                            + info.fileName().toUtf8()
                            + "</filename></model_file></model_files>\n"
                              "<output_settings><output_directory>out</output_directory>"
                              "<max_texture_size>4096</max_texture_size></output_settings>\n"
                              "</vellumix3d_project>\n";
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? path : QString();
}

} // namespace

// Regression: SIGTERM during a packing run started from the window ended the program only once the run
// had ended, seconds later, and the run's output was written after the signal. The run is stopped as the
// event loop ends: the program ends as a stop, and the output folder holds the earlier run's output byte
// for byte. The end is waited for, however long it takes.
TEST(ProgramStart, ASigtermDuringAPackingRunOfTheWindowStopsTheRunAndLeavesTheEarlierOutput)
{
    QTemporaryDir home;
    QTemporaryDir files;
    ASSERT_TRUE(home.isValid() && files.isValid());
    const QString small = writePackingProject(vxtest::writePolygonModel(
        files.path(), QStringLiteral("small"),
        {QPolygonF({QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)})}, 64));
    const QString strips = writePackingProject(
        vxtest::writePolygonModel(files.path(), QStringLiteral("strips"), vxtest::crossingStrips(600, 30.0), 4096));
    ASSERT_FALSE(small.isEmpty() || strips.isEmpty());
    const ChildRun earlier = runProgram({small}, home.path(), QStringLiteral("pack"));
    ASSERT_EQ(earlier.exitCode, 0) << qPrintable(earlier.err);
    ASSERT_TRUE(earlier.out.contains(QStringLiteral("run ended"))) << qPrintable(earlier.out);
    const QString output = files.filePath(QStringLiteral("out"));
    const QHash<QString, QByteArray> before = vxtest::folderSnapshot(output);
    ASSERT_TRUE(before.contains(QStringLiteral("small.fbx")));

    QProcess process;
    process.setProcessEnvironment(vxapptest::childEnvironment(home.path(), QStringLiteral("pack")));
    process.start(QCoreApplication::applicationFilePath(), {strips});
    QByteArray printed;
    const auto ended = [&process] { return process.state() == QProcess::NotRunning; };
    // The merge of the strips' 90,000 holes takes seconds: the signal comes while the run has all of it
    // and its packing and export before it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            printed += process.readAllStandardOutput();
            return printed.contains("progress Analysing polygon meshes") || ended();
        },
        120000));
    ASSERT_FALSE(ended()) << printed.toStdString() << process.readAllStandardError().toStdString();
    ASSERT_TRUE(vxtest::signalOwnRun(process, SIGTERM)) << "the program ended before the signal";
    // A guard against a hang alone.
    ASSERT_TRUE(QTest::qWaitFor(ended, 600000));
    printed += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(printed.contains("run ended")) << printed.toStdString();
    EXPECT_TRUE(vxtest::folderSnapshot(output) == before)
        << vxtest::folderSnapshot(output).keys().join(QLatin1Char(' ')).toStdString();
}

// Regression: a SIGTERM while the window's run cut a merged shape to its texture (slanted strips whose
// ends lie on the texture's border, a shape of 170,000 holes) ended the program seconds later: the main
// thread waited for the pool thread in one Clipper call of every hole, which heard no stop. SIGTERM at
// moments inside the prepare phase, as long as an unstopped run takes for it on this machine, on every
// processor and on one, ends the program as a stop with little processor time after the signal, and the
// earlier output as it was. The ends are waited for, however long they take.
TEST(ProgramStart, ASigtermWhileTheWindowsRunCutsAShapeToItsTextureEndsTheProgram)
{
    // A stop is seen within tens of milliseconds of work; unstopped, the cut works for seconds more.
    constexpr qint64 kWorkAfterStopMs = 1000;
    QTemporaryDir home;
    QTemporaryDir files;
    ASSERT_TRUE(home.isValid() && files.isValid());
    const QString strips = writePackingProject(
        vxtest::writePolygonModel(files.path(), QStringLiteral("strips"), vxtest::slantedStrips(1200, 1024), 1024));
    ASSERT_FALSE(strips.isEmpty());
    const QString output = files.filePath(QStringLiteral("out"));
    for (const bool oneProcessor : {false, true}) {
        const std::string where = oneProcessor ? "one processor" : "every processor";
        const auto start = [&](QProcess& process) {
            process.setProcessEnvironment(vxapptest::childEnvironment(home.path(), QStringLiteral("pack")));
            if (oneProcessor)
                process.setChildProcessModifier(vxtest::bindToOneProcessor);
            process.start(QCoreApplication::applicationFilePath(), {strips});
        };
        // An unstopped run: the earlier output, and the length of its prepare phase, which aims the signals.
        QProcess unstopped;
        start(unstopped);
        QByteArray printed;
        QElapsedTimer prepare;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                printed += unstopped.readAllStandardOutput();
                if (!prepare.isValid() && printed.contains("progress Analysing polygon meshes..."))
                    prepare.start();
                return printed.contains("texture sets)") || unstopped.state() == QProcess::NotRunning;
            },
            600000));
        ASSERT_TRUE(prepare.isValid() && printed.contains("texture sets)")) << where << printed.toStdString();
        const qint64 prepareMs = prepare.elapsed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return unstopped.state() == QProcess::NotRunning; }, 600000));
        ASSERT_EQ(unstopped.exitCode(), 0) << where << unstopped.readAllStandardError().toStdString();
        QHash<QString, QByteArray> before = vxtest::folderSnapshot(output);
        ASSERT_FALSE(before.isEmpty()) << where;

        for (const double share : {0.4, 0.7}) {
            const std::string what = where + " at " + std::to_string(int(share * 100)) + "% of the prepare phase";
            // A run whose phase was over before the signal (a busy machine may run one faster than the
            // unstopped one) ends unstopped, and the next is signalled after half the wait.
            int wait = int(double(prepareMs) * share);
            bool signalled = false;
            for (int attempt = 0; attempt < 4 && !signalled; ++attempt, wait /= 2) {
                QProcess process;
                start(process);
                printed.clear();
                const auto ended = [&process] { return process.state() == QProcess::NotRunning; };
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        printed += process.readAllStandardOutput();
                        return printed.contains("progress Analysing polygon meshes...") || ended();
                    },
                    120000));
                ASSERT_FALSE(ended()) << what << printed.toStdString() << process.readAllStandardError().toStdString();
                QTest::qWait(wait);
                printed += process.readAllStandardOutput();
                if (printed.contains("texture sets)")) {
                    ASSERT_TRUE(QTest::qWaitFor(ended, 600000)) << what;
                    before = vxtest::folderSnapshot(output);
                    continue;
                }
                signalled = true;
                const pid_t pid = pid_t(process.processId());
                const qint64 atSignal = vxtest::processorMilliseconds(pid);
                EXPECT_TRUE(vxtest::signalOwnRun(process, SIGTERM)) << what << ": the run ended before the signal";
                // Looked at every few milliseconds, the last time seen is the program's whole time within
                // one look.
                qint64 atEnd = atSignal;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        const qint64 now = vxtest::processorMilliseconds(pid);
                        if (now >= 0)
                            atEnd = now;
                        return ended();
                    },
                    600000))
                    << what;
                printed += process.readAllStandardOutput();
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
                EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << what << process.readAllStandardError().toStdString();
                EXPECT_FALSE(printed.contains("run ended")) << what;
                EXPECT_GE(atSignal, 0) << what;
                EXPECT_LT(atEnd - atSignal, kWorkAfterStopMs) << what;
                EXPECT_TRUE(vxtest::folderSnapshot(output) == before) << what;
            }
            EXPECT_TRUE(signalled) << what << ": every run's phase was over before its signal";
        }
    }
}

// Regression: the window's run, as the packing program's, packed a red file the folder search found in place
// of a texture that is a pipe or a link to a device, and the model's RelativeFilename in place of a FileName
// the kernel refuses (a loop of links, a name too long, a folder an ordinary user may not search), and said
// "No warnings.". Its failure box names each texture with its cause, the status bar says the run failed,
// and no atlas shows the red file. As root and as an ordinary user, on both roads.
TEST(ProgramStart, TheWindowsRunRefusesATextureTheKernelRefusesOrThatIsNoFileAndPacksNoOtherFile)
{
    QTemporaryDir files;
    const QString models = files.filePath(QStringLiteral("models"));
    vxtest::placeCubeNaming(models, "t.png");
    const QString project = writePackingProject(models + QStringLiteral("/cube.fbx"));
    ASSERT_FALSE(project.isEmpty());
    for (const QString& folder : {files.path(), models, models + QStringLiteral("/textures")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    for (const bool ordinaryUser : {false, true}) {
        // A settings store of the user's own.
        QTemporaryDir home;
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
        if (ordinaryUser) {
            const ChildRun probe = runProgram({QStringLiteral("--version")}, home.path(), QStringLiteral("1"), true);
            if (probe.exitCode != 0)
                GTEST_SKIP() << "cannot run the program as an ordinary user here: " << qPrintable(probe.err);
        }
        vxtest::forEachRefusedTexture(models, ordinaryUser, [&](const vxtest::RefusedTexture& c) {
            const QString out = models + QStringLiteral("/out");
            ASSERT_TRUE(QDir(out).removeRecursively());
            const ChildRun run = runProgram({project}, home.path(), QStringLiteral("pack"), ordinaryUser);
            ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
            ASSERT_TRUE(run.out.contains(QStringLiteral("run ended"))) << qPrintable(run.out);
            if (c.cause.isEmpty()) {
                EXPECT_TRUE(run.value(QStringLiteral("summary")).endsWith(QLatin1String(" No warnings.")))
                    << qPrintable(run.out);
                EXPECT_EQ(vxtest::colourPacked(out), QStringLiteral("green"));
                return;
            }
            const QString refused = QStringLiteral("Failed to load texture file: ") + models + QLatin1Char('/') + c.name
                                    + QLatin1Char(' ') + c.cause;
            EXPECT_TRUE(run.out.contains(QStringLiteral("Failed to pack textures | ") + refused))
                << qPrintable(run.out);
            EXPECT_TRUE(run.value(QStringLiteral("summary"))
                            .startsWith(QStringLiteral("The last packing run failed: ") + refused))
                << qPrintable(run.out);
            EXPECT_EQ(vxtest::colourPacked(out), QStringLiteral("none"));
        });
    }
    ::chmod(QFile::encodeName(models + QStringLiteral("/texdir")).constData(), 0755);
}

// Regression: the window's run, as the packing program's, looked a texture's relative name up in the folder the
// program ran in, which the window makes the user's home folder: a model naming "tex8.png" with nothing of that
// name beside it packed the red "tex8.png" there, and one naming "sub\tex.png" packed the blue "tex.png" the
// folder search found beside it rather than its file "sub\tex.png". A project run with its own folder as the
// home and working folder, and with one holding a red file under every name the project and its model store,
// writes the same files; a name found nowhere fails the run as missing, named as the model stores it. So too a
// name beginning with ":", which Qt took for one of its resources and read from the home folder, and a texture
// that stores only a RelativeFilename, which found nowhere was taken for a procedural map. As root and as an
// ordinary user.
TEST(ProgramStart, TheWindowsRunReadsStoredNamesBesideTheFileThatStoresThemFromAnyWorkingFolder)
{
    QTemporaryDir files;
    for (const bool ordinaryUser : {false, true}) {
        if (ordinaryUser) {
            QTemporaryDir home;
            ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
            const ChildRun probe = runProgram({QStringLiteral("--version")}, home.path(), QStringLiteral("1"), true);
            if (probe.exitCode != 0)
                GTEST_SKIP() << "cannot run the program as an ordinary user here: " << qPrintable(probe.err);
        }
        for (const vxtest::StoredNameCase& c : vxtest::storedNameCases()) {
            const vxtest::StoredNamePlaces places = vxtest::placeStoredNameCase(files.path(), c);
            QHash<QString, QByteArray> fromOwnFolder;
            for (const QString& folder : {QFileInfo(places.project).path(), places.decoys}) {
                SCOPED_TRACE(std::string(c.what) + ", run in " + folder.toStdString()
                             + (ordinaryUser ? ", as an ordinary user" : ""));
                ASSERT_TRUE(QDir(places.out).removeRecursively());
                const ChildRun run = runProgram({places.project}, folder, QStringLiteral("pack"), ordinaryUser, folder);
                ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
                ASSERT_TRUE(run.out.contains(QStringLiteral("run ended"))) << qPrintable(run.out);
                if (c.packed.isEmpty()) {
                    EXPECT_TRUE(run.value(QStringLiteral("summary"))
                                    .startsWith(QStringLiteral("The last packing run failed: Failed to load texture "
                                                               "file: ")
                                                + c.missing + QStringLiteral(" (named by cube.fbx: not found")))
                        << qPrintable(run.out);
                } else {
                    EXPECT_TRUE(run.value(QStringLiteral("summary")).startsWith(QLatin1String("Wrote ")))
                        << qPrintable(run.out);
                    EXPECT_TRUE(run.out.contains(QLatin1String("\nreport ")));
                    EXPECT_FALSE(run.out.contains(QLatin1String("not found"))) << qPrintable(run.out);
                }
                vxtest::expectOutputsOfTheOwnFolder(c, places, folder, &fromOwnFolder);
            }
        }
    }
}

// Regression: the window took a project's names beginning with ":" for Qt's resources: its model ":m.fbx" was not
// found, and its output folder ":out" was the one in the folder the program ran in. They are the files of those
// names beside the project.
TEST(ProgramStart, TheWindowsRunReadsAProjectsNamesBeginningWithAColonAsFiles)
{
    QTemporaryDir files;
    const vxtest::ColonNamePlaces places = vxtest::placeColonNames(files.path());
    const ChildRun run = runProgram({places.project}, places.decoys, QStringLiteral("pack"), false, places.decoys);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.value(QStringLiteral("summary")).startsWith(QLatin1String("Wrote "))) << qPrintable(run.out);
    EXPECT_EQ(vxtest::colourPacked(places.out), QStringLiteral("green"));
    EXPECT_FALSE(QFileInfo::exists(places.decoys + QStringLiteral("/:out")));
}

// Regression: a name server that never answers held the program's end until the lookup of the update
// server gave up, for as long as the system's resolver waits (tens of seconds). A SIGTERM while the update
// check looks its host up ends the program while the lookup still hangs.
TEST(ProgramStart, ASigtermWhileTheUpdateServersLookupHangsEndsTheProgram)
{
    QTemporaryDir home;
    const ChildRun first = runProgram({}, home.path());
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    {
        QSettings settings(first.value(QStringLiteral("settings")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("services/baseUrl"),
                          QStringLiteral("https://%1").arg(QLatin1String(HangingLookup::kHost)));
    }
    QProcess process;
    process.setProcessEnvironment(vxapptest::childEnvironment(home.path(), QStringLiteral("lookup")));
    process.start(QCoreApplication::applicationFilePath(), {});
    QByteArray said;
    const bool hangs = QTest::qWaitFor(
        [&] {
            said += process.readAllStandardError();
            return said.contains("lookup hangs") || process.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(hangs && said.contains("lookup hangs")) << said.toStdString();
    ASSERT_TRUE(vxtest::signalOwnRun(process, SIGTERM)) << "the program ended before the signal";
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended);
    said += process.readAllStandardError();
    EXPECT_FALSE(said.contains("lookup ended")) << said.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << said.toStdString();
}

// Regression: the program put its handlers over an ignore its parent had set, so under nohup it ended
// when its terminal hung up, and started with `&` from a script it ended on SIGINT. Both stay ignored:
// the kernel drops them as they are sent, so the program never hears them, and the SIGTERM sent after
// them is the one that ends it. (A program that heard them could still end with 128 + SIGTERM, the
// last signal its loop read, so what the kernel does with them is read from the program's status.)
TEST(ProgramStart, SighupAndSigintIgnoredByTheParentStayIgnored)
{
    QTemporaryDir home;
    QTemporaryDir temp;
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startOnEmbeddedModel(process, home, temp, "ignored", {SIGHUP, SIGINT}));
    const auto ended = [&process] { return process.state() == QProcess::NotRunning; };
    ASSERT_FALSE(ended());
    EXPECT_TRUE(vxtest::ignoresSignal(pid_t(process.processId()), SIGHUP));
    EXPECT_TRUE(vxtest::ignoresSignal(pid_t(process.processId()), SIGINT));
    ASSERT_TRUE(vxtest::signalOwnRun(process, SIGHUP));
    EXPECT_TRUE(vxtest::signalOwnRun(process, SIGINT));
    EXPECT_TRUE(vxtest::signalOwnRun(process, SIGTERM));
    ASSERT_TRUE(QTest::qWaitFor(ended, 60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << process.readAllStandardError().toStdString();
}

// Regression: "--log f" left f empty when the run logged nothing, and the next "--log f" refused it as an empty
// file that is no log of the program's; so was a file mktemp made for the log. Each run writes its start line
// into the log at once, so the next run knows the file for a log and appends to it; the user's own empty file
// takes the log, another user's is refused and stays empty. As root and as an ordinary user.
TEST(ProgramStart, TheLogOfOneRunIsTakenByTheNextAndAnEmptyFileOfTheUsersOwnByTheFirst)
{
    QTemporaryDir files;
    ASSERT_EQ(::chmod(QFile::encodeName(files.path()).constData(), 0777), 0);
    const auto startLines = [](const QString& log) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count(QStringLiteral("LOG  | ")) : -1;
    };
    for (const bool ordinaryUser : {false, true}) {
        SCOPED_TRACE(ordinaryUser ? "as an ordinary user" : "as root");
        QTemporaryDir home;
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
        if (ordinaryUser
            && runProgram({QStringLiteral("--version")}, home.path(), QStringLiteral("1"), true).exitCode != 0)
            GTEST_SKIP() << "cannot run the program as an ordinary user here";
        const QString made = files.filePath(ordinaryUser ? QStringLiteral("nobody's run.log")
                                                         : QStringLiteral("run.log"));
        for (int run = 1; run <= 2; ++run) {
            const ChildRun started = runProgram({QStringLiteral("--log"), made}, home.path(), QStringLiteral("1"),
                                                ordinaryUser);
            EXPECT_EQ(started.exitCode, 0) << qPrintable(started.err);
            EXPECT_EQ(startLines(made), run);
        }
        // As mktemp leaves it: empty, the user's own.
        const QString own = files.filePath(ordinaryUser ? QStringLiteral("tmp.nobody") : QStringLiteral("tmp.root"));
        ASSERT_TRUE(QFile(own).open(QIODevice::WriteOnly));
        if (ordinaryUser) {
            ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        }
        const ChildRun taken = runProgram({QStringLiteral("--log"), own}, home.path(), QStringLiteral("1"),
                                          ordinaryUser);
        EXPECT_EQ(taken.exitCode, 0) << qPrintable(taken.err);
        EXPECT_EQ(startLines(own), 1);
        if (!ordinaryUser)
            continue;
        const QString roots = files.filePath(QStringLiteral("root's empty file"));
        ASSERT_TRUE(QFile(roots).open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(roots).constData(), 0666), 0);
        const ChildRun refused = runProgram({QStringLiteral("--log"), roots}, home.path(), QStringLiteral("1"), true);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(roots + QStringLiteral(": --log names an empty file of another user's")))
            << qPrintable(refused.err);
        EXPECT_EQ(QFileInfo(roots).size(), 0);
    }
}

// Regression: a log the file system took no byte of (the file size limit here) went unsaid: the window started
// with the log it made empty, which the next start naming that log and a project refused as an empty file that
// may be a texture. The start ends naming the log and the cause, the file it made gone, and the next start
// with a project takes the name.
TEST(ProgramStart, ALogTheFileSystemDoesNotTakeEndsTheStartAndLeavesNoEmptyFile)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QString log = files.filePath(QStringLiteral("run.log"));
    QProcess process;
    process.setProcessEnvironment(vxapptest::childEnvironment(home.path(), QStringLiteral("1")));
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 10;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--log"), log});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(err.contains(log + QStringLiteral(": File too large\n"))) << qPrintable(err);
    EXPECT_FALSE(QFileInfo::exists(log));
    const ChildRun next = runWithOrWithoutDisplay(
        {QStringLiteral("--log"), log, files.filePath(QStringLiteral("p.vx3d"))}, home.path(), false, false);
    EXPECT_TRUE(next.err.contains(QStringLiteral("no display")) && !next.err.contains(QStringLiteral("--log")))
        << qPrintable(next.err);
    QFile written(log);
    EXPECT_TRUE(written.open(QIODevice::ReadOnly) && written.readAll().startsWith("LOG  | "));
}
