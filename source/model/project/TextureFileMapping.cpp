#include "model/project/TextureFileMapping.h"

#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "model/scene/TextureFbx.h"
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

#include <algorithm>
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

// A name the model gives, a relative one taken in the model's folder.
QString wholeName(const QString& modelFile, const QString& name)
{
    return KernelPath::isWhole(name) ? name : KernelPath::folderOf(modelFile) + QLatin1Char('/') + name;
}

// Whether a texture's name stands, rather than what a search finds for it: anything is there, or the kernel
// refuses to look it up (KernelPath::nothingAt), and reading it says what it is or why it is refused. Only a
// texture that is not there is looked for: another file of its name would be packed in its place. A relative
// name counts from the model's folder; the name is asked for as stored: tidied, one longer than the system
// takes ("./" many times over) would be short.
bool nameStands(const QString& modelFile, const QString& name)
{
    return !name.isEmpty() && !KernelPath::nothingAt(wholeName(modelFile, name));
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
    // The textures without a mapping are looked up together, those a mesh reads before the others: a file the
    // folder search finds for one must not stand in for another's, nor for what another texture reads.
    QStringList taken;
    QList<QStringList> wanted(2);
    for (Texture* texture : scene->allTextures()) {
        const QString stored = texture->origFileName();
        // A reader on another thread may have looked already.
        const GraphicsModelFile::TextureLocation* imported = file->importedTextureLocation(stored);
        if (const TextureFileMapping* existing = mappingFor(texture->textureId()))
            taken.append(existing->mappedFileName().isEmpty() ? stored : existing->mappedFileName());
        else if (imported)
            taken.append(imported->storedExists ? stored : imported->found);
        else if (texture->undecodableFileName().isEmpty()) {
            const auto* fbx = dynamic_cast<const TextureFbx*>(texture);
            wanted[fbx && !fbx->isReadByMesh() ? 1 : 0].append(stored);
        }
    }
    QHash<QString, GraphicsModelFile::TextureLocation> located;
    for (const QStringList& names : std::as_const(wanted)) {
        if (names.isEmpty())
            continue;
        const auto locations = locateTextures(file->filename(false), names, taken, file->stopCheck());
        for (auto it = locations.cbegin(); it != locations.cend(); ++it) {
            located.insert(it.key(), it.value());
            taken.append(it->storedExists ? it.key() : it->found);
        }
    }

    for (Texture* texture : scene->allTextures()) {
        const QString id = texture->textureId();
        TextureFileMapping* mapping = mappingFor(id);
        if (!mapping) {
            mapping = new TextureFileMapping(project(), file->filename(false), id);
            const QString stored = texture->origFileName();
            const QString undecodable = texture->undecodableFileName();
            const GraphicsModelFile::TextureLocation* imported = file->importedTextureLocation(stored);
            GraphicsModelFile::TextureLocation location;
            if (imported)
                location = *imported;
            else if (undecodable.isEmpty())
                location = located.value(stored);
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
    return locateTextures(modelFile, {storedName}, {}, stop).value(storedName);
}

namespace {

// A file the folder search met of a name looked for.
struct Candidate
{
    QString path;
    int folder = 0;     // the walk's count of folders listed before its own
    bool exact = false; // named as looked for, letter case too
};

// A file that textures not there name: the names they give it, its last part and the folders before that,
// nearest first, and what the search met of its last part.
struct Looked
{
    QStringList storedNames;
    QString name;
    QStringList folders;
    QList<Candidate> candidates;
};

// A name ending in "/" names a folder's entries, no file to look for.
Looked lookedFor(const QString& storedName)
{
    QStringList parts = storedName.split(QLatin1Char('/'));
    const QString name = parts.takeLast();
    if (name.isEmpty())
        return {};
    parts.removeAll(QString());
    return {{storedName}, name, QStringList(parts.crbegin(), parts.crend()), {}};
}

// How many of the folders before a stored name's last part, from the nearest on, the folders holding
// `path` repeat (letter case aside: the names come from Windows programs as often as not).
int foldersMatched(const QStringList& folders, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int matched = 0;
    for (qsizetype i = parts.size() - 2; i >= 0 && matched < folders.size(); --i, ++matched)
        if (parts.at(i).compare(folders.at(matched), Qt::CaseInsensitive) != 0)
            break;
    return matched;
}

// One walk for all names looked for: each entry of a last part's name (any letter case) is a candidate. The
// walk ends early once no folder further on can change what pickFound gives: each name has as many
// candidates that repeat all its folders and are not held as there are names (a bare name: one).
void searchNearModel(const QString& modelFile, QList<Looked>& looked, const QSet<QString>& held,
                     const IAbortCheck* stop)
{
    QList<qsizetype> whole(looked.size(), 0);
    QMultiHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < looked.size(); ++i)
        byName.insert(looked.at(i).name.toCaseFolded(), i);
    // Each folder listed may wait on a slow disk: a stop request ends the walk between two.
    FolderWalk walk(TextureFileList::kSearchMaxDepth, TextureFileList::kSearchMaxEntries, stop);
    for (const QString& folder : TextureFileList::searchStartFolders(modelFile))
        walk.addStart(folder);
    int folder = 0;
    walk.run([&](const QFileInfoList& entries) {
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const QString key = name.toCaseFolded();
            for (auto it = byName.constFind(key); it != byName.cend() && it.key() == key; ++it) {
                Looked& one = looked[it.value()];
                // A link to nothing is no file to find.
                if (name.compare(one.name, Qt::CaseInsensitive) != 0 || KernelPath::nothingAt(entry.filePath()))
                    continue;
                one.candidates.append({entry.filePath(), folder, name == one.name});
                if (foldersMatched(one.folders, entry.filePath()) == one.folders.size()
                    && !held.contains(KernelPath::physical(entry.filePath())))
                    ++whole[it.value()];
            }
        }
        ++folder;
        return std::all_of(whole.cbegin(), whole.cend(), [&looked](qsizetype n) { return n >= looked.size(); });
    });
}

// The file found for each name looked for (empty where none): the one whose folders repeat the most of the
// name's; among those alike, the nearest, one named exactly before one in another letter case. A file given
// to one name, or in `held` (by real path: read by another texture under its own name, or chosen for one),
// never stands in for another: the run would pack one image for two textures.
QStringList pickFound(const QList<Looked>& looked, QSet<QString> held)
{
    struct Pick
    {
        int matched;
        qsizetype looked;
        qsizetype candidate;
    };
    QList<Pick> picks;
    for (qsizetype i = 0; i < looked.size(); ++i)
        for (qsizetype c = 0; c < looked.at(i).candidates.size(); ++c)
            picks.append({foldersMatched(looked.at(i).folders, looked.at(i).candidates.at(c).path), i, c});
    std::sort(picks.begin(), picks.end(), [&looked](const Pick& a, const Pick& b) {
        if (a.matched != b.matched)
            return a.matched > b.matched;
        if (a.looked != b.looked)
            return a.looked < b.looked;
        const Candidate& one = looked.at(a.looked).candidates.at(a.candidate);
        const Candidate& other = looked.at(b.looked).candidates.at(b.candidate);
        if (one.folder != other.folder)
            return one.folder < other.folder;
        return one.exact && !other.exact;
    });
    QStringList found(looked.size());
    for (const Pick& pick : std::as_const(picks)) {
        if (!found.at(pick.looked).isEmpty())
            continue;
        const QString& path = looked.at(pick.looked).candidates.at(pick.candidate).path;
        const QString file = KernelPath::physical(path);
        if (held.contains(file))
            continue;
        held.insert(file);
        found[pick.looked] = path;
    }
    return found;
}

} // namespace

