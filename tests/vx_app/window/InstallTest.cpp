#include "DrawnTextureModel.h"
#include "TestSupport.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

namespace {

struct Finished
{
    int exitCode = -1;
    QString out;
    QString err;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

// This environment without any display named, and a home of its own.
QProcessEnvironment withoutADisplay(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VX_APP_CHILD"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return environment;
}

} // namespace

// Installed as the README says, by scripts/install, which builds what it installs first (here in the
// tests' own build, where that is done already).
TEST(Installation, InstalledProgramStartsFromItsPrefixAndFindsItsFiles)
{
    QTemporaryDir prefix;
    QTemporaryDir home;
    ASSERT_TRUE(prefix.isValid() && home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_BUILD_DIR"), QStringLiteral(VX_BINARY_DIR));
    const Finished install = run(QStringLiteral(VX_SOURCE_DIR "/scripts/install"), {prefix.path()}, environment);
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);

    const QDir root(prefix.path());
    for (const char* file : {"bin/vellumix3d", "bin/vellumix3d-pack", "libexec/vellumix3d/vellumix3d-draw",
                             "share/man/man1/vellumix3d.1.gz", "share/man/man1/vellumix3d-pack.1.gz",
                             "share/applications/vellumix3d.desktop", "share/mime/packages/vellumix3d.xml",
                             "share/icons/hicolor/scalable/apps/vellumix3d.svg"})
        EXPECT_TRUE(QFile::exists(root.filePath(QString::fromLatin1(file)))) << file;
    QFile desktop(root.filePath(QStringLiteral("share/applications/vellumix3d.desktop")));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=vellumix3d %F\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-vellumix3d-project;\n")));
    QFile mime(root.filePath(QStringLiteral("share/mime/packages/vellumix3d.xml")));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mime.readAll().contains("<glob pattern=\"*.vx3d\"/>"));

    // Started from the prefix, away from the build tree, with a home of its own.
    environment.remove(QStringLiteral("VELLUMIX3D_RESOURCES"));
    environment.remove(QStringLiteral("VX_APP_CHILD"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    const QString program = root.filePath(QStringLiteral("bin/vellumix3d"));
    const Finished check = run(program, {QStringLiteral("--self-check")}, environment);
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.out + check.err);
    EXPECT_EQ(check.out, QStringLiteral("Resources: %1\n").arg(root.filePath(QStringLiteral("share/vellumix3d"))));

    const Finished flush = run(program, {QStringLiteral("--flushsettings")}, environment);
    EXPECT_EQ(flush.exitCode, 0) << qPrintable(flush.err);
    EXPECT_EQ(flush.out, QStringLiteral("Flushing all settings\n"));

    // The installed packing program draws a texture drawing with the installed drawing program.
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());
    const QString model = vxtest::placeCubeWithDrawnTexture(models.path());
    ASSERT_FALSE(model.isEmpty());
    environment.remove(QStringLiteral("VX_DRAW_PROGRAM"));
    const Finished pack = run(root.filePath(QStringLiteral("bin/vellumix3d-pack")),
                              {QStringLiteral("-o"), models.filePath(QStringLiteral("out")), model}, environment);
    ASSERT_EQ(pack.exitCode, 0) << qPrintable(pack.err);
    const QImage atlas(models.filePath(QStringLiteral("out/textures/000-Albedo.png")));
    EXPECT_GT(vxtest::drawnPixels(atlas), 0) << qPrintable(pack.out);
}

TEST(Installation, SelfCheckNamesWhatIsMissing)
{
    QTemporaryDir empty;
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLUMIX3D_RESOURCES"), empty.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    const Finished check = run(QStringLiteral(VX_BINARY_DIR "/bin/vellumix3d"), {QStringLiteral("--self-check")},
                               environment);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, QStringLiteral("Resources: %1\nMissing: documents/LicenseAgreement.html\n"
                                        "Missing: documents/Acknowledgements.html\n")
                             .arg(empty.path()));
}

