#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <new>

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/DocumentView.h"
#include "platform/fbxscene/ObjectGraph.h"
#include "platform/fbxscene/SceneBuilder.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"

namespace vx {

namespace fbxscene {

// Applies a scene's edits to a copy of its document.
class SceneWriter
{
public:
    SceneWriter(const Scene& scene, doc::Document& out, const ExportOptions& options, QStringList* warnings)
        : mScene(scene)
        , mOut(out)
        , mOptions(options)
        , mWarnings(warnings)
        , mLegacy(doc::formatVersion(out) < 7000)
    {
    }

    void apply();

private:
    struct VideoUse
    {
        QString fileName; // the name written into the video
        QString relativeFileName;
        QString readFrom; // the file whose bytes the video embeds
        bool renamed = false;
        QList<const FileTexture*> textures;
    };
    // The video that carries one file's bytes for every texture that names that file.
    struct SharedVideo
    {
        int64_t id = 0;
        QByteArray key; // 6.x: the video's name as its object and the connections hold it
    };

    // The identity of embedded media: the file read, under the names written for it.
    static QString mediaKey(const QString& readFrom, const QString& fileName, const QString& relativeFileName);
    // Empty for a use whose media are not read from its file: untouched or withheld.
    static QString sharedKey(const VideoUse& use);

    void writeSplitTextures(doc::Node& objects);
    void writeUvs(doc::Node& objects);
    void writeUvLayout(doc::Node& layerElement, const UvElement& element);
    void writeTextureNames(doc::Node& objects);
    void writeVideo(doc::Node& video, const Video& source, const VideoUse& use, bool hadContent);
    void writeContent(doc::Node& video, const Video& source, const VideoUse& use, bool hadContent);
    void reconnect(const Video& video, const FileTexture& texture, int64_t newId, const QByteArray& newKey);
    void renameMedia(doc::Node& objects);
    bool removeVideo(doc::Node& objects, const Video& video);
    int addVideos(doc::Node& objects, int64_t& largestId);
    void connectVideo(int64_t videoId, int64_t textureId);
    // Keeps the count of a class's objects in the document's definitions true once objects came or went.
    void countObjects(const doc::Node& objects, const QString& className);
    void warn(const QString& text)
    {
        if (mWarnings)
            mWarnings->append(text);
    }

