#include "model/project/TextureFileMapping.h"

#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/core/UsageEvents.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QSet>

#include <functional>

namespace vx {

namespace {
constexpr QLatin1String kModelFile("model_file_name");
constexpr QLatin1String kTexture("texture");
constexpr QLatin1String kMapped("mapped_file_name");
constexpr QLatin1String kScale("scale_factor");

// Breadth-first walk over folders: each real folder (by canonical path) is listed once, so links that
// lead back up the tree end; folders deeper than the depth bound are not entered, and the walk stops
// once the entry bound is spent. Hidden entries are left out; entries come in name order so that
// results do not depend on the file system's listing order.
class FolderWalk
{
public:
    FolderWalk(int maxDepth, int maxEntries, const IAbortCheck* stop = nullptr)
        : mMaxDepth(maxDepth)
        , mEntriesLeft(maxEntries)
        , mStop(stop)
    {
    }

    void addStart(const QString& folder) { enqueue(folder, 0); }

    // Calls `visit` with each folder's entries until it returns true or the walk ends; true when a
    // visit returned true.
    bool run(const std::function<bool(const QFileInfoList&)>& visit)
    {
        while (!mQueue.isEmpty() && mEntriesLeft > 0 && !(mStop && mStop->shouldAbort())) {
            const auto [path, depth] = mQueue.dequeue();
            QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                             QDir::Name);
            if (entries.size() > mEntriesLeft)
                entries.resize(mEntriesLeft);
            mEntriesLeft -= int(entries.size());
            if (visit(entries))
                return true;
            if (depth >= mMaxDepth)
                continue;
            for (const QFileInfo& entry : entries)
                if (entry.isDir())
                    enqueue(entry.filePath(), depth + 1);
        }
        return false;
    }

private:
    void enqueue(const QString& folder, int depth)
    {
        // Visited by real path, listed under the path the user sees.
        const QFileInfo info(folder);
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || mVisited.contains(canonical))
            return;
        mVisited.insert(canonical);
        mQueue.enqueue({KernelPath::resolved(KernelPath::absolute(folder)), depth});
    }

    int mMaxDepth;
    int mEntriesLeft;
    const IAbortCheck* mStop;
    QSet<QString> mVisited;
    QQueue<QPair<QString, int>> mQueue;
};

bool isNearModelFolder(const QString& folderName)
{
    const QString lower = folderName.toLower();
    return lower.contains(QLatin1String("tex")) || lower.contains(QLatin1String("material"));
}

// Whether a texture's name stands, rather than what a search finds for it: anything is there, or the kernel
// refuses to look it up (KernelPath::nothingAt), and reading it says what it is or why it is refused. Only a
// texture that is not there is looked for: another file of its name would be packed in its place. A relative
// name counts from the model's folder; the name is asked for as stored: tidied, one longer than the system
// takes ("./" many times over) would be short.
bool nameStands(const QString& modelFile, const QString& name)
{
    if (name.isEmpty())
        return false;
    return !KernelPath::nothingAt(
        KernelPath::isWhole(name) ? name : KernelPath::folderOf(modelFile) + QLatin1Char('/') + name);
}
} // namespace

TextureFileMapping::TextureFileMapping(GProject* project)
    : PropertyStruct(project, QStringLiteral("texture_file"))
{
    addProperty(new PropertyFilename(project, kModelFile, QString()));
    addProperty(new PropertyString(project, kTexture, QString()));
    addProperty(new PropertyFilename(project, kMapped, QString()));
    addProperty(new PropertyDouble(project, kScale, 1.0));
}

TextureFileMapping::TextureFileMapping(GProject* project, const QString& modelFile, const QString& textureId)
    : TextureFileMapping(project)
{
    const QString prefix = modelFile + QLatin1Char(':');
    const QString texture = textureId.startsWith(prefix) ? textureId.mid(prefix.size()) : textureId;
    property<PropertyFilename>(kModelFile)->setValueWithoutUndoAndAnnounceChange(GFileName(modelFile));
    property<PropertyString>(kTexture)->setValueWithoutUndoAndAnnounceChange(texture);
}

TextureFileMapping::~TextureFileMapping() = default;

QString TextureFileMapping::textureId() const
{
    const QString model = property<PropertyFilename>(kModelFile)->value();
    if (model.isEmpty())
        return QString();
    return model + QLatin1Char(':') + property<PropertyString>(kTexture)->value();
}

QString TextureFileMapping::modelFileName() const
{
    return property<PropertyFilename>(kModelFile)->value();
}

