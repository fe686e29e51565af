#include "model/scene/GraphicsModelFileFbx.h"

#include "model/scene/Logger.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/TextureFbx.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/MadeFolders.h"
#include "qel_tools/core/OwnedTempFolder.h"
#include "qel_tools/core/TerminalText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

namespace vx {

namespace {

constexpr QLatin1String kFacility("GraphicsModelFileFbx");

std::mutex gTempMutex;
// Made empty without running code; its destructor removes the folder when the program ends.
std::unique_ptr<OwnedTempFolder> gTempDir; // clazy:exclude=non-pod-global-static
// The extraction folder of each model file (by its absolute path) and the number of the next one.
QHash<QString, QString> gModelFolders; // clazy:exclude=non-pod-global-static
int gModelFolderCount = 0;
// Why the last try to make the extraction area failed; empty while it has not.
QString gTempFailure; // clazy:exclude=non-pod-global-static

QString applicationIdentifier()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("vellumix3d") : name;
}

// $TMPDIR when it names a folder, else /tmp. Qt's temporary path is empty for a TMPDIR that does not
// exist, which would put the folder at the file system's root, and a plain file holds no folder.
QString temporaryBase()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QStringLiteral("/tmp");
}

// The extraction area as far as it was made, empty while none was; the caller holds gTempMutex.
QString madeTempDirectory()
{
    return gTempDir && gTempDir->isValid() ? gTempDir->path() + QStringLiteral("/fbx-embedded-media") : QString();
}

// The extraction area, made when there is none; the caller holds gTempMutex.
QString lockedTempDirectory()
{
    if (!gTempDir || !gTempDir->isValid()) {
        gModelFolders.clear();
        gTempDir = std::make_unique<OwnedTempFolder>(temporaryBase(), applicationIdentifier());
        gTempFailure = gTempDir->failure();
    }
    return madeTempDirectory();
}

} // namespace

GraphicsModelFileFbx::GraphicsModelFileFbx(GProject* project, GraphicsModelFile* modelFile)
    : SceneNode(project, QStringLiteral("GraphicsModelFile"))
    , mModelFile(modelFile)
{
}

GraphicsModelFileFbx::~GraphicsModelFileFbx()
{
    delete mScene;
    mFbxScenes.clear();
}

QString GraphicsModelFileFbx::namePath() const
{
    return TerminalText::shownName(QFileInfo(mFilePath).fileName()) + QStringLiteral(": ");
}

Scene* GraphicsModelFileFbx::scene()
{
    return mScene;
}

bool GraphicsModelFileFbx::load(const QString& path, const IAbortCheck* stop)
{
    mLoadError.reset();
    mLoadStopped = false;
    std::unique_ptr<fbxscene::Scene> fbx = loadScene(path, &mLoadError, stop, &mLoadStopped);
    if (!fbx)
        return false;
    // The polygon lists of a large mesh take longer to build than its file to read.
    fbx::StopCheck check;
    if (stop)
        check = [stop] { return stop->shouldAbort() != 0; };
    fbx::StopPoll poll(check);
    SceneFbx* built = nullptr;
    try {
        built = new SceneFbx(this, fbx.get(), &poll);
    } catch (const fbx::ReadStopped& stopped) {
        mLoadStopped = true;
        mLoadError.emplace(QString::fromUtf8(stopped.what()), path, -1);
        return false;
    }
    delete mScene;
    mScene = built;
    mFilePath = path;
    fbxscene::Scene* raw = fbx.get();
    mFbxScenes.push_back(std::move(fbx));
    const QFileInfo info(path);
    mFileTimestamp = info.fileTime(QFileDevice::FileModificationTime);
    mLoadedMemory = info.size() + qint64(raw->documentLoadCost());
    return true;
}

std::unique_ptr<fbxscene::Scene> GraphicsModelFileFbx::loadScene(const QString& path, std::optional<FileError>* error,
                                                                 const IAbortCheck* stop, bool* stopped) const
{
    // The folder is asked for at the first medium the file embeds: a model without any has none made,
    // and leaves nothing to remove when the program ends.
    bool noFolder = false;
    const fbxscene::MediaFolder folder = [&path, &noFolder] {
        const QString made = setTempDirectory(path);
        noFolder = made.isEmpty();
        return made;
    };
    fbxscene::ImportResult result = fbxscene::importScene(path, folder, stop);
    // Media it embeds that could not be extracted would be missing textures: the cause is the
    // temporary folder, named here, not the model.
    if (result.scene && noFolder) {
        std::lock_guard<std::mutex> lock(gTempMutex);
        result.scene.reset();
        result.error = QStringLiteral("the media it embeds cannot be extracted: no temporary folder can be made (%1)")
                           .arg(gTempFailure);
    }
    if (stopped)
        *stopped = result.stopped;
    if (!result.scene) {
        if (!result.stopped)
            Logger::warning(kFacility, QStringLiteral("Importing FBX file failed (%1): %2"), result.error, path);
        if (error)
            error->emplace(result.error, path, -1, result.errorOffset);
        return nullptr;
    }
    return std::move(result.scene);
}

