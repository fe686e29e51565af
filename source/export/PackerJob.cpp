#include "export/PackerJob.h"

#include "export/Exporter.h"
#include "export/ImageCheck.h"
#include "export/OutputFolder.h"
#include "export/RunStopped.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "packer/ShapePacker.h"
#include "packing_model/PackerInput.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/core/UsageEvents.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/property/PropertyDescription.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

namespace vx {

PackerJob::PackerJob() = default;

namespace {

void recordFailure(const QSharedPointer<Project>& project, const QSize& input)
{
    // Read from the project the run was given: a window gives it a copy of its own.
    const int maximum = project->outputSettings()->maxTextureSize();
    UsageEvents::submit(
        QStringLiteral("packer failed"),
        {{QStringLiteral("max texture size"),
          QStringLiteral("%1x%2 -> %3x%3")
              .arg(QString::number(input.width()), QString::number(input.height()), QString::number(maximum))}});
}

// The largest texture image of the run's clones the cache has a record of. After a stop or a failure
// nothing is decoded only to be reported: a decode the stop ended would start again and take as long, and
// a drawing the run's drawing time refused would be drawn outside it.
QSize largestRecordedTexture(const QList<QSharedPointer<GraphicsModelFile>>& clones)
{
    QSize best(0, 0);
    for (const QSharedPointer<GraphicsModelFile>& file : clones) {
        for (Texture* texture : file->scene() ? file->scene()->allTextures() : QList<Texture*>()) {
            const std::optional<ImageCache::MetaData> record = ImageCache::record(texture->fileName(false));
            if (record && qint64(record->size.width()) * record->size.height() > qint64(best.width()) * best.height())
                best = record->size;
        }
    }
    return best;
}

void recordFailure(const QSharedPointer<Project>& project, const QList<QSharedPointer<GraphicsModelFile>>& clones)
{
    recordFailure(project, largestRecordedTexture(clones));
}

// Why a texture file gave no image, for the error that names it.
// `models` are the model files that name the texture so; a file found nowhere is said with the folders
// their search looked in, once, as the only mention of it in the failure.
// The name the folder search looks for: the last name of `path`, also where the path ends in "/".
QString searchedName(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return QFileInfo(path.left(end)).fileName();
}

// `shown` is the name the message gives the texture before its cause: a name found nowhere as the model
// stores it, relative to the model's folder.
QString textureFailure(const QString& path, const QStringList& models, const QString& shown)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QString();
    // A step the kernel refuses (a file named as a folder, a name too long, a folder that may not be searched)
    // is said as the kernel's cause; where it refuses the texture's own name, without that name, which the
    // message gives before it, as a file that may not be read is said.
    if (QString refused = KernelPath::whyRefused(path); !refused.isEmpty()) {
        const QString named = QStringLiteral(": ") + TerminalText::shownName(path);
        if (refused.endsWith(named))
            refused.chop(named.size());
        if (shown != path && path.endsWith(shown))
            refused.replace(TerminalText::shownName(path.chopped(shown.size())), QString());
        return QStringLiteral(" (%1)").arg(refused);
    }
    if (!info.exists() && models.isEmpty())
        return QStringLiteral(" (file not found)");
    if (!info.exists()) {
        QStringList names;
        QStringList folders;
        for (const QString& model : models) {
            names.append(TerminalText::shownName(QFileInfo(model).fileName()));
            for (const QString& folder : TextureFileList::searchStartFolders(model)) {
                const QString shown = TerminalText::shownName(folder);
                if (!folders.contains(shown))
                    folders.append(shown);
            }
        }
        return QStringLiteral(" (named by %1: not found, nor by the folder search for %2 in %3 and the folders below "
                              "them)")
            .arg(names.join(QStringLiteral(", ")), TerminalText::shownName(searchedName(path)),
                 folders.join(QStringLiteral(", ")));
    }
    if (info.isDir())
        return QStringLiteral(" (a folder, not an image)");
    // The loader's own cause (a damaged file, an image over the memory budget), after the name.
    const QString cause = ImageCheck::causeOf(ImageCache::failure(path), path);
    return QStringLiteral(" (%1)").arg(cause.isEmpty() ? QStringLiteral("cannot be read as an image") : cause);
}

} // namespace