QString TextureFileMapping::mappedFileName() const
{
    return property<PropertyFilename>(kMapped)->value();
}

void TextureFileMapping::setMappedFileName(const QString& fileName)
{
    trackMapping(fileName);
    property<PropertyFilename>(kMapped)->setValue(GFileName(fileName), QStringLiteral("change texture file name"));
}

void TextureFileMapping::trackMapping(const QString& fileName) const
{
    if (fileName.isEmpty() || fileName == mappedFileName())
        return;
    const QString relative = KernelPath::relative(KernelPath::folderOf(modelFileName()),
                                                  KernelPath::folderOf(fileName));
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int up = int(parts.count(QStringLiteral("..")));
    const int down = int(parts.size()) - up;
    if (!parts.isEmpty() && up <= 1 && down <= 2)
        UsageEvents::submit(QStringLiteral("set texture file"),
                            {{QStringLiteral("relative path to model file"), relative}});
}

double TextureFileMapping::scaleFactor() const
{
    return property<PropertyDouble>(kScale)->value();
}

void TextureFileMapping::setScaleFactor(double factor)
{
    property<PropertyDouble>(kScale)->setValue(factor, QStringLiteral("change texture scale factor"));
}

TextureFileList::TextureFileList(GProject* project, const QString& name)
    : PropertyListT<TextureFileMapping>(project, name, false)
    , mIndex(this, [](const Property* item) {
        const auto* mapping = dynamic_cast<const TextureFileMapping*>(item);
        return mapping ? mapping->textureId() : QString();
    })
{
}

TextureFileMapping* TextureFileList::mappingFor(const QString& textureId) const
{
    return static_cast<TextureFileMapping*>(mIndex.last(textureId));
}

void TextureFileList::addMapping(TextureFileMapping* mapping)
{
    const quint64 before = mIndex.revisionBeforeAdd();
    add(mapping, QString());
    mIndex.added(mapping, before);
}

QMultiHash<TextureFileMapping*, GraphicsModelFile*> TextureFileList::modelFiles(Project* project) const
{
    QMultiHash<TextureFileMapping*, GraphicsModelFile*> result;
    for (GraphicsModelFile* file : project->graphicsModelFiles(false)) {
        for (Texture* texture : file->scene()->allTextures()) {
            TextureFileMapping* mapping = mappingFor(texture->textureId());
            if (mapping && !result.contains(mapping, file))
                result.insert(mapping, file);
        }
    }
    return result;
}

void TextureFileList::scanModelFileAddMissingMappings(GraphicsModelFile* file)
{
    Scene* scene = file ? file->scene() : nullptr;
    if (!scene)
        return;
    for (Texture* texture : scene->allTextures()) {
        const QString id = texture->textureId();
        TextureFileMapping* mapping = mappingFor(id);
        if (!mapping) {
            mapping = new TextureFileMapping(project(), file->filename(false), id);
            const QString stored = texture->origFileName();
            const QString undecodable = texture->undecodableFileName();
            // A reader on another thread may have looked already.
            const GraphicsModelFile::TextureLocation* imported = file->importedTextureLocation(stored);
            GraphicsModelFile::TextureLocation location;
            if (imported)
                location = *imported;
            else if (undecodable.isEmpty())
                location = locateTexture(file->filename(false), stored, file->stopCheck());
            if (!undecodable.isEmpty()) {
                // Its bytes cannot be named through Qt: nothing would open what a search finds.
                file->addWarning(
                    QStringLiteral("Texture %1: file name is not valid UTF-8, so the file cannot be opened")
                        .arg(undecodable));
            } else if (!location.storedExists) {
                const QString& found = location.found;
                mapping->setMappedFileName(found);
                // Said on the model file: a window lists it, the packing program prints it.
                if (!stored.isEmpty()) {
                    QStringList searched = searchStartFolders(file->filename(false));
                    for (QString& folder : searched)
                        folder = TerminalText::shownName(folder);
                    file->addWarning(
                        found.isEmpty()
                            ? QStringLiteral("Texture %1 not found, nor by the folder search in %2 "
                                             "and the folders below them")
                                  .arg(TerminalText::shownName(texture->shownFileName()),
                                       searched.join(QStringLiteral(", ")))
                            : QStringLiteral("Texture %1 not found there; using %2 found by the folder search")
                                  .arg(TerminalText::shownName(texture->shownFileName()),
                                       TerminalText::shownName(found)));
                }
            }
            addMapping(mapping);
        }
        texture->setFileMapping(mapping);
    }
}

