#include "export/Exporter.h"

#include "export/OutputFiles.h"
#include "export/PackedSheet.h"
#include "export/PackedTextureImage.h"
#include "packing_model/ShapesToPackTogether.h"
#include "project/OutputSettings.h"
#include "project/Project.h"
#include "qel_tools/core/Error.h"
#include "scene/GraphicsModelFile.h"
#include "scene/Scene.h"
#include "scene/Texture.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// Every name textureFilePath writes, matched as a whole name.
const QRegularExpression& outputNamePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("u?\\d{3,}-.+")));
    return pattern;
}

// Output names compared as a case-insensitive file system (the default on macOS and Windows) would:
// a project moved there must not start overwriting its own outputs.
QString collisionKey(const QString& path)
{
    return OutputFiles::normalizedPath(path).toCaseFolded();
}

} // namespace

Exporter::Exporter(const QSharedPointer<Project>& project, const QList<QSharedPointer<GraphicsModelFile>>& modelFiles)
    : mProject(project), mModelFiles(modelFiles)
{
    const QString directory = project->outputSettings()->outputDirectory().trimmed();
    if (directory.isEmpty())
        throw Error(QStringLiteral("No output directory is set"));
    mOutputDirectory = QDir::cleanPath(directory);
    mTexturesDirectory = mOutputDirectory + QStringLiteral("/textures");

    for (const QSharedPointer<GraphicsModelFile>& file : modelFiles) {
        if (Scene* scene = file->scene()) {
            for (Texture* texture : scene->allTextures()) {
                const QString path = OutputFiles::normalizedPath(texture->fileName(false));
                if (!path.isEmpty() && !mSourceTextures.contains(path))
                    mSourceTextures.append(path);
            }
        }
    }

    // Every model output must be new: not a source model of the run, not another model's output.
    QSet<QString> outputs;
    for (int k = 0; k < modelFiles.size(); ++k) {
        const QString output = modelOutputPath(k);
        for (const QSharedPointer<GraphicsModelFile>& file : modelFiles) {
            if (OutputFiles::samePath(output, file->filename(false)))
                throw Error(QStringLiteral("The output file %1 would replace the model file it is made from; "
                                           "choose another output directory")
                                .arg(output));
        }
        if (isSourceTexture(output))
            throw Error(QStringLiteral("The output file %1 would replace a texture of the model files").arg(output));
        if (outputs.contains(collisionKey(output)))
            throw Error(QStringLiteral("Two model files would be saved as %1; model files with the same name "
                                       "cannot be packed together")
                            .arg(output));
        outputs.insert(collisionKey(output));
    }

    QDir().mkpath(mTexturesDirectory);
    deleteExistingTextures();
    for (const QSharedPointer<GraphicsModelFile>& file : modelFiles)
        mUpdaters.append(ModelFileUpdater(file));
}

QString Exporter::modelOutputPath(int k) const
{
    return mOutputDirectory + QLatin1Char('/') + OutputFiles::fileNameComponent(mModelFiles.at(k)->filename(true));
}

bool Exporter::isSourceTexture(const QString& path) const
{
    const QString normalized = OutputFiles::normalizedPath(path);
    for (const QString& source : mSourceTextures) {
        if (OutputFiles::samePath(normalized, source))
            return true;
    }
    return false;
}

void Exporter::deleteExistingTextures()
{
    QDir directory(mTexturesDirectory);
    const QStringList names = directory.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& name : names) {
        if (!outputNamePattern().match(name).hasMatch())
            continue;
        const QString path = directory.filePath(name);
        if (isSourceTexture(path))
            continue;
        directory.remove(name);
    }
}

QString Exporter::textureFilePath(int index, const QString& type, bool unpackable, const QString& extension) const
{
    const QString suffix = extension.isEmpty() ? mProject->outputSettings()->imageFormat() : extension;
    const QString number = QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
    return QStringLiteral("%1/%2-%3.%4")
        .arg(mTexturesDirectory, unpackable ? QLatin1Char('u') + number : number,
             OutputFiles::fileNameComponent(type), OutputFiles::fileNameComponent(suffix));
}

void Exporter::checkTextureOutputs(const QStringList& paths) const
{
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (!OutputFiles::isInsideFolder(path, mTexturesDirectory))
            throw Error(QStringLiteral("The texture file %1 would be written outside the output directory").arg(path));
        if (isSourceTexture(path))
            throw Error(QStringLiteral("The texture file %1 would replace a texture of the model files; choose "
                                       "another output directory")
                            .arg(path));
        const QString key = collisionKey(path);
        if (seen.contains(key))
            throw Error(QStringLiteral("Two texture types would be written to the same file %1; give the "
                                       "texture types distinct names")
                            .arg(path));
        seen.insert(key);
    }
}

