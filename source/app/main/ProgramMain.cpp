#include "app/main/ProgramMain.h"

#include "app/window/Vellumix3DApplication.h"
#include "model/project/Project.h"
#include "model/project/WrittenFile.h"
#include "platform/desktop/CrashHandler.h"
#include "platform/desktop/DisplayCheck.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/GCommandLine.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GLogServer.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/StopSignals.h"
#include "qel_tools/core/StoppableCall.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/feedback/FeedbackDialog.h"
#include "qel_tools/metrics/Metrics.h"
#include "qel_tools/updates/WindowsUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vx {

namespace {

const char* const MetricsServiceId = "30261568";
constexpr QLatin1String ResourcesVariable("VELLUMIX3D_RESOURCES");

// What the installed program needs beside it; "--self-check" reports each one that is missing.
constexpr QLatin1String RequiredResources[] = {QLatin1String("documents/LicenseAgreement.html"),
                                               QLatin1String("documents/Acknowledgements.html")};

constexpr QLatin1String EnableTrackingOption("enable-tracking");
constexpr QLatin1String DisableTrackingOption("disable-tracking");
constexpr QLatin1String FlushSettingsOption("flushsettings");
constexpr QLatin1String SelfCheckOption("self-check");
constexpr QLatin1String LogOption("log");

// The log file is kept across runs and begun anew at a start once it has grown past this.
constexpr qint64 LogSizeLimit = 4 * 1024 * 1024;

// Set while the application object is being made: a fatal message of Qt then means its platform could
// not start, which ends the program with this line (in the local encoding) in place of an abort.
std::atomic<bool> gStartingWindowSystem{false};
QByteArray& windowSystemFailure()
{
    static QByteArray line;
    return line;
}

void startMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && gStartingWindowSystem.load()) {
        GDebug::redirectQDebug(QtCriticalMsg, context, message);
        std::fputs(windowSystemFailure().constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    GDebug::redirectQDebug(type, context, message);
}

// The pipe through which a stop signal reaches the GUI thread: the handler writes the signal's number.
int gSignalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &number, 1);
    errno = savedErrno;
}

// SIGINT, SIGTERM and SIGHUP (the terminal the program was started from closing) end the program at
// once, as they did before, but through its own way out: the event loops return with 128 + the
// signal, a packing run still going is stopped, and the application object removes the program's
// temporary folder as it goes. Nothing is asked: no one may be there to answer.
void endOnStopSignals(QCoreApplication* application)
{
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [] {
        unsigned char number = 0;
        if (::read(gSignalPipe[0], &number, 1) == 1)
            QCoreApplication::exit(128 + number);
    });
    handleStopSignals(onStopSignal);
}

void addProgramOptions(GCommandLine* commandLine)
{
    commandLine->addOption(QCommandLineOption(
        EnableTrackingOption, QCoreApplication::translate("ProgramMain", "Switch the usage statistics on.")));
    commandLine->addOption(QCommandLineOption(
        DisableTrackingOption,
        QCoreApplication::translate("ProgramMain", "Switch the usage statistics off (wins over --enable-tracking).")));
    commandLine->addOption(QCommandLineOption(
        FlushSettingsOption,
        QCoreApplication::translate("ProgramMain", "Delete every setting of the program and exit.")));
    commandLine->addOption(QCommandLineOption(
        SelfCheckOption,
        QCoreApplication::translate("ProgramMain", "Print the folder of the installed files, name any that is missing "
                                                   "and exit (status 1 when one is).")));
    commandLine->addOption(QCommandLineOption(
        LogOption,
        QCoreApplication::translate("ProgramMain", "Write the diagnostic log to FILE (- for standard error) in place "
                                                   "of the program's own log file."),
        QStringLiteral("FILE")));
}

QString programName(char** argv)
{
    return QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
}

// The diagnostic log goes to the program's own file in its state folder, to the file "--log" names, or
// to standard error for "--log -". Returns the file, empty for standard error; throws when the file
// cannot be written, or may not be: a log is written only where it takes nothing's place (WrittenFile),
// never over a file the command line names, a model, an image or a project, whatever its name. Its start
// line goes in at once, so the next run knows the file for a log.
QString startLog(const GCommandLine& commandLine)
{
    const QStringList asked = commandLine.values(LogOption);
    if (!asked.isEmpty() && asked.last() == QLatin1String("-"))
        return QString();
    QString path;
    if (asked.isEmpty()) {
        const QString folder = CrashHandler::stateFolder(QCoreApplication::applicationName());
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/vellumix3d.log");
    } else {
        path = FileTools::absoluteFromCurrentFolder(asked.last());
    }
    // An empty file may be a texture of a model or project the command line names, which the window reads
    // only once it is open, or of a model opened later: the user's own empty file is taken only when the
    // command line names neither. Its own log in its own folder is its own.
    WrittenFile::EmptyFile empty = WrittenFile::EmptyFile::Taken;
    if (!asked.isEmpty())
        empty = commandLine.files().isEmpty() ? WrittenFile::EmptyFile::TakenIfOwn : WrittenFile::EmptyFile::Refused;
    bool started = false;
    const int log = WrittenFile::openLog(QStringLiteral("--log"), path, commandLine.files(), LogSizeLimit, empty,
                                         &started);
    if (!theLogServer()->appendTo(log, path, started ? GLogServer::StartLine::Written : GLogServer::StartLine::Append))
        throw FileError(QString::fromLocal8Bit(std::strerror(errno)), path, -1);
    return path;
}

QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// What the command line names that is neither a model nor a project, with the cause, worded as the
// packing program words it.
std::optional<FileError> refusalOf(const QString& file)
{
    const QFileInfo info(file);
    if (info.suffix().compare(QLatin1String("vx3d"), Qt::CaseInsensitive) == 0) {
        // A project that is not there is named with the rest, rather than in a box of its own.
        const QString reason = Project::whyNotProjectFile(file);
        if (reason.isEmpty())
            return std::nullopt;
        return FileError(reason, file, -1);
    }
    if (info.isDir())
        return FileError(QStringLiteral("a folder, not a model file (give the .fbx files in it)"), file, -1);
    return FileError(QStringLiteral("not a model file: only .fbx models and .vx3d projects are read"), file, -1);
}

int selfCheck()
{
    const QDir folder = GApplicationAddons::resourcesDirectory();
    TerminalText::print(stdout, {QStringLiteral("Resources: ") + QDir::cleanPath(folder.absolutePath())});
    int missing = 0;
    for (const QLatin1String file : RequiredResources) {
        if (!QFileInfo(folder.filePath(file)).isFile()) {
            TerminalText::print(stdout, {QStringLiteral("Missing: ") + file});
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

void applyTrackingSwitches(const GCommandLine& commandLine)
{
    if (commandLine.isSet(EnableTrackingOption))
        Metrics::instance()->setTrackingEnabled(true);
    if (commandLine.isSet(DisableTrackingOption))
        Metrics::instance()->setTrackingEnabled(false);
}

// "--flushsettings" and "--self-check" touch only files, so they run on a core application object: no
// platform plugin is loaded and no display is needed (a container, a build machine, a login over ssh).
// "--report-crash" wins over both, as it does with a display, and that needs a window.
bool needsNoWindow(const GCommandLine& commandLine)
{
    return (commandLine.isSet(FlushSettingsOption) || commandLine.isSet(SelfCheckOption))
           && !commandLine.isSet(GCommandLine::ReportCrashOption);
}

int runWithoutWindow(int& argc, char** argv, const GCommandLine& commandLine)
{
    QCoreApplication application(argc, argv);
    GApplicationAddons::setResourcesDirectory(resourcesFolder(QCoreApplication::applicationDirPath()));
    Metrics::createInstance(QString::fromLatin1(MetricsServiceId));
    applyTrackingSwitches(commandLine);
    int status = 0;
    if (commandLine.isSet(FlushSettingsOption)) {
        TerminalText::print(stdout, {QStringLiteral("Flushing all settings")});
        GSettings().flushSettings({});
    } else {
        status = selfCheck();
    }
    Metrics::deleteInstance();
    return status;
}

} // namespace

QString resourcesFolder(const QString& executableFolder)
{
    const QString forced = qEnvironmentVariable(qUtf8Printable(ResourcesVariable));
    if (!forced.isEmpty())
        return forced;
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/vellumix3d"));
}

QStringList modelFileArguments(const QStringList& arguments)
{
    QStringList models;
    for (const QString& argument : arguments) {
        if (QFileInfo(argument).suffix().toLower() == QLatin1String("fbx"))
            models.append(argument);
    }
    return models;
}

int runVellumix3D(int& argc, char** argv, const std::function<int(Vellumix3DApplication&)>& eventLoop)
{
    GApplicationAddons::basicInitialization();
    theDependencyRegistry()->setConstructorWith1ParameterForRole<GUrlProvider, GUrlProvider, QString>(
        GApplicationAddons::di_UrlProvider);
    // The application object keeps the updater it builds through this role for its whole life.
    theDependencyRegistry()->setConstructorWith1ParameterForRole<QObject, WindowsUpdater, QObject*>(
        GApplication::di_Updater);
    // What "--report-crash" offers, from inside the application object's constructor.
    FeedbackDialog::registerCrashReporter();
    theLogServer()->setGlobalLogLevel(0x7fffffff);

    // The command line is read before the application object exists, so that "--help" and "--version"
    // answer without a display.
    QCoreApplication::setApplicationName(QString::fromLatin1(Vellumix3DApplication::Name));
    QCoreApplication::setOrganizationName(QString::fromLatin1(Vellumix3DApplication::OrganizationName));
    QCoreApplication::setApplicationVersion(GApplication::versionNumber());
    GCommandLine* commandLine = GCommandLine::instance();
    addProgramOptions(commandLine);
    switch (commandLine->parse(argumentList(argc, argv))) {
    case GCommandLine::Outcome::ShowHelp:
        TerminalText::print(stdout, commandLine->helpLines());
        return 0;
    case GCommandLine::Outcome::ShowVersion:
        TerminalText::print(stdout, {GCommandLine::versionText()});
        return 0;
    case GCommandLine::Outcome::Error:
        TerminalText::print(stderr,
                            {commandLine->errorText(),
                             QCoreApplication::translate("ProgramMain", "Try '%1 --help'.").arg(programName(argv))});
        return 1;
    case GCommandLine::Outcome::Run:
        break;
    }
    // The log is for developers: the terminal gets only the program's own lines unless "--log -" asks.
    QString logFile;
    try {
        logFile = startLog(*commandLine);
    } catch (const FileError& error) {
        if (commandLine->isSet(LogOption)) {
            QStringList lines = error.lines();
            lines.first().prepend(programName(argv) + QStringLiteral(": "));
            TerminalText::print(stderr, lines);
            return 1;
        }
        // A home that cannot be written keeps no log rather than filling the terminal with it.
        theLogServer()->setGlobalLogLevel(0);
    }
    if (needsNoWindow(*commandLine))
        return runWithoutWindow(argc, argv, *commandLine);
    // Qt would abort once the application object looks for the display; the packing program needs none.
    const QStringList platforms = commandLine->values(QStringLiteral("platform"));
    const QString platform = platforms.isEmpty() ? QString() : platforms.last();
    const QStringList displays = commandLine->values(QStringLiteral("display"));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (DisplayCheck::displayMissing(platform, !displays.isEmpty(), environment)) {
        TerminalText::print(stderr, {QCoreApplication::translate(
                                         "ProgramMain", "%1: no display to show a window on (neither DISPLAY nor "
                                                        "WAYLAND_DISPLAY is set); vellumix3d-pack packs without one")
                                         .arg(programName(argv))});
        return 1;
    }
    const QStringList unreachable = DisplayCheck::unreachableDisplays(
        platform, displays.isEmpty() ? QString() : displays.last(), environment);
    if (!unreachable.isEmpty()) {
        const QString line =
            unreachable.size() == 1
                ? QCoreApplication::translate("ProgramMain",
                                              "%1: the display %2 could not be reached; vellumix3d-pack packs "
                                              "without one")
                : QCoreApplication::translate("ProgramMain",
                                              "%1: none of the displays %2 could be reached; vellumix3d-pack packs "
                                              "without one");
        TerminalText::print(stderr, {line.arg(programName(argv), unreachable.join(QStringLiteral(", ")))});
        return 1;
    }
    // A display that answers can still fail Qt's platform (a plugin or a library missing): said in one line
    // too, with where the reason was logged.
    const QString failure =
        logFile.isEmpty()
            ? QCoreApplication::translate("ProgramMain",
                                          "%1: the window system could not be started; vellumix3d-pack packs "
                                          "without one")
                  .arg(programName(argv))
            : QCoreApplication::translate("ProgramMain",
                                          "%1: the window system could not be started (the log %2 says why); "
                                          "vellumix3d-pack packs without one")
                  .arg(programName(argv), logFile);
    windowSystemFailure() = TerminalText::lines({failure}).toLocal8Bit();
    qInstallMessageHandler(startMessage);
    // Model files go to the first window; the application object opens the projects as documents.
    const QStringList modelFiles = commandLine->takeFiles(
        [](const QString& file) { return !modelFileArguments({file}).isEmpty(); });
    QList<FileError> refused = commandLine->refusedFiles();
    for (const QString& file : commandLine->takeFiles([](const QString& file) { return refusalOf(file).has_value(); }))
        refused.append(*refusalOf(file));

    int status = 0;
    {
        gStartingWindowSystem = true;
        Vellumix3DApplication application(argc, argv);
        gStartingWindowSystem = false;
        endOnStopSignals(&application);
        GApplicationAddons::setResourcesDirectory(resourcesFolder(QCoreApplication::applicationDirPath()));

        Metrics::createInstance(QString::fromLatin1(MetricsServiceId));
        applyTrackingSwitches(*commandLine);

        application.setFilesForFirstWindow(modelFiles, refused);

        status = eventLoop ? eventLoop(application) : QApplication::exec();
        Metrics::deleteInstance();
    }
    // A packing run stopped by a signal may leave a long call's work to end on its own, which may still
    // hand pieces of a fill to Qt's global pool: the static destructors would take the pool down under
    // it. The program ends without them then; the log flushes every record as it is written.
    if (stoppableWorkLeftRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace vx