void PackerJob::run(const QSharedPointer<Project>& project)
{
    mModelFiles.clear();
    mPhaseSeconds.clear();
    mPhaseMilliseconds.clear();
    mSheets.clear();
    mWrittenFiles.clear();
    mSheetFiles.clear();
    mOtherCopies.clear();
    mEarlierModels.clear();
    mPackRatio = 0.0;
    mPackableRatio = 0.0;
    mPackAreas = {};
    // What opening the output folder did is told whatever becomes of the run: with its warnings when it
    // finishes, else as notes of its failure.
    std::shared_ptr<OutputFolder> folder;
    QStringList folderWarnings;
    const auto noted = [&](Error& error) {
        if (folder)
            Exporter::noteFolderWarnings(error, *folder, folderWarnings);
    };
    try {
        const OutputSettings* settings = project->outputSettings();
        UsageEvents::submit(QStringLiteral("packer start"),
                            std::exchange(mStartEvent, std::nullopt).value_or(startEventOf(*project)));

        // Settings that make the export impossible end the run before any work is spent on it, and the
        // output folder is the run's alone from here on: a second run into it is refused at once.
        QStringList modelPaths;
        for (GraphicsModelFile* file : project->modelFilesToPack())
            modelPaths.append(file->filename(false));
        folder = std::exchange(mOutputFolder, {});
        if (!folder || folder->path() != Exporter::outputFolderPath(settings->outputDirectory()))
            folder = Exporter::openOutputFolder(settings->outputDirectory(), modelPaths);
        folderWarnings = folder->takeWarnings();

        QElapsedTimer timer;
        timer.start();
        emit progress(0, QStringLiteral("Loading 3D model files..."));
        cloneModelsAndCollectPolygons(project);
        const int loadMs = int(timer.restart());

        throwIfStopped();
        emit progress(5, QStringLiteral("Analysing polygon meshes..."));
        const ShapesToPackList list = prepareShapes();
        const int prepareMs = int(timer.restart());

        throwIfStopped();
        QList<PackedTextureSet> sheets;
        try {
            ShapePacker packer(settings->maxTextureSize(), settings->meshDistance());
            packer.setAbortCheck(mAbortCheck);
            connect(&packer, &ShapePacker::progress, this, &PackerJob::packerProgress);
            sheets = packer.packShapes(PackerGroupsView(list));
        } catch (PackingTooLargeError& error) {
            throwIfStopped();
            // The window's settings, named as its side bar labels them, with the values the program's
            // refusal gives too.
            const PropertyDescriptionInt* sizes = OutputSettings::maxTextureSizeDesc();
            error.setMaximumAdvice(
                QStringLiteral("Try to increase maximum texture size in \"%1\" (now %2, at most %3).")
                    .arg(sizes->displayName(), QString::number(settings->maxTextureSize()),
                         QString::number(sizes->maximum())));
            error.setDistanceSetting(
                QStringLiteral("in \"%1\"").arg(OutputSettings::meshDistanceDesc()->displayName()));
            throw;
        } catch (const Error&) {
            // A packer told to stop gives up on the sheet it was filling.
            throwIfStopped();
            throw;
        }
        const int packMs = int(timer.restart());

        throwIfStopped();
        emit progress(90, QStringLiteral("Exporting textures..."));
        {
            // Until the exporter has moved the whole output into place, destroying it (on an error or
            // a stop) removes what it wrote.
            Exporter exporter(project, mModelFiles, mAbortCheck, folder);
            exporter.setDrawings(mDrawings.get());
            // A large atlas takes seconds to make and encode: the progress moves with each whole
            // percent of each atlas.
            QString lastText;
            exporter.setAtlasProgress([this, &lastText](int atlas, int atlases, const QString& name, double share) {
                const int done = std::clamp(int(share * 100.0), 0, 100);
                const QString text = QStringLiteral("Exporting textures... (%1/%2 %3, %4%)")
                                         .arg(QString::number(atlas), QString::number(atlases),
                                              TerminalText::shownName(name), QString::number(done));
                if (text == lastText)
                    return;
                lastText = text;
                emit progress(90 + std::min(9, int(9.0 * (atlas - 1 + share) / atlases)), text);
            });
            exporter.exportPacked(sheets);
            exporter.exportUnpackable(list);
            exporter.saveUpdatedModelFiles();
            mWarnings = folderWarnings + mWarnings + exporter.warnings();
            mWrittenFiles = exporter.writtenFiles();
            mEarlierModels = exporter.earlierModels();
            mSheetFiles = exporter.sheetFiles();
            mOtherCopies = exporter.otherCopies();
        }
        const int exportMs = int(timer.restart());

        const Exporter::PackAreas packAreas = Exporter::packAreas(sheets);
        const double packRatio = Exporter::ratio(double(packAreas.atlas), double(packAreas.source));
        const double packableRatio = Exporter::packableRatio(list);
        emit progress(100, QStringLiteral("Done!"));

        const qint64 totalMs = qint64(loadMs) + prepareMs + packMs + exportMs;
        mPhaseSeconds = {bucket(loadMs), bucket(prepareMs), bucket(packMs), bucket(exportMs)};
        mPhaseMilliseconds = {loadMs, prepareMs, packMs, exportMs};
        mSheets = sheets;
        mPackRatio = packRatio;
        mPackableRatio = packableRatio;
        mPackAreas = packAreas;
        UsageEvents::submit(QStringLiteral("packer succeeded"),
                            {{QStringLiteral("load time"), mPhaseSeconds.at(0)},
                             {QStringLiteral("prepare time"), mPhaseSeconds.at(1)},
                             {QStringLiteral("pack time"), mPhaseSeconds.at(2)},
                             {QStringLiteral("export time"), mPhaseSeconds.at(3)},
                             {QStringLiteral("total time"), oneSignificantDigit(int((totalMs + 500) / 1000))},
                             {QStringLiteral("cores"), QThread::idealThreadCount()},
                             {QStringLiteral("pack ratio"), ratioPercent(packRatio)},
                             {QStringLiteral("packable ratio"), ratioPercent(packableRatio)}});
    } catch (const RunStopped&) {
        recordFailure(project, mModelFiles);
        throw;
    } catch (const QtUniversalImageLoader::DrawingTimeSpent& spent) {
        recordFailure(project, mModelFiles);
        QtUniversalImageLoader::DrawingTimeSpent error(namingEmbeddedTextures(spent.toString()));
        noted(error);
        throw error;
    } catch (Error& error) {
        recordFailure(project, mModelFiles);
        noted(error);
        throw;
    } catch (const std::bad_alloc&) {
        recordFailure(project, mModelFiles);
        OutOfMemoryError error;
        noted(error);
        throw error;
    } catch (const std::exception& e) {
        recordFailure(project, mModelFiles);
        Error error(QStringLiteral("Packing failed: %1").arg(QString::fromLocal8Bit(e.what())));
        noted(error);
        throw error;
    } catch (...) {
        recordFailure(project, mModelFiles);
        Error error(QStringLiteral("Packing failed for an unknown reason"));
        noted(error);
        throw error;
    }
}

