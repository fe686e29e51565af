// vellumix3d-pack: the whole packing run without a window, timed.
//
//   vellumix3d-pack [options] MODEL.fbx...    a new project with these models
//   vellumix3d-pack [options] PROJECT.vx3d    a saved project with its own output settings
//
// Options set the output folder, image format, maximum atlas size, mesh distance and embedding; they
// override a project's own values. Every argument is checked before anything is loaded. The job runs on
// a thread of the global pool as the window runs it, while this thread prints its progress. At the end:
// the load warnings, the textures copied unchanged and why, the time of each phase, the sheets with their
// sizes and what their islands take, the ratios, the files written, wall time and peak memory, and last
// the total atlas area against the total source texture area.
#include "export/Exporter.h"
#include "export/OutputFiles.h"
#include "export/OutputFolder.h"
#include "export/PackerJob.h"
#include "model/project/DataModelReader.h"
#include "model/project/DataModelWriter.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/project/WrittenFile.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Scene.h"
#include "model/scene/SceneFbx.h"
#include "packer/PackerInputShape.h"
#include "packer/ShapePacker.h"
#include "packing_program/PackingArguments.h"
#include "packing_program/ProgressLines.h"
#include "packing_report/PackingReport.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GFileName.h"
#include "qel_tools/core/GLogServer.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StopSignals.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/property/PropertyDescription.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QSharedPointer>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace vx {

namespace {

// The signal (SIGINT, SIGTERM, SIGHUP when the terminal closes, or SIGPIPE when the reader of the
// output has gone) that asked the program to stop, 0 while none has. The handler only sets it; the run
// asks it between its steps and removes what it wrote before it ends.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void requestStop(int signal)
{
    gStopSignal.store(signal);
}

class StopRequested : public IAbortCheck
{
public:
    int shouldAbort() const override { return gStopSignal.load(); }
};

// Ends the program with the exit status of a program ended by a signal, as shells report it. The
// models it loaded are not taken apart first (for millions of polygons that takes longer than a stop
// may); the one folder of its own it made, where embedded media were extracted, is removed. A stop that
// came once the run had moved its output into place (while its report was made) says so.
int stopped(std::shared_ptr<OutputFolder>* outputFolder = nullptr, bool outputWritten = false)
{
    // The output folder opened before the models were read lets go of its lock and the folders it made.
    if (outputFolder)
        outputFolder->reset();
    TerminalText::print(stderr, {PackingArguments::programName()
                                 + (outputWritten ? QStringLiteral(": stopped; the run had written its output")
                                                  : QStringLiteral(": stopped; the output folder is as it was"))});
    std::fflush(stdout);
    GraphicsModelFileFbx::clearTempDirectory();
    std::_Exit(128 + gStopSignal.load());
}

// Qt's own messages ("XDG_RUNTIME_DIR not set") are log lines like ours; a fatal one still says why the
// program ends.
void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        TerminalText::print(stderr, {PackingArguments::programName() + QStringLiteral(": ") + message});
    }
    GDebug::redirectQDebug(type, context, message);
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Every line of the program's output passes here, and every line of its failures through fail(): the
// names in them are printed with their control characters escaped.
void say(const QStringList& lines)
{
    TerminalText::print(out(), lines);
}

void say(const QString& line)
{
    say(QStringList{line});
}

// Prints the failure's lines, the first after the program's name.
int fail(QStringList lines)
{
    if (lines.isEmpty())
        lines.append(QString());
    lines.first().prepend(PackingArguments::programName() + QStringLiteral(": "));
    TerminalText::print(stderr, lines);
    return 1;
}

int fail(const Error& error)
{
    return fail(error.lines());
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QString seconds(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0, 'f', 2);
}

