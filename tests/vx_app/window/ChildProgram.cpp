#include "ChildProgram.h"

#include "HeldPool.h"
#include "app/controller/ProjectController.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/sidebars/PackerDialog.h"
#include "app/window/MainWindow.h"
#include "app/window/RunSummary.h"
#include "app/window/Vellumix3DApplication.h"
#include "model/project/Project.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/metrics/Metrics.h"
#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/WindowsUpdater.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFuture>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

#include <qpa/qwindowsysteminterface.h>

#include <grp.h>
#include <unistd.h>

using namespace vx;

namespace vxapptest {

void keepOffTheNetwork()
{
    GSettings settings;
    settings.setAutoUpdatesEnabled(false);
    const QString closedPort = QStringLiteral("http://127.0.0.1:9");
    const QStringList keys = {QStringLiteral("services/baseUrl"), QStringLiteral("services/secureUrl"),
                              QStringLiteral("metrics/endpoint")};
    // A test that serves one of them itself has set it already.
    for (const QString& key : keys) {
        if (!settings.contains(key))
            settings.setValue(key, key == keys.last() ? closedPort + QStringLiteral("/p") : closedPort);
    }
}

namespace {

// Prints a line for each message box as it is shown, "box WINDOW STATE MODALITY: TEXT | INFORMATIVE" (WINDOW
// "first" for the launched project window, "other" for another, "none"; STATE "shown" or "hidden", that
// window's state then; the texts' line breaks as " / "), and answers it.
class BoxRecorder : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || event->type() != QEvent::Show || !box->isWindow())
            return false;
        const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
        QWidget* parent = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        const char* which = !parent ? "none" : !windows.isEmpty() && parent == windows.first() ? "first" : "other";
        const char* modality = box->windowModality() == Qt::WindowModal        ? "window"
                               : box->windowModality() == Qt::ApplicationModal ? "application"
                                                                               : "none";
        QString texts = box->text() + QStringLiteral(" | ") + box->informativeText().trimmed();
        texts.replace(QLatin1Char('\n'), QStringLiteral(" / "));
        QTextStream(stdout) << "box " << which << ' ' << (parent && parent->isVisible() ? "shown" : "hidden") << ' '
                            << modality << ": " << texts << Qt::endl;
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        return false;
    }
};

// Prints "crash report offered" as a crash report's dialog is shown and dismisses it by its Abort button.
class CrashReportDismisser : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || event->type() != QEvent::Show || !dialog->inherits("vx::FeedbackDialog"))
            return false;
        QTextStream(stdout) << "crash report offered" << Qt::endl;
        QTimer::singleShot(0, dialog, [dialog] {
            const auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (QPushButton* abort = buttons ? buttons->button(QDialogButtonBox::Abort) : nullptr)
                QTest::mouseClick(abort, Qt::LeftButton);
        });
        return false;
    }
};