// The switches that show no window answer alike with and without a display (a container, a build
// machine, a login over ssh): the same lines, the same status, the same settings left behind.
TEST(Installation, SwitchesWithoutAWindowNeedNoDisplay)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    struct Outcome
    {
        Finished finished;
        QStringList keysLeft;
    };
    const auto start = [&empty](const QStringList& arguments, bool display) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VX_APP_CHILD"})
            environment.remove(QString::fromLatin1(variable));
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VELLUMIX3D_RESOURCES"), empty.path());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        const QString settingsFile = home.path() + QStringLiteral("/.config/vellumix3d.com/Vellumix3D.conf");
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("lastTextureImportPath"), home.path());
        }
        Outcome outcome;
        outcome.finished = run(QStringLiteral(VX_BINARY_DIR "/bin/vellumix3d"), arguments, environment);
        outcome.keysLeft = QSettings(settingsFile, QSettings::IniFormat).allKeys();
        return outcome;
    };
    const QStringList switches[] = {{QStringLiteral("--self-check")},
                                    {QStringLiteral("--flushsettings")},
                                    {QStringLiteral("--disable-tracking"), QStringLiteral("--flushsettings")},
                                    {QStringLiteral("--version")},
                                    {QStringLiteral("--help")}};
    for (const QStringList& arguments : switches) {
        const QString label = arguments.join(QLatin1Char(' '));
        const Outcome with = start(arguments, true);
        const Outcome without = start(arguments, false);
        ASSERT_NE(with.finished.exitCode, -1) << qPrintable(label + with.finished.err);
        EXPECT_EQ(without.finished.exitCode, with.finished.exitCode) << qPrintable(label + without.finished.err);
        EXPECT_EQ(without.finished.out.toStdString(), with.finished.out.toStdString()) << qPrintable(label);
        EXPECT_EQ(without.finished.err.toStdString(), with.finished.err.toStdString()) << qPrintable(label);
        EXPECT_EQ(without.keysLeft, with.keysLeft) << qPrintable(label);
    }
    // What the two runs agree on is the answer itself.
    const Outcome check = start({QStringLiteral("--self-check")}, false);
    EXPECT_EQ(check.finished.exitCode, 1);
    EXPECT_TRUE(check.finished.out.startsWith(QStringLiteral("Resources: %1\nMissing: ").arg(empty.path())))
        << qPrintable(check.finished.out);
    const Outcome flush = start({QStringLiteral("--flushsettings")}, false);
    EXPECT_EQ(flush.finished.out.toStdString(), "Flushing all settings\n");
    EXPECT_EQ(flush.keysLeft, QStringList());
}

// Without a display the program would end in Qt's abort: every start that shows a window says in one
// line what it needs and what packs without one, and ends with status 1.
TEST(Installation, StartsThatShowAWindowSayWhenThereIsNoDisplay)
{
    const QString model = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QStringList starts[] = {{},
                                  {model},
                                  {QStringLiteral("--report-crash")},
                                  {QStringLiteral("--enable-tracking")},
                                  {QStringLiteral("-platform"), QStringLiteral("xcb")}};
    for (const QStringList& arguments : starts) {
        const QString label = arguments.join(QLatin1Char(' '));
        QTemporaryDir home;
        QProcessEnvironment environment = withoutADisplay(home.path());
        const Finished start = run(QStringLiteral(VX_BINARY_DIR "/bin/vellumix3d"), arguments, environment);
        EXPECT_EQ(start.exitCode, 1) << qPrintable(label + start.err);
        EXPECT_EQ(start.out, QString()) << qPrintable(label);
        EXPECT_EQ(start.err.toStdString(), "vellumix3d: no display to show a window on (neither DISPLAY nor "
                                           "WAYLAND_DISPLAY is set); vellumix3d-pack packs without one\n")
            << qPrintable(label);
    }
}

// A display that is named but does not answer (one left from an earlier login, a Wayland socket without
// its compositor), or a platform Qt cannot start, would end in Qt's abort after a screenful of its
// messages: the terminal gets one line instead, and the status is 1.
TEST(Installation, StartsWhoseDisplayCannotBeReachedSayWhichInOneLine)
{
    const QString deadX = vxtest::unusedXDisplay();
    const QString tail = QStringLiteral("; vellumix3d-pack packs without one\n");
    const struct
    {
        QStringList arguments;
        QStringList environment; // "NAME=value"
        QString line;            // %1 the home folder
        const char* inLog;       // what the log file holds of the cause
    } starts[] = {
        {{},
         {QStringLiteral("DISPLAY=") + deadX},
         QStringLiteral("vellumix3d: the display ") + deadX + QStringLiteral(" could not be reached") + tail,
         nullptr},
        {{vxtest::fixtureModel(QStringLiteral("blender_cube_png"))},
         {QStringLiteral("WAYLAND_DISPLAY=vx-dead-0"), QStringLiteral("XDG_RUNTIME_DIR=%1")},
         QStringLiteral("vellumix3d: the display vx-dead-0 could not be reached") + tail,
         nullptr},
        {{QStringLiteral("-platform"), QStringLiteral("vx-no-such-platform")},
         {},
         QStringLiteral("vellumix3d: the window system could not be started (the log "
                        "%1/.local/state/Vellumix3D/vellumix3d.log says why)")
             + tail,
         "vx-no-such-platform"},
    };
    for (const auto& start : starts) {
        QTemporaryDir home;
        QProcessEnvironment environment = withoutADisplay(home.path());
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/.local/state"));
        for (const QString& pair : start.environment)
            environment.insert(pair.section(QLatin1Char('='), 0, 0),
                               pair.section(QLatin1Char('='), 1).replace(QStringLiteral("%1"), home.path()));
        const QString label = start.arguments.join(QLatin1Char(' ')) + QLatin1Char(' ')
                              + start.environment.join(QLatin1Char(' '));
        const Finished run = ::run(QStringLiteral(VX_BINARY_DIR "/bin/vellumix3d"), start.arguments, environment);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(label + run.err);
        EXPECT_EQ(run.out, QString()) << qPrintable(label);
        EXPECT_EQ(run.err.toStdString(), QString(start.line).replace(QStringLiteral("%1"), home.path()).toStdString())
            << qPrintable(label);
        if (start.inLog) {
            QFile log(home.path() + QStringLiteral("/.local/state/Vellumix3D/vellumix3d.log"));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(label);
            EXPECT_TRUE(log.readAll().contains(start.inLog)) << qPrintable(label);
        }
    }
}

