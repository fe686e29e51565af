#pragma once

#include "export/Exporter.h"
#include "packer/PackerInputShape.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/ShapesToPack.h"
#include "packing_model/ShapesToPackTogether.h"
#include "qel_tools/image/DrawingProcess.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace vx {

class GraphicsModelFile;
class IAbortCheck;
class Material;
class Texture;
class Project;
class Scene;

// One packing run over fresh clones of a project's loaded model files, on a thread of the global pool:
// load and group, merge shapes and order the buckets, pack sheet by sheet, export. Progress goes out as
// a percentage with a text; through the export of the atlases (from 90 to 99 percent) the text names
// each atlas and its own whole percent, "Exporting textures... (1/2 000-Diffuse.png, 40%)".
class PackerJob : public QObject
{
    Q_OBJECT

public:
    PackerJob();

    // Asked between the steps of a run (each model loaded, each piece of the polygon merge, each shape
    // readied and packed, each file written), within a fraction of a second in every phase; once it
    // answers true the run ends with RunStopped and leaves nothing on disk. Not owned, may be
    // null; it may be answered from any thread, as a signal handler's flag is.
    void setAbortCheck(const IAbortCheck* abortCheck);
    const IAbortCheck* abortCheck() const { return mAbortCheck; }
    // The output folder for the next run, opened with Exporter::openOutputFolder by a caller that
    // checks the folder before its own long work (loading the models); the run takes it when it is the
    // folder the project's settings name, else it opens that one itself.
    void setOutputFolder(std::shared_ptr<OutputFolder> folder) { mOutputFolder = std::move(folder); }

    // The whole run: load, prepare, pack, export, with progress and usage events. Before loading it
    // refuses an output folder that is a model's own folder, and opens and locks the output folder
    // (OutputFolder) for the rest of the run; a folder in use by another run, or one whose saved model
    // is in the way (Exporter::openOutputFolder), is refused at once. Throws
    // Error (RunStopped when the abort check asked to stop; the output folder is then as it was); any
    // other exception (from a library, or out of memory) is recorded as a failure and thrown on as an
    // Error with its text, so that no failed run can look like a finished one. The warnings of opening
    // the output folder come first among warnings(), or with a failure as its notes.
    void run(const QSharedPointer<Project>& project);
    // Seconds of each phase of the last finished run, rounded for the usage event.
    QList<int> phaseSeconds() const { return mPhaseSeconds; }
    // Milliseconds of each phase of the last finished run: load, prepare, pack, export.
    QList<qint64> phaseMilliseconds() const { return mPhaseMilliseconds; }
    // The sheets of the last finished run and its ratios (0 when nothing was packed).
    QList<PackedTextureSet> sheets() const { return mSheets; }
    double packRatio() const { return mPackRatio; }
    double packableRatio() const { return mPackableRatio; }
    // Total atlas area and total area of the source textures on the sheets, in pixels.
    Exporter::PackAreas packAreas() const { return mPackAreas; }

