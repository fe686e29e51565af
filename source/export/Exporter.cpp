#include "export/Exporter.h"

#include "export/ImageCheck.h"
#include "export/OutputFiles.h"
#include "export/OutputFolder.h"
#include "export/OutputJournal.h"
#include "export/PackedSheet.h"
#include "export/PackedTextureImage.h"
#include "export/RunStopped.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/MaterialFbx.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/Texture.h"
#include "model/scene/TextureFbx.h"
#include "packing_model/ShapesToPackTogether.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GFileName.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <cmath>

namespace vx {

namespace {

// The paths as a sentence lists them ("a, b and c"), each as a message shows a name.
QString listedNames(const QStringList& paths)
{
    QStringList shown;
    for (const QString& path : paths)
        shown.append(TerminalText::shownName(path));
    return OutputFiles::listed(shown);
}

// The atlas formats that keep no alpha channel; PNG, TIFF and TGA keep it.
bool dropsTransparency(const QString& format)
{
    return format == QLatin1String("jpeg");
}

// Output names compared as a case-insensitive file system (the default on macOS and Windows) would:
// a project moved there must not start overwriting its own outputs.
QString collisionKey(const QString& path)
{
    return OutputFiles::normalizedPath(path).toCaseFolded();
}

using OutputFiles::listed;

// The record's name in the staging folder until the commit moves it into place.
QString stagedRecordName()
{
    return QStringLiteral("r");
}

} // namespace

Exporter::Exporter(const QSharedPointer<Project>& project, const QList<QSharedPointer<GraphicsModelFile>>& modelFiles,
                   const IAbortCheck* abortCheck, std::shared_ptr<OutputFolder> folder)
    : mProject(project)
    , mModelFiles(modelFiles)
    , mAbortCheck(abortCheck)
{
    const QString directory = project->outputSettings()->outputDirectory();
    QStringList modelPaths;
    for (const QSharedPointer<GraphicsModelFile>& file : modelFiles)
        modelPaths.append(file->filename(false));
    checkOutputFolder(directory, modelPaths);
    mOutputDirectory = outputFolderPath(directory);
    mTexturesDirectory = mOutputDirectory + QLatin1Char('/') + OutputFolder::texturesFolderName();

    // Each path is resolved once and compared by its key: thousands of models with a texture each
    // would otherwise resolve every pair.
    QSet<QString> sourceModels;
    for (const QSharedPointer<GraphicsModelFile>& file : modelFiles) {
        throwIfStopped();
        sourceModels.insert(OutputFiles::pathKey(file->filename(false)));
        if (Scene* scene = file->scene()) {
            for (Texture* texture : scene->allTextures()) {
                const QString path = texture->fileName(false);
                if (!path.isEmpty())
                    mSourceTextures.insert(OutputFiles::pathKey(path));
            }
        }
    }

    // Every model output must be new: not a source model of the run, not another model's output, not
    // a file that no packing run wrote.
    QSet<QString> savedModels;
    for (int k = 0; k < modelFiles.size(); ++k) {
        throwIfStopped();
        const QString output = modelOutputPath(k);
        const QString key = OutputFiles::pathKey(output);
        if (sourceModels.contains(key))
            throw Error(QStringLiteral("The output file %1 would replace the model file it is made from; "
                                       "choose another output directory")
                            .arg(TerminalText::shownName(output)));
        if (mSourceTextures.contains(key))
            throw Error(QStringLiteral("The output file %1 would replace a texture of the model files")
                            .arg(TerminalText::shownName(output)));
        savedModels.insert(QFileInfo(output).fileName());
    }

    mFolder = folder ? std::move(folder) : std::make_shared<OutputFolder>(mOutputDirectory);
    mWarnings += mFolder->takeWarnings();
    mRecord = OutputRecord::read(*mFolder);
    // Checked again: the files may have changed while the run loaded and packed.
    checkSavedModels(*mFolder, mRecord, modelPaths, mAbortCheck, &mWarnings);

    // The earlier outputs this run may replace under their own names.
    QSet<QString> released;
    QSet<QString> kept;
    for (const QString& model : mRecord.models()) {
        const QStringList files = mRecord.filesOf(model);
        if (savedModels.contains(model) || mFolder->kind(model) != OutputFolder::Kind::File)
            released.unite(QSet<QString>(files.begin(), files.end()));
        else
            kept.unite(QSet<QString>(files.begin(), files.end()));
    }
    // Only a texture as a run wrote it is replaced or removed; any other stays under its name, which
    // the run then leaves alone. Textures recorded before runs kept hashes are never shown to be.
    QStringList leftInPlace;
    for (const QString& name : std::as_const(released)) {
        if (kept.contains(name) || mFolder->kind(name) != OutputFolder::Kind::File)
            continue;
        if (isUnchanged(name))
            mReplaceable.insert(name);
        else
            leftInPlace.append(name);
    }
    leftInPlace.sort();
    for (const QString& name : std::as_const(leftInPlace))
        mWarnings.append(mFolder->leftInPlace(name, mRecord.digestOf(name).isKnown()));
    warnOfEarlierModels(savedModels);
    for (const QString& name : mFolder->textureNames()) {
        if (!mReplaceable.contains(OutputFolder::texturesFolderName() + QLatin1Char('/') + name))
            mTakenNames.insert(name.toCaseFolded());
    }
    for (const QSharedPointer<GraphicsModelFile>& file : modelFiles) {
        mUpdaterOf.insert(file.data(), int(mUpdaters.size()));
        mUpdaters.append(ModelFileUpdater(file));
        // The list of outputs alone would leave the user to guess which file a renamed model became.
        const QString name = QFileInfo(file->filename(false)).fileName();
        const QString saved = savedModelName(name);
        if (saved != name)
            mWarnings.append(QStringLiteral("model file %1 is saved as %2: %3")
                                 .arg(TerminalText::shownName(file->filename(false)), TerminalText::shownName(saved),
                                      OutputFiles::fileNameChanges(name)));
    }
    mMadeFor.resize(mUpdaters.size());
}

Exporter::~Exporter()
{
    if (!mCommitted)
        rollBack();
}

std::shared_ptr<OutputFolder> Exporter::openOutputFolder(const QString& directory, const QStringList& modelFiles)
{
    checkOutputFolder(directory, modelFiles);
    auto folder = std::make_shared<OutputFolder>(outputFolderPath(directory));
    checkSavedModels(*folder, OutputRecord::read(*folder), modelFiles, nullptr, nullptr);
    return folder;
}

QStringList Exporter::warningLines(const QStringList& warnings)
{
    QStringList lines;
    for (const QString& warning : warnings)
        lines.append(QStringLiteral("warning: ") + warning);
    return lines;
}

void Exporter::noteFolderWarnings(Error& error, const OutputFolder& folder, QStringList warnings)
{
    // The key's warning only when the failure has not named the key already.
    const QString keyFault = folder.keyFault();
    if (!keyFault.isEmpty() && error.toString().contains(keyFault))
        warnings.removeAll(folder.keyWarning());
    error.addNotes(warningLines(warnings));
}

void Exporter::checkSavedModels(OutputFolder& folder, const OutputRecord& record, const QStringList& modelFiles,
                                const IAbortCheck* abortCheck, const QStringList* warnings)
{
    // Every model in the way at once: a user who moves one should not meet the next on the following try.
    QStringList strangers;     // no run wrote them
    QStringList unshown;       // nothing shows a run wrote them
    QStringList changed;       // changed since a run wrote them
    QList<FileError> inTheWay; // links and folders
    for (const QString& modelFile : modelFiles) {
        if (abortCheck && abortCheck->shouldAbort())
            throw RunStopped();
        const QString name = savedModelName(modelFile);
        const QString output = folder.filePath(name);
        switch (folder.kind(name)) {
        case OutputFolder::Kind::Missing:
            break;
        case OutputFolder::Kind::File: {
            // A record that keeps no size and hash for the model (one of an older version, one put there
            // by hand, or one this user's runs did not sign) cannot show that the file is still the one a
            // run wrote, so it is not replaced.
            const FileDigest recorded = record.digestOf(name);
            if (!record.hasModel(name))
                strangers.append(TerminalText::shownName(output));
            else if (!recorded.isKnown())
                unshown.append(TerminalText::shownName(output));
            else if (folder.digest(name, recorded) != recorded)
                changed.append(TerminalText::shownName(output));
            break;
        }
        case OutputFolder::Kind::Link:
            inTheWay.append(FileError(QStringLiteral("Failed to save model file: a symbolic link of that name is in "
                                                     "the way; move it away or choose another output folder"),
                                      output, -1));
            break;
        default:
            inTheWay.append(FileError(QStringLiteral("Failed to save model file: a folder of that name is in the way; "
                                                     "move it away or choose another output folder"),
                                      output, -1));
            break;
        }
    }
    const auto advice = [](const QStringList& files) {
        return QStringLiteral("move %1 away or choose another output directory")
            .arg(files.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    };
    QStringList refusals;
    if (!strangers.isEmpty())
        refusals.append(QStringLiteral("The output directory already holds %1, which no packing run wrote; %2")
                            .arg(listed(strangers), advice(strangers)));
    if (!unshown.isEmpty()) {
        // Where the key is at fault, mending it is the whole fix.
        const QString keyFault = folder.keyFault();
        refusals.append(
            QStringLiteral("The output directory already holds %1, and nothing shows %2 a packing run wrote "
                           "there%3")
                .arg(listed(unshown),
                     unshown.size() == 1 ? QStringLiteral("it is the file") : QStringLiteral("they are the files"),
                     keyFault.isEmpty() ? QStringLiteral("; ") + advice(unshown)
                                        : QStringLiteral(": %1; or %2").arg(keyFault, advice(unshown))));
    }
    if (!changed.isEmpty()) {
        refusals.append(
            QStringLiteral("The output directory already holds %1, which %2 since a packing run wrote %3; %4")
                .arg(listed(changed),
                     changed.size() == 1 ? QStringLiteral("has changed") : QStringLiteral("have changed"),
                     changed.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), advice(changed)));
    }
    if (refusals.isEmpty() && inTheWay.isEmpty())
        return;
    // What opening the folder did (a journal set aside, its staging folder left) is told with the
    // refusal, or the user would never learn it.
    const QStringList notes = warnings ? *warnings : folder.takeWarnings();
    if (refusals.isEmpty() && inTheWay.size() == 1) {
        FileError error = inTheWay.constFirst();
        noteFolderWarnings(error, folder, notes);
        throw error;
    }
    for (const FileError& error : std::as_const(inTheWay))
        refusals += error.lines();
    Error error(refusals);
    noteFolderWarnings(error, folder, notes);
    throw error;
}

bool Exporter::isUnchanged(const QString& name) const
{
    const FileDigest recorded = mRecord.digestOf(name);
    return recorded.isKnown() && mFolder->digest(name, recorded) == recorded;
}

void Exporter::checkOutputDirectory(const QString& directory)
{
    if (namesNothing(directory))
        throw Error(QStringLiteral("No output directory is set"));
}

QString Exporter::outputFolderPath(const QString& directory)
{
    // Not trimmed: a name may end in a space, and the folder named is the one locked and written.
    // Joined as the kernel takes it: "link/../out" is the folder beside where the link leads.
    return namesNothing(directory) ? QString() : KernelPath::absolute(directory);
}

void Exporter::checkOutputFolder(const QString& directory, const QStringList& modelFiles)
{
    checkOutputDirectory(directory);
    // The name as given, refused where the kernel refuses it: a folder made as "mkdir -p" makes it
    // ("missing/..", "nox/.."), or shortened by text (a name longer than the system takes), would be another
    // folder than the one named. A project names its folder, and a project may come from anyone.
    if (const QString refused = KernelPath::whyRefused(directory); !refused.isEmpty())
        throw FileError(refused, directory, -1);
    const QString folder = outputFolderPath(directory);
    const QString folderKey = OutputFiles::pathKey(folder);
    QSet<QString> modelFolders;
    for (const QString& model : modelFiles) {
        if (model.isEmpty())
            continue;
        const QString modelFolder = KernelPath::folderOf(KernelPath::absolute(model));
        if (modelFolders.contains(modelFolder))
            continue;
        modelFolders.insert(modelFolder);
        if (OutputFiles::pathKey(modelFolder) == folderKey)
            throw Error(QStringLiteral("The output folder %1 is the folder of the model file %2, which the saved "
                                       "model would replace; choose another output folder")
                            .arg(TerminalText::shownName(folder), TerminalText::shownName(model)));
    }
    checkModelNames(modelFiles);
}

void Exporter::checkModelsGiven(const QStringList& modelFiles)
{
    if (modelFiles.isEmpty())
        throw Error(QStringLiteral("no model files given: the project names none"));
}

void Exporter::checkModelNames(const QStringList& modelFiles)
{
    // Every clash at once: a user who mends one pair should not meet the next on the following try.
    QStringList names;                  // the saved names as a case-insensitive file system sees them, in order
    QHash<QString, QStringList> byName; // each one's models, in order
    QStringList twice;
    for (const QString& model : modelFiles) {
        if (model.isEmpty())
            continue;
        const QString key = savedModelName(model).toCaseFolded();
        QStringList& models = byName[key];
        if (models.isEmpty())
            names.append(key);
        if (!models.contains(model))
            models.append(model);
        else if (!twice.contains(model))
            twice.append(model);
    }
    QStringList clashes;
    for (const QString& key : std::as_const(names)) {
        const QStringList& models = byName.value(key);
        if (models.size() < 2)
            continue;
        const QString name = TerminalText::shownName(savedModelName(models.first()));
        clashes.append(clashes.isEmpty()
                           ? QStringLiteral("%1 would %2 be saved as %3")
                                 .arg(listedNames(models),
                                      models.size() == 2 ? QStringLiteral("both") : QStringLiteral("all"), name)
                           : QStringLiteral("%1 as %2").arg(listedNames(models), name));
    }
    QStringList refusals;
    if (twice.size() == 1)
        refusals.append(QStringLiteral("The model file %1 is named twice; each model file can be packed once")
                            .arg(TerminalText::shownName(twice.first())));
    else if (!twice.isEmpty())
        refusals.append(QStringLiteral("The model files %1 are each named twice; each model file can be packed once")
                            .arg(listedNames(twice)));
    if (!clashes.isEmpty())
        refusals.append(QStringLiteral("The model files %1; model files with the same name cannot be packed together")
                            .arg(clashes.join(QStringLiteral(", "))));
    if (!refusals.isEmpty())
        throw Error(refusals);
}

QString Exporter::savedModelName(const QString& modelFile)
{
    return OutputFiles::fileNameComponent(QFileInfo(modelFile).fileName());
}

QString Exporter::modelOutputPath(int k) const
{
    return mOutputDirectory + QLatin1Char('/') + savedModelName(mModelFiles.at(k)->filename(false));
}

bool Exporter::isSourceTexture(const QString& path) const
{
    return mSourceTextures.contains(OutputFiles::pathKey(path));
}

void Exporter::throwIfStopped() const
{
    if (mAbortCheck && mAbortCheck->shouldAbort() != 0)
        throw RunStopped();
}

QStringList Exporter::reserveNames(int& next, const QList<QPair<QString, QString>>& typesAndExtensions, bool unpackable)
{
    for (;; ++next) {
        QStringList paths;
        bool free = true;
        for (const auto& name : typesAndExtensions) {
            paths.append(textureFilePath(next, name.first, unpackable, name.second));
            free = free && !mTakenNames.contains(QFileInfo(paths.last()).fileName().toCaseFolded())
                   && !isSourceTexture(paths.last());
        }
        if (!free)
            continue;
        for (const QString& path : std::as_const(paths))
            mTakenNames.insert(QFileInfo(path).fileName().toCaseFolded());
        ++next;
        return paths;
    }
}

bool Exporter::isOutput(const QString& path) const
{
    return mOutputs.contains(path) || mOutputs.contains(OutputFiles::normalizedPath(path));
}

QString Exporter::stageTexture(const QString& finalPath)
{
    const QString name = QStringLiteral("t%1").arg(mStagedTextures.size());
    mStagedTextures.append(qMakePair(name, finalPath));
    return name;
}

QString Exporter::relativeName(const QString& path) const
{
    const QString name = QFileInfo(path).fileName();
    return QFileInfo(path).path() == mTexturesDirectory ? OutputFolder::texturesFolderName() + QLatin1Char('/') + name
                                                        : name;
}

QString Exporter::textureFilePath(int index, const QString& type, bool unpackable, const QString& extension) const
{
    const QString suffix = extension.isEmpty() ? mProject->outputSettings()->imageFormat() : extension;
    const QString number = QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
    return QStringLiteral("%1/%2-%3.%4")
        .arg(mTexturesDirectory, unpackable ? QLatin1Char('u') + number : number, OutputFiles::fileNameComponent(type),
             OutputFiles::fileNameComponent(suffix));
}

void Exporter::checkTextureOutputs(const QStringList& paths) const
{
    QSet<QString> seen;
    for (const QString& path : paths) {
        // Compared as named: links above the output folder are the user's choice, and below it the
        // folder reaches its names through its own descriptor, never through a link.
        const QFileInfo info(path);
        if (info.path() != mTexturesDirectory || !OutputJournal::isPlainComponent(info.fileName()))
            throw Error(QStringLiteral("The texture file %1 would be written outside the output directory")
                            .arg(TerminalText::shownName(path)));
        if (isSourceTexture(path))
            throw Error(QStringLiteral("The texture file %1 would replace a texture of the model files; choose "
                                       "another output directory")
                            .arg(TerminalText::shownName(path)));
        const QString key = collisionKey(path);
        if (seen.contains(key))
            throw Error(QStringLiteral("Two texture types would be written to the same file %1; give the "
                                       "texture types distinct names")
                            .arg(TerminalText::shownName(path)));
        seen.insert(key);
    }
}

QList<QStringList> Exporter::exportTextures(const QList<PackedTextureSet>& sheets)
{
    QList<QStringList> paths;
    QStringList all;
    for (const PackedTextureSet& sheet : sheets) {
        QList<QPair<QString, QString>> names;
        for (const PackerTextureType& type : sheet.outputTextureTypes())
            names.append(qMakePair(type.type, QString()));
        const QStringList sheetPaths = reserveNames(mNextAtlasNumber, names, false);
        all += sheetPaths;
        paths.append(sheetPaths);
    }
    checkTextureOutputs(all);

    const OutputSettings* settings = mProject->outputSettings();
    int atlas = 0;
    for (int i = 0; i < sheets.size(); ++i) {
        const PackerTextureTypes types = sheets.at(i).outputTextureTypes();
        for (int t = 0; t < types.size(); ++t) {
            throwIfStopped();
            const QString path = paths.at(i).at(t);
            ++atlas;
            // One atlas in memory at a time: sheets of 8192 pixels take a quarter gigabyte each.
            QString reason;
            try {
                const auto progress = [this, atlas, atlases = int(all.size()),
                                       name = QFileInfo(path).fileName()](double share) {
                    if (mAtlasProgress)
                        mAtlasProgress(atlas, atlases, name, share);
                };
                progress(0.0);
                PackedTextureImage image(PackedSheet::outputType(types.at(t)), mAbortCheck, progress);
                image.setDrawings(mDrawings);
                image.copyShapeImages(sheets.at(i));
                if (dropsTransparency(settings->imageFormat())) {
                    for (const QString& texture : image.translucentTextures())
                        mWarnings.append(QStringLiteral("atlas %1 loses the transparency of texture file %2: JPEG "
                                                        "keeps no alpha (PNG, TIFF and TGA keep it)")
                                             .arg(relativeName(path), GraphicsModelFileFbx::shownTextureName(texture)));
                }
                const auto save = [&](int descriptor, QString*) {
                    image.saveTexture(descriptor, path, settings);
                    return true;
                };
                if (!mFolder->writeStaged(stageTexture(path), save, &reason))
                    throw FileError(QStringLiteral("Failed to save texture file: ") + reason, path, -1);
            } catch (const AbortedError&) {
                throw RunStopped();
            }
            mOutputs.insert(path);
            mOutputs.insert(OutputFiles::normalizedPath(path));
        }
    }
    return paths;
}

void Exporter::exportPacked(const QList<PackedTextureSet>& sheets)
{
    const QList<QStringList> paths = exportTextures(sheets);
    mSheetFiles.clear();
    for (const QStringList& sheetPaths : paths) {
        QStringList names;
        for (const QString& path : sheetPaths)
            names.append(relativeName(path));
        mSheetFiles.append(names);
    }
    // Polygons that stay keep their UV entries before any polygon moves: a polygon they share entries
    // with would otherwise carry them onto the atlas.
    QSet<const PolygonList*> moving;
    for (const PackedTextureSet& sheet : sheets) {
        for (const PolygonSetPtr& set : PackedSheet::polygonSets(sheet)) {
            for (const PolygonList* list : set->polygonLists())
                moving.insert(list);
        }
    }
    for (ModelFileUpdater& updater : mUpdaters)
        updater.keepUVsOutside(moving);
    splitTexturesReadInPlace(sheets);
    for (int i = 0; i < sheets.size(); ++i) {
        QStringList types;
        for (const PackerTextureType& type : sheets.at(i).outputTextureTypes())
            types.append(type.type);
        for (const PolygonSetPtr& set : PackedSheet::polygonSets(sheets.at(i))) {
            throwIfStopped();
            const QList<ShapePlacement> placements = sheets.at(i).placement(set);
            for (const int k : updatersOf(*set)) {
                noteMadeFor({k}, paths.at(i));
                mUpdaters[k].updateTexturePaths({set}, types, paths.at(i));
                try {
                    mUpdaters[k].updateUVs(set, placements, mAbortCheck);
                } catch (const AbortedError&) {
                    throw RunStopped();
                }
            }
        }
    }
}

void Exporter::splitTexturesReadInPlace(const QList<PackedTextureSet>& sheets)
{
    // A texture object that a packed material binds is renamed to the atlas. Where it is also read through
    // UVs that stay (inside a layered or procedural texture, on a property no texture type reads, beside
    // another texture on one property, by a material left as it is), those readers get a texture object of
    // their own that keeps naming the source file, and later its copy.
    for (int k = 0; k < mUpdaters.size(); ++k) {
        auto* scene = dynamic_cast<SceneFbx*>(mModelFiles.at(k)->scene());
        if (!scene)
            continue;
        QHash<const fbxscene::FileTexture*, QList<int64_t>> packedBy; // the packed materials binding each
        QList<const fbxscene::FileTexture*> order;
        for (const PackedTextureSet& sheet : sheets) {
            for (const PolygonSetPtr& set : PackedSheet::polygonSets(sheet)) {
                for (Material* material : mUpdaters.at(k).collectMaterials({set})) {
                    const auto* fbxMaterial = dynamic_cast<const MaterialFbx*>(material);
                    for (const PackerTextureType& type : sheet.outputTextureTypes()) {
                        const auto* texture = dynamic_cast<const TextureFbx*>(material->textureByType(type.type));
                        if (!fbxMaterial || !texture)
                            continue;
                        if (!packedBy.contains(texture->fbxTexture()))
                            order.append(texture->fbxTexture());
                        // A material may read it through its shader implementation.
                        const fbxscene::Material* read = fbxMaterial->fbxMaterial();
                        packedBy[texture->fbxTexture()].append(read->id());
                        if (const fbxscene::Implementation* implementation = read->implementation())
                            packedBy[texture->fbxTexture()].append(implementation->id());
                    }
                }
            }
        }
        for (const fbxscene::FileTexture* texture : std::as_const(order)) {
            QList<int64_t> others = texture->readers();
            for (const int64_t material : packedBy.value(texture))
                others.removeAll(material);
            if (!others.isEmpty())
                scene->fbxScene()->splitTexture(texture, others);
        }
    }
}

QList<int> Exporter::updatersOf(const PolygonSet& set) const
{
    // Only the models whose lists a set holds: asking every model about every set grows with the
    // square of the number of models.
    QList<int> updaters;
    for (PolygonList* list : set.polygonLists()) {
        const int k = mUpdaterOf.value(list ? list->modelFile() : nullptr, -1);
        if (k >= 0 && !updaters.contains(k))
            updaters.append(k);
    }
    return updaters;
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
    for (const PolygonSetPtr& set : polygonSets) {
        const QList<TextureFileInfo> files = set->textureSet().files();
        QList<QPair<QString, QString>> names;
        for (const TextureFileInfo& file : files)
            names.append(qMakePair(file.type(), QFileInfo(file.fileName()).suffix()));
        QStringList setPaths = reserveNames(mNextCopyNumber, names, true);
        for (int f = 0; f < files.size(); ++f) {
            if (!isCopyable(*set, files.at(f))) {
                setPaths[f].clear();
                continue;
            }
            if (!copies.contains(qMakePair(files.at(f).fileName(), setPaths.at(f)))) {
                copies.append(qMakePair(files.at(f).fileName(), setPaths.at(f)));
                all.append(setPaths.at(f));
            }
        }
        paths.append(setPaths);
    }
    checkTextureOutputs(all);

    for (const auto& copy : std::as_const(copies))
        stageCopy(copy.first, copy.second);
    return paths;
}

QString Exporter::copyRefusal(const QString& source, const QString& key)
{
    const auto refused = mRefusedCopies.constFind(key);
    if (refused != mRefusedCopies.cend())
        return refused.value();
    if (mCheckedCopies.contains(key))
        return QString();
    OutputFiles::FileVersion version;
    QtUniversalImageLoader::ReadOptions options;
    options.abortCheck = mAbortCheck;
    options.drawings = mDrawings;
    QString cause;
    try {
        cause = ImageCheck::whyNotAnImage(source, &version, options);
    } catch (const AbortedError&) {
        throw RunStopped();
    }
    if (cause.isEmpty())
        mCheckedCopies.insert(key, version);
    else
        mRefusedCopies.insert(key, cause);
    return cause;
}

bool Exporter::isCopyable(const PolygonSet& set, const TextureFileInfo& file)
{
    // A file gone since it was loaded fails its copy, as any other copy that cannot be made.
    const QString key = OutputFiles::normalizedPath(file.fileName());
    if (!mRefusedCopies.contains(key) && !QFileInfo::exists(file.fileName()))
        return true;
    const QString cause = copyRefusal(file.fileName(), key);
    if (cause.isEmpty())
        return true;
    QStringList models;
    for (const PolygonList* list : set.polygonLists()) {
        const GraphicsModelFile* model = list ? list->modelFile() : nullptr;
        const QString shown = model ? TerminalText::shownName(model->filename(true)) : QString();
        if (model && !models.contains(shown))
            models.append(shown);
    }
    warnNotCopied(QStringLiteral("%1: Texture type '%2': ").arg(models.join(QStringLiteral(", ")), file.type()),
                  file.fileName(), cause);
    return false;
}

void Exporter::stageCopy(const QString& source, const QString& path)
{
    throwIfStopped();
    // Only the version of the file that was checked to be an image is copied; a file that was not
    // there when the run looked is checked now.
    const QString key = OutputFiles::normalizedPath(source);
    QString reason = copyRefusal(source, key);
    const auto failed = [&source, &path](const QString& why) {
        return FileError(QStringLiteral("Failed to copy texture file %1: %2")
                             .arg(GraphicsModelFileFbx::shownTextureName(source), why),
                         path, -1);
    };
    if (!reason.isEmpty())
        throw failed(reason);
    const OutputFiles::FileVersion version = mCheckedCopies.value(key);
    const auto copy = [&source, &version](int descriptor, QString* why) {
        return OutputFiles::copyFile(source, descriptor, why, &version);
    };
    if (!mFolder->writeStaged(stageTexture(path), copy, &reason))
        throw failed(reason);
    mOutputs.insert(path);
    mOutputs.insert(OutputFiles::normalizedPath(path));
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
    // A file left out (no image) has no path: it keeps its name in the saved models.
    for (int j = 0; j < sets.size(); ++j) {
        const QList<int> updaters = updatersOf(*sets.at(j));
        noteMadeFor(updaters, paths.at(j));
        for (const int k : updaters)
            mUpdaters[k].updateTexturePaths(sets.at(j), paths.at(j));
    }
}

void Exporter::saveUpdatedModelFiles()
{
    exportRemainingTextures();
    throwIfStopped();
    // Models that name their textures by path are complete before anything moves; models that embed
    // their media read them from the places the textures go to.
    const bool embedMedia = mProject->outputSettings()->embedMedia();
    if (!embedMedia)
        saveModels();
    beginPlacement();
    placeTextures();
    if (embedMedia)
        saveModels();
    throwIfStopped();
    placeModels();
}

void Exporter::saveModels()
{
    const bool embedMedia = mProject->outputSettings()->embedMedia();
    for (int k = 0; k < mUpdaters.size(); ++k) {
        throwIfStopped();
        // Short names: a model's own name may be as long as the file system allows.
        const auto save = [&](int descriptor, QString*) {
            mUpdaters[k].saveUpdatedModelTo(descriptor, embedMedia, modelOutputPath(k));
            return true;
        };
        QString reason;
        if (!mFolder->writeStaged(QStringLiteral("m%1").arg(k), save, &reason))
            throw FileError(QStringLiteral("Failed to save model file: ") + reason, modelOutputPath(k), -1);
    }
}

void Exporter::exportRemainingTextures()
{
    // Textures the run neither packed nor copied (layered textures, textures of meshes left out) are
    // copied unchanged, so that every saved model names files inside the output folder. One copy per
    // source file.
    QHash<QString, QString> copies; // normalised source, output
    for (int k = 0; k < mModelFiles.size(); ++k) {
        const QSharedPointer<GraphicsModelFile>& file = mModelFiles.at(k);
        Scene* scene = file->scene();
        if (!scene)
            continue;
        for (Texture* texture : scene->allTextures()) {
            throwIfStopped();
            const QString path = copyOfRemainingTexture(texture->fileName(false), texture->shownFileName(),
                                                        texture->namePath(), copies, k,
                                                        QStringLiteral("not packed: no mesh the run packs uses it"));
            if (!path.isEmpty())
                texture->setOrigFileName(path);
        }
        // Textures of no texture type (connected to nothing, inside layered or procedural textures, on material
        // properties that no texture type reads) are not in the scene, but the saved file still names them.
        const auto* fbxScene = dynamic_cast<const SceneFbx*>(scene);
        if (!fbxScene)
            continue;
        for (fbxscene::FileTexture* texture : fbxScene->texturesOfNoType()) {
            throwIfStopped();
            const QString path = copyOfRemainingTexture(
                texture->fileName(), texture->shownFileName(),
                QStringLiteral("%1: Texture '%2': ")
                    .arg(TerminalText::shownName(file->filename(true)), texture->name()),
                copies, k,
                texture->splitFrom()
                    ? QStringLiteral("packed, and copied for what reads it through UVs left as they are")
                    : QStringLiteral("not packed: ") + fbxScene->whyOfNoType(texture));
            if (path.isEmpty())
                continue;
            texture->setFileName(path);
            texture->setRelativeFileName(KernelPath::relative(mOutputDirectory, path));
        }
        // A saved model embeds only files the run wrote: a texture that kept its name may name any
        // file, and keeps the media its source held, if any.
        for (fbxscene::FileTexture* texture : fbxScene->fbxScene()->fileTextures()) {
            if (!texture->isRenamed())
                texture->withholdMedia();
        }
    }
}

void Exporter::warnNotCopied(const QString& namePath, const QString& source, const QString& cause)
{
    mWarnings.append(QStringLiteral("%1texture file %2 not copied: %3; the saved model names it as it was")
                         .arg(namePath, GraphicsModelFileFbx::shownTextureName(source), cause));
}

QString Exporter::copyOfRemainingTexture(const QString& source, const QString& shown, const QString& namePath,
                                         QHash<QString, QString>& copies, int updater, const QString& why)
{
    if (source.isEmpty() || isOutput(source))
        return QString(); // a procedural map, or already an output of the run
    const QString key = OutputFiles::normalizedPath(source);
    QString path = copies.value(key);
    if (!path.isEmpty()) {
        noteMadeFor({updater}, {path});
        return path;
    }
    // Only a name where nothing is there is missing: a pipe, a folder or a name the kernel refuses gets its cause.
    if (!mRefusedCopies.contains(key) && KernelPath::nothingAt(source)) {
        mWarnings.append(QStringLiteral("%1texture file %2 not found; the saved model names it as it was")
                             .arg(namePath, shown == source ? GraphicsModelFileFbx::shownTextureName(source)
                                                            : TerminalText::shownName(shown)));
        return QString();
    }
    const QString cause = copyRefusal(source, key);
    if (!cause.isEmpty()) {
        warnNotCopied(namePath, source, cause);
        return QString();
    }
    const QFileInfo info(source);
    path = reserveNames(mNextCopyNumber, {qMakePair(info.completeBaseName(), info.suffix())}, true).constFirst();
    checkTextureOutputs({path});
    stageCopy(source, path);
    copies.insert(key, path);
    noteMadeFor({updater}, {path});
    mOtherCopies.append(qMakePair(source, why));
    return path;
}

void Exporter::noteMadeFor(const QList<int>& updaters, const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        for (const int k : updaters)
            mMadeFor[k].insert(relativeName(path));
    }
}

