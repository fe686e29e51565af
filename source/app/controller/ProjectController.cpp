#include "app/controller/ProjectController.h"

#include "app/controller/ItemSelectionModel.h"
#include "model/project/CustomTexture.h"
#include "model/project/DataModelReader.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/WrittenFile.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "model/scene/TextureFbx.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/core/UsageEvents.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/property/GUndoStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QtConcurrent>

#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace vx {

namespace {

std::atomic<ProjectController::ReadHook> theReadHook{nullptr};

void beforeRead(const QString& path, const IAbortCheck* stop)
{
    if (const ProjectController::ReadHook hook = theReadHook.load())
        hook(path, stop);
}

} // namespace

void ProjectController::setReadHook(ReadHook hook)
{
    theReadHook.store(hook);
}

// What the read of a project file gives back: the project, or what it threw.
struct ProjectController::FileRead
{
    QSharedPointer<Project> project;
    std::exception_ptr failure;
};

// The read of a project file that runs on the pool.
struct ProjectController::FileReading
{
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    // Deleted later: the read may end from its signal.
    QFutureWatcher<FileRead>* watcher = nullptr;
};

// What a project load that runs holds: the project, its model files in the order they are loaded, and
// the reading on the pool.
struct ProjectController::ProjectLoad
{
    QSharedPointer<Project> project;
    QList<GraphicsModelFile*> files;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Deleted later: the load may end from one of its signals.
    QFutureWatcher<GraphicsModelFile::Import>* watcher = nullptr;
    QStringList failed;
    int attached = 0;
    // The model files still in the project, as of a revision of its list: counted again only when the
    // list has changed, not for every model attached.
    QSet<GraphicsModelFile*> present;
    quint64 presentRevision = 0;
};

ProjectController::ProjectController()
    : mItemSelectionModel(new ItemSelectionModel)
{
    connect(&mAddWatcher, &QFutureWatcherBase::finished, this, &ProjectController::finishAdd);
    // Windows are not closed when a signal ends the program: its event loop ends, and then it waits
    // for the pool. A project file's read is waited for here: it stops within moments.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            stopReading();
            dropFileRead();
        });
    }
}

ProjectController::~ProjectController()
{
    // The imports of a running add belong to its project: they go here, before it does.
    dropLoad();
    dropFileRead();
    stopReading();
    mAddWatcher.disconnect(this);
    if (mReading)
        mAddWatcher.waitForFinished();
    mAddWatcher.setFuture(QFuture<ReadModelFiles>());
}

QSharedPointer<ItemSelectionModel> ProjectController::itemSelectionModel() const
{
    return mItemSelectionModel;
}

const QStringList& ProjectController::supportedSuffixes()
{
    static const QStringList suffixes{QStringLiteral("fbx")};
    return suffixes;
}

const QStringList& ProjectController::otherKnownSuffixes()
{
    // "mesh" is listed twice, as in the table these suffixes come from; a suffix test does not care.
    static const QStringList suffixes =
        QStringLiteral(
            "gltf obj blend dae 3dmf 3dm 3mf 3ds abc ac amf an8 aoi asm b3d block bmd3 bdl4 brres bfres c4d cal3d "
            "ccp4 cfl cob core3d ctm dff dpm dts egg fact g glb glm io iob jas jmesh ldr lwo lws lxf lxo m3d ma max "
            "mb mpd md2 md3 md5 mdx mesh mesh mm3d mpo mrc nif off ogex ply prc prt pov r3d rwx sia sib skp sldasm "
            "sldprt smd u3d usd usda usdc usdz vim vrml97 vue vwx wings w3d x x3d z3d zbmx")
            .split(QLatin1Char(' '));
    return suffixes;
}

QStringList ProjectController::knownSuffixes()
{
    return supportedSuffixes() + otherKnownSuffixes();
}

void ProjectController::stopReadingProjectFile()
{
    if (mFileRead)
        *mFileRead->stop = true;
}

void ProjectController::stopReading()
{
    stopReadingProjectFile();
    if (mLoading)
        *mLoading->cancel = true;
    if (mAddStop)
        *mAddStop = true;
}

void ProjectController::bind(const QSharedPointer<Project>& project)
{
    // An add read for the project that goes is dropped once read: it need not be read to its end.
    if (mAddingTo && mAddingTo != project && mAddStop)
        *mAddStop = true;
    mProject = project;
    mItemSelectionModel->setProject(mProject.data());
}

