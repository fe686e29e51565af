// packing_job: the whole packing run without a window, timed.
//
//   packing_job [options] MODEL.fbx...        a new project with these models
//   packing_job [options] PROJECT.vx3d        a saved project with its own output settings
//
// Options set the output folder, image format, maximum atlas size, mesh distance and embedding; they
// override a project's own values. The job runs on a thread of the global pool as the window runs it,
// while this thread prints its progress. At the end: the time of each phase, the sheets with their
// sizes, the pack ratio, the files written, wall time and peak memory.
#include "export/PackerJob.h"
#include "packer/PackerInputShape.h"
#include "project/DataModelReader.h"
#include "project/DataModelWriter.h"
#include "project/OutputSettings.h"
#include "project/Project.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "scene/GraphicsModelFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QSharedPointer>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <exception>
#include <optional>

namespace {

// The signal (SIGINT, SIGTERM) that asked the program to stop, 0 while none has. The handler only
// sets it; the run asks it between its steps and removes what it wrote before it ends.
std::atomic<int> gStopSignal{0};
// A handler may interrupt the very thread that is using the flag. An atomic built on a lock could
// then deadlock, so the build stops on a platform where int is not lock-free.
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

// Only the atomic store happens here, since little else is allowed inside a signal handler. A
// second signal overwrites the first, so the number kept is that of the latest one.
extern "C" void requestStop(int signal)
{
    gStopSignal.store(signal);
}

// Replaces the default action, which would kill the process at once. From here on SIGINT and
// SIGTERM only take effect where gStopSignal is read: in main after loading, in the job through
// StopRequested, and in main after the job.
void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are restarted where the system supports it, so a read
    // or write in progress does not fail with EINTR merely because a stop was asked for.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Hands the stop flag to the job. The result is the signal number itself, so 0 means go on and any
// other value means abort. The pool thread calls it while the handler may be storing, which the
// atomic permits.
class StopRequested : public IAbortCheck
{
public:
    int shouldAbort() const override { return gStopSignal.load(); }
};

// The exit status of a program ended by a signal, as shells report it.
int stopped()
{
    QTextStream(stderr) << "packing_job: stopped; the output folder is as it was" << Qt::endl;
    // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. Call this only once the flag is set,
    // otherwise the status would be a bare 128.
    return 128 + gStopSignal.load();
}

// One shared stream, created on first use. QTextStream has no locking, so writes must stay on the
// main thread; the progress lambda keeps to that by running in the context of an object that lives
// there.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Returns the exit status so that main can report and leave in one statement.
int fail(const QString& message)
{
    QTextStream(stderr) << "packing_job: " << message << Qt::endl;
    return 1;
}

// Every file below a folder, relative to it, in name order.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order, so sorting is what makes the listings of two runs
    // comparable.
    files.sort();
    return files;
}

long peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, hence one division to reach megabytes. It is the peak
    // over the whole life of the process, loading included.
    return usage.ru_maxrss / 1024;
}

// Keeps an absent option apart from a given one: nullopt leaves the project's own value alone,
// while text that is no integer throws. With "--max-size 4k" toInt fails and the message names
// max-size, the last of the option's names. Ranges are not checked here.
std::optional<int> wholeNumber(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("--%1 needs a whole number, not \"%2\"").arg(option.names().constLast(),
                                                                               parser.value(option)));
    return value;
}

// The project to pack: a saved one with its model files loaded, or a new one holding the models.
QSharedPointer<Project> loadProject(const QStringList& inputs)
{
    // Only a single input is taken as a saved project. With two or more inputs each one goes down
    // the model path below, whatever its suffix.
    if (inputs.size() == 1 && inputs.first().endsWith(QLatin1String(".vx3d"), Qt::CaseInsensitive)) {
        DataModelReader reader;
        QSharedPointer<Project> project = reader.readFromFile(QFileInfo(inputs.first()).absoluteFilePath());
        for (GraphicsModelFile* file : project->graphicsModelFiles(true)) {
            // A file that already has its scene after reading is not loaded again.
            if (!file->scene() && !file->load(file->filename(false)))
                throw Error(QStringLiteral("Failed to load file %1").arg(file->filename(false)));
            out() << "loaded " << file->filename(false) << Qt::endl;
        }
        return project;
    }
    auto project = QSharedPointer<Project>::create();
    for (const QString& input : inputs) {
        const QString path = QFileInfo(input).absoluteFilePath();
        auto* file = new GraphicsModelFile(project.data());
        if (!file->load(path)) {
            // The file joins the project only after a successful load, so a failed one is deleted
            // here before the throw.
            delete file;
            throw Error(QStringLiteral("Failed to load file %1").arg(path));
        }
        project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
        out() << "loaded " << path << Qt::endl;
    }
    return project;
}

