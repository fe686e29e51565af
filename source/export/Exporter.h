#pragma once

#include "export/ModelFileUpdater.h"
#include "export/OutputFiles.h"
#include "export/OutputRecord.h"
#include "packer/PackerInputShape.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/ShapesToPack.h"
#include "qel_tools/core/Error.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vx {

namespace QtUniversalImageLoader {
class DrawingAccount;
}

class GraphicsModelFile;
class IAbortCheck;
class OutputFolder;
class Project;

// Writes the results of one packing run below the project's output folder D:
//   D/textures/NNN-TYPE.FORMAT   the atlas of sheet NNN for texture type TYPE;
//   D/textures/uNNN-TYPE.EXT     the copy of the TYPE texture of unpackable polygon set NNN;
//   D/textures/uNNN-NAME.EXT     the copy of a texture the run does not pack (layered textures,
//                                textures of meshes left out), so every saved model names files
//                                beside it;
//   D/NAME                       each updated model file under its source file's name, made a safe
//                                file name (a warning names a model saved under another name).
// Numbers count from 000. A name is free when nothing is there, or when the folder's OutputRecord
// names it as an output of a model this run saves again (or of one gone from the folder), no other
// model in D names it and it still has the size and hash the record gives: a run repeated with the
// same models and settings writes the same names. The record names every file the run writes, with
// each model that names it or that it was made for. A recorded file that does not match is left in
// place with a warning.
// A number taken by any other file is skipped: no file the program did not write is ever replaced.
// Texture type names come from model files and user mappings, so each becomes one safe file-name
// component, and every planned output is checked (inside D, not a source file of the run, no two
// outputs on one file) before anything is written.
//
// Nothing in D changes until the run is complete: atlases, copies, models and the new record are
// written through the descriptor of a folder of the run inside D (OutputFolder::writeStaged) under
// short names, then moved into place, each in one rename that replaces the earlier output of that
// name, the textures first and the record last: the run is committed when its record is in place.
// Models that embed their media are saved after the textures are in place, as they read them there.
// Every file an earlier output had under a replaced name is kept aside until the commit; a failure, a
// stop or a record that cannot be written puts them all back and removes what the run added, and the
// folder's journal lets the next run do the same after a kill. Only after the commit are the outputs
// of earlier runs that are no longer named removed, as far as the record names them, no model left
// in D still uses them and they still match the record.
class Exporter
{
public:
    // Checks the output folder and the model files' output paths and reads the folder's record;
    // writes nothing yet. Throws Error for an empty output folder, a model output that would overwrite
    // a source model, a file no packing run wrote or one changed since, or two model files with one
    // output path.
    // abortCheck (not owned, may be null) is asked between the files written. Writes into `folder`
    // when given (the run's, opened and locked at its start), else opens and locks the folder itself.
    Exporter(const QSharedPointer<Project>& project, const QList<QSharedPointer<GraphicsModelFile>>& modelFiles,
             const IAbortCheck* abortCheck = nullptr, std::shared_ptr<OutputFolder> folder = {});
    // Removes what an unfinished export wrote.
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // Throws Error "No output directory is set" for a folder name that is empty or of white space only.
    static void checkOutputDirectory(const QString& directory);
    // The folder a run into the setting writes: as named, cleaned and absolute, taken against the
    // current folder as OutputFolder opens it. Every path the run names is built on it, so a saved
    // model and the record name their files from where they are.
    static QString outputFolderPath(const QString& directory);
    // The checks that need no file read: checkOutputDirectory, an Error when the output folder is the
    // folder of one of the model files (the saved model would replace its source), and checkModelNames.
    static void checkOutputFolder(const QString& directory, const QStringList& modelFiles);
    // checkOutputFolder, then opens and locks the output folder (OutputFolder) and refuses the files in
    // the way of saved models as the constructor does: a run checks what the folder holds before it
    // loads or packs anything. The constructor takes the folder and checks it again. A refusal carries
    // the warnings of opening the folder as its notes (Error::addNotes).
    static std::shared_ptr<OutputFolder> openOutputFolder(const QString& directory, const QStringList& modelFiles);
    // Throws one Error naming every file given more than once and every group of model files that would
    // be saved under one name (as a case-insensitive file system sees it); needs neither the models
    // loaded nor an output folder.
    static void checkModelNames(const QStringList& modelFiles);
    // Throws an Error when a project names no model file: a run with nothing given to pack is refused, as
    // the packing program refuses a command line without models, before any output folder is made.
    static void checkModelsGiven(const QStringList& modelFiles);
    // The file name a model file is saved under in the output folder.
    static QString savedModelName(const QString& modelFile);

    // Told while each atlas is made: its number among the run's atlases (from 1), their count, its file
    // name and the share of it done (0 to 1). Called on the export's thread; may be empty.
    using AtlasProgress = std::function<void(int atlas, int atlases, const QString& fileName, double share)>;
    void setAtlasProgress(AtlasProgress progress) { mAtlasProgress = std::move(progress); }
    // The run's drawing time (not owned, may be null): a drawing the export draws (a texture the image
    // cache dropped since the run decoded it, a copy checked to be an image) counts in it and is
    // refused once it is spent, and the abort check ends it at once, as every drawing of the run.
    void setDrawings(QtUniversalImageLoader::DrawingAccount* drawings) { mDrawings = drawings; }