QString PackerJob::namingEmbeddedTextures(QString text) const
{
    // The image loader names a file by the path it read, for an embedded texture the run's copy of it,
    // which is gone once the run ends; the longest first, so that no path is taken for part of another.
    QStringList paths;
    for (const QSharedPointer<GraphicsModelFile>& clone : mModelFiles) {
        for (Texture* texture : clone->scene() ? clone->scene()->allTextures() : QList<Texture*>())
            paths.append(texture->fileName(false));
    }
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& path : std::as_const(paths)) {
        const QString name = GraphicsModelFileFbx::textureName(path);
        if (!path.isEmpty() && name != path)
            text.replace(path, name);
    }
    return text;
}

void PackerJob::setAbortCheck(const IAbortCheck* abortCheck)
{
    mAbortCheck = abortCheck;
}

void PackerJob::throwIfStopped() const
{
    if (mAbortCheck && mAbortCheck->shouldAbort() != 0)
        throw RunStopped();
}

void PackerJob::cloneModelsAndCollectPolygons(const QSharedPointer<Project>& project)
{
    mModelFiles.clear();
    mWarnings.clear();
    mTexturesWithoutFile.clear();
    mDrawings = std::make_unique<QtUniversalImageLoader::DrawingAccount>();
    warnAboutModelsNotLoaded(*project);
    const QList<GraphicsModelFile*> files = project->modelFilesToPack();
    for (int i = 0; i < files.size(); ++i) {
        throwIfStopped();
        // Large models take seconds each: say which one is being read.
        emit progress(int(5 * i / files.size()), QStringLiteral("Loading 3D model files... (%1/%2 %3)")
                                                     .arg(QString::number(i + 1), QString::number(files.size()),
                                                          TerminalText::shownName(files.at(i)->filename(true))));
        try {
            mModelFiles.append(files.at(i)->clone(mAbortCheck));
        } catch (const LoadStopped&) {
            throw RunStopped();
        }
    }
    refreshChangedTextures();
    decodeTextures();
    mPolygonsByTextureSet.clear();
    for (const QSharedPointer<GraphicsModelFile>& clone : std::as_const(mModelFiles))
        collectPolygonSets(clone->scene());
    checkTexturesLoaded();
}