QHash<QString, GraphicsModelFile::TextureLocation> TextureFileList::locateTextures(const QString& modelFile,
                                                                                   const QStringList& storedNames,
                                                                                   const QStringList& taken,
                                                                                   const IAbortCheck* stop)
{
    QHash<QString, GraphicsModelFile::TextureLocation> locations;
    QSet<QString> held;
    for (const QString& file : taken)
        if (!file.isEmpty())
            held.insert(KernelPath::physical(wholeName(modelFile, file)));
    // The names of one file, however spelt, are looked for as one.
    QList<Looked> looked;
    QHash<QString, qsizetype> lookedByFile;
    for (const QString& stored : storedNames) {
        if (stored.isEmpty() || locations.contains(stored))
            continue;
        GraphicsModelFile::TextureLocation& location = locations[stored];
        location.storedExists = nameStands(modelFile, stored);
        const QString file = KernelPath::physical(wholeName(modelFile, stored));
        if (location.storedExists) {
            held.insert(file);
            continue;
        }
        const auto known = lookedByFile.constFind(file);
        if (known != lookedByFile.constEnd()) {
            looked[*known].storedNames.append(stored);
        } else if (Looked one = lookedFor(stored); !one.name.isEmpty()) {
            lookedByFile.insert(file, looked.size());
            looked.append(one);
        }
    }
    if (looked.isEmpty())
        return locations;
    searchNearModel(modelFile, looked, held, stop);
    const QStringList found = pickFound(looked, held);
    for (qsizetype i = 0; i < looked.size(); ++i)
        for (const QString& stored : looked.at(i).storedNames)
            locations[stored].found = found.at(i);
    return locations;
}

QString TextureFileList::searchMissingFile(const QString& modelFile, const QString& fileName, const IAbortCheck* stop)
{
    QList<Looked> looked{lookedFor(fileName)};
    if (looked.first().name.isEmpty())
        return QString();
    searchNearModel(modelFile, looked, {}, stop);
    return pickFound(looked, {}).constFirst();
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
