/*
 * Builds a scene from a parsed FBX document in passes over its object graph: videos, textures,
 * materials, meshes, then the node tree. build() fixes their order, because later passes look up
 * by id what earlier ones made: textures need videos, materials need textures, nodes need meshes
 * and materials. The scene owns the built objects, while the builder's hashes and the scene's
 * reference lists hold plain pointers to the same ones. Embedded media are written out first, so
 * that the search for a texture's file can prefer them. For 6.x files a last pass adds the texture
 * bindings stored in the mesh layers.
 */
#include "platform/fbxscene/SceneBuilder.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/DocumentView.h"
#include "platform/fbxscene/MediaFiles.h"
#include "platform/fbxscene/ObjectGraph.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/KernelPath.h"

namespace vx {

namespace fbxscene {

namespace {

// A missing child and a child without values both give an empty string, which callers take as the
// sign to try another field.
QString childString(const doc::Node& node, const char* childName)
{
    const doc::Node* child = doc::findChild(node, childName);
    return child && doc::valueCount(*child) > 0 ? doc::string(*child, 0) : QString();
}

// A file name as the document stores it: bytes, which need not be UTF-8.
QByteArray childBytes(const doc::Node& node, const char* childName)
{
    const doc::Node* child = doc::findChild(node, childName);
    return child && doc::valueCount(*child) > 0 ? doc::rawString(*child, 0) : QByteArray();
}

int clampToInt(int64_t value)
{
    // An out-of-range value becomes -1, not the nearest limit, so that it reads as "no index"
    // later. A plain cast would turn 5000000000 into 705032704, which looks like a real index.
    return value < INT32_MIN || value > INT32_MAX ? -1 : int(value);
}

// QList's == hands two empty lists to memcmp, one of them possibly without storage (a null pointer).
template <class T>
bool sameValues(const QVector<T>& a, const QVector<T>& b)
{
    return a.size() == b.size() && (a.isEmpty() || a == b);
}

bool isTextureClass(const QString& className)
{
    // Matches any class with "Texture" in its name, so "LayeredTexture" and kinds this builder has
    // no type for count as well.
    return className.contains(QLatin1String("Texture"));
}

} // namespace

// The comparison is exact. The three spellings in the second test all mean one value per control
// point, and a missing or unknown text gives None.
MappingMode SceneBuilder::mappingMode(const QString& text)
{
    if (text == QLatin1String("ByPolygonVertex"))
        return MappingMode::ByPolygonVertex;
    if (text == QLatin1String("ByVertice") || text == QLatin1String("ByVertex")
        || text == QLatin1String("ByControlPoint"))
        return MappingMode::ByControlPoint;
    if (text == QLatin1String("ByPolygon"))
        return MappingMode::ByPolygon;
    if (text == QLatin1String("ByEdge"))
        return MappingMode::ByEdge;
    if (text == QLatin1String("AllSame"))
        return MappingMode::AllSame;
    return MappingMode::None;
}

ReferenceMode SceneBuilder::referenceMode(const QString& text)
{
    // "Index" is the older spelling of index-to-direct.
    if (text == QLatin1String("IndexToDirect") || text == QLatin1String("Index"))
        return ReferenceMode::IndexToDirect;
    // A missing or unknown text also counts as direct.
    return ReferenceMode::Direct;
}

// `fileName` must already use forward slashes, because only the video's side is converted here.
// The whole name is compared, folders included, and the first extracted video that matches wins.
// It relies on buildVideos having run.
const Video* SceneBuilder::embeddedCopyOf(const QString& fileName) const
{
    if (fileName.isEmpty())
        return nullptr;
    for (const Video* video : mScene.mVideoRefs) {
        const QString name = QString(video->mFileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!video->mExtractedFile.isEmpty() && name == fileName)
            return video;
    }
    return nullptr;
}

QString SceneBuilder::channelOfTextureElement(const QString& elementName)
{
    static const QHash<QString, QString> channels = {
        {QStringLiteral("LayerElementTexture"), QStringLiteral("DiffuseColor")},
        {QStringLiteral("LayerElementDiffuseTextures"), QStringLiteral("DiffuseColor")},
        {QStringLiteral("LayerElementDiffuseFactorTextures"), QStringLiteral("DiffuseFactor")},
        {QStringLiteral("LayerElementEmissive_Textures"), QStringLiteral("EmissiveColor")},
        {QStringLiteral("LayerElementEmissiveTextures"), QStringLiteral("EmissiveColor")},
        {QStringLiteral("LayerElementEmissiveFactorTextures"), QStringLiteral("EmissiveFactor")},
        {QStringLiteral("LayerElementAmbientTextures"), QStringLiteral("AmbientColor")},
        {QStringLiteral("LayerElementAmbientFactorTextures"), QStringLiteral("AmbientFactor")},
        {QStringLiteral("LayerElementSpecularTextures"), QStringLiteral("SpecularColor")},
        {QStringLiteral("LayerElementSpecularFactorTextures"), QStringLiteral("SpecularFactor")},
        {QStringLiteral("LayerElementShininessExponentTextures"), QStringLiteral("ShininessExponent")},
        {QStringLiteral("LayerElementNormalMapTextures"), QStringLiteral("NormalMap")},
        {QStringLiteral("LayerElementBumpTextures"), QStringLiteral("Bump")},
        {QStringLiteral("LayerElementTransparentTextures"), QStringLiteral("TransparentColor")},
        {QStringLiteral("LayerElementTransparencyFactorTextures"), QStringLiteral("TransparencyFactor")},
        {QStringLiteral("LayerElementReflectionTextures"), QStringLiteral("ReflectionColor")},
        {QStringLiteral("LayerElementReflectionFactorTextures"), QStringLiteral("ReflectionFactor")},
        {QStringLiteral("LayerElementDisplacementTextures"), QStringLiteral("DisplacementColor")},
        {QStringLiteral("LayerElementVectorDisplacementTextures"), QStringLiteral("VectorDisplacementColor")},
    };
    // An element that is not in the table gives an empty string, by which bindLegacyTextures tells
    // texture layers from all other children of a mesh.
    return channels.value(elementName);
}

// Keeps the length and order of the stored array. Values that do not fit become -1 in place
// instead of being dropped, so entry i still belongs to the same polygon or corner. A null node
// gives an empty array.
QVector<int> SceneBuilder::intArray(const doc::Node* node) const
{
    QVector<int> result;
    if (!node)
        return result;
    const QVector<int64_t> values = doc::integers(*node, mStop);
    result.reserve(values.size());
    for (int64_t value : values)
        result.append(clampToInt(value));
    return result;
}

std::unique_ptr<Scene> SceneBuilder::build(std::unique_ptr<doc::Document> document, const QString& filePath,
                                           const MediaFolder& mediaFolder, const fbx::StopCheck& stop)
{
    std::unique_ptr<Scene> scene(new Scene);
    scene->mFilePath = filePath;
    scene->mVersion = doc::formatVersion(*document);
    scene->mEncoding = doc::isAscii(*document) ? Encoding::Ascii : Encoding::Binary;
    // After this `document` is null, which is why version and encoding are read above and the
    // graph below is built from the scene's pointer.
    scene->mDocument = std::move(document);
    scene->mName = QStringLiteral("scene");

    // The graph lives only as long as this call, so what the passes build copies names, ids and
    // values out of it and keeps no pointer to a graph object or its property table.
    const ObjectGraph graph(*scene->mDocument, stop);
    SceneBuilder builder(*scene, graph, stop);
    builder.buildVideos(mediaFolder);
    // The path is made absolute first, so that a file given by its bare name still has a folder to
    // look for textures in.
    builder.buildTextures(KernelPath::folderOf(KernelPath::absolute(filePath)));
    builder.linkTextures();
    // The ids of 6.x objects are made up by the graph and do not stand in the file, so their
    // largest is not passed on.
    if (!graph.isLegacy())
        scene->mLargestId = graph.largestId();
    builder.findTextureReaders();
    builder.buildMaterials();
    builder.buildMeshes();
    builder.buildNodes();
    // Has to come last: it needs the materials of the nodes and the material elements of the
    // meshes.
    if (graph.isLegacy())
        builder.bindLegacyTextures();
    return scene;
}

void SceneBuilder::buildVideos(const MediaFolder& mediaFolder)
{
    // The files this import extracted; what an earlier import of the same file left in the folder
    // with the same bytes is taken as it is.
    QSet<QString> extracted;
    // Asked for at the first medium, so that a file without media has no folder made for it.
    std::optional<QString> folder;
    for (const GraphObject* object : mGraph.objects()) {
        mPoll.step();
        if (object->className != QLatin1String("Video"))
            continue;
        auto video = std::make_unique<Video>();
        video->mName = object->name;
        video->mId = object->id;
        video->mObjectIndex = object->objectIndex;
        video->mFileName = childString(*object->node, "Filename");
        // The name may stand in a child record or in a property; the child record is asked first.
        // The relative name below follows the same rule.
        if (video->mFileName.isEmpty())
            video->mFileName = object->properties.string(QStringLiteral("Path"), QString());
        video->mRelativeFileName = childString(*object->node, "RelativeFilename");
        if (video->mRelativeFileName.isEmpty())
            video->mRelativeFileName = object->properties.string(QStringLiteral("RelPath"), QString());
        if (const doc::Node* content = doc::findChild(*object->node, "Content")) {
            QByteArray data;
            bool unreadable = false;
            // A format error costs only this one medium and leaves a warning. Any other exception,
            // such as a request to stop, ends the import.
            try {
                data = doc::bytes(*content);
            } catch (const fbx::FormatError& error) {
                mScene.mWarnings.append(QStringLiteral("Embedded media of video %1 not extracted: %2")
                                            .arg(object->name, QString::fromStdString(error.what())));
                unreadable = true;
            }
            // Media that cannot be decoded still count as content, so that a saved copy keeps them
            // embedded as they were rather than naming a file that does not exist.
            video->mContentSize = unreadable ? 1 : data.size();
            // An empty answer is stored too and counts as asked, so a caller that gives no folder
            // is not asked again for the next medium. Without a folder nothing is extracted and no
            // warning is added.
            if (!data.isEmpty() && !folder)
                folder = mediaFolder ? mediaFolder() : QString();
            // The test of `data` must stay first: `folder` may hold no value yet when there are no
            // bytes, and is certain to hold one when there are.
            if (!data.isEmpty() && !folder->isEmpty()) {
                QString stored = video->mFileName.isEmpty() ? video->mRelativeFileName : video->mFileName;
                // The number in the fallback name is this video's position among all videos,
                // embedded or not: the third video gets "embedded-2".
                const QString name = safeMediaFileName(stored,
                                                       QStringLiteral("embedded-%1").arg(mScene.mVideos.size()));
                QString error;
                video->mExtractedFile = writeMediaFile(*folder, name, data, &error, &extracted);
                if (video->mExtractedFile.isEmpty())
                    mScene.mWarnings.append(
                        QStringLiteral("Embedded media of video %1 not extracted: %2").arg(object->name, error));
            }
        }
        // The plain pointers are taken before the move, which empties `video`. The object itself
        // stays at its address, so they remain valid as long as the scene keeps it. The other
        // passes register their objects in the same way.
        mVideos.insert(object->id, video.get());
        mScene.mVideoRefs.append(video.get());
        mScene.mVideos.push_back(std::move(video));
    }
}

void SceneBuilder::buildTextures(const QString& fbxFolder)
{
    for (const GraphObject* object : mGraph.objects()) {
        mPoll.step();
        // Layered textures get no FileTexture; textureSource reports them by kind alone.
        if (object->className != QLatin1String("Texture"))
            continue;
        auto texture = std::make_unique<FileTexture>();
        texture->mName = object->name;
        texture->mId = object->id;
        texture->mObjectIndex = object->objectIndex;
        // When several videos are connected, the first connection decides.
        const QList<const GraphObject*> videos = mGraph.sources(object->id, QStringLiteral("Video"));
        texture->mVideo = videos.isEmpty() ? nullptr : mVideos.value(videos.first()->id);

        texture->mStoredFileName = childString(*object->node, "FileName");
        texture->mStoredRelativeFileName = childString(*object->node, "RelativeFilename");
        // The two names are filled in separately, so a texture that stores just a relative name
        // keeps it and takes the full name from its video.
        if (texture->mStoredFileName.isEmpty() && texture->mVideo)
            texture->mStoredFileName = texture->mVideo->mFileName;
        if (texture->mStoredRelativeFileName.isEmpty() && texture->mVideo)
            texture->mStoredRelativeFileName = texture->mVideo->mRelativeFileName;
        texture->mRelativeFileName = texture->mStoredRelativeFileName;

        // The file to read: embedded media first, then the stored name when whole, then the relative name, then
        // the stored name taken relative, each as a Windows program meant it and then with its backslashes as
        // part of a file's name, then a copy embedded for another video. A relative name is taken in the model's
        // folder, never in the folder the program runs in, which holds files of its own. A later name stands in
        // only where the kernel finds nothing at the one before (KernelPath::nothingAt): a name it refuses, or
        // one naming a pipe, a device or a folder, is read, so that reading it says why, as the texture may be
        // there.
        const QString stored = texture->mStoredFileName;
        const QString storedRelative = texture->mStoredRelativeFileName;
        const QString relative = QString(storedRelative).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString storedSlashed = QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Asked for as stored: tidied, a name longer than the system takes ("./" many times over) would be short.
        const auto inFolder = [&fbxFolder](const QString& name) {
            // Gives an empty string for an empty or whole name, which marks the candidate as not
            // applicable.
            return !name.isEmpty() && !KernelPath::isWhole(name) ? fbxFolder + QLatin1Char('/') + name : QString();
        };
        const QString fromStored = inFolder(storedSlashed);
        // With the model in /models and only the relative name tex\wood.png known, the second
        // entry is /models/tex/wood.png, the fourth is /models/tex\wood.png, and the others are
        // empty. The order of the entries is the order of preference.
        const QStringList named{
            KernelPath::isWhole(stored) ? stored : QString(),
            inFolder(relative),
            fromStored,
            relative != storedRelative ? inFolder(storedRelative) : QString(),
            storedSlashed != stored ? inFolder(stored) : QString(),
        };
        const auto there = std::find_if(named.cbegin(), named.cend(),
                                        [](const QString& name) { return !KernelPath::nothingAt(name); });
        const Video* copy = embeddedCopyOf(storedSlashed);
        if (there != named.cend()) {
            // A whole stored name is kept exactly as stored; names put together with the model's
            // folder are resolved first.
            texture->mNamedFileName = *there == stored ? stored : KernelPath::resolved(*there);
        } else {
            // Found nowhere: read where the model names it, by whichever field names it, so that it is
            // missing from every folder the program runs in rather than taken for a procedural map.
            const QString given = stored.isEmpty() ? relative : storedSlashed;
            // A whole name gives an empty result here and is then used as given. If the texture
            // has neither name, `given` is empty and the named file stays empty too.
            const QString besideModel = inFolder(given);
            texture->mNamedFileName = besideModel.isEmpty() ? given : besideModel;
        }
        texture->mLookedUpAsNamed = true;
        // mFileName is the file to read, while mNamedFileName stays the one the stored names lead
        // to, even when an embedded copy is read in its place. The order here is the texture's own
        // video, the file found by name, another video's copy, then the name that was not found.
        if (texture->mVideo && !texture->mVideo->mExtractedFile.isEmpty()) {
            texture->mFileName = texture->mVideo->mExtractedFile;
        } else if (there != named.cend()) {
            texture->mFileName = texture->mNamedFileName;
        } else if (copy) {
            // Exporters may embed a file once, in another video of the same name than the texture's.
            texture->mFileName = copy->mExtractedFile;
        } else {
            texture->mFileName = texture->mNamedFileName;
            texture->mLookedUpAsNamed = false;
        }
        if (!texture->mLookedUpAsNamed) {
            // Messages show the field shown, as stored, with the bytes that are not UTF-8 escaped, never as
            // the U+FFFD their decoding put in.
            const char* shownField = stored.isEmpty() ? "RelativeFilename" : "FileName";
            for (const char* child : {"FileName", "RelativeFilename"}) {
                QByteArray raw = childBytes(*object->node, child);
                if (FileTools::isUtf8(raw))
                    continue;
                // Keeps the first field that is not UTF-8, whether or not it is the one shown.
                if (texture->mUndecodableFileName.isEmpty())
                    texture->mUndecodableFileName = FileTools::escapedFileName(raw);
                // This has to follow the escaping above, because replace() changes `raw` itself:
                // mUndecodableFileName keeps the stored backslashes, mShownUndecodable has
                // slashes.
                if (qstrcmp(child, shownField) == 0)
                    texture->mShownUndecodable = FileTools::escapedFileName(raw.replace('\\', '/'));
            }
        }

        const PropertyTable& p = object->properties;
        for (int i = 0; i < 2; ++i) {
            // Components fall back one by one, so a "Scaling" record with the single number 2
            // gives a scale of 2 and 1.
            texture->mScale[i] = p.number(QStringLiteral("Scaling"), i, 1.0);
            texture->mTranslation[i] = p.number(QStringLiteral("Translation"), i, 0.0);
        }
        for (int i = 0; i < 3; ++i)
            texture->mRotation[i] = p.number(QStringLiteral("Rotation"), i, 0.0);
        texture->mSwapUV = p.number(QStringLiteral("UVSwap"), 0, 0.0) != 0.0;
        texture->mUvSet = p.string(QStringLiteral("UVSet"), QStringLiteral("default"));
        if (const doc::Node* cropping = doc::findChild(*object->node, "Cropping")) {
            const QVector<int64_t> values = doc::integers(*cropping);
            // A shorter array leaves the remaining sides at their defaults, and values past the
            // fourth are ignored.
            for (int i = 0; i < 4 && i < values.size(); ++i)
                texture->mCropping[i] = clampToInt(values[i]);
        }
        mTextures.insert(object->id, texture.get());
        mScene.mTextureRefs.append(texture.get());
        mScene.mTextures.push_back(std::move(texture));
    }
}

// A pass of its own, because a connection can join two textures whose records come in either
// order, and both must already be in mTextures. For a file texture connected to another, both
// halves of the loop apply: the source gets an entry above it and the destination one under it.
void SceneBuilder::linkTextures()
{
    for (const Connection& connection : mGraph.connections()) {
        mPoll.step();
        if (connection.kind != Connection::ObjectObject && connection.kind != Connection::ObjectProperty)
            continue;
        const GraphObject* source = mGraph.object(connection.source);
        const GraphObject* destination = mGraph.object(connection.destination);
        // The root is not a graph object, so a connection to it does not mark a texture as
        // connected.
        if (!source || !destination)
            continue;
        if (FileTexture* texture = mTextures.value(source->id)) {
            // Any known destination counts as a connection, a material or model as well; the list
            // above takes just texture classes.
            texture->mConnected = true;
            if (const std::optional<TextureSource> above = textureSource(destination))
                texture->mTexturesAbove.append(*above);
        }
        if (FileTexture* map = mTextures.value(destination->id)) {
            if (const std::optional<TextureSource> under = textureSource(source))
                map->mTexturesUnder.append(*under);
        }
    }
}

// Tells three cases apart: no value for an object that is no texture, an entry with its file for a
// "Texture", and an entry without a file for the other texture classes. Thus callers can see that
// a texture is connected even where there is no file to read.
std::optional<TextureSource> SceneBuilder::textureSource(const GraphObject* object) const
{
    if (!isTextureClass(object->className))
        return std::nullopt; // animation curves and the like also connect to properties
    TextureSource entry;
    if (object->className == QLatin1String("Texture")) {
        entry.kind = TextureSource::File;
        entry.file = mTextures.value(object->id);
    } else if (object->className == QLatin1String("LayeredTexture")) {
        entry.kind = TextureSource::Layered;
    }
    return entry;
}

// `property` should not be empty, since ObjectGraph::sources would then return plain object
// connections. Sources of all classes are fetched and textureSource sorts out those that are no
// textures, keeping connection order.
QList<TextureSource> SceneBuilder::textureSources(int64_t destination, const QString& property) const
{
    QList<TextureSource> result;
    for (const GraphObject* source : mGraph.sources(destination, QString(), property)) {
        if (const std::optional<TextureSource> entry = textureSource(source))
            result.append(*entry);
    }
    return result;
}

void SceneBuilder::findTextureReaders()
{
    for (const Connection& connection : mGraph.connections()) {
        if (connection.kind != Connection::ObjectObject && connection.kind != Connection::ObjectProperty)
            continue;
        // Null unless the source is a file texture, so connections between other objects fall out
        // below.
        FileTexture* texture = mTextures.value(connection.source);
        const GraphObject* reader = mGraph.object(connection.destination);
        // What reads it through UVs: not the model nodes some exporters hang textures on as well.
        if (!texture || !reader || reader->id == texture->mId || texture->mReaders.contains(reader->id)
            || !(reader->className == QLatin1String("Material") || reader->className == QLatin1String("Implementation")
                 || isTextureClass(reader->className)))
            continue;
        // A reader is listed once, even when the texture feeds several channels of the same
        // material. bindLegacyTextures adds to the same list.
        texture->mReaders.append(reader->id);
    }
}

void SceneBuilder::buildMaterials()
{
    for (const GraphObject* object : mGraph.objects()) {
        mPoll.step();
        if (object->className != QLatin1String("Material"))
            continue;
        auto material = std::make_unique<Material>();
        material->mName = object->name;
        material->mId = object->id;
        material->mShadingModel = childString(*object->node, "ShadingModel");
        if (material->mShadingModel.isEmpty())
            material->mShadingModel = object->properties.string(QStringLiteral("ShadingModel"), QString());
        // names() also returns the names from the class template, so the list includes properties
        // the object itself leaves out.
        material->mOwnProperties = object->properties.names();
        for (const QString& property : mGraph.connectedProperties(object->id)) {
            const QList<TextureSource> sources = textureSources(object->id, property);
            // A property driven by something else, an animation curve for instance, has no texture
            // sources. Leaving it out means that a channel present in mSources has at least one
            // entry.
            if (!sources.isEmpty())
                material->mSources.insert(property, sources);
        }

        // The connection may run either way between material and implementation, so both are
        // searched. Those the material is connected to come first, and only the first one found is
        // used.
        QList<const GraphObject*> implementations = mGraph.destinations(object->id, QStringLiteral("Implementation"));
        implementations += mGraph.sources(object->id, QStringLiteral("Implementation"));
        if (!implementations.isEmpty()) {
            const GraphObject* implObject = implementations.first();
            auto implementation = std::make_unique<Implementation>();
            const PropertyTable& p = implObject->properties;
            implementation->mName = implObject->name;
            implementation->mId = implObject->id;
            implementation->mLanguage = p.string(QStringLiteral("ShaderLanguage"), QString());
            implementation->mLanguageVersion = p.string(QStringLiteral("ShaderLanguageVersion"), QString());
            implementation->mRenderApi = p.string(QStringLiteral("RenderAPI"), QString());
            implementation->mRenderApiVersion = p.string(QStringLiteral("RenderAPIVersion"), QString());
            implementation->mConstants = p.names();
            const QString rootName = p.string(QStringLiteral("RootBindingName"), QString());
            for (const GraphObject* tableObject : mGraph.sources(implObject->id, QStringLiteral("BindingTable"))) {
                auto table = std::make_unique<BindingTable>();
                table->mName = tableObject->name;
                for (int i = 0; i < doc::childCount(*tableObject->node); ++i) {
                    const doc::Node& entry = doc::childAt(*tableObject->node, i);
                    // An entry is stored as four strings, so shorter ones are skipped.
                    if (doc::name(entry) != QLatin1String("Entry") || doc::valueCount(entry) < 4)
                        continue;
                    table->mEntries.append(
                        {doc::string(entry, 0), doc::string(entry, 1), doc::string(entry, 2), doc::string(entry, 3)});
                }
                const QString target = tableObject->properties.string(QStringLiteral("TargetName"), QString());
                // The first table whose target matches becomes the root table. The empty name is
                // ruled out, as it would otherwise match a table that has no "TargetName".
                if (!implementation->mRootTable && !rootName.isEmpty() && target == rootName)
                    implementation->mRootTable = table.get();
                implementation->mTables.push_back(std::move(table));
            }
            // With no matching target, the first table stands in, so an implementation that has
            // tables also has a root table.
            if (!implementation->mRootTable && !implementation->mTables.empty())
                implementation->mRootTable = implementation->mTables.front().get();
            for (const QString& property : mGraph.connectedProperties(implObject->id)) {
                const QList<TextureSource> sources = textureSources(implObject->id, property);
                if (!sources.isEmpty())
                    implementation->mConstantSources.insert(property, sources);
            }
            material->mImplementation = implementation.get();
            mScene.mImplementations.push_back(std::move(implementation));
        }
        mMaterials.insert(object->id, material.get());
        mScene.mMaterialRefs.append(material.get());
        mScene.mMaterials.push_back(std::move(material));
    }
}

void SceneBuilder::readGeometry(Mesh& mesh, const doc::Node& node, int objectIndex)
{
    // Three numbers make a point and an incomplete last one is dropped: 25 numbers give 8 points.
    // The count is needed before the indices below are checked against it.
    if (const doc::Node* vertices = doc::findChild(node, "Vertices"))
        mesh.mControlPointCount = int(std::min<int64_t>(doc::numberCount(*vertices) / 3, INT32_MAX));
    // Polygon p covers the corners from mPolygonStart[p] up to, but not including, mPolygonStart[p
    // + 1], so the list has one entry more than there are polygons. The indices 0, 1, 2, -4, 4, 5,
    // -7 give the corners 0 to 6 and the starts 0, 4, 7.
    mesh.mPolygonStart.append(0);
    if (const doc::Node* indices = doc::findChild(node, "PolygonVertexIndex")) {
        const QVector<int64_t> values = doc::integers(*indices, mStop);
        mesh.mPolygonVertices.reserve(values.size());
        for (int64_t value : values) {
            mPoll.step();
            // A negative index closes a polygon and stands for the bitwise complement of the last vertex.
            const bool last = value < 0;
            const int64_t controlPoint = last ? ~value : value;
            // The complement makes the value non-negative (-4 becomes 3), so one comparison covers
            // the range. An index past the last point becomes -1 but keeps its corner, because
            // data stored per corner would shift against the polygons if it were dropped.
            mesh.mPolygonVertices.append(controlPoint < mesh.mControlPointCount ? int(controlPoint) : -1);
            if (last)
                mesh.mPolygonStart.append(mesh.mPolygonVertices.size());
        }
        // The indices 0, 1, 2, -4, 4, 5 leave the starts at 0, 4 with six corners, so 6 is added
        // and the last two corners form a polygon. After a closed polygon, or with no indices, the
        // two sides are equal.
        if (mesh.mPolygonStart.last() != mesh.mPolygonVertices.size())
            mesh.mPolygonStart.append(mesh.mPolygonVertices.size()); // an unterminated last polygon
    }

    QList<UvElement*> seen;
    for (int i = 0; i < doc::childCount(node); ++i) {
        const doc::Node& child = doc::childAt(node, i);
        const QString tag = doc::name(child);
        const bool mainUv = tag == QLatin1String("LayerElementUV");
        // Catches the tags with something between "LayerElement" and "UV", which hold the UVs of a
        // single channel.
        const bool channelUv = !mainUv && tag.startsWith(QLatin1String("LayerElement"))
                               && tag.endsWith(QLatin1String("UV"));
        if (tag == QLatin1String("LayerElementMaterial")) {
            auto element = std::make_unique<MaterialElement>();
            element->mName = childString(child, "Name");
            element->mMapping = mappingMode(childString(child, "MappingInformationType"));
            element->mReference = referenceMode(childString(child, "ReferenceInformationType"));
            // The values are positions in the material list of the node, not object ids.
            element->mIndex = intArray(doc::findChild(child, "Materials"));
            mesh.mMaterialRefs.append(element.get());
            mesh.mMaterialElements.push_back(std::move(element));
            continue;
        }
        if (!mainUv && !channelUv)
            continue;
        auto element = std::make_unique<UvElement>();
        element->mName = childString(child, "Name");
        element->mMapping = mappingMode(childString(child, "MappingInformationType"));
        element->mReference = referenceMode(childString(child, "ReferenceInformationType"));
        element->mIndex = intArray(doc::findChild(child, "UVIndex"));
        // The path leads from the object's record to the array: for object 5, with the element as
        // child 3 and its "UV" as child 2, it ends up as 5 and {3, 2}. An element without a "UV"
        // child keeps the short path, which is then not stored.
        DocumentPlace place{objectIndex, {i}};
        for (int k = 0; k < doc::childCount(child); ++k) {
            if (doc::name(doc::childAt(child, k)) == QLatin1String("UV")) {
                element->mHasDirect = true;
                element->mDirect = doc::numbers(doc::childAt(child, k), mStop);
                // The numbers are pairs, so a stray last one is dropped: 7 numbers give 3 pairs.
                if (element->mDirect.size() % 2)
                    element->mDirect.removeLast();
                place.path.append(k);
                break;
            }
        }
        // A 6.x per-channel copy of a UV set already seen (same name, same data) is the same set;
        // writes to the set go to every copy.
        bool merged = false;
        for (UvElement* e : std::as_const(seen)) {
            // All five parts must agree. Sets that share a name but differ in their data stay
            // separate, since a write to one must not overwrite the other.
            if (e->mName == element->mName && e->mMapping == element->mMapping && e->mReference == element->mReference
                && sameValues(e->mIndex, element->mIndex) && sameValues(e->mDirect, element->mDirect)) {
                if (element->mHasDirect)
                    e->mPlaces.append(place);
                merged = true;
                break;
            }
        }
        // The duplicate is destroyed here; its place, if it had one, already hangs on the element
        // kept in `seen`.
        if (merged)
            continue;
        if (element->mHasDirect)
            element->mPlaces.append(place);
        seen.append(element.get());
        mesh.mUvRefs.append(element.get());
        mesh.mUvElements.push_back(std::move(element));
    }
}

void SceneBuilder::buildMeshes()
{
    const bool legacy = mGraph.isLegacy();
    for (const GraphObject* object : mGraph.objects()) {
        mPoll.step();
        // In 6.x the Model record holds the geometry itself, so mesh and node get the same id;
        // buildNodes and bindLegacyTextures count on this to get from one to the other. In 7.x
        // geometry of another subclass than "Mesh" is passed over.
        const bool isMesh = object->subClass == QLatin1String("Mesh")
                            && object->className == (legacy ? QLatin1String("Model") : QLatin1String("Geometry"));
        if (!isMesh)
            continue;
        auto mesh = std::make_unique<Mesh>();
        mesh->mName = object->name;
        mesh->mId = object->id;
        readGeometry(*mesh, *object->node, object->objectIndex);
        mMeshes.insert(object->id, mesh.get());
        mScene.mMeshRefs.append(mesh.get());
        mScene.mMeshes.push_back(std::move(mesh));
    }
}

// Works in three steps: it makes a node for each model, hangs the nodes under the root, then lists
// the nodes of each mesh. The steps cannot be merged, because a child's record may come before its
// parent's and the mesh lists compare against the finished nodes.
void SceneBuilder::buildNodes()
{
    const bool legacy = mGraph.isLegacy();
    mScene.mRoot = std::make_unique<Node>();
    mScene.mRoot->mName = QStringLiteral("RootNode");
    for (const GraphObject* object : mGraph.objects()) {
        mPoll.step();
        if (object->className != QLatin1String("Model"))
            continue;
        auto node = std::make_unique<Node>();
        node->mName = object->name;
        node->mId = object->id;
        node->mAttributeType = object->subClass;
        if (legacy) {
            // Null for a model that is no mesh, such as a light.
            node->mMesh = mMeshes.value(object->id);
        } else {
            for (const GraphObject* attribute : mGraph.sources(object->id)) {
                if (attribute->className == QLatin1String("Geometry")
                    || attribute->className == QLatin1String("NodeAttribute")) {
                    // The first geometry or attribute settles it. If that one is not a mesh, the
                    // node has none, even when a mesh is connected after it.
                    node->mMesh = mMeshes.value(attribute->id);
                    break;
                }
            }
        }
        // The connection order is kept because the material indices of the mesh count along this
        // list.
        for (const GraphObject* material : mGraph.sources(object->id, QStringLiteral("Material")))
            if (Material* m = mMaterials.value(material->id))
                node->mMaterials.append(m);
        mNodes.insert(object->id, node.get());
        mScene.mNodes.push_back(std::move(node));
    }

    // The hierarchy, from the root down; a model reached twice (or through a cycle) keeps its first place.
    QSet<int64_t> placed;
    // The queue makes the walk go level by level, so a model connected at two depths ends up at
    // the shallower one. Models that are not reached from the root get no parent, yet stay in the
    // scene's node list.
    QList<std::pair<Node*, int64_t>> queue{{mScene.mRoot.get(), ObjectGraph::RootId}};
    while (!queue.isEmpty()) {
        mPoll.step();
        auto [parent, parentId] = queue.takeFirst();
        for (const GraphObject* child : mGraph.sources(parentId, QStringLiteral("Model"))) {
            Node* node = mNodes.value(child->id);
            if (!node || placed.contains(child->id))
                continue;
            // Marked when queued, not when taken out, so a model cannot enter the queue twice;
            // this is also what ends the walk on a cycle.
            placed.insert(child->id);
            node->mParent = parent;
            parent->mChildren.append(node);
            queue.append(std::make_pair(node, child->id));
        }
    }

    // A mesh's nodes in the order the geometry is connected to them (its first node names it).
    for (Mesh* mesh : std::as_const(mScene.mMeshRefs)) {
        mPoll.step();
        if (legacy) {
            if (Node* node = mNodes.value(mesh->mId))
                mesh->mNodes.append(node);
            continue;
        }
        // The check against mMesh keeps both directions in agreement: a model with two geometries
        // points to the first, so the second does not list it.
        for (const GraphObject* model : mGraph.destinations(mesh->mId, QStringLiteral("Model")))
            if (Node* node = mNodes.value(model->id); node && node->mMesh == mesh)
                mesh->mNodes.append(node);
    }
}

void SceneBuilder::bindLegacyTextures()
{
    for (Mesh* mesh : std::as_const(mScene.mMeshRefs)) {
        mPoll.step();
        // Found by the mesh's own id, which works because 6.x meshes and nodes share it.
        Node* node = mNodes.value(mesh->mId);
        const GraphObject* object = mGraph.object(mesh->mId);
        if (!node || !object)
            continue;
        // The "TextureId" values used below are positions in this list, so the connection order
        // must be kept and nothing may be left out.
        QList<FileTexture*> textures;
        for (const GraphObject* texture : mGraph.sources(object->id, QStringLiteral("Texture")))
            textures.append(mTextures.value(texture->id));
        const MaterialElement* materialElement = mesh->mMaterialRefs.isEmpty() ? nullptr : mesh->mMaterialRefs.first();
        auto materialOf = [&](int polygon) -> Material* {
            // Without a material element there is nothing to say which material a polygon has, so
            // the answer is clear only when the node has exactly one.
            if (!materialElement)
                return node->mMaterials.size() == 1 ? node->mMaterials.first() : nullptr;
            int index = -1;
            if (materialElement->mappingMode() == MappingMode::AllSame)
                index = materialElement->indexAt(0);
            else if (materialElement->mappingMode() == MappingMode::ByPolygon)
                index = materialElement->indexAt(polygon);
            // Other mapping modes leave the index at -1. That, and an index past the end, such as
            // 2 with two materials, give no material, and bind() then does nothing.
            return index >= 0 && index < node->mMaterials.size() ? node->mMaterials.at(index) : nullptr;
        };
        auto bind = [&](Material* material, const QString& channel, int textureIndex) {
            // An id of -1, for no texture or a value that did not fit an int, ends here.
            if (!material || textureIndex < 0 || textureIndex >= textures.size() || !textures.at(textureIndex))
                return;
            // The [] creates the channel's list when it is missing, so it comes after the checks;
            // a rejected call would otherwise leave an empty list. Sources found through
            // connections stay ahead of those added here, and a file already listed is not added
            // again.
            QList<TextureSource>& sources = material->mSources[channel];
            for (const TextureSource& source : std::as_const(sources))
                if (source.file == textures.at(textureIndex))
                    return;
            sources.append({TextureSource::File, textures.at(textureIndex)});
            // The layers bind textures to materials here, not by connections.
            if (!textures.at(textureIndex)->mReaders.contains(material->mId))
                textures.at(textureIndex)->mReaders.append(material->mId);
        };
        for (int i = 0; i < doc::childCount(*object->node); ++i) {
            const doc::Node& element = doc::childAt(*object->node, i);
            const QString channel = channelOfTextureElement(doc::name(element));
            if (channel.isEmpty())
                continue;
            const MappingMode mapping = mappingMode(childString(element, "MappingInformationType"));
            const QVector<int> ids = intArray(doc::findChild(element, "TextureId"));
            // The single id applies to the whole mesh, so all materials of the node get the
            // texture. Mapping modes other than this and ByPolygon bind nothing.
            if (mapping == MappingMode::AllSame && !ids.isEmpty()) {
                for (Material* material : std::as_const(node->mMaterials))
                    bind(material, channel, ids.first());
            } else if (mapping == MappingMode::ByPolygon) {
                // Stops at the shorter of the two counts. Polygons 0 and 1 with the same material
                // but the ids 0 and 1 give that material both textures in this channel, in polygon
                // order; further polygons with those ids change nothing, as bind() skips repeats.
                for (int p = 0; p < ids.size() && p < mesh->polygonCount(); ++p) {
                    mPoll.step();
                    bind(materialOf(p), channel, ids.at(p));
                }
            }
        }
    }
}

} // namespace fbxscene

} // namespace vx