QSharedPointer<Project> ProjectController::newProject()
{
    dropLoad();
    bind(QSharedPointer<Project>::create());
    return mProject;
}

QSharedPointer<Project> ProjectController::loadProject(const QString& fileName, ProjectErrorResolver* resolver)
{
    Q_UNUSED(resolver);
    QSharedPointer<Project> project = DataModelReader().readFromFile(fileName);
    dropLoad();
    mProject = project;
    Project::LoadBudget budget(mModelMemoryLimit);
    for (GraphicsModelFile* file : project->graphicsModelFiles(true)) {
        // A model that cannot be loaded stays in the project, unloaded, and keeps its set-up.
        try {
            budget.checkBefore(file->filename(false));
            if (file->load(file->filename(false)))
                budget.count(*file);
        } catch (const Error& error) {
            GDebug(WARN, "ProjectController") << error.toString();
        }
    }
    bind(project);
    project->undoStack()->clear();
    return project;
}

void ProjectController::startLoadingProject(const QString& fileName)
{
    dropFileRead();
    auto reading = std::make_unique<FileReading>();
    reading->watcher = new QFutureWatcher<FileRead>(this);
    const std::shared_ptr<std::atomic<bool>> stop = reading->stop;
    QThread* const home = thread();
    connect(reading->watcher, &QFutureWatcherBase::finished, this, &ProjectController::finishReadingProjectFile);
    mFileRead = std::move(reading);
    mFileRead->watcher->setFuture(QtConcurrent::run([fileName, stop, home] {
        FileRead read;
        try {
            const FlagAbortCheck check(stop.get());
            beforeRead(fileName, &check);
            read.project = DataModelReader().readFromFile(fileName, &check);
            // Its undo stack is an object of the thread it was made on: it is used on this one.
            read.project->undoStack()->moveToThread(home);
        } catch (...) {
            read.failure = std::current_exception();
            read.project.reset();
        }
        return read;
    }));
}

ProjectController::FileRead ProjectController::takeFileRead(FileReading& reading)
{
    reading.watcher->disconnect(this);
    // Taken out of the future, so that a project read for nothing goes here, on this thread, and not
    // with the pool's last hold on the future.
    QFuture<FileRead> future = reading.watcher->future();
    future.waitForFinished();
    FileRead read = future.resultCount() > 0 ? future.takeResult() : FileRead();
    reading.watcher->deleteLater();
    return read;
}

void ProjectController::dropFileRead()
{
    if (!mFileRead)
        return;
    const std::unique_ptr<FileReading> reading = std::move(mFileRead);
    *reading->stop = true;
    // The read builds a project of this controller's: it ends, within moments, before the controller may.
    takeFileRead(*reading);
}