// Loads one model file within the project's budget, saying which and how long it took; throws its load
// error (file, cause, offset) or the budget's.
void loadModel(GraphicsModelFile* file, const QString& path, int index, int count, Project::LoadBudget& budget)
{
    say(QStringLiteral("loading %1/%2 %3 ...")
            .arg(QString::number(index), QString::number(count), TerminalText::shownName(path)));
    QElapsedTimer timer;
    timer.start();
    budget.checkBefore(path);
    // The read and the load's own search for missing textures end on a stop request too.
    static const StopRequested stop;
    if (!file->load(path, &stop)) {
        if (file->loadStopped())
            throw LoadStopped(path);
        if (file->loadError())
            throw *file->loadError();
        throw FileError(QStringLiteral("cannot be loaded"), path, -1);
    }
    budget.count(*file);
    const Scene* scene = file->scene();
    // Every texture the model names counts: those of no texture type are copied unchanged as well, and the
    // line says why they are of none.
    const auto* fbxScene = dynamic_cast<const SceneFbx*>(scene);
    const QList<fbxscene::FileTexture*> ofNoType = fbxScene ? fbxScene->texturesOfNoType()
                                                            : QList<fbxscene::FileTexture*>();
    QStringList reasons;
    QHash<QString, int> counts;
    for (const fbxscene::FileTexture* texture : ofNoType) {
        const QString reason = fbxScene->whyOfNoType(texture);
        if (!counts.contains(reason))
            reasons.append(reason);
        ++counts[reason];
    }
    for (QString& reason : reasons)
        reason = QString::number(counts.value(reason)) + QLatin1Char(' ') + reason;
    say(QStringLiteral("loaded %1 in %2 s: %3 meshes, %4 materials, %5 textures%6")
            .arg(TerminalText::shownName(file->filename(true)), seconds(timer.elapsed()),
                 QString::number(scene->meshes().size()), QString::number(scene->allMaterials().size()),
                 QString::number(scene->allTextures().size() + ofNoType.size()),
                 ofNoType.isEmpty() ? QString()
                                    : QStringLiteral(" (%1 of no texture type: %2)")
                                          .arg(QString::number(ofNoType.size()), reasons.join(QStringLiteral(", ")))));
}

// The file --log names. It is opened and judged before any model is read (a file the run makes holds the
// start line from then on, so that a run killed meanwhile leaves a log the next run takes); its records are
// held in memory until the run knows every file it reads, the textures its models name included, and it is
// written only once it is judged again against all of them: an empty texture of the run is never written
// into. A run that ends before every model named is loaded (a failure, a stop) does not know every texture,
// and takes no empty file it did not make.
class LogFile
{
public:
    // `inputs` (models, or the project when `namesProject`) and `project` (as loading fills it) say what the
    // run reads.
    void open(const QString& path, const QStringList& readFiles, const QStringList& inputs, bool namesProject,
              const QSharedPointer<Project>* project)
    {
        mFd = WrittenFile::openLogUnwritten(QStringLiteral("--log"), path, readFiles, &mMade);
        mPath = path;
        mInputs = inputs;
        mNamesProject = namesProject;
        mProject = project;
        theLogServer()->holdRecords();
        theLogServer()->setGlobalLogLevel(GLogServer::AllLevels);
    }

    // Writes the held records, and what follows, to the file, unless it is one the run reads; throws that
    // refusal, the file as it was.
    void release()
    {
        if (mFd < 0)
            return;
        const int fd = std::exchange(mFd, -1);
        QStringList readFiles = mInputs;
        if (mProject && *mProject)
            readFiles += WrittenFile::filesReadBy(**mProject);
        try {
            WrittenFile::confirmLog(QStringLiteral("--log"), mPath, fd, readFiles, kNeverEmptied,
                                    mMade || everyModelLoaded() ? WrittenFile::EmptyFile::Taken
                                                                : WrittenFile::EmptyFile::Refused);
            // Each run writes the log anew, its start line over the earlier run's: never empty meanwhile.
            if (!GLogServer::startAnew(fd))
                throw FileError(QString::fromLocal8Bit(std::strerror(errno)), mPath, -1);
        } catch (...) {
            theLogServer()->setGlobalLogLevel(0);
            theLogServer()->dropHeld();
            // A file this run made goes again: a texture named so was not there.
            if (mMade)
                WrittenFile::removeMadeLog(mPath, fd);
            ::close(fd);
            throw;
        }
        // appendTo closes the descriptor it cannot write to; a file this run made is known by a copy of it.
        const int made = mMade ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        const bool written = theLogServer()->appendTo(fd, mPath, GLogServer::StartLine::Written);
        const int cause = errno;
        if (!written) {
            theLogServer()->setGlobalLogLevel(0);
            // Cut inside a record, the file the run made goes again: the run stops before its outputs.
            if (made >= 0)
                WrittenFile::removeMadeLog(mPath, made);
        }
        if (made >= 0)
            ::close(made);
        if (!written)
            throw FileError(QString::fromLocal8Bit(std::strerror(cause)), mPath, -1);
    }

private:
    bool everyModelLoaded() const
    {
        if (!mProject || !*mProject)
            return false;
        const QList<GraphicsModelFile*> files = (*mProject)->graphicsModelFiles(true);
        if (!mNamesProject && files.size() < mInputs.size())
            return false;
        return std::all_of(files.cbegin(), files.cend(), [](const GraphicsModelFile* file) { return file->scene(); });
    }

