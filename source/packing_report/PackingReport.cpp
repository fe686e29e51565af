#include "packing_report/PackingReport.h"

#include "export/Exporter.h"
#include "export/PackedSheet.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "packing_model/PolygonSet.h"
#include "qel_tools/core/TerminalText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vx {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PackingReport", text);
}

// "1 atlas", "2 atlases": the count with its noun.
QString counted(int count, const char* one, const char* many)
{
    return count == 1 ? tr(one) : tr(many).arg(count);
}

// "Material 'a': EmissiveColor: unsupported procedural texture": why the run leaves a material's polygons
// where they are.
QString blockedMaterialText(const Material& material)
{
    return QStringLiteral("Material '%1': %2")
        .arg(material.name(), material.errorMessages().join(QStringLiteral("; ")));
}

} // namespace

PackingReport::PackingReport(const PackerJob& job, const Project& project)
    : mOutputDirectory(Exporter::outputFolderPath(project.outputSettings()->outputDirectory()))
    , mModelCount(int(job.modelFiles().size()))
    , mPackRatio(job.packRatio())
    , mPackableRatio(job.packableRatio())
    , mPackAreas(job.packAreas())
    , mLoadWarnings(modelWarnings(project))
    , mRunWarnings(job.warnings())
    , mCopied(copiedTextures(job.shapeSets()))
    , mBlocked(blockedMeshes(job.modelFiles(), job.shapeSets()))
    , mEarlierModels(job.earlierModels())
    , mUnpackedModels(job.unpackedModels())
{
    const QList<PackedTextureSet> sheets = job.sheets();
    for (const PackedTextureSet& sheet : sheets) {
        mSheetSizes.append(PackedSheet::sheetSize(sheet));
        mAtlasCount += int(sheet.outputTextureTypes().size());
    }
    mSheetLines = sheetLines(sheets, project.outputSettings()->meshDistance(), job.sheetFiles(), job.abortCheck());
    // Every texture the run copied unchanged is said, whatever step copied it.
    for (const auto& copy : job.otherCopies()) {
        const QString line = GraphicsModelFileFbx::shownTextureName(copy.first) + QStringLiteral(" (") + copy.second
                             + QLatin1Char(')');
        if (!mCopied.contains(line))
            mCopied.append(line);
    }
    mOutputFiles = job.writtenFiles();
}

QString PackingReport::headline() const
{
    QString line = tr("Wrote %1 and %2 to %3; pack ratio %4.")
                       .arg(counted(mAtlasCount, "1 atlas", "%1 atlases"), counted(mModelCount, "1 model", "%1 models"),
                            TerminalText::shownName(mOutputDirectory), QString::number(mPackRatio, 'f', 3));
    const auto names = [](const QStringList& paths) {
        QStringList shown;
        for (const QString& path : paths)
            shown.append(TerminalText::shownName(QFileInfo(path).fileName()));
        return shown.join(QStringLiteral(", "));
    };
    // A project the run packed only part of says so first; the warnings give each model's cause.
    if (!mUnpackedModels.isEmpty())
        line += QLatin1Char(' ') + tr("Not packed: %1.").arg(names(mUnpackedModels));
    if (!mStillBeingAdded.isEmpty())
        line += QLatin1Char(' ')
                + tr("Still being added as the run started, not packed: %1.").arg(names(mStillBeingAdded));
    if (!mCopied.isEmpty())
        line += QLatin1Char(' ')
                + tr("%1 unchanged.").arg(counted(int(mCopied.size()), "1 texture copied", "%1 textures copied"));
    // The folder holds more than this run wrote: the report's warnings name those files.
    if (!mEarlierModels.isEmpty())
        line += QLatin1Char(' ') + tr("Left from an earlier run: %1.").arg(mEarlierModels.join(QStringLiteral(", ")));
    const qsizetype count = warnings().size();
    line += QLatin1Char(' ')
            + (count == 0 ? tr("No warnings.")
                          : tr("%1 (see the report).").arg(counted(int(count), "1 warning", "%1 warnings")));
    return line;
}

QStringList PackingReport::warnings() const
{
    QStringList all = mLoadWarnings + mRunWarnings;
    for (const QString& copied : mCopied)
        all.append(tr("copied unchanged: %1").arg(copied));
    return all;
}