QStringList GraphicsModelFileFbx::importWarnings() const
{
    return mFbxScenes.empty() ? QStringList() : mFbxScenes.back()->warnings();
}

bool GraphicsModelFileFbx::saveAs(const QString& path, bool embedMedia, const QString& linkFolder)
{
    // The missing folders are made as every save makes them, and removed again when the save fails.
    int error = 0;
    QString failedAt;
    MadeFolders made = MadeFolders::make(KernelPath::folderOf(path), &error, &failedAt);
    if (error != 0) {
        mSaveError.reset();
        mSaveError.emplace(MadeFolders::whyNotMade(error, failedAt), path, -1);
        return false;
    }
    if (save(path, -1, embedMedia, linkFolder))
        return true;
    made.removeEmpty();
    return false;
}

bool GraphicsModelFileFbx::saveTo(int descriptor, const QString& path, bool embedMedia)
{
    return save(path, descriptor, embedMedia, QString());
}

bool GraphicsModelFileFbx::save(const QString& path, int descriptor, bool embedMedia, const QString& linkFolder)
{
    QString error;
    bool ok = false;
    if (!mScene) {
        error = QStringLiteral("no scene loaded");
    } else {
        // As the kernel takes the names: where the saved model's relative names start from.
        const QString folder = KernelPath::absolute(linkFolder.isEmpty() ? KernelPath::folderOf(path) : linkFolder);
        QSet<QString> extractedMedia;
        for (const fbxscene::Video* video : mScene->fbxScene()->videos()) {
            if (!video->extractedFile().isEmpty())
                extractedMedia.insert(video->extractedFile());
        }
        for (Texture* texture : mScene->allTextures()) {
            if (auto* fbx = dynamic_cast<TextureFbx*>(texture))
                fbx->rebaseRelativeFileName(folder, extractedMedia);
        }
        fbxscene::ExportOptions options;
        options.embedMedia = embedMedia;
        ok = descriptor >= 0 ? fbxscene::exportScene(*mScene->fbxScene(), descriptor, path, options, &error)
                             : fbxscene::exportScene(*mScene->fbxScene(), path, options, &error);
    }
    if (!ok)
        Logger::warning(kFacility, QStringLiteral("Exporting FBX file failed (%1): %2"), error, path);
    mSaveError.reset();
    if (!ok)
        mSaveError.emplace(error, path, -1);
    return ok;
}

void GraphicsModelFileFbx::clear()
{
    delete mScene;
    mScene = nullptr;
}

QString GraphicsModelFileFbx::tempDirectory()
{
    std::lock_guard<std::mutex> lock(gTempMutex);
    return madeTempDirectory();
}

QString GraphicsModelFileFbx::setTempDirectory(const QString& path)
{
    std::lock_guard<std::mutex> lock(gTempMutex);
    const QString area = lockedTempDirectory();
    // Without an extraction area, media are not extracted: nothing lands in a shared folder.
    if (area.isEmpty())
        return QString();
    const QFileInfo model(path);
    QString& folder = gModelFolders[KernelPath::resolved(KernelPath::absolute(path))];
    if (folder.isEmpty())
        folder = area + QLatin1Char('/') + QString::number(gModelFolderCount++) + QLatin1Char('-') + model.fileName();
    return folder;
}

QString GraphicsModelFileFbx::textureName(const QString& path)
{
    const auto [model, media] = extractedFrom(path);
    return model.isEmpty() ? path : QStringLiteral("%1 embedded in %2").arg(media, model);
}

QString GraphicsModelFileFbx::shownTextureName(const QString& path)
{
    const auto [model, media] = extractedFrom(path);
    return model.isEmpty() ? TerminalText::shownName(path)
                           : QStringLiteral("%1 embedded in %2")
                                 .arg(TerminalText::shownName(media), TerminalText::shownName(model));
}

std::pair<QString, QString> GraphicsModelFileFbx::extractedFrom(const QString& path)
{
    std::lock_guard<std::mutex> lock(gTempMutex);
    const QString area = madeTempDirectory() + QLatin1Char('/');
    if (area.size() == 1 || !path.startsWith(area))
        return {};
    // "<n>-<model file name>/<media name>", as setTempDirectory names its folders.
    const QString rest = path.mid(area.size());
    const QString folder = rest.section(QLatin1Char('/'), 0, 0);
    const QString media = rest.section(QLatin1Char('/'), 1);
    const qsizetype dash = folder.indexOf(QLatin1Char('-'));
    if (dash < 0 || media.isEmpty())
        return {};
    return {folder.mid(dash + 1), media};
}

void GraphicsModelFileFbx::clearTempDirectory()
{
    std::lock_guard<std::mutex> lock(gTempMutex);
    gTempDir.reset();
    gModelFolders.clear();
}

int GraphicsModelFileFbx::removeLeftoverTempDirectories()
{
    return OwnedTempFolder::removeEnded(temporaryBase(), applicationIdentifier()).folders;
}

} // namespace vx