// Holds every thread of the global pool, then starts the update check as the launch does: its feed's
// parse waits for the pool. Once it does (or the check has ended, for a feed refused at once), prints
// "quitting" and quits as File > Quit does. As the event loop ends the pool is let go, and the parse,
// once it has ended, prints "parse stopped" when it ended on the stop, else "parse not stopped (status N)":
// so the quit is known to have come while the parse was to be done, and to have stopped it.
void quitDuringUpdateCheck(Vellumix3DApplication& application)
{
    // Qt paints a window with the pool's help: the windows stay as painted while it is held.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        window->setUpdatesEnabled(false);
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    auto started = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i) {
        QThreadPool::globalInstance()->start([started, release] {
            started->release();
            release->acquire();
        });
    }
    auto* check = dynamic_cast<WindowsUpdater*>(theAutoUpdater());
    auto ended = std::make_shared<bool>(false);
    auto checking = std::make_shared<bool>(false);
    QObject::connect(check, &WindowsUpdater::checkFinished, &application, [ended] { *ended = true; });
    auto* watch = new QTimer(&application);
    QObject::connect(watch, &QTimer::timeout, &application,
                     [&application, check, ended, checking, watch, threads, started, release] {
                         if (!*checking) {
                             if (!started->tryAcquire(threads))
                                 return;
                             *checking = true;
                             check->checkForUpdates();
                             return;
                         }
                         std::optional<QFuture<AppCastFeed>> parse;
                         const QList<QFutureWatcherBase*> watchers = check->findChildren<QFutureWatcherBase*>();
                         for (QFutureWatcherBase* watcher : watchers) {
                             auto* feedWatcher = dynamic_cast<QFutureWatcher<AppCastFeed>*>(watcher);
                             if (feedWatcher && feedWatcher->isRunning())
                                 parse = feedWatcher->future();
                         }
                         if (!parse && !*ended)
                             return;
                         watch->stop();
                         // After the update check's own look at the event loop's end, which stops the parse.
                         QObject::connect(&application, &QCoreApplication::aboutToQuit, [threads, release, parse] {
                             release->release(threads);
                             if (!parse)
                                 return;
                             const AppCastFeed feed = parse->result();
                             QTextStream out(stdout);
                             if (feed.status() == AppCastFeed::Stopped)
                                 out << "parse stopped" << Qt::endl;
                             else
                                 out << "parse not stopped (status " << int(feed.status()) << ')' << Qt::endl;
                         });
                         QTextStream(stdout)
                             << "quitting " << (parse ? "while parsing" : "after the check") << Qt::endl;
                         application.closeAllWindowsAndQuit();
                     });
    watch->start(1);
}

// Once the first window is shown, holds every thread of the global pool, opens the project file
// "read.vx3d" of the home folder in that window (its read then cannot go on) and presses Ctrl+Q as the
// window system gives it. Prints "quit heard during the read yes" once the window says it stops the read
// (or "no" after a minute), then lets the pool go: the program then ends as it would. (A window is painted
// with the pool's help: the pool is held only once it has been.)
void quitKeyWhileReading(Vellumix3DApplication& application)
{
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    auto started = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    auto held = std::make_shared<bool>(false);
    auto pressed = std::make_shared<std::optional<QDeadlineTimer>>();
    auto* watch = new QTimer(&application);
    QObject::connect(
        watch, &QTimer::timeout, &application, [&application, watch, threads, started, release, held, pressed] {
            const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
            auto* window = windows.isEmpty() ? nullptr : qobject_cast<MainWindow*>(windows.first());
            if (!window || !window->isVisible())
                return;
            if (!*held) {
                // The quit key is the active window's.
                if (QGuiApplication::focusWindow() != window->windowHandle()) {
                    window->activateWindow();
                    return;
                }
                *held = true;
                for (int i = 0; i < threads; ++i) {
                    QThreadPool::globalInstance()->start([started, release] {
                        started->release();
                        release->acquire();
                    });
                }
                return;
            }
            if (!started->tryAcquire(threads))
                return;
            started->release(threads);
            if (!window->controller()->isReadingProjectFile()) {
                if (!*pressed)
                    QTimer::singleShot(0, &application, [&application] {
                        application.openFile(qEnvironmentVariable("HOME") + QStringLiteral("/read.vx3d"));
                    });
                return;
            }
            if (!*pressed) {
                QWindowSystemInterface::handleKeyEvent(window->windowHandle(), QEvent::KeyPress, Qt::Key_Q,
                                                       Qt::ControlModifier);
                QWindowSystemInterface::handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, Qt::Key_Q,
                                                       Qt::ControlModifier);
                pressed->emplace(60000);
                return;
            }
            const bool heard = window->statusBar()->currentMessage().startsWith(QStringLiteral("Stopping the read"));
            if (!heard && !(*pressed)->hasExpired())
                return;
            watch->stop();
            QTextStream(stdout) << "quit heard during the read " << (heard ? "yes" : "no") << Qt::endl;
            release->release(threads);
        });
    watch->start(1);
}