QStringList PackingReport::resultLines() const
{
    QStringList sizes;
    for (const QSize& size : mSheetSizes)
        sizes.append(QStringLiteral("%1x%2").arg(QString::number(size.width()), QString::number(size.height())));
    QStringList lines{
        QStringLiteral("sheets: %1").arg(mSheetSizes.size())
        + (sizes.isEmpty() ? QString() : QStringLiteral(" (") + sizes.join(QStringLiteral(", ")) + QLatin1Char(')'))};
    lines += mSheetLines;
    lines += summaryLines(int(mSheetSizes.size()), mPackRatio, mPackableRatio, mCopied, mBlocked);
    lines.append(QStringLiteral("outputs in %1 (%2 files):")
                     .arg(TerminalText::shownName(mOutputDirectory), QString::number(mOutputFiles.size())));
    for (const QString& file : mOutputFiles)
        lines.append(QStringLiteral("  ") + TerminalText::shownName(file));
    return lines;
}

QString PackingReport::atlasAreaLine() const
{
    return QStringLiteral("atlas area %1 px against source texture area %2 px (%3)")
        .arg(QString::number(mPackAreas.atlas), QString::number(mPackAreas.source),
             QString::number(Exporter::ratio(double(mPackAreas.atlas), double(mPackAreas.source)), 'f', 3));
}

QString PackingReport::text() const
{
    return TerminalText::lines(Exporter::warningLines(mLoadWarnings + mRunWarnings) + resultLines()
                               + QStringList{atlasAreaLine()});
}

QStringList PackingReport::modelWarnings(const Project& project)
{
    QStringList lines;
    for (const GraphicsModelFile* file : project.graphicsModelFiles(true)) {
        for (const QString& warning : file->warnings())
            lines.append(TerminalText::shownName(file->filename(true)) + QStringLiteral(": ") + warning);
    }
    return lines;
}

QStringList PackingReport::blockedMeshes(const QList<QSharedPointer<GraphicsModelFile>>& modelFiles,
                                         const QList<ShapesToPackTogetherPtr>& buckets)
{
    const QString tiling = QStringLiteral("tiling UVs: the mesh repeats the texture beyond one copy");
    // Why each polygon list of a bucket that cannot be packed stays: its own reason, or the first list of
    // its bucket that has one.
    QHash<const PolygonList*, QString> kept;
    for (const ShapesToPackTogetherPtr& bucket : buckets) {
        if (bucket->isPackable())
            continue;
        QString cause;
        QList<const PolygonList*> others;
        for (const PolygonSetPtr& set : bucket->polygonSets()) {
            for (const PolygonList* list : set->polygonLists()) {
                const Material* material = list->material();
                const bool blocked = material && material->isBlocked();
                if (!blocked && !list->usesTiling()) {
                    others.append(list);
                    continue;
                }
                kept.insert(list, QString()); // said with its own reason below
                if (cause.isEmpty()) {
                    const SceneNode* mesh = list->parent();
                    cause = (mesh ? mesh->namePath() : QString())
                            + QStringLiteral("Material '%1'").arg(material ? material->name() : QString());
                }
            }
        }
        for (const PolygonList* list : std::as_const(others))
            kept.insert(list, QStringLiteral("shares a texture with %1, which is left as it is").arg(cause));
    }
    QStringList lines;
    for (const QSharedPointer<GraphicsModelFile>& file : modelFiles) {
        Scene* scene = file->scene();
        if (!scene)
            continue;
        for (Mesh* mesh : scene->meshes()) {
            if (!mesh->isBlocked()) {
                // The polygons of a material left in place keep their UVs, the mesh's others are packed.
                QSet<const Material*> said;
                for (const PolygonList* list : mesh->polygonLists()) {
                    const Material* material = list->material();
                    if (!material || said.contains(material))
                        continue;
                    QString why;
                    if (material->isBlocked())
                        why = blockedMaterialText(*material);
                    else if (kept.contains(list))
                        why = QStringLiteral("Material '%1': %2")
                                  .arg(material->name(), list->usesTiling() ? tiling : kept.value(list));
                    if (why.isEmpty())
                        continue;
                    said.insert(material);
                    lines.append(mesh->namePath() + why);
                }
                continue;
            }
            const QStringList reasons = mesh->errorMessages();
            lines.append(mesh->namePath()
                         + (reasons.isEmpty() ? QStringLiteral("blocked") : reasons.join(QStringLiteral("; "))));
        }
    }
    return lines;
}