void Exporter::beginPlacement()
{
    // An earlier output of a name is replaced only when it is the run's to replace; a name taken since
    // it was planned belongs to someone else.
    QList<OutputFolder::Move> moves;
    for (const auto& staged : std::as_const(mStagedTextures)) {
        const QString name = relativeName(staged.second);
        moves.append({staged.first, name, mReplaceable.contains(name), mRecord.digestOf(name)});
    }
    for (int k = 0; k < mUpdaters.size(); ++k) {
        const QString name = QFileInfo(modelOutputPath(k)).fileName();
        moves.append({QStringLiteral("m%1").arg(k), name, mRecord.hasModel(name), mRecord.digestOf(name)});
    }
    QList<OutputFolder::Removal> removals;
    const OutputRecord earlier = mRecord;
    for (const QString& name : recordRun())
        removals.append({name, earlier.digestOf(name)});
    // The record is the placement's last move, staged once every file it names is: the run is
    // committed when it is in place.
    mFolder->beginPlacement(moves, {stagedRecordName(), OutputRecord::fileName(), true, {}}, removals);
    if (!mStagedTextures.isEmpty())
        mFolder->makeTexturesFolder();
}

void Exporter::placeTextures()
{
    for (const auto& staged : std::as_const(mStagedTextures)) {
        throwIfStopped();
        QString reason;
        if (!mFolder->place(staged.first, &reason))
            throw FileError(QStringLiteral("Failed to save texture file: ") + reason, staged.second, -1);
    }
}