QStringList PackerJob::materialTextureFiles() const
{
    QStringList paths;
    for (const QSharedPointer<GraphicsModelFile>& clone : mModelFiles) {
        if (!clone->scene())
            continue;
        for (Mesh* mesh : clone->scene()->meshes()) {
            for (PolygonList* list : mesh->polygonLists()) {
                Material* material = list->material();
                if (!material)
                    continue;
                for (const QString& type : material->textureTypes()) {
                    if (const Texture* texture = material->textureByType(type))
                        paths.append(texture->fileName(false));
                }
            }
        }
    }
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths;
}

void PackerJob::refreshChangedTextures() const
{
    // The window decoded these textures when their models were added, and checks them against the
    // disk only when the program is activated again; an editor may have saved one meanwhile. The
    // run packs the files as they are when it starts, so their sizes and times are compared here,
    // before anything reads a size or a texel, and the window's cards follow the same signal.
    QStringList paths = materialTextureFiles();
    for (const QSharedPointer<GraphicsModelFile>& clone : mModelFiles) {
        if (clone->scene()) {
            for (Texture* texture : clone->scene()->allTextures())
                paths.append(texture->fileName(false));
        }
    }
    paths.removeAll(QString());
    paths.removeDuplicates();
    ImageCache::instance()->validateImages(paths);
}

void PackerJob::collectPolygonSets(Scene* scene)
{
    if (!scene)
        return;
    for (Mesh* mesh : scene->meshes()) {
        for (PolygonList* list : mesh->polygonLists()) {
            mPolygonsByTextureSet.addPolygonList(list);
            warnAboutTexturesWithoutFile(list->material());
        }
    }
}

void PackerJob::decodeTextures()
{
    // Decoded with the run's stop check, which can end a long decode (a drawing may take seconds),
    // side by side on as many threads as the run may use: each drawing waits for a program of its
    // own. The texture sets then find each size in the image cache, or the file's failure, which the
    // run names with its cause.
    if (!mDrawings)
        mDrawings = std::make_unique<QtUniversalImageLoader::DrawingAccount>();
    QtUniversalImageLoader::ReadOptions options;
    options.abortCheck = mAbortCheck;
    options.drawings = mDrawings.get();
    const int threads = std::min(QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount());
    try {
        ImageCache::decodeSideBySide(materialTextureFiles(), options, std::max(1, threads));
    } catch (const AbortedError&) {
        throw RunStopped();
    }
}

void PackerJob::warnAboutTexturesWithoutFile(Material* material)
{
    if (!material)
        return;
    for (const QString& type : material->textureTypes()) {
        Texture* texture = material->textureByType(type);
        if (!texture || !texture->fileName(false).isEmpty() || mTexturesWithoutFile.contains(texture))
            continue;
        mTexturesWithoutFile.insert(texture);
        mWarnings.append(
            QStringLiteral("%1texture of type %2 has no file name and holds no other texture; it is left as it is")
                .arg(material->namePath(), type));
    }
}

void PackerJob::warnAboutModelsNotLoaded(const Project& project)
{
    // The window keeps a model that failed to load in its project, marked, and packs the others: the run
    // names each it leaves out, with the cause the load gave, so that it never passes for the whole
    // project's.
    mUnpackedModels.clear();
    for (const GraphicsModelFile* file : project.graphicsModelFiles(true)) {
        if (file->isLoaded())
            continue;
        const QString path = file->filename(false);
        const QString shown = TerminalText::shownName(path);
        const QString cause = file->loadError() ? TerminalText::namedAsShown(
                                  GraphicsModelFile::loadFailureCause(*file->loadError()), path, shown)
                                                : QString();
        mUnpackedModels.append(path);
        mWarnings.append(
            cause.isEmpty() ? QStringLiteral("model file %1 not packed: it is not loaded").arg(shown)
                            : QStringLiteral("model file %1 not packed: it could not be loaded: %2").arg(shown, cause));
    }
}