// Once the first window holds its project and the project's models, runs the packer as the window's "Run
// packer" button does (the project names its output folder), prints "progress TEXT" for the run's texts,
// and at its end "summary TEXT", what the status bar then says, and "run ended"; then ends the event loop.
void packInFirstWindow(Vellumix3DApplication& application)
{
    auto* watch = new QTimer(&application);
    QObject::connect(watch, &QTimer::timeout, &application, [&application, watch] {
        const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
        auto* window = windows.isEmpty() ? nullptr : qobject_cast<MainWindow*>(windows.first());
        if (!window || window->isLoadingFile() || window->isLoadingProject() || window->isAddingModels())
            return;
        watch->stop();
        auto* sidebar = window->findChild<OutputSidebar*>();
        const auto ended = [window] {
            // After the window's own handler, which fills its status bar.
            const auto* summary = window->statusBar()->findChild<RunSummary*>();
            QTextStream out(stdout);
            out << "summary " << (summary ? summary->headline() : QString()) << '\n';
            const QString report = summary ? summary->reportDialog()->text() : QString();
            for (const QString& line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                out << "report " << line << '\n';
            out << "run ended" << Qt::endl;
            QCoreApplication::exit(0);
        };
        QObject::connect(sidebar, &OutputSidebar::runFinished, &application, ended);
        QObject::connect(sidebar, &OutputSidebar::runFailed, &application, ended);
        // Every thread of the pool is held until the run's progress is watched: the task starts as the
        // button is clicked, and on one processor it may say its first words before the dialog is found.
        vxtest::HeldPool held;
        const QList<QPushButton*> buttons = sidebar->findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == QStringLiteral("Run packer"))
                button->click();
        }
        // Printed on the task's thread as the task says it: the window's thread may show it late, on one
        // processor after the phase it names has ended.
        if (auto* run = window->findChild<PackerDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            QObject::connect(
                run, &PackerDialog::progress, &application,
                [](int, const QString& text) { QTextStream(stdout) << "progress " << text << Qt::endl; },
                Qt::DirectConnection);
        }
        held.release();
    });
    watch->start(5);
}

} // namespace

int childEventLoop(Vellumix3DApplication& application)
{
    keepOffTheNetwork();
    // The quit key alone ends that program.
    if (qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("quit key while reading")) {
        quitKeyWhileReading(application);
        return application.exec();
    }
    const bool recordBoxes = qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("boxes");
    // A run that fails says so in a box, which ends the run once answered.
    if (recordBoxes || qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("pack"))
        application.installEventFilter(new BoxRecorder);
    // Waits for the launch step by what it leaves behind, a shown window; the step itself runs nested
    // event processing, so a queued call could overtake it.
    const bool waitForNetwork = qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("network");
    auto queuedAtLaunch = std::make_shared<int>(-1);
    // A crash report offered at launch is declined, after noting how many windows were open by then.
    auto windowsAtCrashOffer = std::make_shared<int>(-1);
    auto* crashOffer = new QTimer(&application);
    QObject::connect(crashOffer, &QTimer::timeout, &application, [windowsAtCrashOffer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (dialog->inherits("vx::FeedbackDialog") && *windowsAtCrashOffer < 0) {
                *windowsAtCrashOffer = theMainWindowRegistry()->count();
                dialog->reject();
            }
        }
    });
    crashOffer->start(5);
    auto* poll = new QTimer(&application);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, &application,
                     [&application, poll, waitForNetwork, recordBoxes, queuedAtLaunch, windowsAtCrashOffer] {
                         const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
                         if (windows.isEmpty() || !windows.first()->isVisible())
                             return;
                         if (recordBoxes && QApplication::activeModalWidget())
                             return;
                         // Models from the command line, and the project files it names, are read on a
                         // worker thread.
                         if (const auto* projectWindow = qobject_cast<MainWindow*>(windows.first());
                             projectWindow && (projectWindow->isAddingModels() || projectWindow->isLoadingFile()))
                             return;
                         Metrics* metrics = Metrics::instance();
                         if (waitForNetwork) {
                             // What the launch step queued before the network start, then until it has all been sent.
                             if (*queuedAtLaunch < 0)
                                 *queuedAtLaunch = int(metrics->queuedBodies().size());
                             if (!metrics->queuedBodies().isEmpty() || metrics->inFlightCount() > 0)
                                 return;
                         }
                         poll->stop();
                         // The README's picture of the window (scripts/screenshots-window).
                         const QString grabFile = qEnvironmentVariable("VX_APP_GRAB");
                         if (!grabFile.isEmpty())
                             windows.first()->grab().save(grabFile);
                         QTextStream out(stdout);
                         if (waitForNetwork)
                             out << "queued " << *queuedAtLaunch << '\n';
                         if (*windowsAtCrashOffer >= 0)
                             out << "crash offer with windows " << *windowsAtCrashOffer << '\n';
                         out << "tracking " << (Metrics::instance()->trackingEnabled() ? "on" : "off") << '\n';
                         out << "windows " << windows.size() << '\n';
                         out << "window " << windows.first()->width() << 'x' << windows.first()->height() << '\n';
                         if (const auto* projectWindow = qobject_cast<MainWindow*>(windows.first()))
                             out << "models " << projectWindow->project()->graphicsModelFiles(true).size() << '\n';
                         out << "settings " << QSettings().fileName() << Qt::endl;
                         // Left running for the test to end it with a signal, in "lookup" with the update check under
                         // way.
                         if (qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("signal"))
                             return;
                         if (qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("lookup")) {
                             theAutoUpdater()->checkForUpdates();
                             return;
                         }
                         if (qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("update check")) {
                             quitDuringUpdateCheck(application);
                             return;
                         }
                         if (qEnvironmentVariable("VX_APP_CHILD") == QLatin1String("pack")) {
                             packInFirstWindow(application);
                             return;
                         }
                         // A window with models added asks whether to save them: the answer is no.
                         auto* discard = new QTimer(&application);
                         QObject::connect(discard, &QTimer::timeout, &application, [] {
                             if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                                 if (QAbstractButton* button = box->button(QMessageBox::Discard))
                                     button->click();
                             }
                         });
                         discard->start(5);
                         application.closeAllWindowsAndQuit();
                     });
    poll->start();
    return application.exec();
}

