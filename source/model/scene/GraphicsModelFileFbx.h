#pragma once

#include "model/scene/SceneNode.h"
#include "qel_tools/core/Error.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vx {

class IAbortCheck;
namespace fbxscene {
class Scene;
}
class SceneFbx;

// The FBX implementation of one model file and the root of its scene tree: it imports the file into
// an FBX scene, wraps that in a SceneFbx and exports the scene again with the UVs and texture names
// the packer wrote into it.
//
// Embedded media are extracted into a folder of their own per model file that embeds some (made with
// the first medium, so a model without media leaves nothing to make or remove), inside an extraction
// area that belongs to this process alone (created with owner-only access under the temporary folder and
// locked while the process lives, `OwnedTempFolder`), so that two running instances neither share nor
// remove each other's media, and a later instance removes what a killed one left. A later import of
// the same file (a packing run's clone, a reload) takes the media an earlier one extracted where their
// bytes are the same, so each medium is written once.
class GraphicsModelFileFbx : public SceneNode
{
public:
    GraphicsModelFileFbx(GProject* project, GraphicsModelFile* modelFile);
    ~GraphicsModelFileFbx() override;

    QString namePath() const override;
    GraphicsModelFile* modelFile() const override { return mModelFile; }
    // Set once, when an import read apart from its model file is attached to it.
    void setModelFile(GraphicsModelFile* modelFile) { mModelFile = modelFile; }
    Scene* scene() override;
    SceneFbx* sceneFbx() const { return mScene; }

    // Imports the file; false (with a log warning, the node unchanged and the cause in loadError())
    // when it cannot be read. The stop check (may be null) is asked every few thousand records,
    // objects and polygons: once it asks to stop, the load ends with loadStopped().
    bool load(const QString& path, const IAbortCheck* stop = nullptr);
    // The import proper; null on failure, with the file, the cause and the byte offset in `error`,
    // and `stopped` set when the stop check ended it.
    std::unique_ptr<fbxscene::Scene> loadScene(const QString& path, std::optional<FileError>* error = nullptr,
                                               const IAbortCheck* stop = nullptr, bool* stopped = nullptr) const;
    // Why the last load failed; empty after a successful one.
    const std::optional<FileError>& loadError() const { return mLoadError; }
    // Whether the last load failed because its stop check asked to stop (nothing is wrong with the file).
    bool loadStopped() const { return mLoadStopped; }
    // What the FBX layer noted on the last successful import without failing it (media not extracted).
    QStringList importWarnings() const;
    // Exports the current scene; false (with a log warning and the reason in saveError()) on failure.
    // Relative texture names start from linkFolder, or from the folder of path when it is empty.
    bool saveAs(const QString& path, bool embedMedia, const QString& linkFolder = QString());
    // The same into a file the caller opened (and syncs and closes) that goes to `path`: relative
    // texture names start from its folder, and errors name it.
    bool saveTo(int descriptor, const QString& path, bool embedMedia);
    // Why the last saveAs failed: the file it was to write and the reason; empty after a successful one.
    const std::optional<FileError>& saveError() const { return mSaveError; }
    QDateTime fileTimestamp() const { return mFileTimestamp; }
    // The memory the last load took, as the FBX reader counts it: the file's bytes, which the
    // document keeps, and its records, values and arrays at their decoded size.
    qint64 loadedMemory() const { return mLoadedMemory; }
    QString filePath() const { return mFilePath; }
    void clear();

    // The extraction folder of the imports of `path`: "<area>/<n>-<file name>", one per model file.
    // The area is made when there is none; the folder, by the first medium written into it. Asked for
    // only when an import meets a medium, so that a model without media makes nothing.
    static QString setTempDirectory(const QString& path);
    // This process's extraction area ("fbx-embedded-media" inside its private folder); empty while none
    // has been made (the first embedded medium makes it), as asking makes none.
    static QString tempDirectory();
    // For a file of this process's extraction area, the name of the model file its media came from and
    // the media's name in that model; empty names for any other file. The area's path says nothing to
    // a user, and is gone after the run.
    static std::pair<QString, QString> extractedFrom(const QString& path);
    // A texture file as a user knows it: "<media> embedded in <model file>" for one of the extraction
    // area, the path itself otherwise.
    static QString textureName(const QString& path);
    // textureName as a message shows it: the path, or the media's and the model's names, each as
    // TerminalText::shownName shows a name.
    static QString shownTextureName(const QString& path);
    // Removes this process's private folder with everything in it.
    static void clearTempDirectory();
    // Removes the private folders that ended processes of this program's name left under the
    // temporary folder (a kill leaves its own), never one a living process still holds; returns how
    // many.
    static int removeLeftoverTempDirectories();

private:
    // saveAs into `path`, or saveTo into `descriptor` when it is not -1.
    bool save(const QString& path, int descriptor, bool embedMedia, const QString& linkFolder);

    QString mFilePath;
    SceneFbx* mScene = nullptr;
    GraphicsModelFile* mModelFile;
    QDateTime mFileTimestamp;
    qint64 mLoadedMemory = 0;
    std::optional<FileError> mLoadError;
    bool mLoadStopped = false;
    std::optional<FileError> mSaveError;
    // Every FBX scene imported by this node stays until the node goes: the scene wrappers of an
    // earlier load may still be referenced by the caller while a reload runs.
    std::vector<std::unique_ptr<fbxscene::Scene>> mFbxScenes;
};

} // namespace vx