QString TextureFileList::searchMissingFileInDefaultLocations(GraphicsModelFile* file, const QString& fileName) const
{
    return file ? searchMissingFile(file->filename(false), fileName, file->stopCheck()) : QString();
}

GraphicsModelFile::TextureLocation TextureFileList::locateTexture(const QString& modelFile, const QString& storedName,
                                                                  const IAbortCheck* stop)
{
    GraphicsModelFile::TextureLocation location;
    location.storedExists = nameStands(modelFile, storedName);
    if (!location.storedExists)
        location.found = searchMissingFile(modelFile, QFileInfo(storedName).fileName(), stop);
    return location;
}

QString TextureFileList::searchMissingFile(const QString& modelFile, const QString& fileName, const IAbortCheck* stop)
{
    if (fileName.isEmpty())
        return QString();
    // Each folder listed may wait on a slow disk: a stop request ends the walk between two.
    FolderWalk walk(kSearchMaxDepth, kSearchMaxEntries, stop);
    for (const QString& folder : searchStartFolders(modelFile))
        walk.addStart(folder);

    QString found;
    walk.run([&](const QFileInfoList& entries) {
        QString caseless;
        for (const QFileInfo& entry : entries) {
            if (entry.fileName() == fileName) {
                found = entry.filePath();
                return true;
            }
            if (caseless.isEmpty() && entry.fileName().compare(fileName, Qt::CaseInsensitive) == 0)
                caseless = entry.filePath();
        }
        found = caseless;
        return !found.isEmpty();
    });
    return found;
}

QStringList TextureFileList::searchStartFolders(const QString& modelFile)
{
    // The parent is the one the kernel goes up to: where a link leads to the model's folder, the
    // link's target's parent, whose folders are named through the model's folder.
    const QString modelFolder = KernelPath::resolved(KernelPath::folderOf(KernelPath::absolute(modelFile)));
    const QString parent = KernelPath::resolved(KernelPath::joined(modelFolder, QStringLiteral("..")));
    QStringList folders{modelFolder};
    const QFileInfoList siblings = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The model's own folder is among its parent's folders; named like a texture folder, it would
    // be searched and named twice.
    const QString ownFolder = KernelPath::physical(modelFolder);
    for (const QFileInfo& sibling : siblings) {
        const QString folder = KernelPath::joined(parent, sibling.fileName());
        if (isNearModelFolder(sibling.fileName()) && KernelPath::physical(folder) != ownFolder)
            folders.append(folder);
    }
    return folders;
}

void TextureFileList::scanProjectRemoveUnusedMappings(Project* project)
{
    const QMultiHash<TextureFileMapping*, GraphicsModelFile*> used = modelFiles(project);
    QSet<QString> unloaded;
    for (GraphicsModelFile* file : project->graphicsModelFiles(true))
        if (!file->scene())
            unloaded.insert(file->filename(false));
    // A mapping is a model's where its id begins with the model's path and a colon: one written before
    // the id was split where the model's path ends holds the colon of a texture ":tex.png" at the end of
    // its model's name.
    const auto ofUnloaded = [&unloaded](const QString& id) {
        for (qsizetype colon = id.indexOf(QLatin1Char(':')); colon >= 0;
             colon = id.indexOf(QLatin1Char(':'), colon + 1))
            if (unloaded.contains(id.left(colon)))
                return true;
        return false;
    };
    for (int i = count() - 1; i >= 0; --i) {
        TextureFileMapping* mapping = at(i);
        const QString id = mapping->textureId();
        if (id.isEmpty() || (!used.contains(mapping) && !ofUnloaded(id)))
            removeWithoutUndo(i);
    }
}

void TextureFileList::mapMissingTextures(Project* project, const QString& folder)
{
    QHash<QString, QString> candidates;
    FolderWalk walk(kSearchMaxDepth, kSearchMaxEntries);
    walk.addStart(folder);
    walk.run([&](const QFileInfoList& entries) {
        for (const QFileInfo& entry : entries)
            if (entry.isFile())
                candidates.insert(entry.fileName(), entry.filePath());
        return false;
    });
    for (GraphicsModelFile* file : project->graphicsModelFiles(false)) {
        for (Texture* texture : file->scene()->allTextures()) {
            TextureFileMapping* mapping = texture->fileMapping();
            if (!mapping || nameStands(file->filename(false), texture->fileName(false)))
                continue;
            const auto candidate = candidates.constFind(texture->fileName(true));
            if (candidate != candidates.constEnd())
                mapping->setMappedFileName(candidate.value());
        }
    }
}

} // namespace vx