    // Load phase: clones the model files to pack (Project::modelFilesToPack), warns of the others, groups the clones'
    // polygon lists by texture set and checks that every texture could be read. Throws Error.
    void cloneModelsAndCollectPolygons(const QSharedPointer<Project>& project);
    void collectPolygonSets(Scene* scene);
    // Drops from the image cache the textures of the cloned models that changed on disk since they
    // were decoded, so that the run reads them anew.
    void refreshChangedTextures() const;
    // Decodes the texture files of the clones' materials into the image cache, side by side (with at
    // most kRunDrawingCpuSeconds of processor time for the run's drawings together, past which it throws
    // their refusal); a stop ends it with RunStopped.
    void decodeTextures();
    // The processor time and the programs of the drawings the last run drew, at every phase (a drawing
    // the image cache dropped is drawn again at the export, in the same account); null before a run.
    const QtUniversalImageLoader::DrawingAccount* drawings() const { return mDrawings.get(); }
    // The files the last finished run wrote, relative to the output folder, in name order.
    QStringList writtenFiles() const { return mWrittenFiles; }
    // Per sheet of the last finished run, the atlases written for it (Exporter::sheetFiles).
    QList<QStringList> sheetFiles() const { return mSheetFiles; }
    // What the last run left as it was without failing, one text each (models of the project it did not
    // pack, with why; textures without a file).
    QStringList warnings() const { return mWarnings; }
    // The models of the project the last run left out, by their stored paths: those that are not loaded
    // (missing, damaged, over the memory budget, a failed or unfinished load). Each is among warnings().
    QStringList unpackedModels() const { return mUnpackedModels; }
    // The models an earlier run saved in the output folder that the last finished run left there
    // (Exporter::earlierModels).
    QStringList earlierModels() const { return mEarlierModels; }
    // The textures the last finished run copied unchanged besides those of unpackable sets, each with
    // why (Exporter::otherCopies).
    QList<QPair<QString, QString>> otherCopies() const { return mOtherCopies; }
    // Throws Error "Failed to load texture file: " with the names of the unreadable files (one a model
    // embeds as "<media> embedded in <model file>"), each with the cause (not found, with the models
    // naming it and the folders their search looked in; a folder; not readable as an image).
    void checkTexturesLoaded() const;
    // The text with the path of each of the loaded models' embedded textures replaced by its name as
    // the user knows it (GraphicsModelFileFbx::textureName).
    QString namingEmbeddedTextures(QString text) const;
    // Prepare phase: merges the shapes and builds the buckets in packing order.
    virtual ShapesToPackList prepareShapes();

    static QString shaderInfo(const Project& project);
    // The "packer start" event's properties for a run of the project: its model files, the loaded ones'
    // input texture types and shaders, and its output settings. Read from the loaded models' scenes: a
    // window reads them from its own project on its thread as it starts a run on a copy (setStartEvent).
    static QHash<QString, QVariant> startEventOf(const Project& project);
    // The "packer start" event of the next run, in place of startEventOf(its project).
    void setStartEvent(QHash<QString, QVariant> properties) { mStartEvent = std::move(properties); }

    // A duration for the usage events: whole seconds, rounded, kept to one significant digit.
    static int bucket(int milliseconds);
    // Seconds kept to one significant digit, rounded from the seconds themselves at each step.
    static int oneSignificantDigit(int seconds);
    // A ratio for the usage events: a percentage in steps of ten; 0 for a ratio that is not a number.
    static int ratioPercent(double ratio);

    PolygonsByTextureSet inputPolygons() const { return mPolygonsByTextureSet; }
    QList<ShapesToPackTogetherPtr> shapeSets() const { return mShapeSets; }
    QList<QSharedPointer<GraphicsModelFile>> modelFiles() const { return mModelFiles; }

signals:
    void progress(int percent, const QString& text);

public slots:
    // The sheet packer's 0..100 mapped onto 10..90.
    void packerProgress(int percent, const QString& text);

private:
    // The files of the textures the clones' polygon lists use through their materials.
    QStringList materialTextureFiles() const;
    void warnAboutTexturesWithoutFile(Material* material);
    void warnAboutModelsNotLoaded(const Project& project);
    void throwIfStopped() const;

    QList<QSharedPointer<GraphicsModelFile>> mModelFiles;
    PolygonsByTextureSet mPolygonsByTextureSet;
    QList<ShapesToPackTogetherPtr> mShapeSets;
    QList<int> mPhaseSeconds;
    QList<qint64> mPhaseMilliseconds;
    QList<PackedTextureSet> mSheets;
    double mPackRatio = 0.0;
    double mPackableRatio = 0.0;
    Exporter::PackAreas mPackAreas;
    QStringList mWarnings;
    QStringList mUnpackedModels;
    QStringList mWrittenFiles;
    QStringList mEarlierModels;
    QList<QPair<QString, QString>> mOtherCopies;
    QList<QStringList> mSheetFiles;
    const IAbortCheck* mAbortCheck = nullptr;
    // The run's drawings, made anew as each run begins to load.
    std::unique_ptr<QtUniversalImageLoader::DrawingAccount> mDrawings;
    std::shared_ptr<OutputFolder> mOutputFolder;
    std::optional<QHash<QString, QVariant>> mStartEvent;
    QSet<Texture*> mTexturesWithoutFile;
};

} // namespace vx