// Two decimals, so 1500 ms prints as "1.50".
QString seconds(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0, 'f', 2);
}

} // namespace

// Runs in three stages: read the options and build the project, run the job on a pool thread while
// this thread serves the event loop, then print the results. Errors of the first stage end the
// program before any packing starts. Exit status is 0 on success, 1 on failure and 128 plus the
// signal number after a stop.
int main(int argc, char* argv[])
{
    // No display is needed: images are drawn in memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installStopHandlers();
    QCoreApplication::setApplicationName(QStringLiteral("packing_job"));
    // Textures of 8k and more exceed Qt's default guard against huge images; memory is checked
    // where images are allocated.
    QImageReader::setAllocationLimit(1024);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Packs the textures of 3D model files into atlases and "
                                                    "prints how long each phase took."));
    parser.addHelpOption();
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Folder for the atlases and models."), QStringLiteral("DIR"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("Atlas image format: png, jpeg, tiff or tga."),
                                          QStringLiteral("FORMAT"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"), QStringLiteral("JPEG quality (1-100)."),
                                           QStringLiteral("N"));
    const QCommandLineOption maxSizeOption(QStringLiteral("max-size"),
                                           QStringLiteral("Largest atlas side in pixels (a power of two)."),
                                           QStringLiteral("N"));
    const QCommandLineOption distanceOption(QStringLiteral("mesh-distance"),
                                            QStringLiteral("Pixels kept free between packed shapes."),
                                            QStringLiteral("N"));
    const QCommandLineOption embedOption(QStringLiteral("embed"),
                                         QStringLiteral("Embed the atlases in the saved model files."));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Threads of the pool (default: one per core)."),
                                           QStringLiteral("N"));
    const QCommandLineOption saveOption(QStringLiteral("save-project"),
                                        QStringLiteral("Also save the project with these settings, to run it again."),
                                        QStringLiteral("FILE"));
    parser.addOptions({outputOption, formatOption, qualityOption, maxSizeOption, distanceOption, embedOption,
                       threadsOption, saveOption});
    parser.addPositionalArgument(QStringLiteral("INPUT"),
                                 QStringLiteral("FBX model files, or one .vx3d project file."),
                                 QStringLiteral("INPUT..."));
    // Does not return for --help or for a malformed command line: it prints its message and exits
    // the process.
    parser.process(app);

    const QStringList inputs = parser.positionalArguments();
    if (inputs.isEmpty())
        return fail(QStringLiteral("need model files or a project file (see --help)"));

    QElapsedTimer wall;
    wall.start();
    QSharedPointer<Project> project;
    try {
        if (const auto threads = wholeNumber(parser, threadsOption)) {
            if (*threads < 1)
                throw Error(QStringLiteral("--threads needs at least 1"));
            // Set before loading so that it holds for any later use of the global pool. The
            // packing job itself occupies one of these threads.
            QThreadPool::globalInstance()->setMaxThreadCount(*threads);
        }
        project = loadProject(inputs);
        OutputSettings* settings = project->outputSettings();
        // The option wins over the project's folder, and one of the two must exist. The path is
        // made absolute against the working directory.
        if (parser.isSet(outputOption))
            settings->setOutputDirectory(QFileInfo(parser.value(outputOption)).absoluteFilePath());
        else if (settings->outputDirectory().isEmpty())
            throw Error(QStringLiteral("need an output folder (--output DIR)"));
        if (parser.isSet(formatOption)) {
            settings->setImageFormat(parser.value(formatOption));
            // Reading the value back shows whether the setter took it. A differing result means
            // the format was not accepted as typed.
            if (settings->imageFormat() != parser.value(formatOption))
                throw Error(QStringLiteral("unknown image format \"%1\" (png, jpeg, tiff or tga)")
                                .arg(parser.value(formatOption)));
        }
        if (const auto quality = wholeNumber(parser, qualityOption))
            settings->setImageQuality(*quality);
        if (const auto size = wholeNumber(parser, maxSizeOption))
            settings->setMaxTextureSize(*size);
        if (const auto distance = wholeNumber(parser, distanceOption))
            settings->setMeshDistance(*distance);
        if (parser.isSet(embedOption))
            settings->setEmbedMedia(true);
        // Comes after all overrides, so the final mix of project values and options is checked,
        // and before the project is saved or packed.
        settings->checkValues();
        if (parser.isSet(saveOption)) {
            // The project takes on the new file name before it is written, and the message below
            // reads the name back from it.
            project->filename()->setValueWithoutUndoAndAnnounceChange(
                GFileName(QFileInfo(parser.value(saveOption)).absoluteFilePath()));
            DataModelWriter().writeToFile(project.data());
            out() << "saved " << project->filename()->value().path() << Qt::endl;
        }
    } catch (const Error& error) {
        return fail(error.toString());
    }
    // Loading does not look at the flag, so a signal that came during it is honoured here, before
    // the job starts.
    if (gStopSignal.load() != 0)
        return stopped();
    // Covers everything since the timer started: loading, applying options and saving the project.
    // It is printed later as the "open" phase.
    const qint64 loadMs = wall.elapsed();
    const OutputSettings* settings = project->outputSettings();
    out() << QStringLiteral("settings: %1, max %2, distance %3 px, embed %4, %5 threads")
                 .arg(settings->imageFormat())
                 .arg(settings->maxTextureSize())
                 .arg(settings->meshDistance())
                 .arg(settings->embedMedia() ? QStringLiteral("on") : QStringLiteral("off"))
                 .arg(QThreadPool::globalInstance()->maxThreadCount())
          << Qt::endl;

    // The job lives on a pool thread like the window's; its progress crosses back to this thread.
    QString failure;
    // This and the result variables below are filled by the pool thread through reference
    // captures. No lock is needed because main reads them only after the finished signal has ended
    // the event loop.
    QStringList warnings;
    StopRequested stopRequested;
    QList<qint64> phases;
    QList<QSize> sheetSizes;
    double packRatio = 0.0;
    double packableRatio = 0.0;
    QObject receiver;
    QFutureWatcher<void> watcher;
    // Connected before setFuture, so that the finish of a very short job cannot be missed.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &app, &QCoreApplication::quit);
    watcher.setFuture(QtConcurrent::run([&]() {
        PackerJob job;
        job.setAbortCheck(&stopRequested);
        // The receiver lives on the main thread while the signal is raised on the pool thread, so
        // Qt queues each call and the lambda runs on the main thread. Without this context object
        // it would print from the pool thread.
        QObject::connect(&job, &PackerJob::progress, &receiver, [&wall](int percent, const QString& text) {
            out() << QStringLiteral("%1 s %2% ").arg(seconds(wall.elapsed()), 7).arg(percent, 3) << text << Qt::endl;
        });
        // Errors are turned into text here, on the pool thread, since main inspects only the
        // failure string and never asks the future for an exception.
        try {
            job.run(project);
            warnings = job.warnings();
            phases = job.phaseMilliseconds();
            for (const PackedTextureSet& sheet : job.sheets()) {
                // Each output type of a sheet can have its own size; the largest width and largest
                // height are kept separately. Types of 4096x2048 and 1024x4096 are listed as
                // 4096x4096.
                QSize largest;
                for (const PackerTextureType& type : sheet.outputTextureTypes())
                    largest = largest.expandedTo(type.size);
                sheetSizes.append(largest);
            }
            packRatio = job.packRatio();
            packableRatio = job.packableRatio();
        } catch (const Error& error) {
            failure = error.toString();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }));
    app.exec();
    // Progress still queued behind the finish.
    QCoreApplication::processEvents();

    // When a stop was asked for and the job ended with an error, this is reported as a stop and
    // not as a failure. If the signal came too late to disturb the job, failure is empty and the
    // results are printed as usual.
    if (gStopSignal.load() != 0 && !failure.isEmpty())
        return stopped();
    if (!failure.isEmpty())
        return fail(failure);
    for (const QString& warning : std::as_const(warnings))
        out() << "warning: " << warning << Qt::endl;

    // The four entries are read by position, so a change to the job's phases must be matched here;
    // with any other count the line is left out.
    if (phases.size() == 4)
        out() << QStringLiteral("phases (s): open %1, load %2, prepare %3, pack %4, export %5")
                     .arg(seconds(loadMs), seconds(phases.at(0)), seconds(phases.at(1)), seconds(phases.at(2)),
                          seconds(phases.at(3)))
              << Qt::endl;
    QStringList sizes;
    for (const QSize& size : sheetSizes)
        sizes.append(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    out() << "sheets: " << sheetSizes.size() << (sizes.isEmpty() ? QString() : QStringLiteral(" (") + sizes.join(QStringLiteral(", ")) + QLatin1Char(')'))
          << Qt::endl;
    out() << QStringLiteral("pack ratio: %1 (atlas area / source texture area), packable ratio: %2")
                 .arg(packRatio, 0, 'f', 3)
                 .arg(packableRatio, 0, 'f', 3)
          << Qt::endl;
    const QString folder = settings->outputDirectory();
    // Lists whatever the folder holds now, including files that were there before this run.
    const QStringList files = filesBelow(folder);
    out() << "outputs in " << folder << " (" << files.size() << " files):" << Qt::endl;
    for (const QString& file : files)
        out() << "  " << file << Qt::endl;
    out() << QStringLiteral("wall %1 s, peak memory %2 MB").arg(seconds(wall.elapsed())).arg(peakMegabytes())
          << Qt::endl;
    return 0;
}