void ProjectController::finishReadingProjectFile()
{
    if (!mFileRead)
        return;
    const std::unique_ptr<FileReading> reading = std::move(mFileRead);
    const FileRead read = takeFileRead(*reading);
    // Stopped once the file was read, it is not opened all the same.
    if (*reading->stop) {
        emit projectFileRead(QString(), true);
        startWaitingAdd();
        return;
    }
    if (read.failure) {
        QString error;
        try {
            std::rethrow_exception(read.failure);
        } catch (const Error& failure) {
            error = failure.toString();
        } catch (const std::bad_alloc&) {
            error = OutOfMemoryError().toString();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        emit projectFileRead(error, false);
        startWaitingAdd();
        return;
    }
    startLoadingModels(read.project);
    emit projectFileRead(QString(), false);
}

void ProjectController::startLoadingModels(const QSharedPointer<Project>& project)
{
    dropLoad();
    bind(project);
    project->undoStack()->clear();

    auto load = std::make_unique<ProjectLoad>();
    load->project = project;
    load->files = project->graphicsModelFiles(true);
    QStringList paths;
    for (const GraphicsModelFile* file : std::as_const(load->files))
        paths.append(file->filename(false));
    QStringList customFiles;
    const CustomTextureList* custom = project->customTextures();
    for (int i = 0; i < custom->count(); ++i)
        customFiles.append(custom->at(i)->fileName(false));
    const QHash<QString, QString> mapped = mappedTextureFiles(*project);
    Project* target = project.data();
    const std::shared_ptr<std::atomic<bool>> cancel = load->cancel;
    const qint64 limit = mModelMemoryLimit;

    load->watcher = new QFutureWatcher<GraphicsModelFile::Import>(this);
    connect(load->watcher, &QFutureWatcherBase::resultReadyAt, this, &ProjectController::attachLoadedModel);
    connect(load->watcher, &QFutureWatcherBase::finished, this, &ProjectController::finishLoad);
    mLoading = std::move(load);
    mLoading->watcher->setFuture(QtConcurrent::run(
        [target, paths, customFiles, mapped, cancel, limit](QPromise<GraphicsModelFile::Import>& promise) {
            const FlagAbortCheck stop(cancel.get());
            try {
                ImageCache::loadImages(customFiles, &stop);
            } catch (const AbortedError&) {
                return; // the load was dropped
            }
            // A project may name more than memory holds: past its budget the rest are not read.
            Project::LoadBudget budget(limit);
            std::optional<Error> overBudget;
            for (const QString& path : paths) {
                if (*cancel || promise.isCanceled())
                    return;
                GraphicsModelFile::Import import;
                try {
                    if (overBudget)
                        throw *overBudget;
                    budget.checkBefore(path);
                    import = readModelFile(target, path, mapped, cancel.get());
                    if (import.implementation)
                        budget.count(import.implementation->loadedMemory(), path);
                } catch (const Error& error) {
                    overBudget = error;
                    import = GraphicsModelFile::Import();
                    import.path = path;
                    import.error = FileError(error, path, -1);
                }
                promise.addResult(std::move(import));
            }
        }));
}

void ProjectController::attachLoadedModel(int index)
{
    if (!mLoading)
        return;
    ProjectLoad& load = *mLoading;
    const QFuture<GraphicsModelFile::Import> future = load.watcher->future();
    const quint64 revision = load.project->graphicsModelFilesProp()->revision();
    if (revision != load.presentRevision) {
        const QList<GraphicsModelFile*> files = load.project->graphicsModelFiles(true);
        load.present = QSet<GraphicsModelFile*>(files.cbegin(), files.cend());
        load.presentRevision = revision;
    }
    for (; load.attached <= index && load.attached < future.resultCount(); ++load.attached) {
        GraphicsModelFile* file = load.files.at(load.attached);
        if (!load.present.contains(file))
            continue;
        bool loaded = false;
        QString cause;
        // A model that cannot be loaded stays in the project, unloaded, and keeps its set-up.
        try {
            loaded = file->load(future.resultAt(load.attached));
            if (!loaded && file->loadError())
                cause = loadFailureCause(*file->loadError());
        } catch (const Error& error) {
            cause = error.toString();
        }
        if (!loaded) {
            const QString line = failedLine(file->filename(false), cause);
            GDebug(WARN, "ProjectController") << line;
            load.failed.append(line);
        }
    }
    // The mappings the models brought are part of the project as it was saved.
    load.project->undoStack()->clear();
    emit modelFileLoaded(load.attached, int(load.files.size()));
}

void ProjectController::finishLoad()
{
    if (!mLoading)
        return;
    attachLoadedModel(int(mLoading->files.size()) - 1);
    const std::unique_ptr<ProjectLoad> load = std::move(mLoading);
    load->watcher->disconnect(this);
    load->watcher->deleteLater();
    const QString error = load->failed.isEmpty() ? QString()
                                                 : QStringLiteral("Failed to load following files:\n\n")
                                                       + load->failed.join(QLatin1Char('\n'));
    emit projectLoaded(error);
    startWaitingAdd();
}

void ProjectController::dropLoad()
{
    if (!mLoading)
        return;
    const std::unique_ptr<ProjectLoad> load = std::move(mLoading);
    *load->cancel = true;
    load->watcher->disconnect(this);
    load->watcher->cancel();
    // The reader works on the project: it ends (after the model it reads) before the project may go.
    load->watcher->waitForFinished();
    load->watcher->deleteLater();
}

QHash<QString, QString> ProjectController::mappedTextureFiles(const Project& project)
{
    QHash<QString, QString> mapped;
    const TextureFileList* mappings = project.textureFiles();
    for (int i = 0; i < mappings->count(); ++i)
        mapped.insert(mappings->at(i)->textureId(), mappings->at(i)->mappedFileName());
    return mapped;
}

QStringList ProjectController::saveProject(const QString& fileName)
{
    if (!mProject)
        throw Error(QStringLiteral("No project to save"));
    // A file chosen to be replaced is replaced only by what it is, a project, and never when it is one of
    // the files the project reads.
    const FileTools::FileIdentity judged = WrittenFile::check(QString(), fileName, WrittenFile::Use::Project,
                                                              WrittenFile::filesReadBy(*mProject));
    mProject->removeUnusedEntries();
    QStringList notes = DataModelWriter().saveAs(mProject.data(), fileName, judged);
    mProject->undoStack()->setClean();
    return notes;
}

QStringList ProjectController::replaceDirectoriesByContent(const QStringList& paths)
{
    QStringList result;
    QStringList work = paths;
    QSet<QString> expanded;
    for (int i = 0; i < work.size(); ++i) {
        const QString path = work.at(i);
        const QFileInfo info(path);
        if (!info.isDir()) {
            result.append(path);
            continue;
        }
        // A link back to an ancestor would otherwise make the walk endless.
        const QString canonical = info.canonicalFilePath();
        if (expanded.contains(canonical))
            continue;
        expanded.insert(canonical);
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                         QDir::Name | QDir::IgnoreCase);
        for (const QString& entry : entries)
            work.append(path + QLatin1Char('/') + entry);
    }
    return result;
}