QList<QStringList> Exporter::exportTextures(const QList<PackedTextureSet>& sheets)
{
    QList<QStringList> paths;
    QStringList all;
    for (int i = 0; i < sheets.size(); ++i) {
        QStringList sheetPaths;
        for (const PackerTextureType& type : sheets.at(i).outputTextureTypes())
            sheetPaths.append(textureFilePath(i, type.type, false, QString()));
        all += sheetPaths;
        paths.append(sheetPaths);
    }
    checkTextureOutputs(all);

    const OutputSettings* settings = mProject->outputSettings();
    for (int i = 0; i < sheets.size(); ++i) {
        const PackerTextureTypes types = sheets.at(i).outputTextureTypes();
        for (int t = 0; t < types.size(); ++t) {
            // One atlas in memory at a time: sheets of 8192 pixels take a quarter gigabyte each.
            PackedTextureImage image(PackedSheet::outputType(types.at(t)));
            image.copyShapeImages(sheets.at(i));
            image.saveTexture(paths.at(i).at(t), settings);
        }
    }
    return paths;
}

void Exporter::exportPacked(const QList<PackedTextureSet>& sheets)
{
    const QList<QStringList> paths = exportTextures(sheets);
    for (ModelFileUpdater& updater : mUpdaters) {
        for (int i = 0; i < sheets.size(); ++i) {
            updater.updateTexturePaths(sheets.at(i), paths.at(i));
            updater.updateUVs(sheets.at(i));
        }
    }
}

double Exporter::packRatio(const QList<PackedTextureSet>& sheets)
{
    const PackAreas areas = packAreas(sheets);
    return ratio(double(areas.atlas), double(areas.source));
}

Exporter::PackAreas Exporter::packAreas(const QList<PackedTextureSet>& sheets)
{
    qint64 outputArea = 0;
    qint64 inputArea = 0;
    QSet<QString> seen;
    for (const PackedTextureSet& sheet : sheets) {
        for (const PackerTextureType& type : sheet.outputTextureTypes())
            outputArea += qint64(type.size.width()) * type.size.height();
        for (const PolygonSetPtr& set : PackedSheet::polygonSets(sheet)) {
            for (const TextureFileInfo& file : set->textureSet().files()) {
                if (seen.contains(file.fileName()))
                    continue;
                seen.insert(file.fileName());
                inputArea += qint64(file.size().width()) * file.size().height();
            }
        }
    }
    return {outputArea, inputArea};
}

QList<QStringList> Exporter::exportTextures(const QList<PolygonSetPtr>& polygonSets)
{
    // Plan every name first: nothing is copied when any of them is unusable.
    // A type mapped twice onto the same file is one copy; anything else on one name is a collision.
    QList<QStringList> paths;
    QStringList all;
    QList<QPair<QString, QString>> copies; // source, target
    for (int j = 0; j < polygonSets.size(); ++j) {
        QStringList setPaths;
        for (const TextureFileInfo& file : polygonSets.at(j)->textureSet().files()) {
            const QString path = textureFilePath(j, file.type(), true, QFileInfo(file.fileName()).suffix());
            setPaths.append(path);
            if (!copies.contains(qMakePair(file.fileName(), path))) {
                copies.append(qMakePair(file.fileName(), path));
                all.append(path);
            }
        }
        paths.append(setPaths);
    }
    checkTextureOutputs(all);

    for (const auto& copy : std::as_const(copies)) {
        QString reason;
        if (!OutputFiles::copyFile(copy.first, copy.second, &reason))
            throw FileError(QStringLiteral("Failed to copy texture file %1: %2").arg(copy.first, reason), copy.second, -1);
    }
    return paths;
}

QList<PolygonSetPtr> Exporter::findUnpackable(const ShapesToPackList& list)
{
    QList<PolygonSetPtr> sets;
    for (const ShapesToPack& group : list) {
        for (const ShapesToPackTogetherPtr& bucket : group.shapes(UnpackableShapes))
            sets += bucket->polygonSets();
    }
    return sets;
}

void Exporter::exportUnpackable(const ShapesToPackList& list)
{
    const QList<PolygonSetPtr> sets = findUnpackable(list);
    const QList<QStringList> paths = exportTextures(sets);
    for (ModelFileUpdater& updater : mUpdaters) {
        for (int j = 0; j < sets.size(); ++j)
            updater.updateTexturePaths(sets.at(j), paths.at(j));
    }
}

void Exporter::saveUpdatedModelFiles()
{
    const bool embedMedia = mProject->outputSettings()->embedMedia();
    for (int k = 0; k < mUpdaters.size(); ++k)
        mUpdaters[k].saveUpdatedModelAs(modelOutputPath(k), embedMedia);
}

double Exporter::ratio(double numerator, double denominator)
{
    if (denominator == 0.0 || std::isnan(denominator))
        return 0.0;
    return numerator / denominator;
}

double Exporter::packableRatio(const ShapesToPackList& list)
{
    QSet<QString> seen;
    int packable = 0;
    for (const ShapesToPack& group : list) {
        for (const ShapesToPackTogetherPtr& bucket : group.shapes(AllShapes)) {
            for (const TextureSet& set : bucket->textureSets()) {
                for (const TextureFileInfo& file : set.files()) {
                    if (seen.contains(file.fileName()))
                        continue;
                    seen.insert(file.fileName());
                    if (bucket->isPackable())
                        ++packable;
                }
            }
        }
    }
    return ratio(packable, double(seen.size()));
}