    // Writes one atlas per output texture type of each sheet, then points every model file's textures
    // at them and moves its UVs to the shapes' places.
    void exportPacked(const QList<PackedTextureSet>& sheets);
    // Copies the textures of the unpackable buckets and points the model files' textures at the copies.
    void exportUnpackable(const ShapesToPackList& list);
    // Copies the textures no earlier step gave an output, saves every model file and moves everything
    // into place in the output folder, then removes the earlier outputs the run replaced. Throws
    // FileError when a file cannot be written, RunStopped when the abort check asks to stop.
    void saveUpdatedModelFiles();

    // Atlas area over the area of the distinct source textures on the sheets; 0 without sheets.
    static double packRatio(const QList<PackedTextureSet>& sheets);
    // The two areas of packRatio, in pixels: every atlas of the sheets, and the distinct source
    // textures on them.
    struct PackAreas
    {
        qint64 atlas = 0;
        qint64 source = 0;
    };
    static PackAreas packAreas(const QList<PackedTextureSet>& sheets);
    // The share of distinct source texture files that lie in packable buckets; 0 without files.
    static double packableRatio(const ShapesToPackList& list);
    // numerator / denominator, and 0 (not NaN) for an empty denominator.
    static double ratio(double numerator, double denominator);

    // The output name rule; `type` and `extension` are made safe file-name components. An empty
    // extension takes the image format's.
    QString textureFilePath(int index, const QString& type, bool unpackable, const QString& extension) const;
    // Writes the atlases; per sheet the written paths in output type order. Every name is checked
    // before the first image is written. Throws Error for an unreadable texture or unusable names,
    // FileError when an atlas cannot be saved.
    QList<QStringList> exportTextures(const QList<PackedTextureSet>& sheets);
    // Copies the source textures of each set; per set the written paths in file order, empty for a
    // file that is no image (left out with a warning). Throws Error when two outputs collide or one
    // would replace a source texture, FileError for a failed copy.
    QList<QStringList> exportTextures(const QList<PolygonSetPtr>& polygonSets);
    static QList<PolygonSetPtr> findUnpackable(const ShapesToPackList& list);

    QString outputDirectory() const { return mOutputDirectory; }
    QString texturesDirectory() const { return mTexturesDirectory; }
    QList<ModelFileUpdater> updaters() const { return mUpdaters; }
    // The output path of model file k.
    QString modelOutputPath(int k) const;
    // The files the run wrote, relative to the output folder ("NAME", "textures/NAME"), in name order;
    // empty until saveUpdatedModelFiles has moved them into place.
    QStringList writtenFiles() const;
    // Textures left as they were (no file to copy), and models saved under another name than their
    // source's, one text each.
    QStringList warnings() const { return mWarnings; }
    // The textures copied unchanged although no unpackable set holds them (source file, why), each
    // once, in the order copied: those of meshes left as they are and those of no texture type, each with
    // its own reason (connected to nothing, inside a layered texture, ...).
    QList<QPair<QString, QString>> otherCopies() const { return mOtherCopies; }
    // The models an earlier run saved in the output folder that this run does not save again: they
    // stay there with their textures, each named in a warning.
    QStringList earlierModels() const { return mEarlierModels; }
    // Warnings as a failure's notes, each after "warning: ".
    static QStringList warningLines(const QStringList& warnings);
    // Adds the warnings of opening the folder to a failure after it as notes; the key's warning only
    // when the failure's text does not name the key's fault already.
    static void noteFolderWarnings(Error& error, const OutputFolder& folder, QStringList warnings);
    // Per sheet, the atlases the run wrote for it, relative to the output folder ("textures/NAME"), in
    // output type order; empty until saveUpdatedModelFiles has moved them into place.
    QList<QStringList> sheetFiles() const { return mCommitted ? mSheetFiles : QList<QStringList>(); }