QList<GraphicsModelFile*> ProjectController::addModelFiles(const QStringList& paths)
{
    if (!mProject)
        throw Error(QStringLiteral("No project to add model files to"));
    QList<GraphicsModelFile*> added;
    attachModelFiles(readModelFiles(mProject.data(), paths, mappedTextureFiles(*mProject)), added);
    return added;
}

void ProjectController::startAddingModelFiles(const QStringList& paths)
{
    if (!mProject)
        throw Error(QStringLiteral("No project to add model files to"));
    mPendingAdds.append(paths);
    mAdding = true;
    // Behind a project file's read too: the project it opens is the one the models go to.
    if (!mReading && !mLoading && !mFileRead)
        startNextAdd();
}

void ProjectController::startNextAdd()
{
    mAdding = !mPendingAdds.isEmpty() && mProject;
    if (!mAdding) {
        mPendingAdds.clear();
        return;
    }
    const QStringList paths = mPendingAdds.takeFirst();
    mAddingPaths = paths;
    mAddingTo = mProject;
    Project* project = mProject.data();
    mAddStop = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> stop = mAddStop;
    const QHash<QString, QString> mapped = mappedTextureFiles(*mProject);
    mReading = true;
    mAddWatcher.setFuture(QtConcurrent::run(
        [project, paths, mapped, stop] { return readModelFiles(project, paths, mapped, stop.get()); }));
}

void ProjectController::finishAdd()
{
    // The watcher may report the end of a future whose result was taken already.
    QFuture<ReadModelFiles> future = mAddWatcher.future();
    if (!mReading || !future.isValid() || future.resultCount() == 0)
        return;
    // Taking the result leaves the future unfinished for good: it is not waited for again.
    ReadModelFiles read = future.takeResult();
    mReading = false;
    mAddingPaths.clear();
    const QSharedPointer<Project> project = std::exchange(mAddingTo, {});
    QList<GraphicsModelFile*> added;
    QString error;
    if (project == mProject) {
        try {
            attachModelFiles(read, added);
        } catch (const Error& failure) {
            error = failure.toString();
        }
    } else if (mProject) {
        // Read for a project that another one replaced: nothing to attach them to, and the user is told.
        QStringList failed;
        for (const GraphicsModelFile::Import& import : std::as_const(read.imports))
            failed.append(failedLine(
                import.path, QCoreApplication::translate("ProjectController",
                                                         "not added: another project was opened in the window")));
        if (!failed.isEmpty())
            error = QStringLiteral("Failed to add following files:\n\n") + failed.join(QLatin1Char('\n'));
    }
    read = ReadModelFiles();
    // Said before the signal, so that its receivers see whether more is coming.
    mAdding = !mPendingAdds.isEmpty();
    emit modelFilesAdded(added, error);
    startWaitingAdd();
}

QStringList ProjectController::modelFilesBeingAdded() const
{
    QStringList paths = mReading ? mAddingPaths : QStringList();
    for (const QStringList& pending : mPendingAdds)
        paths.append(pending);
    return paths;
}

void ProjectController::startWaitingAdd()
{
    if (mAdding && !mReading && !mLoading && !mFileRead)
        startNextAdd();
}