    // Emptied by startAnew, not by confirmLog, which would leave it empty for a moment.
    static constexpr qint64 kNeverEmptied = std::numeric_limits<qint64>::max();

    int mFd = -1;
    bool mMade = false;
    QString mPath;
    QStringList mInputs;
    bool mNamesProject = false;
    const QSharedPointer<Project>* mProject = nullptr;
};

LogFile& theLogFile()
{
    static LogFile log;
    return log;
}

// On the way out after a failure or a stop: the log takes its records where it may, or says why not.
void releaseLogOnTheWayOut()
{
    try {
        theLogFile().release();
    } catch (const Error& error) {
        QStringList lines = error.lines();
        lines.first().prepend(PackingArguments::programName() + QStringLiteral(": "));
        TerminalText::print(stderr, lines);
    }
}

// The files the options name are the user's, not the run's output: inside the output folder (`folder`,
// when the run has one) the run would meet a file none of its runs wrote there. Refused before the folder
// is opened or a model read; then the log is opened, judged as the file it is (LogFile), never one of
// `readFiles`.
void startOptionFiles(const PackingArguments& arguments, const std::optional<QString>& folder,
                      const QStringList& readFiles, const QSharedPointer<Project>* project)
{
    std::optional<QString> log = arguments.logFile();
    if (log == QLatin1String("-"))
        log.reset();
    const QString outputPath = folder ? Exporter::outputFolderPath(*folder) : QString();
    for (const auto& [option, path] : {std::pair(QStringLiteral("--save-project"), arguments.saveProject()),
                                       std::pair(QStringLiteral("--log"), log)}) {
        if (path && folder && OutputFiles::isInsideFolder(*path, outputPath)) {
            throw FileError(QStringLiteral("%1 names a file inside the output folder, which holds what the run "
                                           "writes; name a file outside it")
                                .arg(option),
                            *path, -1);
        }
    }
    if (!log)
        return;
    theLogFile().open(*log, readFiles, arguments.inputs(), arguments.isProject(), project);
}

// Nothing here is undone, and every step of a list's undo history keeps a copy of the whole list: kept,
// the steps of N models would hold memory growing as N².
void keepNoUndoHistory(Project& project)
{
    project.undoStack()->clear();
    project.undoStack()->setUndoLimit(1);
}

