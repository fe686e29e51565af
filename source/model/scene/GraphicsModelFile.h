#pragma once

#include "qel_tools/core/Error.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyStruct.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace vx {

class GraphicsModelFileFbx;
class IAbortCheck;
class Project;
class Scene;
class TextureFileMapping;
class TextureTypeMapping;

// A load ended by its stop check: nothing is wrong with the file.
class LoadStopped : public Error
{
public:
    explicit LoadStopped(const QString& path)
        : Error(QStringLiteral("Loading %1 was stopped").arg(path))
    {
    }
};

// One model file of a project. The project file stores only its path; once loaded it owns the FBX
// implementation and through it the scene.
//
// Loading ties the scene to the project: every texture gets its file mapping and every material its
// type mappings, created in the project's lists (as undo steps without text) when missing, and the
// project's custom textures are attached. A clone is loaded on the packer's worker thread while the
// window still shows the project, so a clone only reads the project's lists: whatever it misses it
// keeps as mappings of its own, outside the document.
class GraphicsModelFile : public PropertyStruct
{
public:
    explicit GraphicsModelFile(Project* project);
    ~GraphicsModelFile() override;

    PropertyFilename* filenameProp() const;
    // The stored path, or only its last component with nameOnly.
    QString filename(bool nameOnly) const;
    // What reading a model file gives before anything of it is tied to a project: the FBX
    // implementation with its scene, or why the file could not be read.
    // Where a texture's stored file name leads when no mapping of the project names another file:
    // the stored file itself (storedExists: anything there, a pipe or a folder too, or a name the kernel
    // refuses to look up, which reading it names with its cause), or what the folder search found for a
    // texture not there (empty when nothing).
    struct TextureLocation
    {
        bool storedExists = false;
        QString found;
    };
    struct Import
    {
        QString path;
        QSharedPointer<GraphicsModelFileFbx> implementation;
        std::optional<FileError> error;
        // By stored file name, the locations a reader looked up already, so that attaching does not
        // look at the disk again.
        QHash<QString, TextureLocation> textureLocations;
        bool stopped = false; // the stop check ended the read; error says so
    };
    // The reading half of load: checks, reads and imports the file for a model file of project
    // without touching the project, its lists or any model file, so it may run on any thread (a
    // window reads on a worker and attaches on its own thread). The stop check (may be null) is
    // asked every few thousand records, objects and polygons of the read.
    static Import importFile(Project* project, const QString& path, const IAbortCheck* stop = nullptr);
    // Loads an FBX file; false (the file stays as it was, the cause in loadError()) when it does not
    // exist, is not named ".fbx" or cannot be read. Errors of the project scans after a successful
    // import propagate. With a stop check, the read ends once it asks to stop (false, with
    // loadStopped()), and so does the search for missing textures after it (the load then finishes
    // with those textures not found).
    bool load(const QString& path, const IAbortCheck* stop = nullptr);
    // The attaching half of load: ties an import of importFile (for this file's project) to this
    // file and the project, on the project's thread.
    bool load(Import import, const IAbortCheck* stop = nullptr);
    // The stop check of the load under way, for the scans it runs; null otherwise.
    const IAbortCheck* stopCheck() const { return mStop; }
    // Why the last load failed: the file, the cause and, for a damaged file, the byte offset of the
    // fault. Empty after a successful load.
    const std::optional<FileError>& loadError() const { return mLoadError; }
    // Why a model file could not be loaded, as its load error says, with the byte offset of the fault
    // where the text does not name it already.
    static QString loadFailureCause(const FileError& error);
    // While an import is attached: the location its reader looked up for a stored texture file name,
    // or null.
    const TextureLocation* importedTextureLocation(const QString& storedName) const;
    // Whether the last load failed because its stop check asked to stop: not a fault of the file.
    bool loadStopped() const { return mLoadStopped; }
    // What the last successful load noticed without failing: media that could not be extracted, nodes
    // the scene made up for dangling references, textures found elsewhere than their stored path.
    QStringList warnings() const { return mWarnings; }
    void addWarning(const QString& warning);
    Scene* scene() const;
    // Has its scene, or, in a copy of its project made for a packing run, its original had one when the copy
    // was made (takeLoadOutcomeOf): the run packs it from a clone of its own.
    bool isLoaded() const { return scene() || mLoadedInOriginal; }
    // For a model file of a copy of its project made for a packing run (Project::copyForRun), on the thread
    // of the original's project: what the original's last load gave (loaded or not, why not, its warnings),
    // without its scene, so that the copy shares nothing the project's thread goes on changing.
    void takeLoadOutcomeOf(const GraphicsModelFile& original);
    GraphicsModelFileFbx* implementation() const { return mImplementation.data(); }
    // linkFolder: the folder the saved file's relative texture names start from, when the file is
    // moved there after saving; the folder of path when empty.
    bool saveAs(const QString& path, bool embedMedia, const QString& linkFolder = QString());
    // The same into a file the caller opened (and syncs and closes) that goes to `path`: relative
    // texture names start from its folder, and saveError names it.
    bool saveTo(int descriptor, const QString& path, bool embedMedia);
    // Why the last saveAs failed: the file it was to write and the cause (the system's reason where
    // there is one). Empty after a successful save.
    const std::optional<FileError>& saveError() const { return mSaveError; }
    QDateTime fileTimestamp() const;
    // The memory the loaded file takes as its reader counted it; 0 when not loaded.
    qint64 loadedMemory() const;

    // A freshly loaded copy of the stored file that belongs to no list and leaves the project as it
    // is. Throws Error "Failed to load file <name>: <cause>" when the file cannot be loaded, and
    // LoadStopped when the stop check (may be null) asked to stop while it was read.
    QSharedPointer<GraphicsModelFile> clone(const IAbortCheck* stop = nullptr) const;
    bool isClone() const { return mClone; }

    // True when not loaded, when the scene is blocked or when it has blocked nodes.
    bool hasBlockedChildren() const;
    // The messages of all materials, textures and meshes, sorted, without duplicates.
    QStringList allErrorMessages() const;
    void removeEmptyMeshes();
    void removeUnusedMaterialsAndTextures();

    // The project's mapping of a texture id or of an original texture type. A model file of the
    // document adds a missing one to the project's list (one undo step without text); a clone makes
    // one of its own instead.
    TextureFileMapping* fileMappingFor(const QString& textureId);
    TextureTypeMapping* typeMappingFor(const QString& originalTypeName);

private:
    // A save by saveImplementation, with saveError set from it.
    bool save(const QString& path, const std::function<bool()>& saveImplementation);
    void connectToProject();
    void collectNodeWarnings();

    Project* mProject;
    bool mClone = false;
    bool mLoadedInOriginal = false;
    const IAbortCheck* mStop = nullptr;
    QSharedPointer<GraphicsModelFileFbx> mImplementation;
    std::optional<FileError> mLoadError;
    bool mLoadStopped = false;
    std::optional<FileError> mSaveError;
    QStringList mWarnings;
    QHash<QString, TextureLocation> mImportedTextureLocations;
    // The mappings one load met, a clone's own among them, and an index over the project's types.
    QHash<QString, TextureFileMapping*> mFileIndex;
    QHash<QString, TextureTypeMapping*> mTypeIndex;
    // A clone's own mappings for what the project lacks; they live as long as the clone.
    QList<QSharedPointer<PropertyStruct>> mOwnMappings;
};

} // namespace vx