ProjectController::ReadModelFiles ProjectController::readModelFiles(Project* project, const QStringList& paths,
                                                                    const QHash<QString, QString>& mapped,
                                                                    const std::atomic<bool>* cancel)
{
    ReadModelFiles read;
    read.expanded = replaceDirectoriesByContent(paths);
    const QStringList& supported = supportedSuffixes();
    for (const QString& path : std::as_const(read.expanded)) {
        if (!supported.contains(QFileInfo(path).suffix().toLower()))
            continue;
        if (cancel && *cancel) {
            GraphicsModelFile::Import import;
            import.path = path;
            import.error.emplace(QStringLiteral("Cancelled"), path, -1);
            read.imports.append(import);
        } else {
            read.imports.append(readModelFile(project, path, mapped, cancel));
        }
    }
    return read;
}

GraphicsModelFile::Import ProjectController::readModelFile(Project* project, const QString& path,
                                                           const QHash<QString, QString>& mappedFiles,
                                                           const std::atomic<bool>* cancel)
{
    // A window that goes, or opens another project, waits for this read, and the program waits for the
    // pool as it ends: neither a large model nor a costly texture may hold them for the rest of its read.
    const FlagAbortCheck stop(cancel);
    beforeRead(path, cancel ? &stop : nullptr);
    // What escapes an import fails that file: nothing is thrown across the threads.
    GraphicsModelFile::Import import;
    import.path = path;
    try {
        import = GraphicsModelFile::importFile(project, path, cancel ? &stop : nullptr);
        Scene* scene = import.implementation ? import.implementation->scene() : nullptr;
        if (!scene)
            return import;
        // The files the textures will read once attached, decoded here so that the found-texture
        // count and the views find them in the cache; the folder searches are kept for the attaching.
        // The textures no mesh reads are left out as the model is attached: looked for, they could take a
        // file from one the run packs.
        QStringList taken;
        QStringList wanted;
        for (Texture* texture : scene->allTextures()) {
            const auto* fbx = dynamic_cast<const TextureFbx*>(texture);
            const auto mapping = mappedFiles.constFind(fbx ? fbx->textureIdIn(path) : QString());
            if (mapping != mappedFiles.constEnd())
                taken.append(mapping->isEmpty() ? texture->origFileName() : mapping.value());
            else if (!fbx || fbx->isReadByMesh())
                wanted.append(texture->origFileName());
        }
        import.textureLocations = TextureFileList::locateTextures(path, wanted, taken, cancel ? &stop : nullptr);
        QStringList textures;
        for (Texture* texture : scene->allTextures()) {
            const auto* fbx = dynamic_cast<const TextureFbx*>(texture);
            const auto mapping = mappedFiles.constFind(fbx ? fbx->textureIdIn(path) : QString());
            const QString stored = texture->origFileName();
            QString file;
            if (mapping != mappedFiles.constEnd()) {
                file = mapping.value();
            } else {
                const auto location = import.textureLocations.constFind(stored);
                if (location != import.textureLocations.cend() && !location->storedExists)
                    file = location->found;
            }
            textures.append(file.isEmpty() ? stored : file);
        }
        ImageCache::loadImages(textures, cancel ? &stop : nullptr);
    } catch (const AbortedError&) {
        // Stopped while its textures were decoded: not read, as a model whose read was stopped.
        import.implementation.reset();
        import.error.emplace(LoadStopped(path), path, -1);
        import.stopped = true;
    } catch (const Error& error) {
        GDebug(WARN, "ProjectController") << path << error.toString();
        import.implementation.reset();
        import.error.emplace(error, path, -1);
    } catch (const std::bad_alloc&) {
        import.implementation.reset();
        import.error.emplace(OutOfMemoryError(), path, -1);
    }
    return import;
}

void ProjectController::attachModelFiles(const ReadModelFiles& read, QList<GraphicsModelFile*>& added)
{
    const QStringList& expanded = read.expanded;
    const QStringList& supported = supportedSuffixes();
    const QStringList& other = otherKnownSuffixes();
    trackDroppedFiles(expanded, knownSuffixes());

    int next = 0;
    QStringList failed;
    bool unsupportedFormat = false;
    for (const QString& path : expanded) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (supported.contains(suffix)) {
            auto* file = new GraphicsModelFile(mProject.data());
            bool loaded = false;
            QString cause;
            try {
                loaded = file->load(read.imports.at(next++));
                if (!loaded && file->loadError())
                    cause = loadFailureCause(*file->loadError());
            } catch (const Error& error) {
                GDebug(WARN, "ProjectController") << path << error.toString();
                cause = error.toString();
            }
            if (!loaded) {
                delete file;
                failed.append(failedLine(path, cause));
                trackAddFile(nullptr);
                continue;
            }
            mProject->graphicsModelFilesProp()->add(file,
                                                    QCoreApplication::translate("ProjectController", "add model file"));
            added.append(file);
            trackAddFile(file);
        } else if (other.contains(suffix)) {
            failed.append(shownPath(path));
            unsupportedFormat = true;
        }
    }
    if (!failed.isEmpty()) {
        QString message = QStringLiteral("Failed to add following files:\n\n") + failed.join(QLatin1Char('\n'));
        if (unsupportedFormat)
            message += QStringLiteral("\n\n(Only FBX model files supported)");
        throw Error(message);
    }
}

