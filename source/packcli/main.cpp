// vellumix3d-pack [--max-size N] OUTPUT_DIR MODEL.fbx...
// Loads the models into a project, packs their textures into atlases below OUTPUT_DIR and saves the
// updated models there, running the packing job on the global thread pool as the window does.
#include "export/PackerJob.h"
#include "project/OutputSettings.h"
#include "project/Project.h"
#include "qel_tools/core/Error.h"
#include "scene/GraphicsModelFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QSharedPointer>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <exception>

namespace {

// One stream for the whole run, made on first use. It buffers, so the callers end each line with
// Qt::endl, which also flushes.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const QString& message)
{
    err() << "vellumix3d-pack: " << message << Qt::endl;
    return 1;
}

// Every file below the output folder, relative to it, in name order.
QStringList outputFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes the listing repeatable.
    files.sort();
    return files;
}

} // namespace

// Checks the arguments, loads every model into one project, then packs on a pool thread while this
// thread runs the event loop. The first model that cannot be loaded ends the run before packing
// starts.
int main(int argc, char* argv[])
{
    // No display is needed: images are drawn in memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin, so the variable has to be set before it; a value
    // the user gave is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumix3d-pack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Packs the textures of 3D model files into atlases."));
    parser.addHelpOption();
    const QCommandLineOption maxSizeOption(QStringLiteral("max-size"),
                                           QStringLiteral("Largest atlas side in pixels (a power of two)."),
                                           QStringLiteral("N"));
    parser.addOption(maxSizeOption);
    parser.addPositionalArgument(QStringLiteral("OUTPUT_DIR"), QStringLiteral("Folder for the atlases and models."));
    parser.addPositionalArgument(QStringLiteral("MODEL"), QStringLiteral("FBX model files."), QStringLiteral("MODEL..."));
    // Ends the program itself for --help or an unknown option.
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() < 2)
        return fail(QStringLiteral("need an output folder and at least one model file (see --help)"));

    auto project = QSharedPointer<Project>::create();
    try {
        OutputSettings* settings = project->outputSettings();
        settings->setOutputDirectory(QFileInfo(arguments.first()).absoluteFilePath());
        if (parser.isSet(maxSizeOption)) {
            bool ok = false;
            const int size = parser.value(maxSizeOption).toInt(&ok);
            // Refuses text such as "4k"; the settings get any whole number as given.
            if (!ok)
                return fail(QStringLiteral("--max-size needs a whole number, not \"%1\"").arg(parser.value(maxSizeOption)));
            settings->setMaxTextureSize(size);
        }
        for (const QString& model : arguments.mid(1)) {
            const QString path = QFileInfo(model).absoluteFilePath();
            auto* file = new GraphicsModelFile(project.data());
            if (!file->load(path)) {
                // The file joins the project's list only after a successful load, so it is freed
                // here.
                delete file;
                return fail(QStringLiteral("Failed to load file %1").arg(path));
            }
            project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
            out() << "loaded " << path << Qt::endl;
        }
    } catch (const Error& error) {
        return fail(error.toString());
    }

    // The job lives on the pool thread like the window's; progress crosses back to this thread.
    QString failure;
    QList<int> seconds;
    // Lives on the main thread. As the context of the progress connection it has the lines printed
    // there, so the two threads never share the output stream.
    QObject receiver;
    QFutureWatcher<void> watcher;
    // Connected before the future is set, so that the finish of even a very short job is not
    // missed.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &app, &QCoreApplication::quit);
    // Capturing by reference works because main stays in the event loop, keeping its locals alive,
    // until the job is done.
    watcher.setFuture(QtConcurrent::run([&]() {
        PackerJob job;
        QObject::connect(&job, &PackerJob::progress, &receiver, [](int percent, const QString& text) {
            out() << QStringLiteral("%1% ").arg(percent, 3) << text << Qt::endl;
        });
        // Errors become text on the pool thread, as main looks only at the failure string and
        // never asks the future for an exception.
        try {
            job.run(project);
            seconds = job.phaseSeconds();
        } catch (const Error& error) {
            failure = error.toString();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }));
    // Returns once the watcher reports the finish; only then are failure and seconds read here, so
    // they need no lock.
    app.exec();
    // Progress still queued behind the finish.
    QCoreApplication::processEvents();

    if (!failure.isEmpty())
        return fail(failure);
    // Guards the four fixed positions read below.
    if (seconds.size() == 4)
        out() << QStringLiteral("seconds: load %1, prepare %2, pack %3, export %4")
                     .arg(seconds.at(0))
                     .arg(seconds.at(1))
                     .arg(seconds.at(2))
                     .arg(seconds.at(3))
              << Qt::endl;
    const QString folder = project->outputSettings()->outputDirectory();
    out() << "outputs in " << folder << ":" << Qt::endl;
    // Lists whatever the folder holds, including files that were there before this run.
    for (const QString& file : outputFiles(folder))
        out() << "  " << file << Qt::endl;
    return 0;
}