// The project to pack: a saved one with its model files loaded, or a new one holding the models. A stop
// request ends the loading between two models; the caller asks for it. The output folder, when one is
// named, is opened, locked and checked before any model is read, and given back in `outputFolder`. The
// project is held in `loading` from the start, so that a failure knows which models and textures were read.
QSharedPointer<Project> loadProject(const PackingArguments& arguments, std::shared_ptr<OutputFolder>* outputFolder,
                                    QSharedPointer<Project>* loading)
{
    const QStringList inputs = arguments.inputs();
    Project::LoadBudget budget;
    if (arguments.isProject()) {
        DataModelReader reader;
        const QString& projectFile = inputs.first();
        QSharedPointer<Project> project;
        try {
            const StopRequested stop;
            project = reader.readFromFile(projectFile, &stop);
        } catch (const AbortedError&) {
            throw LoadStopped(projectFile);
        }
        *loading = project;
        keepNoUndoHistory(*project);
        const QList<GraphicsModelFile*> files = project->graphicsModelFiles(true);
        for (int i = 0; i < files.size(); ++i) {
            if (files.at(i)->filename(false).isEmpty())
                throw FileError(QStringLiteral("model file %1 is named by an empty path").arg(i + 1), projectFile, -1);
        }
        const QString folder = arguments.outputDirectory().value_or(project->outputSettings()->outputDirectory());
        QStringList paths;
        for (const GraphicsModelFile* file : files)
            paths.append(file->filename(false));
        try {
            Exporter::checkModelsGiven(paths);
        } catch (const Error& error) {
            throw FileError(error, projectFile, -1);
        }
        Exporter::checkModelNames(paths);
        // A project may come from anyone: where it has the run write is said before anything is written.
        if (!arguments.outputDirectory() && !namesNothing(folder))
            say(QStringLiteral("output folder %1, named by the project %2")
                    .arg(TerminalText::shownName(Exporter::outputFolderPath(folder)),
                         TerminalText::shownName(projectFile)));
        startOptionFiles(arguments, namesNothing(folder) ? std::nullopt : std::optional<QString>(folder),
                         QStringList{projectFile} + paths, loading);
        // The project's folder is refused where the kernel refuses it, as `-o` is (openOutputFolder).
        if (!namesNothing(folder))
            *outputFolder = Exporter::openOutputFolder(folder, paths);
        for (int i = 0; i < files.size() && gStopSignal.load() == 0; ++i) {
            try {
                if (!files.at(i)->scene())
                    loadModel(files.at(i), files.at(i)->filename(false), i + 1, int(files.size()), budget);
            } catch (const FileError&) {
                throw;
            } catch (const LoadStopped&) {
                throw;
            } catch (const Error& error) {
                throw FileError(error, projectFile, -1);
            }
        }
        return project;
    }
    // An output folder that is a model's own folder, and two models saved under one name, are refused
    // before any model is read.
    Exporter::checkModelNames(inputs);
    startOptionFiles(arguments, arguments.outputDirectory(), inputs, loading);
    if (const auto folder = arguments.outputDirectory())
        *outputFolder = Exporter::openOutputFolder(*folder, inputs);
    auto project = QSharedPointer<Project>::create();
    *loading = project;
    keepNoUndoHistory(*project);
    for (int i = 0; i < inputs.size() && gStopSignal.load() == 0; ++i) {
        auto* file = new GraphicsModelFile(project.data());
        try {
            loadModel(file, inputs.at(i), i + 1, int(inputs.size()), budget);
        } catch (...) {
            // A model read whole and then refused (over the budget) names its textures: the log is judged
            // against them as well.
            if (file->scene())
                project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
            else
                delete file;
            throw;
        }
        project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    }
    return project;
}

#ifdef VX_WITH_WRITE_SEAM
// Only in the program the tests build beside the installed one, never in that: VX_TEST_WRITE_SEAM="STEP:WHAT"
// does WHAT at that step of every judged write ("resolve", "created", "sync", "replace" or "linked"), as another
// process may: "link:NAME:TARGET" makes NAME a link to TARGET, "touch:NAME" renews NAME's times, "chmod:NAME"
// gives NAME its mode again ("chmod:NAME:MODE" the octal MODE), "hardlink:NAME:OTHER" gives NAME's file the name
// OTHER too, and "wait" says "waiting" on standard error and waits there until the program is ended. For the
// calls a write lets a test answer, "access:fail:ERRNO" and "dirsync:fail:ERRNO" make the write check or the
// folder's sync fail with that errno.
void installWriteSeam()
{
    const QStringList seam = qEnvironmentVariable("VX_TEST_WRITE_SEAM").split(QLatin1Char(':'));
    if (seam.size() < 2)
        return;
    const QString& at = seam.at(0);
    if (at == QLatin1String("access") || at == QLatin1String("dirsync")) {
        const FileTools::WriteCall failing = at == QLatin1String("access") ? FileTools::WriteCall::AccessCheck
                                                                           : FileTools::WriteCall::FolderSync;
        const int error = seam.value(2).toInt();
        FileTools::setWriteFailure([failing, error](FileTools::WriteCall call) { return call == failing ? error : 0; });
        return;
    }
    const FileTools::WriteStep step = at == QLatin1String("resolve")   ? FileTools::WriteStep::BeforeNameResolved
                                      : at == QLatin1String("created") ? FileTools::WriteStep::Created
                                      : at == QLatin1String("sync")    ? FileTools::WriteStep::Syncing
                                      : at == QLatin1String("linked")  ? FileTools::WriteStep::Linked
                                                                       : FileTools::WriteStep::BeforeReplacing;
    const QString& what = seam.at(1);
    const QByteArray name = seam.size() > 2 ? QFile::encodeName(seam.at(2)) : QByteArray();
    const QByteArray other = seam.size() > 3 ? QFile::encodeName(seam.at(3)) : QByteArray();
    FileTools::setWriteSeam([step, what, name, other](FileTools::WriteStep now, const QString&) {
        if (now != step)
            return;
        struct stat info
        {
        };
        bool done = true;
        if (what == QLatin1String("link")) {
            ::unlink(name.constData());
            done = ::symlink(other.constData(), name.constData()) == 0;
        } else if (what == QLatin1String("touch")) {
            done = ::utimensat(AT_FDCWD, name.constData(), nullptr, 0) == 0;
        } else if (what == QLatin1String("chmod")) {
            done = ::stat(name.constData(), &info) == 0
                   && ::chmod(name.constData(),
                              other.isEmpty() ? info.st_mode & 07777 : mode_t(other.toUInt(nullptr, 8)))
                          == 0;
        } else if (what == QLatin1String("hardlink")) {
            done = ::link(name.constData(), other.constData()) == 0;
        } else if (what == QLatin1String("wait")) {
            std::fputs("waiting\n", stderr);
            std::fflush(stderr);
            for (;;)
                ::pause();
        }
        if (!done)
            std::abort();
    });
}
#endif

} // namespace

} // namespace vx

