#pragma once

#include "export/ModelFileUpdater.h"
#include "packer/PackerInputShape.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/ShapesToPack.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class GraphicsModelFile;
class Project;

// Writes the results of one packing run below the project's output folder D:
//   D/textures/NNN-TYPE.FORMAT   the atlas of sheet NNN for texture type TYPE;
//   D/textures/uNNN-TYPE.EXT     the copy of the TYPE texture of unpackable polygon set NNN;
//   D/NAME                       each updated model file under its source file's name.
// Texture type names come from model files and user mappings, so each becomes one safe file-name
// component, and every planned output is checked (inside D, not a source file of the run, no two
// outputs on one file) before anything is written.
class Exporter
{
public:
    // Checks the output folder and the model files' output paths, creates the textures folder and
    // removes the outputs of earlier runs. Throws Error for an empty output folder, a model output that
    // would overwrite a source model, or two model files with one output path.
    Exporter(const QSharedPointer<Project>& project, const QList<QSharedPointer<GraphicsModelFile>>& modelFiles);

    // Writes one atlas per output texture type of each sheet, then points every model file's textures
    // at them and moves its UVs to the shapes' places.
    void exportPacked(const QList<PackedTextureSet>& sheets);
    // Copies the textures of the unpackable buckets and points the model files' textures at the copies.
    void exportUnpackable(const ShapesToPackList& list);
    // Saves every model file into the output folder.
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

    // Removes the earlier outputs from the textures folder: files whose whole name has the form of an
    // atlas or copy name, and never a source texture of the run.
    void deleteExistingTextures();
    // The output name rule; `type` and `extension` are made safe file-name components. An empty
    // extension takes the image format's.
    QString textureFilePath(int index, const QString& type, bool unpackable, const QString& extension) const;
    // Writes the atlases; per sheet the written paths in output type order. Every name is checked
    // before the first image is written. Throws Error for an unreadable texture or unusable names,
    // FileError when an atlas cannot be saved.
    QList<QStringList> exportTextures(const QList<PackedTextureSet>& sheets);
    // Copies the source textures of each set; per set the written paths in file order. Throws Error
    // when two outputs collide or one would replace a source texture, FileError for a failed copy.
    QList<QStringList> exportTextures(const QList<PolygonSetPtr>& polygonSets);
    static QList<PolygonSetPtr> findUnpackable(const ShapesToPackList& list);

    QString outputDirectory() const { return mOutputDirectory; }
    QString texturesDirectory() const { return mTexturesDirectory; }
    QList<ModelFileUpdater> updaters() const { return mUpdaters; }
    // The output path of model file k.
    QString modelOutputPath(int k) const;

    // Throws Error when a planned output is outside the textures folder, replaces a source texture of
    // the run, or two planned outputs name one file (as a case-insensitive file system would see it).
    void checkTextureOutputs(const QStringList& paths) const;

private:
    bool isSourceTexture(const QString& path) const;

    QSharedPointer<Project> mProject;
    QString mOutputDirectory;
    QString mTexturesDirectory;
    QList<QSharedPointer<GraphicsModelFile>> mModelFiles;
    QList<ModelFileUpdater> mUpdaters;
    // Normalised paths of every texture file the run's model files read.
    QStringList mSourceTextures;
};
