#pragma once

#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace vx {

class FileError;
class IAbortCheck;
class ItemSelectionModel;
class Project;

// Hook for resolving problems met while a project file is read. Nothing resolves anything yet; the
// type keeps the loading call's shape for when something does.
class ProjectErrorResolver
{
};

// The per-window owner of the project document and of the window's selection model. Every project
// operation of the window goes through it: new, open and save, adding model files (folders expanded,
// FBX files loaded, files of other 3D formats refused, everything else ignored), removing the selected
// model files, and the modified test.
class ProjectController : public QObject
{
    Q_OBJECT

public:
    ProjectController();
    ~ProjectController() override;

    QSharedPointer<ItemSelectionModel> itemSelectionModel() const;
    QSharedPointer<Project> project() const { return mProject; }

    QSharedPointer<Project> newProject();
    // Reads the file and makes it the current project with its model files loaded (those that cannot
    // be loaded stay in it, unloaded), unmodified and with nothing selected. Throws Error; the
    // current project then stays.
    QSharedPointer<Project> loadProject(const QString& fileName, ProjectErrorResolver* resolver);
    // loadProject without blocking the calling thread, for the window. The file is read and parsed on a
    // thread of the global pool while this thread's events go on; projectFileRead follows on this
    // thread. A file that cannot be opened leaves the current project (projectFileRead says why);
    // stopReadingProjectFile, the controller's end and the program's (a quit, a stop signal) end the read
    // within moments (the ends of the controller and the program waiting for it, saying nothing), and
    // then nothing is opened, whether the file was read by then or not. A file that opens becomes the
    // current project before projectFileRead, its model files not loaded yet. Their files are read and
    // imported (textures decoded into the image cache) one after the other on a thread of the global
    // pool, as adding reads them, and each is attached on this thread as it arrives: in the project's
    // order, leaving the project unmodified (the undo stack is emptied as each is attached) and nothing
    // selected. modelFileLoaded reports each; projectLoaded follows the last with the text listing the
    // models that could not be loaded, each with its cause (empty when all loaded); those stay in the
    // project, unloaded, as loadProject leaves them. The project is not to be edited before
    // projectLoaded; models to add meanwhile wait for it. Another project (new or opened) drops a load
    // that runs; a read started while one runs drops that one, unheard.
    void startLoadingProject(const QString& fileName);
    // The memory a project's models may take together when it is opened (Project::LoadBudget); the
    // models past it stay unloaded, each listed with the cause.
    void setModelMemoryLimit(qint64 bytes) { mModelMemoryLimit = bytes; }
    // True from startLoadingProject until its projectLoaded.
    bool isLoadingProject() const { return mLoading != nullptr; }
    // True from startLoadingProject until its projectFileRead.
    bool isReadingProjectFile() const { return mFileRead != nullptr; }
    void stopReadingProjectFile();
    // Drops the mappings and custom textures no loaded model uses, sets the project's file name and
    // writes it; the project is unmodified afterwards. Throws Error when the file cannot be written; returns
    // what the user is told of a save that is done (what of the file's access could not be kept, a folder
    // that could not be synced).
    QStringList saveProject(const QString& fileName);

    // Loads the FBX files among the paths (folders expanded) and adds each to the project as one undo
    // step; returns them in path order. Throws Error listing the paths that failed to load (each with
    // its cause on the line below) or are of another 3D format, after every other path was handled.
    // Other files are ignored.
    QList<GraphicsModelFile*> addModelFiles(const QStringList& paths);
    // addModelFiles without blocking the calling thread, for the window: the folders are expanded and
    // the files read and imported (their textures decoded into the image cache) on a thread of the
    // global pool; only attaching them to the project runs on this thread, once all are read. Then
    // modelFilesAdded reports the files added, in path order, and the text of the Error addModelFiles
    // would throw (empty when nothing failed). A request made while one runs follows it, and one made
    // while a project file is read, or its models loaded, follows that: it adds to the project opened (or
    // to the one kept, when the file is refused). An add read for a project that another one replaced
    // meanwhile names each of its models as not added. Throws Error at once when there is no project.
    void startAddingModelFiles(const QStringList& paths);
    // True from startAddingModelFiles until the last request's modelFilesAdded (false within it when
    // no further request waits).
    bool isAddingModelFiles() const { return mAdding; }
    // The paths given to the adds not yet in the project (the one being read first), as they were given:
    // files and folders.
    QStringList modelFilesBeingAdded() const;
    // The paths with each folder replaced by its entries (visible ones, sorted by name ignoring case),
    // level by level: the given non-folder paths first, then the files of the folders. A folder met
    // again (through a symbolic link, or given twice) is expanded only once.
    static QStringList replaceDirectoriesByContent(const QStringList& paths);

    // Why a model file could not be loaded (GraphicsModelFile::loadFailureCause, which the packing run's
    // warnings use too).
    static QString loadFailureCause(const FileError& error);
    // A model's path as messages and the log show it (TerminalText::shownName): a project from anyone
    // may name one of a megabyte, cut with an ellipsis past kMaxShownPathChars, which keeps a box of
    // them on the screen.
    static QString shownPath(const QString& path);
    static constexpr int kMaxShownPathChars = 300;
    // A line of a box's list of models that failed: the path as shownPath shows it, then the cause on a
    // line of its own.
    static QString failedLine(const QString& path, QString cause);
    // "Failed to load <path>" (as shownPath shows it, in the cause too), with the cause when the file
    // keeps one; for a model that stays in the project unloaded (its row's tool tip, the error panel).
    static QString loadFailureText(const GraphicsModelFile& file);