    const Scene& mScene;
    doc::Document& mOut;
    const ExportOptions& mOptions;
    QStringList* mWarnings;
    bool mLegacy;
    QList<std::pair<const FileTexture*, QByteArray>> mMediaRenames; // 6.x textures name their video
    QHash<QString, SharedVideo> mShared;                            // by mediaKey
};

namespace {

void setChildString(doc::Node& parent, const char* childName, const QString& value)
{
    doc::Node* child = doc::findChild(parent, childName);
    if (!child) {
        doc::appendString(doc::appendChild(parent, QString::fromLatin1(childName)), value);
        return;
    }
    if (doc::valueCount(*child) == 0)
        doc::appendString(*child, value);
    else
        doc::setString(*child, 0, value);
}

// Changes a string property record ("P" of 7.x, "Property" of 6.x) that the object itself holds.
void setOwnStringProperty(doc::Node& object, const QString& name, const QString& value)
{
    for (const char* block : {"Properties70", "Properties60"}) {
        doc::Node* properties = doc::findChild(object, block);
        if (!properties)
            continue;
        for (int i = 0; i < doc::childCount(*properties); ++i) {
            doc::Node& record = doc::childAt(*properties, i);
            const int first = doc::name(record) == QLatin1String("P") ? 4 : 3;
            if (doc::string(record, 0) == name && doc::isString(record, first))
                doc::setString(record, first, value);
        }
    }
}

// Media larger than this are not embedded (the binary format stores a raw value's length in 32 bits).
constexpr qint64 MaxMediaSize = qint64(1) << 31;

// Only regular files: a texture name from the file could name a device or a pipe that never ends.
QByteArray readFile(const QString& path)
{
    QString reason;
    return FileTools::tryReadRegularFile(path, MaxMediaSize - 1, &reason).value_or(QByteArray());
}

} // namespace

void SceneWriter::apply()
{
    doc::Node* objects = doc::findTop(mOut, "Objects");
    if (!objects)
        return;
    // First: the objects after the document's own are the copies, at the places the scene gave them.
    writeSplitTextures(*objects);
    writeUvs(*objects);
    writeTextureNames(*objects);
    if (!mOptions.embedMedia) {
        // Without embedding, media stay only where a texture that keeps its name has no other copy of
        // its image: it reads the extracted media, or its stored name finds no file.
        QSet<int> stillRead;
        for (const FileTexture* texture : mScene.fileTextures()) {
            const Video* video = texture->video();
            if (video && video->hasContent() && !texture->isRenamed()
                && (texture->fileName() == video->extractedFile() || !QFileInfo(texture->fileName()).isFile()))
                stillRead.insert(video->mObjectIndex);
        }
        for (int i = 0; i < doc::childCount(*objects); ++i)
            if (doc::name(doc::childAt(*objects, i)) == QLatin1String("Video") && !stillRead.contains(i))
                doc::removeChildren(doc::childAt(*objects, i), "Content");
    }

    // Videos: the textures that use each one, grouped by the names they now want. The group holding
    // an untouched texture keeps the video; every other group gets a copy of its own.
    QSet<QString> usedVideoNames;
    int64_t largestId = 0;
    for (const Video* video : mScene.videos())
        usedVideoNames.insert(video->name());
    for (int i = 0; i < doc::childCount(*objects); ++i)
        if (!mLegacy && doc::isNumber(doc::childAt(*objects, i), 0))
            largestId = std::max(largestId, doc::integer(doc::childAt(*objects, i), 0));

    std::map<int, std::pair<const Video*, QList<VideoUse>>> plans; // by object index, so copies go in last-first
    for (const FileTexture* texture : mScene.fileTextures()) {
        const Video* video = texture->video();
        if (!video)
            continue;
        QList<VideoUse>& uses = plans[video->mObjectIndex].second;
        plans[video->mObjectIndex].first = video;
        const QString file = texture->isRenamed() ? texture->storedFileName() : video->fileName();
        const QString relative = texture->isRenamed() ? texture->relativeFileName() : video->relativeFileName();
        auto it = std::find_if(uses.begin(), uses.end(), [&](const VideoUse& use) {
            return use.fileName == file && use.relativeFileName == relative;
        });
        if (it == uses.end()) {
            VideoUse use{file, relative, texture->fileName(), texture->isRenamed(), {}};
            // An untouched texture's group stays with the original video.
            if (!texture->isRenamed())
                uses.prepend(use), it = uses.begin();
            else
                uses.append(use), it = uses.end() - 1;
        }
        it->textures.append(texture);
    }

    // Embedded, a file's bytes go into the document once. Textures renamed to one file (an atlas that
    // every texture of a sheet names, each through a video of its own) share the first video that
    // names it; the others are connected to that one, and a video left without textures goes.
    struct Moved
    {
        const Video* from;
        const FileTexture* texture;
        QString key;
    };
    QList<Moved> moved;
    QList<const Video*> unused;
    if (mOptions.embedMedia) {
        for (auto& [objectIndex, plan] : plans) {
            QList<VideoUse>& uses = plan.second;
            if (objectIndex < 0 || objectIndex >= doc::childCount(*objects))
                continue;
            for (qsizetype k = 0; k < uses.size();) {
                const QString key = sharedKey(uses.at(k));
                if (key.isEmpty() || !mShared.contains(key)) {
                    if (!key.isEmpty())
                        mShared.insert(key, {});
                    ++k;
                    continue;
                }
                for (const FileTexture* texture : uses.at(k).textures)
                    moved.append({plan.first, texture, key});
                uses.removeAt(k);
            }
            if (uses.isEmpty())
                unused.append(plan.first);
        }
    }

    int copies = 0;
    for (auto plan = plans.rbegin(); plan != plans.rend(); ++plan) {
        const int objectIndex = plan->first;
        const Video& video = *plan->second.first;
        const QList<VideoUse>& uses = plan->second.second;
        if (objectIndex < 0 || objectIndex >= doc::childCount(*objects) || uses.isEmpty())
            continue;
        const bool hadContent = video.hasContent();
        // Copies first (inserted right after the original, which keeps its place and index).
        for (int k = int(uses.size()) - 1; k >= 1; --k) {
            doc::Node& copy = doc::duplicateChild(*objects, objectIndex);
            int64_t newId = 0;
            QByteArray newKey;
            if (mLegacy) {
                QString name;
                for (int n = 1;; ++n) {
                    name = QStringLiteral("%1_%2").arg(video.name(), QString::number(n));
                    if (!usedVideoNames.contains(name))
                        break;
                }
                usedVideoNames.insert(name);
                const QByteArray raw = doc::rawString(copy, 0);
                newKey = raw.contains(QByteArray("\x00\x01", 2)) ? name.toUtf8() + QByteArray("\x00\x01Video", 7)
                                                                 : "Video::" + name.toUtf8();
                doc::setString(copy, 0, QString::fromUtf8(newKey));
            } else {
                newId = ++largestId;
                doc::setInteger(copy, 0, newId);
            }
            writeVideo(copy, video, uses.at(k), hadContent);
            for (const FileTexture* texture : uses.at(k).textures)
                reconnect(video, *texture, newId, newKey);
            if (const QString key = sharedKey(uses.at(k)); mShared.contains(key))
                mShared[key] = {newId, newKey};
            ++copies;
        }
        doc::Node& original = doc::childAt(*objects, objectIndex);
        writeVideo(original, video, uses.first(), hadContent);
        if (const QString key = sharedKey(uses.first()); mShared.contains(key))
            mShared[key] = {video.id(), doc::rawString(original, 0)};
    }
    for (const Moved& m : std::as_const(moved)) {
        const SharedVideo shared = mShared.value(m.key);
        reconnect(*m.from, *m.texture, shared.id, shared.key);
    }
    int removed = 0;
    for (const Video* video : std::as_const(unused))
        removed += removeVideo(*objects, *video) ? 1 : 0;
    renameMedia(*objects);
    const int added = mOptions.embedMedia ? addVideos(*objects, largestId) : 0;
    if (copies + added + removed > 0)
        countObjects(*objects, QStringLiteral("Video"));
}

QString SceneWriter::mediaKey(const QString& readFrom, const QString& fileName, const QString& relativeFileName)
{
    return KernelPath::resolved(KernelPath::absolute(readFrom)) + QLatin1Char('\n') + fileName + QLatin1Char('\n')
           + relativeFileName;
}

QString SceneWriter::sharedKey(const VideoUse& use)
{
    if (!use.renamed || std::any_of(use.textures.cbegin(), use.textures.cend(), [](const FileTexture* texture) {
            return texture->isMediaWithheld();
        }))
        return {};
    return mediaKey(use.readFrom, use.fileName, use.relativeFileName);
}

bool SceneWriter::removeVideo(doc::Node& objects, const Video& video)
{
    // Found by id, or in 6.x by name: copies inserted before it have moved it.
    const auto isVideo = [this, &video](const QByteArray& raw, int64_t id) {
        if (!mLegacy)
            return id == video.id();
        QString name, className;
        ObjectGraph::splitName(raw, &name, &className);
        return className == QLatin1String("Video") && name == video.name();
    };
    bool found = false;
    for (int i = 0; i < doc::childCount(objects) && !found; ++i) {
        const doc::Node& node = doc::childAt(objects, i);
        if (doc::name(node) == QLatin1String("Video") && isVideo(doc::rawString(node, 0), doc::integer(node, 0, -1))) {
            doc::removeChild(objects, i);
            found = true;
        }
    }
    if (doc::Node* connections = doc::findTop(mOut, "Connections")) {
        for (int i = doc::childCount(*connections); i-- > 0;) {
            const doc::Node& connection = doc::childAt(*connections, i);
            if (isVideo(doc::rawString(connection, 1), doc::integer(connection, 1, -1))
                || isVideo(doc::rawString(connection, 2), doc::integer(connection, 2, -1)))
                doc::removeChild(*connections, i);
        }
    }
    return found;
}

void SceneWriter::connectVideo(int64_t videoId, int64_t textureId)
{
    doc::Node* connections = doc::findTop(mOut, "Connections");
    doc::Node& connection = doc::appendChild(*connections, QStringLiteral("C"));
    doc::appendString(connection, QStringLiteral("OO"));
    doc::appendInteger(connection, videoId);
    doc::appendInteger(connection, textureId);
}

int SceneWriter::addVideos(doc::Node& objects, int64_t& largestId)
{
    // Some exporters (Asset Forge) write textures without a video: media to embed need one, connected
    // to the texture, as FBX SDK files have it.
    doc::Node* connections = doc::findTop(mOut, "Connections");
    int added = 0;
    for (const FileTexture* texture : mScene.fileTextures()) {
        if (texture->video() || texture->isMediaWithheld() || texture->mObjectIndex < 0
            || texture->mObjectIndex >= doc::childCount(objects))
            continue;
        if (mLegacy || !connections) {
            // 6.x documents key objects by name; every writer of them met so far gives each texture a video.
            warn(QStringLiteral("Media of texture %1 not embedded: the file has no video for it").arg(texture->name()));
            continue;
        }
        const QString file = texture->storedFileName().isEmpty() ? texture->fileName() : texture->storedFileName();
        const QString key = mediaKey(texture->fileName(), file, texture->relativeFileName());
        if (const SharedVideo shared = mShared.value(key); shared.id != 0) {
            connectVideo(shared.id, texture->id());
            continue;
        }
        const QByteArray data = readFile(texture->fileName());
        if (data.isEmpty()) {
            warn(QStringLiteral("Media of texture %1 not embedded: cannot read %2")
                     .arg(texture->name(), texture->fileName()));
            continue;
        }
        // Names in the form the texture's own name has (binary "name\0\1Class", ASCII "Class::name").
        const QByteArray textureKey = doc::rawString(doc::childAt(objects, texture->mObjectIndex), 1);
        const bool binaryForm = textureKey.contains(QByteArray("\x00\x01", 2));
        const QString name = binaryForm ? QString::fromUtf8(texture->name().toUtf8() + QByteArray("\x00\x01Video", 7))
                                        : QStringLiteral("Video::") + texture->name();
        const int64_t id = ++largestId;
        mShared.insert(key, {id, {}});

        doc::Node& video = doc::appendChild(objects, QStringLiteral("Video"));
        doc::appendInteger(video, id);
        doc::appendString(video, name);
        doc::appendString(video, QStringLiteral("Clip"));
        doc::appendString(doc::appendChild(video, QStringLiteral("Type")), QStringLiteral("Clip"));
        doc::Node& properties = doc::appendChild(video, QStringLiteral("Properties70"));
        doc::Node& path = doc::appendChild(properties, QStringLiteral("P"));
        for (const QString& value :
             {QStringLiteral("Path"), QStringLiteral("KString"), QStringLiteral("XRefUrl"), QString(), file})
            doc::appendString(path, value);
        setChildString(video, "Filename", file);
        setChildString(video, "RelativeFilename", texture->relativeFileName());
        doc::setBytes(doc::appendChild(video, QStringLiteral("Content")), data);
        connectVideo(id, texture->id());
        ++added;
    }
    return added;
}

void SceneWriter::countObjects(const doc::Node& objects, const QString& className)
{
    // Counted, as a count the file held need not have been.
    doc::Node* definitions = doc::findTop(mOut, "Definitions");
    if (!definitions)
        return;
    int counted = 0;
    for (int i = 0; i < doc::childCount(objects); ++i)
        counted += doc::name(doc::childAt(objects, i)) == className ? 1 : 0;
    for (int i = 0; i < doc::childCount(*definitions); ++i) {
        doc::Node& type = doc::childAt(*definitions, i);
        if (doc::name(type) != QLatin1String("ObjectType") || doc::string(type, 0) != className)
            continue;
        if (doc::Node* count = doc::findChild(type, "Count"))
            doc::setInteger(*count, 0, counted);
        return;
    }
    if (counted == 0)
        return;
    doc::Node& type = doc::appendChild(*definitions, QStringLiteral("ObjectType"));
    doc::appendString(type, className);
    doc::setIntegers(doc::appendChild(type, QStringLiteral("Count")), {counted}, false);
    if (doc::Node* count = doc::findChild(*definitions, "Count"))
        doc::setInteger(*count, 0, doc::integer(*count, 0) + 1);
}

void SceneWriter::renameMedia(doc::Node& objects)
{
    // Done last: copies inserted above moved the objects after them, so textures are found by name
    // (unique in 6.x files, which key objects by name).
    for (const auto& [texture, newKey] : std::as_const(mMediaRenames)) {
        for (int i = 0; i < doc::childCount(objects); ++i) {
            doc::Node& node = doc::childAt(objects, i);
            QString name, className;
            ObjectGraph::splitName(doc::rawString(node, 0), &name, &className);
            doc::Node* media = doc::findChild(node, "Media");
            if (doc::name(node) != QLatin1String("Texture") || name != texture->name() || !media)
                continue;
            // Written in the form the file uses there, which need not be that of the object names.
            QString videoName, videoClass;
            ObjectGraph::splitName(newKey, &videoName, &videoClass);
            const bool binaryForm = doc::rawString(*media, 0).contains(QByteArray("\x00\x01", 2));
            setChildString(node, "Media",
                           binaryForm ? QString::fromUtf8(videoName.toUtf8() + QByteArray("\x00\x01Video", 7))
                                      : QStringLiteral("Video::") + videoName);
        }
    }
}

void SceneWriter::writeSplitTextures(doc::Node& objects)
{
    doc::Node* connections = doc::findTop(mOut, "Connections");
    int splits = 0;
    for (const FileTexture* texture : mScene.fileTextures()) {
        const FileTexture* original = texture->splitFrom();
        if (!original || !connections || mLegacy || texture->mObjectIndex != doc::childCount(objects))
            continue;
        doc::Node& copy = doc::appendCopy(objects, original->mObjectIndex);
        doc::setInteger(copy, 0, texture->id());
        for (int i = 0; i < doc::childCount(*connections); ++i) {
            doc::Node& connection = doc::childAt(*connections, i);
            const QString kind = doc::string(connection, 0);
            if ((kind == QLatin1String("OO") || kind == QLatin1String("OP")) && doc::valueCount(connection) >= 3
                && doc::integer(connection, 1) == original->id()
                && texture->readers().contains(doc::integer(connection, 2)))
                doc::setInteger(connection, 1, texture->id());
        }
        // A video of its own follows from the video plans below, as for any texture renamed apart.
        if (texture->video())
            connectVideo(texture->video()->id(), texture->id());
        ++splits;
    }
    if (splits > 0)
        countObjects(objects, QStringLiteral("Texture"));
}

void SceneWriter::writeUvs(doc::Node& objects)
{
    for (const Mesh* mesh : mScene.meshes()) {
        for (const UvElement* element : mesh->uvElements()) {
            if (!element->isModified())
                continue;
            for (const DocumentPlace& place : element->mPlaces) {
                if (place.objectIndex < 0 || place.objectIndex >= doc::childCount(objects))
                    continue;
                doc::Node* node = &doc::childAt(objects, place.objectIndex);
                doc::Node* layerElement = node;
                for (int step : place.path) {
                    layerElement = node;
                    node = &doc::childAt(*node, step);
                }
                doc::setNumbers(*node, element->mDirect);
                if (element->isRemapped())
                    writeUvLayout(*layerElement, *element);
            }
        }
    }
}

void SceneWriter::writeUvLayout(doc::Node& layerElement, const UvElement& element)
{
    // Entries given to single polygon vertices need an index array and by-polygon-vertex mapping.
    setChildString(layerElement, "MappingInformationType", QStringLiteral("ByPolygonVertex"));
    setChildString(layerElement, "ReferenceInformationType", QStringLiteral("IndexToDirect"));
    doc::Node* index = doc::findChild(layerElement, "UVIndex");
    // ASCII 6.x lists numbers one by one; every other form holds them in one array value.
    const bool arrayForm = !(mLegacy && doc::isAscii(mOut));
    if (!index)
        index = &doc::appendChild(layerElement, QStringLiteral("UVIndex"));
    doc::setIntegers(*index, element.mIndex, arrayForm);
}

void SceneWriter::writeTextureNames(doc::Node& objects)
{
    for (const FileTexture* texture : mScene.fileTextures()) {
        if (!texture->isRenamed() || texture->mObjectIndex < 0 || texture->mObjectIndex >= doc::childCount(objects))
            continue;
        doc::Node& node = doc::childAt(objects, texture->mObjectIndex);
        setChildString(node, "FileName", texture->storedFileName());
        setChildString(node, "RelativeFilename", texture->relativeFileName());
    }
}

void SceneWriter::writeVideo(doc::Node& video, const Video& source, const VideoUse& use, bool hadContent)
{
    if (use.renamed) {
        setChildString(video, "Filename", use.fileName);
        setChildString(video, "RelativeFilename", use.relativeFileName);
        setOwnStringProperty(video, QStringLiteral("Path"), use.fileName);
        setOwnStringProperty(video, QStringLiteral("RelPath"), use.relativeFileName);
    }
    writeContent(video, source, use, hadContent);
}

void SceneWriter::writeContent(doc::Node& video, const Video& source, const VideoUse& use, bool hadContent)
{
    if (!mOptions.embedMedia) {
        // A copy made for renamed textures must not carry the media kept for the untouched ones.
        if (use.renamed)
            doc::removeChildren(video, "Content");
        return;
    }
    // A texture whose file must not be read keeps what its document held, as one whose file is gone.
    if (std::any_of(use.textures.cbegin(), use.textures.cend(),
                    [](const FileTexture* texture) { return texture->isMediaWithheld(); })) {
        if (!(hadContent && !use.renamed))
            doc::removeChildren(video, "Content");
        return;
    }
    const QByteArray data = readFile(use.readFrom);
    if (data.isEmpty()) {
        // Keep media that were embedded and still belong to the same name; drop what no longer fits.
        if (!(hadContent && !use.renamed))
            doc::removeChildren(video, "Content");
        warn(QStringLiteral("Media of video %1 not embedded: cannot read %2")
                 .arg(source.name(), TerminalText::shownName(use.readFrom)));
        return;
    }
    doc::Node* content = doc::findChild(video, "Content");
    if (!content)
        content = &doc::appendChild(video, QStringLiteral("Content"));
    doc::setBytes(*content, data);
}

void SceneWriter::reconnect(const Video& video, const FileTexture& texture, int64_t newId, const QByteArray& newKey)
{
    doc::Node* connections = doc::findTop(mOut, "Connections");
    if (!connections)
        return;
    for (int i = 0; i < doc::childCount(*connections); ++i) {
        doc::Node& connection = doc::childAt(*connections, i);
        if (doc::string(connection, 0) != QLatin1String("OO") || doc::valueCount(connection) < 3)
            continue;
        if (mLegacy) {
            QString sourceName, sourceClass, destinationName, destinationClass;
            ObjectGraph::splitName(doc::rawString(connection, 1), &sourceName, &sourceClass);
            ObjectGraph::splitName(doc::rawString(connection, 2), &destinationName, &destinationClass);
            if (sourceClass != QLatin1String("Video") || sourceName != video.name()
                || destinationClass != QLatin1String("Texture") || destinationName != texture.name())
                continue;
            doc::setString(connection, 1, QString::fromUtf8(newKey));
            mMediaRenames.append({&texture, newKey});
        } else {
            if (doc::integer(connection, 1) != video.id() || doc::integer(connection, 2) != texture.id())
                continue;
            doc::setInteger(connection, 1, newId);
        }
    }
}

ImportResult importScene(const QString& path, const QString& mediaFolder, const IAbortCheck* stop)
{
    return importScene(path, MediaFolder([mediaFolder] { return mediaFolder; }), stop);
}

ImportResult importScene(const QString& path, const MediaFolder& mediaFolder, const IAbortCheck* stop)
{
    ImportResult result;
    fbx::ReadOptions options;
    if (stop)
        options.stop = [stop] { return stop->shouldAbort() != 0; };
    try {
        // Arrays are decoded when the scene reads them: a corrupt one that the scene needs fails the
        // import here; one it does not need (animation, say) is written back as it was read.
        auto document = std::make_unique<fbx::Document>(
            fbx::Document::load(QFile::encodeName(path).toStdString(), options));
        // A binary file is known by its header (FBX 3.0 binaries have neither of these records); text
        // by its records.
        if (doc::isAscii(*document) && !doc::findTop(*document, "Objects")
            && !doc::findTop(*document, "FBXHeaderExtension")) {
            result.error = QStringLiteral("not an FBX file");
            return result;
        }
        const int version = doc::formatVersion(*document);
        result.scene = SceneBuilder::build(std::move(document), path, mediaFolder, options.stop);
        // Files older than FBX 6.1 are read where they keep the 6.x layout; one whose meshes are
        // stored otherwise is refused rather than shown as a scene that is empty.
        if (version < 6100 && result.scene->meshes().isEmpty()) {
            result.scene.reset();
            result.error =
                QStringLiteral(
                    "FBX %1.%2 file (version %3): no meshes in the FBX 6 layout, the oldest this program reads")
                    .arg(QString::number(version / 1000), QString::number(version / 100 % 10),
                         QString::number(version));
        }
    } catch (const fbx::FormatError& error) {
        // The reader names the file as it was handed to it; a message shows a name otherwise.
        result.error = QString::fromStdString(error.what());
        if (!path.isEmpty())
            result.error.replace(path, TerminalText::shownName(path));
        if (error.offset() != fbx::FormatError::noOffset)
            result.errorOffset = qint64(error.offset());
    } catch (const fbx::ReadStopped& stopped) {
        result.scene.reset();
        result.error = QString::fromUtf8(stopped.what());
        result.stopped = true;
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("out of memory");
    }
    return result;
}

std::optional<QByteArray> exportSceneToBytes(const Scene& scene, const ExportOptions& options, QString* error,
                                             QStringList* warnings)
{
    try {
        fbx::Document out = scene.document();
        SceneWriter(scene, out, options, warnings).apply();
        const std::string bytes = out.toBytes();
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    } catch (const fbx::FormatError& e) {
        *error = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("out of memory");
    }
    return std::nullopt;
}

namespace {

// The scene's document with the changes applied, handed to `save`; false with the reason on failure.
bool exportWith(const Scene& scene, const ExportOptions& options, QString* error, QStringList* warnings,
                const std::function<void(const fbx::Document&)>& save)
{
    try {
        // The input's own encoding and version: binary stays binary and ASCII stays ASCII, so that
        // whatever read the original reads the copy, and the copy keeps the original's layout and
        // every value nobody changed. (Converting would need every name and number re-typed.)
        fbx::Document out = scene.document();
        SceneWriter(scene, out, options, warnings).apply();
        save(out);
        return true;
    } catch (const fbx::FormatError& e) {
        *error = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("out of memory");
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
    }
    return false;
}

} // namespace

bool exportScene(const Scene& scene, const QString& path, const ExportOptions& options, QString* error,
                 QStringList* warnings)
{
    return exportWith(scene, options, error, warnings, [&path](const fbx::Document& out) {
        QDir().mkpath(KernelPath::folderOf(path));
        out.save(QFile::encodeName(path).toStdString());
    });
}

bool exportScene(const Scene& scene, int descriptor, const QString& path, const ExportOptions& options, QString* error,
                 QStringList* warnings)
{
    return exportWith(scene, options, error, warnings, [descriptor, &path](const fbx::Document& out) {
        out.save(descriptor, QFile::encodeName(path).toStdString());
    });
}

} // namespace fbxscene

} // namespace vx
