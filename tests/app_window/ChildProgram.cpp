/*
 * Launches the running test executable again as a child process and reads back what its
 * application did at start. runProgram starts the child with its own home directory and captures
 * its output, while childEventLoop is the child's end: it waits for a window, prints one "key
 * value" line per fact and quits. ChildRun::value looks a fact up by its key, so the keys printed
 * here are the ones callers must ask for.
 */
#include "ChildProgram.h"

#include "app/window/Vellumix3DApplication.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/metrics/Metrics.h"

#include <QProcess>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

namespace vxapptest {

// Points the service addresses at a local port where normally nothing listens, so a request fails
// on this machine. The values go into the application's settings, and childEventLoop writes them
// before its event loop starts.
void keepOffTheNetwork()
{
    GSettings settings;
    settings.setAutoUpdatesEnabled(false);
    const QString closedPort = QStringLiteral("http://127.0.0.1:9");
    settings.setValue(QStringLiteral("services/baseUrl"), closedPort);
    settings.setValue(QStringLiteral("services/secureUrl"), closedPort);
    settings.setValue(QStringLiteral("metrics/endpoint"), closedPort + QStringLiteral("/p"));
}

int childEventLoop(Vellumix3DApplication& application)
{
    keepOffTheNetwork();
    // Waits for the launch step by what it leaves behind, a shown window; the step itself runs nested
    // event processing, so a queued call could overtake it.
    auto* poll = new QTimer(&application);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, &application, [&application, poll] {
        const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
        if (windows.isEmpty() || !windows.first()->isVisible())
            return;
        // Stopped before the report, so that events handled while the windows close cannot print
        // it a second time.
        poll->stop();
        QTextStream out(stdout);
        out << "tracking " << (Metrics::instance()->trackingEnabled() ? "on" : "off") << '\n';
        out << "windows " << windows.size() << '\n';
        out << "window " << windows.first()->width() << 'x' << windows.first()->height() << '\n';
        // Qt::endl also flushes the stream, which pushes out the lines before it that end in a
        // plain newline.
        out << "settings " << QSettings().fileName() << Qt::endl;
        application.closeAllWindowsAndQuit();
    });
    poll->start();
    return application.exec();
}

// The first line that starts with the key and a space wins. The space keeps "window" from matching
// "windows 1"; from "window 1200x700" it returns "1200x700". Without a match the result is a null
// string.
QString ChildRun::value(const QString& key) const
{
    const QStringList lines = out.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(key + QLatin1Char(' ')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

ChildRun runProgram(const QStringList& arguments, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_APP_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString());
    environment.insert(QStringLiteral("HOME"), home);
    // The XDG directories are set as well as HOME, because inherited values would take precedence
    // over the defaults below HOME.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    ChildRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // kill does not wait, so this second wait lets the child end before the QProcess is
        // destroyed.
        process.waitForFinished();
        run.err = QStringLiteral("the program did not end within a minute");
        return run;
    }
    // An exit code means something only after a normal exit; a crash is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace vxapptest