    // Usage events: one "model file dropped" per path with a known 3D suffix.
    static void trackDroppedFiles(const QStringList& paths, const QStringList& knownSuffixes);
    // Usage event "model file added" for one load attempt (null for a failed one). Reads the model's
    // texture images the image cache has no record of yet on the way.
    static void trackAddFile(GraphicsModelFile* file);
    // The share of a loaded model's distinct texture files that can be read, in percent, in steps of
    // ten; 100 for a model without textures.
    static int foundTextureRatio(GraphicsModelFile* file);

    // Called on the pool thread as a file is read for a window, with the read's stop (null for a read
    // that has none): a project file, a model file added or of a project's load. Tests hold a read there,
    // until they let it go or its stop is asked, to see what the windows do while it runs. Set while no
    // read runs; null (the default) for none.
    using ReadHook = void (*)(const QString& path, const IAbortCheck* stop);
    static void setReadHook(ReadHook hook);

    // Removes the selected model files, each as one undo step, after emptying the selection.
    void deleteSelectedModelFiles();
    bool isModified() const;

    // Model files are not watched for changes on disk; the window calls this when it becomes active.
    void reloadModels();
    void publish();

    static const QStringList& supportedSuffixes();
    static const QStringList& otherKnownSuffixes();
    static QStringList knownSuffixes();

signals:
    void modelFilesAdded(const QList<vx::GraphicsModelFile*>& added, const QString& error);
    // One model file of the project being loaded is attached (or failed): `done` of `total`.
    void modelFileLoaded(int done, int total);
    void projectLoaded(const QString& error);
    // The read of startLoadingProject has ended: the project opened (no error, not stopped), or the read
    // was stopped, or the file was refused for the error.
    void projectFileRead(const QString& error, bool stopped);

private:
    // What the reading half of adding gives: the paths with folders expanded and, for each FBX path
    // among them, in order, its import.
    struct ReadModelFiles
    {
        QStringList expanded;
        QList<GraphicsModelFile::Import> imports;
    };
    // Touches neither the project nor anything of this thread: runs on a pool thread. Stops reading
    // (the rest fail) once cancel is set.
    static ReadModelFiles readModelFiles(Project* project, const QStringList& paths,
                                         const QHash<QString, QString>& mappedFiles,
                                         const std::atomic<bool>* cancel = nullptr);
    // The files a project's textures are read from, by texture id, as its mappings say when they are
    // read: taken on the project's thread for a reader on another.
    static QHash<QString, QString> mappedTextureFiles(const Project& project);
    // Reads and imports one model file and decodes the textures it will read once attached (mapped
    // as mappedFiles says, else where TextureFileList::locateTextures finds them, noted in the import
    // for the attaching); what fails is in the import's error. Runs on any thread. Once cancel is set
    // the read ends within moments, the import failing as stopped.
    static GraphicsModelFile::Import readModelFile(Project* project, const QString& path,
                                                   const QHash<QString, QString>& mappedFiles,
                                                   const std::atomic<bool>* cancel = nullptr);
    struct ProjectLoad;
    struct FileRead;
    struct FileReading;
    void finishReadingProjectFile();
    // Waits for the read's end and takes what it gave.
    FileRead takeFileRead(FileReading& reading);
    // Stops the project file's read that runs and waits for its end, dropping what it read.
    void dropFileRead();
    // The models of a project just read, loaded on the pool, for startLoadingProject.
    void startLoadingModels(const QSharedPointer<Project>& project);
    void attachLoadedModel(int index);
    void finishLoad();
    void dropLoad();
    // The attaching half: adds each import that loaded to `added`; throws as addModelFiles does.
    void attachModelFiles(const ReadModelFiles& read, QList<GraphicsModelFile*>& added);
    void startNextAdd();
    // Starts the add that waits, once no add, project file read or project load runs.
    void startWaitingAdd();
    void finishAdd();
    // Stops the reads and decodes under way on the pool without waiting for them: the program ends
    // once its event loop has, and then waits for the pool.
    void stopReading();

    void bind(const QSharedPointer<Project>& project);

    QSharedPointer<Project> mProject;
    QSharedPointer<ItemSelectionModel> mItemSelectionModel;
    // The project the running add reads for, held until its files are attached (or dropped when
    // another project has come in the meantime).
    QSharedPointer<Project> mAddingTo;
    QList<QStringList> mPendingAdds;
    // The paths of the add being read.
    QStringList mAddingPaths;
    bool mAdding = false;
    // A read runs on the pool (its result not taken yet).
    bool mReading = false;
    // The stop of the running add's read, set when the controller, its project or the program goes.
    std::shared_ptr<std::atomic<bool>> mAddStop;
    QFutureWatcher<ReadModelFiles> mAddWatcher;
    // The project file's read that runs, if any.
    std::unique_ptr<FileReading> mFileRead;
    // The project load that runs, if any.
    std::unique_ptr<ProjectLoad> mLoading;
    qint64 mModelMemoryLimit = Project::kMaxModelMemory;
};

} // namespace vx