// Regression: the README named the drawing program's processor time and memory but not the largest
// picture a drawing may make, so users took the 2 GiB for the limit an 8192 x 8192 drawing passes past;
// the manual pages named none of them. Then they gave the picture as at most 4096 x 4096 pixels, where
// 16384 x 64 is drawn: the limit is the picture's bytes, and a side's length. Each names them all, as
// the programs hold them.
TEST(Installation, TheReadmeAndTheManualPagesNameEveryLimitOfADrawing)
{
    using namespace vx::QtUniversalImageLoader;
    const QStringList limits = {
        QStringLiteral("%1 s of processor time").arg(kDrawingCpuSeconds),
        QStringLiteral("%1 GiB").arg(kDrawingMemoryBytes >> 30),
        QStringLiteral("at most %1 MiB").arg(kImageBudgetFloor >> 20),
        QStringLiteral("no side longer than %1 pixels").arg(QLocale(QLocale::English).toString(kMaxDrawingSide))};
    for (const char* document : {"README.md", "resources/man/vellumix3d.1", "resources/man/vellumix3d-pack.1"}) {
        QFile file(QStringLiteral(VX_SOURCE_DIR "/") + QLatin1String(document));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << document;
        // As a reader sees it: the lines of a paragraph run on.
        const QString text = QString::fromUtf8(file.readAll()).simplified();
        for (const QString& limit : limits)
            EXPECT_TRUE(text.contains(limit)) << document << " does not say \"" << qPrintable(limit) << '"';
    }
}

// Regression: started through a link whose name holds control characters, the program printed that
// name raw in the usage line of "--help", where a terminal took its escape sequence and its line feed
// started a line of the name's. Every line that names the program, the usage line among them, shows
// the name escaped.
TEST(Installation, AProgramNameGivenByALinkIsPrintedEscapedInEveryLine)
{
    QTemporaryDir links;
    QTemporaryDir home;
    ASSERT_TRUE(links.isValid() && home.isValid());
    const QString program = links.filePath(QStringLiteral("vx\x1b]0;T\a\nFORGED"));
    ASSERT_TRUE(QFile::link(QStringLiteral(VX_BINARY_DIR "/bin/vellumix3d"), program));
    const QString shown = QStringLiteral("vx\\x1B]0;T\\x07\\x0AFORGED");
    const struct
    {
        QStringList arguments;
        QString line; // the line that names the program
    } starts[] = {
        {{QStringLiteral("--help")}, QStringLiteral("Usage: ") + shown + QStringLiteral(" [options] [files...]")},
        {{QStringLiteral("--no-such-switch")}, QStringLiteral("Try '") + shown + QStringLiteral(" --help'.")},
        {{}, shown + QStringLiteral(": no display to show a window on")},
        {{QStringLiteral("--log"), links.filePath(QStringLiteral("no folder/x.log"))}, shown + QStringLiteral(": ")},
    };
    for (const auto& start : starts) {
        const QString label = start.arguments.join(QLatin1Char(' '));
        const Finished finished = run(program, start.arguments, withoutADisplay(home.path()));
        ASSERT_NE(finished.exitCode, -1) << qPrintable(label);
        const QString printed = finished.out + finished.err;
        const QStringList lines = printed.split(QLatin1Char('\n'));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(start.line);
        })) << qPrintable(label + QLatin1Char('\n') + printed);
        for (const QString& line : lines) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("FORGED"))) << qPrintable(label + QLatin1Char('\n') + printed);
            EXPECT_FALSE(line.contains(QLatin1Char('\x1b')) || line.contains(QLatin1Char('\a')))
                << qPrintable(label + QLatin1Char('\n') + printed);
        }
    }
}
