#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {
class MainWindow;
class Vellumix3DApplication;
} // namespace vx

using namespace vx;

namespace vxapptest {

// The event loop of this binary started as the program (VX_APP_CHILD set): once the first project window
// is shown it prints "tracking on|off", "windows N", "window WxH", "models N" (of the first window) and
// "settings FILE", one per line (after saving a picture of the window to the file VX_APP_GRAB names), and
// quits through the application's own quit path.
int childEventLoop(Vellumix3DApplication& application);

// In the mode "report crash", answers each crash report as it is offered, by its Abort button, after
// printing "crash report offered". "--report-crash" offers it within the application object's constructor,
// before any event loop of the program's runs: called before that object exists, this is in place by then.
void answerCrashReportsFromTheStart();

// Points every service address at a closed port on this machine and switches the launch update check
// off, so that no test reaches the network.
void keepOffTheNetwork();

// The project window the launch step opened, once it is shown; null when none appears.
MainWindow* launchedWindow();

// The window's addModels, waiting for its modelsAdded (the files are read on a worker thread); false
// when it does not come.
bool addModelsAndWait(MainWindow* window, const QStringList& paths);
// Runs an action that adds models (a command, a dialog) and waits for the window's modelsAdded.
bool waitForModelsAdded(MainWindow* window, const std::function<void()>& action);

// The window's load of a project file as opening it starts it (startLoadingFile), waiting for the end of
// the file's read: true when the project opened (its models then loading, projectLoaded to follow).
bool loadProjectFileAndWait(MainWindow* window, const QString& path);

struct ChildRun
{
    int exitCode = -1;
    QString out;
    QString err;
    // The text after "key " on the first line starting so, empty when there is none.
    QString value(const QString& key) const;
};

// Runs this binary as the program with the arguments and a home folder (and settings store) of home.
// In the mode "network" the program also waits until the usage events queued at launch have been sent,
// and first prints "queued N", the number queued when the window was shown. A crash report offered at
// launch is declined; "crash offer with windows N" then says how many windows were open at the offer.
// In the mode "boxes" each message box is answered as it is shown, after a line that says which window
// it is over, whether that window was shown then, its modality and its texts, and the program ends only
// once no box is open.
// In the mode "signal" the program prints its lines and goes on running until a signal ends it.
// In the mode "quit key while reading" the program opens "read.vx3d" of the home folder once its window is
// shown, holds its read while Ctrl+Q is pressed as the window system gives it, and prints "quit heard
// during the read yes" (or "no") before the read may go on.
// In the mode "update check" it then holds every thread of the global pool, runs the update check and
// quits as File > Quit does once the feed's parse waits for the pool, or the check has ended, after
// printing "quitting while parsing" or "quitting after the check"; as its event loop ends it lets the pool
// go and prints "parse stopped" when the parse ended on the stop (else "parse not stopped (status N)").
// In the mode "pack" it runs the packer of the first window once the window holds its project's models (the
// project names its output folder), prints "progress TEXT" for each text of the run it hears, each message
// box as the mode "boxes" does (answering it), and at the run's end "summary TEXT", what the status bar says,
// "report LINE" for each line of the report it keeps, and "run ended", and ends there.
// With ordinaryUser, a test run as root runs it as the user "nobody" (root may search any folder); where that
// user cannot be taken, it exits 120. A workingFolder given is the folder it runs in, else the test's own.
ChildRun runProgram(const QStringList& arguments, const QString& home, const QString& mode = QStringLiteral("1"),
                    bool ordinaryUser = false, const QString& workingFolder = QString());
// The environment runProgram starts the program with.
QProcessEnvironment childEnvironment(const QString& home, const QString& mode);

} // namespace vxapptest