QStringList Exporter::outputsOf(int k) const
{
    QSet<QString> names = mMadeFor.value(k);
    Scene* scene = mModelFiles.at(k)->scene();
    QStringList paths;
    if (scene) {
        for (Texture* texture : scene->allTextures())
            paths.append(texture->fileName(false));
    }
    if (const auto* fbxScene = dynamic_cast<const SceneFbx*>(scene)) {
        for (const fbxscene::FileTexture* texture : fbxScene->texturesOfNoType())
            paths.append(texture->fileName());
    }
    for (const QString& path : std::as_const(paths)) {
        if (!path.isEmpty() && isOutput(path))
            names.insert(KernelPath::relative(mOutputDirectory, path));
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

void Exporter::placeModels()
{
    for (int k = 0; k < mUpdaters.size(); ++k) {
        QString reason;
        if (!mFolder->place(QStringLiteral("m%1").arg(k), &reason))
            throw FileError(QStringLiteral("Failed to save model file: ") + reason, modelOutputPath(k), -1);
        mRecord.setDigest(QFileInfo(modelOutputPath(k)).fileName(),
                          mFolder->stagedDigest(QStringLiteral("m%1").arg(k)));
    }
    for (const auto& staged : std::as_const(mStagedTextures))
        mRecord.setDigest(relativeName(staged.second), mFolder->stagedDigest(staged.first));
    // Everything is in place: the run is committed with its record.
    const QByteArray record = mRecord.toBytes(mFolder->key());
    const auto write = [&record](int descriptor, QString* reason) {
        return OutputFiles::writeAll(descriptor, record, reason);
    };
    QString reason;
    if (!mFolder->writeStaged(stagedRecordName(), write, &reason) || !mFolder->commit(&reason))
        throw FileError(QStringLiteral("Failed to save the record of the outputs: ") + reason,
                        mFolder->filePath(OutputRecord::fileName()), -1);
    mCommitted = true;
    mFolder->keep();
    mWarnings += mFolder->takeWarnings();
}

void Exporter::warnOfEarlierModels(const QSet<QString>& savedModels)
{
    // A model of the record that this run does not save stays, and so do the files it names: the run
    // keeps them, as the user may still use them, but says so, since they are not this run's outputs.
    for (const QString& model : mRecord.models()) {
        if (savedModels.contains(model) || mFolder->kind(model) != OutputFolder::Kind::File)
            continue;
        // Only while the record shows a run wrote the file, and it still is that file. Any other entry
        // (a record no run of this user signed, a model replaced since) is not carried into the record
        // this run signs: its file and the files it names stay, as anything a run did not write does.
        if (!isUnchanged(model)) {
            mRecord.removeModel(model);
            continue;
        }
        mEarlierModels.append(model);
        QStringList files;
        for (const QString& file : mRecord.filesOf(model)) {
            if (mFolder->kind(file) == OutputFolder::Kind::File)
                files.append(file);
        }
        files.sort();
        QString text = TerminalText::shownName(mFolder->filePath(model)) + QStringLiteral(" was left in place");
        if (!files.isEmpty())
            text += QStringLiteral(" with %1").arg(files.join(QStringLiteral(", ")));
        mWarnings.append(text + QStringLiteral(": an earlier packing run saved that model there, this run did not"));
    }
}

QStringList Exporter::writtenFiles() const
{
    QStringList files;
    if (!mCommitted)
        return files;
    for (const auto& staged : mStagedTextures)
        files.append(relativeName(staged.second));
    for (int k = 0; k < mUpdaters.size(); ++k)
        files.append(QFileInfo(modelOutputPath(k)).fileName());
    files.sort();
    return files;
}

QStringList Exporter::recordRun()
{
    // The earlier outputs of the models saved again, and of recorded models that are gone from the
    // folder, as far as no model in the folder still names them.
    const OutputRecord earlier = mRecord;
    QSet<QString> saved;
    QSet<QString> replaced;
    for (int k = 0; k < mUpdaters.size(); ++k) {
        const QString name = QFileInfo(modelOutputPath(k)).fileName();
        saved.insert(name);
        mRecord.setModel(name, outputsOf(k));
        const QStringList files = earlier.filesOf(name);
        replaced.unite(QSet<QString>(files.begin(), files.end()));
    }
    for (const QString& model : earlier.models()) {
        if (saved.contains(model) || mFolder->kind(model) == OutputFolder::Kind::File)
            continue;
        const QStringList files = earlier.filesOf(model);
        replaced.unite(QSet<QString>(files.begin(), files.end()));
        mRecord.removeModel(model);
    }
    replaced.subtract(mRecord.allFiles());
    // What is not as a run wrote it stays (and was named in a warning).
    replaced.intersect(mReplaceable);
    QStringList removals(replaced.begin(), replaced.end());
    removals.sort();
    return removals;
}

void Exporter::rollBack()
{
    if (!mFolder)
        return;
    mFolder->undoPlacements();
    mFolder->removeStagingFolder();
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

} // namespace vx