void answerCrashReportsFromTheStart()
{
    if (qEnvironmentVariable("VX_APP_CHILD") != QLatin1String("report crash"))
        return;
    // Run as the core of the application object is made, before the program's own code.
    qAddPreRoutine([] { QCoreApplication::instance()->installEventFilter(new CrashReportDismisser); });
}

MainWindow* launchedWindow()
{
    const bool launched = QTest::qWaitFor([] {
        const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
        return !windows.isEmpty() && windows.first()->isVisible();
    });
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    return launched ? qobject_cast<MainWindow*>(windows.first()) : nullptr;
}

bool waitForModelsAdded(MainWindow* window, const std::function<void()>& action)
{
    QSignalSpy added(window, &MainWindow::modelsAdded);
    action();
    return !added.isEmpty() || added.wait(30000);
}

bool addModelsAndWait(MainWindow* window, const QStringList& paths)
{
    return waitForModelsAdded(window, [window, paths] { window->addModels(paths); });
}

bool loadProjectFileAndWait(MainWindow* window, const QString& path)
{
    QSignalSpy ended(window, &GMainWindow::fileLoadEnded);
    window->startLoadingFile(path);
    if (ended.isEmpty() && !ended.wait(60000))
        return false;
    return ended.at(0).at(1).toBool();
}

QString ChildRun::value(const QString& key) const
{
    const QStringList lines = out.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(key + QLatin1Char(' ')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QProcessEnvironment childEnvironment(const QString& home, const QString& mode)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_APP_CHILD"), mode);
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString());
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    return environment;
}

ChildRun runProgram(const QStringList& arguments, const QString& home, const QString& mode, bool ordinaryUser,
                    const QString& workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    QProcessEnvironment environment = childEnvironment(home, mode);
    if (ordinaryUser) {
        // The test's screen is described in a folder of the test's user alone.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setChildProcessModifier([] {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(120);
        });
    }
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    ChildRun run;
    // The event loop keeps turning meanwhile, so a server of the test can answer the program.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("the program did not end within two minutes");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace vxapptest