QString ProjectController::shownPath(const QString& path)
{
    return TerminalText::shownName(path, kMaxShownPathChars);
}

QString ProjectController::failedLine(const QString& path, QString cause)
{
    const QString shown = shownPath(path);
    cause = TerminalText::namedAsShown(cause, path, shown);
    return cause.isEmpty() ? shown : shown + QStringLiteral("\n    ") + cause;
}

QString ProjectController::loadFailureCause(const FileError& error)
{
    return GraphicsModelFile::loadFailureCause(error);
}

QString ProjectController::loadFailureText(const GraphicsModelFile& file)
{
    const std::optional<FileError>& error = file.loadError();
    const QString path = file.filename(false);
    const QString shown = shownPath(path);
    const QString failed = QCoreApplication::translate("ProjectController", "Failed to load %1").arg(shown);
    if (!error)
        return failed;
    return failed + QStringLiteral(": ") + TerminalText::namedAsShown(loadFailureCause(*error), path, shown);
}

void ProjectController::trackDroppedFiles(const QStringList& paths, const QStringList& knownSuffixes)
{
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (knownSuffixes.contains(suffix))
            UsageEvents::submit(QStringLiteral("model file dropped"), {{QStringLiteral("type"), suffix}});
    }
}

int ProjectController::foundTextureRatio(GraphicsModelFile* file)
{
    QStringList fileNames;
    if (Scene* scene = file->scene()) {
        for (Texture* texture : scene->allTextures()) {
            const QString name = texture->fileName(false);
            if (!fileNames.contains(name))
                fileNames.append(name);
        }
    }
    if (fileNames.isEmpty())
        return 100;
    // From the cache's record of each file's decode (made on the pool when the model was read), so
    // that a texture too large to stay cached is not decoded again here; a file that failed to read
    // has a record too and does not count.
    int available = 0;
    for (const QString& name : fileNames) {
        try {
            ImageCache::imageSize(name);
            ++available;
        } catch (const Error&) {
        }
    }
    return int(std::lround(double(available) / double(fileNames.size()) * 10.0)) * 10;
}

void ProjectController::trackAddFile(GraphicsModelFile* file)
{
    QString error = QStringLiteral("load error");
    int ratio = 0;
    if (file) {
        const QStringList messages = file->allErrorMessages();
        error = messages.isEmpty() ? QStringLiteral("none") : messages.join(QStringLiteral("; "));
        ratio = foundTextureRatio(file);
    }
    UsageEvents::submit(QStringLiteral("model file added"),
                        {{QStringLiteral("error"), error}, {QStringLiteral("found texture ratio"), ratio}});
}

void ProjectController::deleteSelectedModelFiles()
{
    const QList<GraphicsModelFile*> selected = mItemSelectionModel->selectedProperties<GraphicsModelFile>();
    if (selected.isEmpty() || !mProject)
        return;
    mItemSelectionModel->deselectAll();
    GUndoStack* stack = mProject->undoStack();
    TextureFileList* mappings = mProject->textureFiles();
    for (GraphicsModelFile* file : selected) {
        // The last removal takes the mappings no model uses any more with it, in its undo step: undone, it
        // brings them back before any of the models whose textures point at them.
        const bool last = file == selected.constLast();
        if (last)
            stack->beginMacro(QStringLiteral("remove model"));
        mProject->graphicsModelFilesProp()->remove(file, QStringLiteral("remove model"));
        if (last) {
            const PropertyList::Items before = mappings->value();
            mappings->scanProjectRemoveUnusedMappings(mProject.data());
            const PropertyList::Items after = mappings->value();
            if (after != before) {
                mappings->setValueWithoutUndoAndAnnounceChange(before);
                mappings->setValue(after, QString());
            }
            stack->endMacro();
        }
    }
}

bool ProjectController::isModified() const
{
    return mProject && !mProject->undoStack()->isClean();
}

void ProjectController::reloadModels() { }

void ProjectController::publish() { }

} // namespace vx