    // Throws Error when a planned output is outside the textures folder, replaces a source texture of
    // the run, or two planned outputs name one file (as a case-insensitive file system would see it).
    void checkTextureOutputs(const QStringList& paths) const;

private:
    bool isSourceTexture(const QString& path) const;
    // The indices of the updaters of the model files whose polygon lists the set holds.
    QList<int> updatersOf(const PolygonSet& set) const;
    bool isOutput(const QString& path) const;
    void throwIfStopped() const;
    // The paths of one output number: the first number from `next` on at which every name (type and
    // extension pairs) is free; the names are taken from then on.
    QStringList reserveNames(int& next, const QList<QPair<QString, QString>>& typesAndExtensions, bool unpackable);
    // A new short name in the staging folder for the output at `finalPath`.
    QString stageTexture(const QString& finalPath);
    // Copies one source file to the staging folder for the output path; FileError names the path.
    void stageCopy(const QString& source, const QString& path);
    void exportRemainingTextures();
    // Gives the readers of a texture object that a packed material binds whose UVs stay (layered and
    // procedural textures, other properties and materials) an object of their own, before the packed
    // one is renamed to its atlas: a mesh left in place never names an atlas.
    void splitTexturesReadInPlace(const QList<PackedTextureSet>& sheets);
    // The output path of the copy of a texture of model `updater` that no earlier step gave an output,
    // made on first use (noted with `why` in otherCopies) and kept in `copies` (normalised source,
    // output); empty, with a warning naming the texture by `namePath` and its file by `shown` (the name the
    // model stores where it is found nowhere) when there is no file to copy, and for a source that is no
    // file or already an output.
    QString copyOfRemainingTexture(const QString& source, const QString& shown, const QString& namePath,
                                   QHash<QString, QString>& copies, int updater, const QString& why);
    // Notes the outputs as made for the models of those updaters: the record names each with them.
    void noteMadeFor(const QList<int>& updaters, const QStringList& paths);
    // Whether a source texture of an unpackable set is an image that may be copied; else a warning
    // names the set's models, the texture and the cause.
    bool isCopyable(const PolygonSet& set, const TextureFileInfo& file);
    // Why the file at source (normalised: key) may not leave through the output unchanged, empty when
    // it may; each file is checked once a run.
    QString copyRefusal(const QString& source, const QString& key);
    // The warning for a texture left out of the output because it is no image.
    void warnNotCopied(const QString& namePath, const QString& source, const QString& cause);
    void saveModels();
    // Starts the output folder's placement of everything staged, and of the record to come.
    void beginPlacement();
    void placeTextures();
    // Places the models, stages the record with the size and hash of every file placed, and commits
    // the placement with it.
    void placeModels();
    // Makes the record this run leaves; the earlier outputs it replaces that no model in the folder
    // still names, to be removed once the run is committed.
    QStringList recordRun();
    // The outputs of this run that model k's textures name (those of no texture type too) or that were
    // made for it, relative to the output folder.
    QStringList outputsOf(int k) const;
    // The name of an output path relative to the output folder ("NAME" or "textures/NAME").
    QString relativeName(const QString& path) const;
    // Names in mEarlierModels and in a warning each recorded model not in `savedModels` that is still
    // in the folder, with its files still there.
    void warnOfEarlierModels(const QSet<QString>& savedModels);
    void rollBack();
    // Throws one Error naming every model file whose saved model's name in the folder holds anything
    // but nothing or a model the record shows as written by a run and unchanged since, a line per cause
    // (a FileError when one link or folder is all), with the folder's warnings as its notes: `warnings`
    // when given (taken already), else those the folder still holds. Throws RunStopped when the abort
    // check asks to stop.
    static void checkSavedModels(OutputFolder& folder, const OutputRecord& record, const QStringList& modelFiles,
                                 const IAbortCheck* abortCheck, const QStringList* warnings);

    // True when a file of the folder is the size and hash the record gives for it.
    bool isUnchanged(const QString& name) const;

    QSharedPointer<Project> mProject;
    QString mOutputDirectory;
    QString mTexturesDirectory;
    QList<QSharedPointer<GraphicsModelFile>> mModelFiles;
    QList<ModelFileUpdater> mUpdaters;
    QHash<const GraphicsModelFile*, int> mUpdaterOf;
    const IAbortCheck* mAbortCheck = nullptr;
    QtUniversalImageLoader::DrawingAccount* mDrawings = nullptr;
    // Every texture file the run's model files read, as OutputFiles::pathKey.
    QSet<QString> mSourceTextures;
    std::shared_ptr<OutputFolder> mFolder;
    OutputRecord mRecord;
    // File names in the textures folder (case-folded) that no output of this run may take.
    QSet<QString> mTakenNames;
    // Earlier outputs ("textures/NAME") this run may replace: the record's, of models saved again or
    // gone, that no other model names, and plain files.
    QSet<QString> mReplaceable;
    int mNextAtlasNumber = 0;
    int mNextCopyNumber = 0;
    // Textures written into the staging folder: staged name, final path.
    QList<QPair<QString, QString>> mStagedTextures;
    // Per updater, the texture outputs made for its model, relative to the output folder.
    QList<QSet<QString>> mMadeFor;
    QList<QPair<QString, QString>> mOtherCopies;
    QList<QStringList> mSheetFiles;
    // The final paths of every texture output of this run, as written and normalised (the textures
    // folder may not exist yet when they are planned).
    QSet<QString> mOutputs;
    bool mCommitted = false;
    AtlasProgress mAtlasProgress;
    QStringList mWarnings;
    QStringList mEarlierModels;
    // Texture files no copy is made of, as they are no image (normalised source, cause).
    QHash<QString, QString> mRefusedCopies;
    // Texture files found to be images (normalised), with the version of each that was checked.
    QHash<QString, OutputFiles::FileVersion> mCheckedCopies;
};

} // namespace vx