QStringList PackingReport::copiedTextures(const QList<ShapesToPackTogetherPtr>& buckets)
{
    QStringList lines;
    for (const ShapesToPackTogetherPtr& bucket : buckets) {
        if (bucket->isPackable())
            continue;
        const QList<PolygonSetPtr> sets = bucket->polygonSets();
        const bool tiles = std::any_of(sets.begin(), sets.end(),
                                       [](const PolygonSetPtr& set) { return set->usesTiling(); });
        for (const PolygonSetPtr& set : sets) {
            const Material* blocked = set->blockedMaterial();
            const QString reason = set->usesTiling()
                                       ? QStringLiteral("tiling UVs: the mesh repeats the texture beyond one copy")
                                   : blocked ? QStringLiteral("its meshes are left as they are: ")
                                                   + blockedMaterialText(*blocked)
                                   : tiles ? QStringLiteral("shares a texture with a mesh whose UVs tile")
                                           : QStringLiteral("shares a texture with a mesh left as it is");
            for (const TextureFileInfo& file : set->textureSet().files()) {
                const QString line = GraphicsModelFileFbx::shownTextureName(file.fileName()) + QStringLiteral(" (")
                                     + reason + QLatin1Char(')');
                if (!lines.contains(line))
                    lines.append(line);
            }
        }
    }
    return lines;
}

QStringList PackingReport::sheetLines(const QList<PackedTextureSet>& sheets, int meshDistance,
                                      const QList<QStringList>& files, const IAbortCheck* abortCheck)
{
    QStringList lines;
    for (int i = 0; i < sheets.size(); ++i) {
        const PackedTextureSet& sheet = sheets.at(i);
        const QSize size = PackedSheet::sheetSize(sheet);
        const Exporter::PackAreas areas = Exporter::packAreas({sheet});
        const QSet<QString> sources = PackedSheet::sourceFiles(sheet);
        const qsizetype atlases = sheet.outputTextureTypes().size();
        const PackedSheet::IslandUse islands = PackedSheet::islandUse(sheet, meshDistance, abortCheck);
        // The atlases by the names they were written under: a number an earlier file kept is skipped, so
        // sheet 000 may be written as 001-….
        const QString written = i < files.size() && !files.at(i).isEmpty()
                                    ? QStringLiteral(" (") + files.at(i).join(QStringLiteral(", ")) + QLatin1Char(')')
                                    : QString();
        QString line = QStringLiteral("  sheet %1: %2x%3, %4 %5, %6 px for %7 source %8 of %9 px (%10); its islands "
                                      "cover %11 px within %12x%13 px and need %14x%15 px")
                           .arg(QString::number(i).rightJustified(3, QLatin1Char('0')), QString::number(size.width()),
                                QString::number(size.height()), QString::number(atlases),
                                (atlases == 1 ? QStringLiteral("atlas") : QStringLiteral("atlases")) + written,
                                QString::number(areas.atlas), QString::number(sources.size()),
                                sources.size() == 1 ? QStringLiteral("texture") : QStringLiteral("textures"),
                                QString::number(areas.source),
                                QString::number(Exporter::ratio(double(areas.atlas), double(areas.source)), 'f', 3),
                                QString::number(qRound64(islands.area)), QString::number(islands.bounds.width()),
                                QString::number(islands.bounds.height()), QString::number(islands.extent.width()),
                                QString::number(islands.extent.height()));
        if (meshDistance > 0)
            line += QStringLiteral(" with %1 px kept between them and to the edges").arg(meshDistance);
        lines.append(line + QStringLiteral(", rounded up to powers of two"));
    }
    return lines;
}

QStringList PackingReport::summaryLines(int sheetCount, double packRatio, double packableRatio,
                                        const QStringList& copied, const QStringList& blocked)
{
    QStringList lines;
    if (!copied.isEmpty()) {
        lines.append(QStringLiteral("copied unchanged (%1):").arg(copied.size()));
        for (const QString& line : copied)
            lines.append(QStringLiteral("  ") + line);
    }
    if (!blocked.isEmpty()) {
        lines.append(QStringLiteral("meshes left as they are (%1), their textures untouched:").arg(blocked.size()));
        for (const QString& line : blocked)
            lines.append(QStringLiteral("  ") + line);
    }
    lines.append(QStringLiteral("pack ratio: %1 (atlas area / source texture area), packable ratio: %2")
                     .arg(QString::number(packRatio, 'f', 3), QString::number(packableRatio, 'f', 3)));
    lines.append(QStringLiteral(
        "  (pack ratio: the atlases' area over the area of the source textures they replace, below 1 when "
        "they are smaller; packable ratio: the share of source texture files that could be packed rather "
        "than copied unchanged)"));
    if (sheetCount == 0)
        lines.append(QStringLiteral("Nothing was packed: no texture of these models could go onto an atlas")
                     + (copied.isEmpty() && blocked.isEmpty() ? QString() : QStringLiteral(" (see above why)"))
                     + QLatin1Char('.'));
    return lines;
}

} // namespace vx