int main(int argc, char* argv[])
{
    using namespace vx;
    // The log is what the libraries note for developers; the output holds the program's own lines, and
    // --log sends the log to a file or to standard error.
    theLogServer()->setGlobalLogLevel(0);
    qInstallMessageHandler(qtMessage);
    // No display is needed: images are drawn in memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    handleStopSignals(requestStop, true);
#ifdef VX_WITH_WRITE_SEAM
    installWriteSeam();
#endif
    QCoreApplication::setApplicationName(PackingArguments::programName());
    QCoreApplication::setApplicationVersion(PackingArguments::version());
    // Textures of 8k and more exceed Qt's default guard against huge images; memory is checked
    // where images are allocated.
    QImageReader::setAllocationLimit(1024);

    PackingArguments arguments;
    try {
        PackingArguments::checkEncoding(argc, argv);
        arguments = PackingArguments::parse(QCoreApplication::arguments());
    } catch (const Error& error) {
        return fail(error);
    }
    if (arguments.helpRequested()) {
        // The program's own text, its lines its own.
        out() << PackingArguments::helpText() << Qt::flush;
        return 0;
    }
    if (arguments.versionRequested()) {
        say(PackingArguments::versionText());
        return 0;
    }
    // A log to a file starts once the files the options name are judged (startOptionFiles).
    if (arguments.logFile() == QLatin1String("-"))
        theLogServer()->setGlobalLogLevel(GLogServer::AllLevels);
    // What runs killed earlier (SIGKILL, a crash) left of their own under the temporary folder.
    GraphicsModelFileFbx::removeLeftoverTempDirectories();

    QElapsedTimer wall;
    wall.start();
    QSharedPointer<Project> project;
    std::shared_ptr<OutputFolder> outputFolder;
    try {
        if (const auto threads = arguments.threads())
            QThreadPool::globalInstance()->setMaxThreadCount(*threads);
        project = loadProject(arguments, &outputFolder, &project);
        if (gStopSignal.load() != 0) {
            releaseLogOnTheWayOut();
            return stopped(&outputFolder);
        }
        // Every file the run reads is known now.
        theLogFile().release();
        OutputSettings* settings = project->outputSettings();
        if (const auto folder = arguments.outputDirectory())
            settings->setOutputDirectory(*folder);
        else if (settings->outputDirectory().isEmpty())
            throw FileError(QStringLiteral("the project names no output folder: give one with --output DIR"),
                            arguments.inputs().constFirst(), -1);
        if (const auto format = arguments.format())
            settings->setImageFormat(*format);
        if (const auto quality = arguments.quality())
            settings->setImageQuality(*quality);
        if (const auto size = arguments.maxSize())
            settings->setMaxTextureSize(*size);
        if (const auto distance = arguments.meshDistance())
            settings->setMeshDistance(*distance);
        if (arguments.embed())
            settings->setEmbedMedia(true);
        settings->checkValues();
        if (const auto path = arguments.saveProject()) {
            // Checked again now that the textures the models name are known; what is written is the file
            // judged, whatever its name leads to by then.
            const FileTools::FileIdentity judged = WrittenFile::check(
                QStringLiteral("--save-project"), *path, WrittenFile::Use::Project,
                arguments.inputs() + WrittenFile::filesReadBy(*project));
            const QStringList notes = DataModelWriter().saveAs(project.data(), *path, judged);
            say(QStringLiteral("saved ") + TerminalText::shownName(project->filename()->value().path()));
            say(Exporter::warningLines(notes));
        }
    } catch (const LoadStopped&) {
        releaseLogOnTheWayOut();
        return stopped(&outputFolder);
    } catch (const Error& error) {
        releaseLogOnTheWayOut();
        if (!outputFolder)
            return fail(error);
        // The folder was opened before the failure: what opening it did is told all the same.
        Error told(error.lines());
        Exporter::noteFolderWarnings(told, *outputFolder, outputFolder->takeWarnings());
        return fail(told);
    }
    if (gStopSignal.load() != 0)
        return stopped(&outputFolder);
    const qint64 loadMs = wall.elapsed();
    const OutputSettings* settings = project->outputSettings();
    say(QStringLiteral("settings: %1, max %2, distance %3 px, embed %4, %5 threads")
            .arg(settings->imageFormat(), QString::number(settings->maxTextureSize()),
                 QString::number(settings->meshDistance()),
                 settings->embedMedia() ? QStringLiteral("on") : QStringLiteral("off"),
                 QString::number(QThreadPool::globalInstance()->maxThreadCount())));
    say(Exporter::warningLines(PackingReport::modelWarnings(*project)));

    // The job lives on a pool thread like the window's; its progress crosses back to this thread.
    QStringList failure;
    StopRequested stopRequested;
    QList<qint64> phases;
    PackingReport report;
    QObject receiver;
    ProgressLines lines(out());
    QTimer tick;
    tick.setInterval(int(ProgressLines::kIntervalMs));
    QObject::connect(&tick, &QTimer::timeout, &receiver, [&wall, &lines] { lines.tick(wall.elapsed()); });
    tick.start();
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &app, &QCoreApplication::quit);
    bool outputWritten = false;
    watcher.setFuture(QtConcurrent::run([&]() {
        PackerJob job;
        job.setAbortCheck(&stopRequested);
        job.setOutputFolder(std::exchange(outputFolder, {}));
        QObject::connect(&job, &PackerJob::progress, &receiver, [&wall, &lines](int percent, const QString& text) {
            lines.report(wall.elapsed(), percent, text);
        });
        try {
            job.run(project);
            phases = job.phaseMilliseconds();
            outputWritten = true;
            report = PackingReport(job, *project);
        } catch (const PackingTooLargeError& error) {
            const PropertyDescriptionInt* sizes = OutputSettings::maxTextureSizeDesc();
            failure = error.textLines(QStringLiteral("Try to increase maximum texture size with --max-size N "
                                                     "(now %1, at most %2).")
                                          .arg(QString::number(project->outputSettings()->maxTextureSize()),
                                               QString::number(sizes->maximum())),
                                      QStringLiteral("with --mesh-distance N"));
        } catch (const Error& error) {
            failure = error.lines();
        } catch (const std::exception& error) {
            failure = QStringList{QString::fromLocal8Bit(error.what())};
        }
    }));
    app.exec();
    // Progress still queued behind the finish, and the last report of the last step.
    QCoreApplication::processEvents();
    tick.stop();
    lines.flush();

    if (gStopSignal.load() != 0 && !failure.isEmpty())
        return stopped(nullptr, outputWritten);
    if (!failure.isEmpty())
        return fail(failure);
    say(Exporter::warningLines(report.runWarnings()));

    if (phases.size() == 4) {
        say(QStringLiteral("phases (s): open %1, load %2, prepare %3, pack %4, export %5")
                .arg(seconds(loadMs), seconds(phases.at(0)), seconds(phases.at(1)), seconds(phases.at(2)),
                     seconds(phases.at(3))));
    }
    say(report.resultLines());
    say(QStringLiteral("wall %1 s, peak memory %2 MB").arg(seconds(wall.elapsed()), QString::number(peakMegabytes())));
    say(report.atlasAreaLine());
    return 0;
}