void PackerJob::checkTexturesLoaded() const
{
    // A name that is not UTF-8 is not missing: Qt cannot name its bytes.
    QHash<QString, QString> undecodable;
    QHash<QString, QStringList> namedBy;
    // A name found nowhere is said as the model stores it, not as the place it was looked for.
    QHash<QString, QString> shown;
    for (const QSharedPointer<GraphicsModelFile>& model : mModelFiles) {
        for (Texture* texture : model->scene() ? model->scene()->allTextures() : QList<Texture*>()) {
            if (!texture->undecodableFileName().isEmpty())
                undecodable.insert(texture->fileName(false), texture->undecodableFileName());
            if (!shown.contains(texture->fileName(false)))
                shown.insert(texture->fileName(false), texture->shownFileName());
            QStringList& models = namedBy[texture->fileName(false)];
            if (!models.contains(model->filename(false)))
                models.append(model->filename(false));
        }
    }
    QStringList failed;
    for (const TextureSet& set : mPolygonsByTextureSet.textureSets()) {
        for (const TextureFileInfo& file : set.files()) {
            if (file.size().width() >= 0 && file.size().height() >= 0)
                continue;
            const QString path = file.fileName();
            const QString escaped = undecodable.value(path);
            if (!escaped.isEmpty()) {
                failed.append(escaped + QStringLiteral(": file name is not valid UTF-8"));
                continue;
            }
            // Media a model embeds are named by that model: the run's copy of them is gone once it ends.
            const QString name = shown.value(path, path);
            failed.append((name == path ? GraphicsModelFileFbx::shownTextureName(path) : TerminalText::shownName(name))
                          + textureFailure(path, namedBy.value(path), name));
        }
    }
    if (!failed.isEmpty())
        throw Error(QStringLiteral("Failed to load texture file: ") + failed.join(QStringLiteral(", ")));
}

ShapesToPackList PackerJob::prepareShapes()
{
    // Merging takes seconds on large models: report each texture set, between 5 and 10 percent.
    try {
        mPolygonsByTextureSet.mergePolygonsToShapes(
            [this](int merged, int total) {
                emit progress(5 + 5 * merged / total, QStringLiteral("Analysing polygon meshes... (%1/%2 texture sets)")
                                                          .arg(QString::number(merged), QString::number(total)));
            },
            mAbortCheck);
    } catch (const AbortedError&) {
        throw RunStopped();
    }
    mShapeSets = ShapesToPackTogether::buildBuckets(mPolygonsByTextureSet);
    return ShapesToPackList(mShapeSets);
}

QString PackerJob::shaderInfo(const Project& project)
{
    QStringList infos;
    for (GraphicsModelFile* file : project.graphicsModelFiles(false)) {
        for (Material* material : file->scene()->allMaterials())
            infos.append(material->shaderInfo());
    }
    infos.sort();
    infos.removeDuplicates();
    return infos.join(QStringLiteral("; "));
}

QHash<QString, QVariant> PackerJob::startEventOf(const Project& project)
{
    const OutputSettings* settings = project.outputSettings();
    return {{QStringLiteral("number of model files"), project.graphicsModelFilesProp()->count()},
            {QStringLiteral("input texture types"), project.inputTextureTypes().join(QStringLiteral("; "))},
            {QStringLiteral("shader info"), shaderInfo(project)},
            {QStringLiteral("max texture size"), settings->maxTextureSize()},
            {QStringLiteral("mesh distance"), settings->meshDistance()},
            {QStringLiteral("image format"), settings->imageFormat()},
            {QStringLiteral("embed media"), settings->embedMedia()}};
}

int PackerJob::bucket(int milliseconds)
{
    return oneSignificantDigit((milliseconds + 500) / 1000);
}

int PackerJob::oneSignificantDigit(int seconds)
{
    if (seconds >= -9 && seconds <= 9)
        return seconds;
    for (int factor = 10;; factor *= 10) {
        const int q = (seconds + factor / 2) / factor;
        if ((q >= -9 && q <= 9) || factor > 100000000)
            return q * factor;
    }
}

int PackerJob::ratioPercent(double ratio)
{
    if (!std::isfinite(ratio))
        return 0;
    // std::round rounds halves away from zero.
    return int(std::round(ratio * 10.0)) * 10;
}

void PackerJob::packerProgress(int percent, const QString& text)
{
    emit progress(10 + (percent * 80) / 100, text);
}

} // namespace vx
