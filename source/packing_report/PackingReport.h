#pragma once

#include "packer/PackerInputShape.h"
#include "packing_model/ShapesToPackTogether.h"

#include "export/Exporter.h"

#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vx {

class GraphicsModelFile;
class PackerJob;
class Project;

// What a packing run tells its user beyond progress: what the models' loads noticed, which textures
// went to the output unchanged and why, what the two ratios mean, and plainly when nothing was packed.
// The packing program prints it after a run; the project window shows the same text.
class PackingReport
{
public:
    PackingReport() = default;
    // The report of a finished run, made on the run's thread right after it: the job's results, the
    // project's load warnings, the blocked meshes of the models it packed, and the files the run wrote. A shape it
    // makes again asks the job's abort check (AbortedError), as the run did.
    PackingReport(const PackerJob& job, const Project& project);

    QString outputDirectory() const { return mOutputDirectory; }
    // The models (files or folders, as given) a window was still adding to the project as its run started:
    // not in what the run packed, which the headline says.
    void setStillBeingAdded(const QStringList& paths) { mStillBeingAdded = paths; }
    // Atlas images and model files the run wrote.
    int atlasCount() const { return mAtlasCount; }
    int modelCount() const { return mModelCount; }
    double packRatio() const { return mPackRatio; }
    QStringList loadWarnings() const { return mLoadWarnings; }
    QStringList runWarnings() const { return mRunWarnings; }
    QStringList copied() const { return mCopied; }
    // The models an earlier run saved in the output folder that this run left there.
    QStringList earlierModels() const { return mEarlierModels; }

    // Every warning of the run: those of loading and of the run, which the packing program prints as
    // "warning: …" lines, and each texture copied unchanged with its reason.
    QStringList warnings() const;
    // One sentence: how many atlases and models were written where, the pack ratio, the models of the
    // project the run left out and those still being added as it started, how many textures went out unchanged, the
    // models of an earlier run left beside the new outputs, and how many warnings the run gave ("No warnings." when
    // none), so that a run that warned never reads as a clean one.
    QString headline() const;
    // What the packing program prints after the timings of a run: the sheets and what their islands
    // need, the textures copied unchanged and the meshes left as they are, the ratios, and the files the
    // run wrote in the output folder.
    QStringList resultLines() const;
    // The total atlas area against the total source texture area, the program's last line.
    QString atlasAreaLine() const;
    // The report as the window shows it: the warnings of loading and of the run, then the result lines and
    // the area line, each line printed as a terminal shows it (TerminalText).
    QString text() const;

    // The load warnings of every model file of the project, each after its file name.
    static QStringList modelWarnings(const Project& project);
    // Meshes of the model files (a run's clones) the packer leaves as they are, each with the model file's
    // name and the reason: blocked meshes, and per material those of a blocked material, of tiling UVs, or
    // of a texture group of the buckets that cannot be packed for another mesh's sake.
    static QStringList blockedMeshes(const QList<QSharedPointer<GraphicsModelFile>>& modelFiles,
                                     const QList<ShapesToPackTogetherPtr>& buckets);
    // Source texture files of the buckets that cannot be packed (tiling UVs), without duplicates,
    // each with the reason.
    static QStringList copiedTextures(const QList<ShapesToPackTogetherPtr>& buckets);

    // One line per sheet, for seeing why atlases come out larger than their sources: the sheet's size, its
    // atlases' area against that of the distinct source textures on it, the area of its islands, the box
    // they span and the box they take with the mesh distance kept between them and to the edges, which
    // the sheet's sides are the powers of two just above. `files` names the atlases written for each
    // sheet (PackerJob::sheetFiles), after their count. The abort check (may be null) is asked as in
    // PackedSheet::islandUse.
    static QStringList sheetLines(const QList<PackedTextureSet>& sheets, int meshDistance,
                                  const QList<QStringList>& files = {}, const IAbortCheck* abortCheck = nullptr);

    // The lines printed after a run.
    static QStringList summaryLines(int sheetCount, double packRatio, double packableRatio, const QStringList& copied,
                                    const QStringList& blocked);

private:
    QString mOutputDirectory;
    QStringList mOutputFiles;
    int mAtlasCount = 0;
    int mModelCount = 0;
    double mPackRatio = 0.0;
    double mPackableRatio = 0.0;
    Exporter::PackAreas mPackAreas;
    QList<QSize> mSheetSizes;
    QStringList mSheetLines;
    QStringList mLoadWarnings;
    QStringList mRunWarnings;
    QStringList mCopied;
    QStringList mBlocked;
    QStringList mEarlierModels;
    // The models of the project the run left out (PackerJob::unpackedModels); its warnings say why.
    QStringList mUnpackedModels;
    QStringList mStillBeingAdded;
};

} // namespace vx
