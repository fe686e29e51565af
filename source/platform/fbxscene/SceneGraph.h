#pragma once

// The scene of one FBX file as the model-file code walks it: the node hierarchy, meshes with their
// polygons and UV and material layer elements, surface materials with the textures bound to their
// channel properties (or to the entries of a shader implementation's binding table), file textures
// and the video clips that hold their media.
//
// Reading is side-effect free. The only edits are the ones the packer makes: UV values and texture
// file names. They live in these objects until exportScene() writes them into a copy of the document,
// so one scene can be exported several times, and every value nobody touched is written back as read.
//
// 6.x files are presented the way 7.x files are: textures that a 6.x mesh binds through per-channel
// texture layer elements appear as textures connected to the channel properties of the materials of
// those polygons, and per-channel UV elements that repeat the main UV element (same name, same data)
// are one UV set.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/fbxscene/DocumentTypes.h"

namespace vx {

class IAbortCheck;

namespace fbxscene {

class ObjectGraph;
class SceneBuilder;
class SceneWriter;
class Node;
class Mesh;
class Material;
class FileTexture;

enum class MappingMode
{
    None,
    ByControlPoint,
    ByPolygonVertex,
    ByPolygon,
    ByEdge,
    AllSame
};
enum class ReferenceMode
{
    Direct,
    IndexToDirect
};

// Where a value lives in the document: the object's position among the children of "Objects",
// then child positions below it.
struct DocumentPlace
{
    int objectIndex = -1;
    QVector<int> path;
};

class LayerElement
{
public:
    QString name() const { return mName; }
    MappingMode mappingMode() const { return mMapping; }
    ReferenceMode referenceMode() const { return mReference; }
    int indexCount() const { return int(mIndex.size()); }
    // The index array entry, or -1 outside the array.
    int indexAt(int i) const { return i >= 0 && i < mIndex.size() ? mIndex[i] : -1; }

protected:
    friend class SceneBuilder;
    QString mName;
    MappingMode mMapping = MappingMode::None;
    ReferenceMode mReference = ReferenceMode::Direct;
    QVector<int> mIndex;
};

class MaterialElement : public LayerElement
{
};

class UvElement : public LayerElement
{
public:
    bool hasDirectArray() const { return mHasDirect; }
    int directCount() const { return int(mDirect.size() / 2); }
    // The (u, v) pair at i; false (and nothing written) outside the array.
    bool directAt(int i, double* u, double* v) const;
    // Changes the pair at i; false outside the array.
    bool setDirectAt(int i, double u, double v);
    bool isModified() const { return mModified; }

    // Appends a pair to the direct array and returns its index.
    int appendDirect(double u, double v);
    // Rewrites the element to map by polygon vertex through an index array, every polygon vertex of
    // `mesh` reading the entry it read before (0 where it read none), so that single polygon vertices
    // can be given entries of their own with setIndexAt. Written on export with the new modes.
    void makePolygonVertexIndexed(const Mesh& mesh);
    // Points one polygon vertex at a direct entry; false unless the element maps by polygon vertex
    // through an index array and both indices are in range.
    bool setIndexAt(int polygonVertexIndex, int directIndex);
    bool isRemapped() const { return mRemapped; }

    // The direct-array index that a polygon vertex reads (by this element's mapping and reference
    // mode); -1 when the element maps some other way or the index lies outside the arrays.
    int uvIndex(int polygonVertexIndex, int controlPoint) const;

private:
    friend class SceneBuilder;
    friend class SceneWriter;
    bool mHasDirect = false;
    bool mModified = false;
    bool mRemapped = false;
    QVector<double> mDirect;        // u0, v0, u1, v1, ...
    QVector<DocumentPlace> mPlaces; // the "UV" arrays this set is stored in (6.x may repeat it per channel)
};

class Mesh
{
public:
    QString name() const { return mName; } // the geometry object's name
    int64_t id() const { return mId; }
    // The model nodes that use this mesh, in connection order; the first is the mesh's own node.
    const QList<Node*>& nodes() const { return mNodes; }

    int controlPointCount() const { return mControlPointCount; }
    int polygonCount() const { return int(mPolygonStart.size()) - 1; }
    int polygonSize(int polygon) const;
    // The control point of vertex v of the polygon, or -1 when it is out of range.
    int polygonVertex(int polygon, int vertex) const;
    // The position of vertex v of the polygon in the polygon-vertex arrays, or -1.
    int polygonVertexIndex(int polygon, int vertex) const;

    const QList<UvElement*>& uvElements() const { return mUvRefs; }
    const QList<MaterialElement*>& materialElements() const { return mMaterialRefs; }
    // The UV index of a polygon vertex in the main (diffuse) UV element; -1 without one.
    int textureUVIndex(int polygon, int vertex) const;

private:
    friend class SceneBuilder;
    QString mName;
    int64_t mId = 0;
    QList<Node*> mNodes;
    int mControlPointCount = 0;
    QVector<int> mPolygonVertices; // control point per polygon vertex, -1 when invalid
    QVector<int> mPolygonStart;    // polygon p spans [start[p], start[p+1])
    std::vector<std::unique_ptr<UvElement>> mUvElements;
    std::vector<std::unique_ptr<MaterialElement>> mMaterialElements;
    QList<UvElement*> mUvRefs;
    QList<MaterialElement*> mMaterialRefs;
};

class Node
{
public:
    QString name() const { return mName; }
    int64_t id() const { return mId; }
    Node* parent() const { return mParent; }
    const QList<Node*>& children() const { return mChildren; }
    // The mesh attribute of the node, or null when it carries none (or another kind of attribute).
    Mesh* mesh() const { return mMesh; }
    QString attributeType() const { return mAttributeType; } // "Mesh", "Camera", "Light", "Null", ...
    // Materials connected to the node, in connection order: a mesh's material index i is the i-th.
    const QList<Material*>& materials() const { return mMaterials; }

private:
    friend class SceneBuilder;
    QString mName;
    int64_t mId = 0;
    Node* mParent = nullptr;
    QList<Node*> mChildren;
    Mesh* mMesh = nullptr;
    QString mAttributeType;
    QList<Material*> mMaterials;
};

// What is connected to a material property: a file texture, a layered texture or another kind.
struct TextureSource
{
    enum Kind
    {
        File,
        Layered,
        Other
    };
    Kind kind = Other;
    FileTexture* file = nullptr; // set for File
};

class BindingTable
{
public:
    struct Entry
    {
        QString source;
        QString sourceType; // "FbxPropertyEntry", "FbxConstantEntry", ...
        QString destination;
        QString destinationType;
    };
    QString name() const { return mName; }
    const QList<Entry>& entries() const { return mEntries; }

private:
    friend class SceneBuilder;
    QString mName;
    QList<Entry> mEntries;
};

class Implementation
{
public:
    QString name() const { return mName; }
    int64_t id() const { return mId; }
    QString shadingLanguage() const { return mLanguage; }
    QString shadingLanguageVersion() const { return mLanguageVersion; }
    QString renderApi() const { return mRenderApi; }
    QString renderApiVersion() const { return mRenderApiVersion; }
    // The table named by "RootBindingName", else the first table; null when there is none.
    const BindingTable* rootTable() const { return mRootTable; }
    // Whether the implementation has a constant of that name, and what is connected to it.
    bool hasConstant(const QString& name) const;
    QList<TextureSource> constantSources(const QString& name) const { return mConstantSources.value(name); }
    // The constants something texture-like is connected to, sorted.
    QStringList textureConstants() const;

private:
    friend class SceneBuilder;
    QString mName;
    int64_t mId = 0;
    QString mLanguage, mLanguageVersion, mRenderApi, mRenderApiVersion;
    std::vector<std::unique_ptr<BindingTable>> mTables;
    const BindingTable* mRootTable = nullptr;
    QStringList mConstants;
    QHash<QString, QList<TextureSource>> mConstantSources;
};

class Material
{
public:
    QString name() const { return mName; }
    int64_t id() const { return mId; }
    QString shadingModel() const { return mShadingModel; } // as stored, e.g. "phong", "lambert", "unknown"
    // The first shader implementation of the material, or null.
    const Implementation* implementation() const { return mImplementation; }
    // Whether the material has a property of that name (its own, its template's or a connected one).
    bool hasProperty(const QString& name) const;
    // Textures connected to a property, in connection order.
    QList<TextureSource> textureSources(const QString& property) const { return mSources.value(property); }
    // The properties something texture-like is connected to, sorted.
    QStringList textureProperties() const;

    // The 17 texture channel property names of a surface material, in their customary order.
    static const QStringList& textureChannelNames();

private:
    friend class SceneBuilder;
    QString mName;
    int64_t mId = 0;
    QString mShadingModel;
    const Implementation* mImplementation = nullptr;
    QStringList mOwnProperties;
    QHash<QString, QList<TextureSource>> mSources;
};

class Video
{
public:
    QString name() const { return mName; }
    int64_t id() const { return mId; }
    QString fileName() const { return mFileName; }
    QString relativeFileName() const { return mRelativeFileName; }
    bool hasContent() const { return mContentSize > 0; }
    // Where the embedded media was extracted to at import; empty when there was none or it failed.
    QString extractedFile() const { return mExtractedFile; }

private:
    friend class SceneBuilder;
    friend class SceneWriter;
    QString mName;
    int64_t mId = 0;
    int mObjectIndex = -1;
    QString mFileName;
    QString mRelativeFileName;
    qint64 mContentSize = 0; // decoded bytes; 1 for content that does not decode
    QString mExtractedFile;
};

class FileTexture
{
public:
    QString name() const { return mName; }
    int64_t id() const { return mId; }

    // The file to read the image from: the extracted embedded media, else the first name the kernel finds
    // something at (or refuses to look up: reading it says why) of the stored file name when whole, then the
    // relative and the stored file name taken in the FBX file's folder, else the stored file name (the
    // relative one where the document stores none) as it is where whole, else taken in that folder, with
    // backslashes as slashes. A relative name (one beginning with ":" too) is never taken in the current
    // folder. After setFileName, the name set.
    QString fileName() const { return mFileName; }
    // The file the stored names lead to, embedded media aside: what fileName() is where no extracted copy is
    // read, so that textures naming one file name it alike whether or not one of them embeds it. After
    // setFileName, the name set.
    QString namedFileName() const { return mNamedFileName; }
    QString relativeFileName() const { return mRelativeFileName; }
    // The file name as the document stores it.
    QString storedFileName() const { return mStoredFileName; }
    // The name messages give the texture: fileName() where the kernel was asked for it; else the name the
    // document stores, its FileName or, where it stores none, its RelativeFilename, read as a Windows
    // program meant it, never the place it was looked for; its bytes that are not UTF-8 escaped ("\xFF").
    QString shownFileName() const;
    // When no file was found and a stored name is not UTF-8, that name with its other bytes escaped
    // ("\xFF"): Qt decodes file names as UTF-8, so such a name cannot be opened. Empty otherwise.
    QString undecodableFileName() const { return mUndecodableFileName; }
    // Whether fileName() is a name the kernel was asked for and did not answer "nothing there" (or a name
    // set since). False only where nothing was found: fileName() is then the stored name where the model
    // names it, read as a Windows program meant it, and shownFileName() the stored name.
    bool isLookedUpAsNamed() const { return mLookedUpAsNamed; }
    // New names for the texture (and its video); written on export.
    void setFileName(const QString& fileName);
    void setRelativeFileName(const QString& relativeFileName);
    bool isRenamed() const { return mRenamed; }
    // Saving with embedded media reads no file for this texture: it keeps the media its document held.
    // For a file that may be no image, such as one a texture of an untrusted model names.
    void withholdMedia() { mMediaWithheld = true; }
    bool isMediaWithheld() const { return mMediaWithheld; }

    double scaleU() const { return mScale[0]; }
    double scaleV() const { return mScale[1]; }
    double translationU() const { return mTranslation[0]; }
    double translationV() const { return mTranslation[1]; }
    double rotationU() const { return mRotation[0]; }
    double rotationV() const { return mRotation[1]; }
    double rotationW() const { return mRotation[2]; }
    int croppingBottom() const { return mCropping[0]; }
    int croppingLeft() const { return mCropping[1]; }
    int croppingTop() const { return mCropping[2]; }
    int croppingRight() const { return mCropping[3]; }
    bool swapUV() const { return mSwapUV; }
    QString uvSet() const { return mUvSet; } // "default" when the file names none
    const Video* video() const { return mVideo; }

    // The texture-like objects connected to this one, through a property or not, in connection order:
    // the bitmaps that a map with no file of its own (3ds Max's colour tweaks and bump maps) holds.
    const QList<TextureSource>& texturesUnder() const { return mTexturesUnder; }
    // The texture-like objects this one is connected to, in connection order: the layered textures,
    // procedural textures and maps that hold it.
    const QList<TextureSource>& texturesAbove() const { return mTexturesAbove; }
    // Whether the document connects the texture to any object at all.
    bool isConnected() const { return mConnected; }
    // A texture that names no file and holds other textures: a map that reads its bitmaps through the
    // mesh's UVs itself.
    bool isMapWithoutFile() const { return mFileName.isEmpty() && !mTexturesUnder.isEmpty(); }
    // The objects that read the texture through UVs (materials, their shader implementations, layered
    // and procedural textures) it is connected to, each once, in connection order; in 6.x documents the
    // materials that the meshes' layers bind it to follow.
    const QList<int64_t>& readers() const { return mReaders; }
    // The texture this one was split from (Scene::splitTexture), or null.
    const FileTexture* splitFrom() const { return mSplitFrom; }

private:
    friend class SceneBuilder;
    friend class SceneWriter;
    friend class Scene;
    QString mName;
    int64_t mId = 0;
    int mObjectIndex = -1;
    QList<int64_t> mReaders;
    const FileTexture* mSplitFrom = nullptr;
    QString mFileName;
    QString mNamedFileName;
    QString mStoredFileName;
    QString mRelativeFileName;
    QString mStoredRelativeFileName;
    QString mUndecodableFileName;
    QString mShownUndecodable; // shownFileName() where the name shown is not UTF-8
    bool mRenamed = false;
    bool mLookedUpAsNamed = true;
    bool mMediaWithheld = false;
    double mScale[2] = {1.0, 1.0};
    double mTranslation[2] = {0.0, 0.0};
    double mRotation[3] = {0.0, 0.0, 0.0};
    int mCropping[4] = {0, 0, 0, 0};
    bool mSwapUV = false;
    QString mUvSet;
    Video* mVideo = nullptr;
    QList<TextureSource> mTexturesUnder;
    QList<TextureSource> mTexturesAbove;
    bool mConnected = false;
};

enum class Encoding
{
    Binary,
    Ascii
};

class Scene
{
public:
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    QString name() const { return mName; }
    QString filePath() const { return mFilePath; }
    int version() const { return mVersion; }
    Encoding encoding() const { return mEncoding; }

    const Node* rootNode() const { return mRoot.get(); }
    // Every node below the root, the root first, children in order (pre-order).
    QList<const Node*> nodesInPreOrder() const;
    const QList<Mesh*>& meshes() const { return mMeshRefs; }
    // Surface materials in file order.
    const QList<Material*>& materials() const { return mMaterialRefs; }
    // File textures in file order.
    const QList<FileTexture*>& fileTextures() const { return mTextureRefs; }
    const QList<Video*>& videos() const { return mVideoRefs; }
    // Problems that did not stop the import (media that could not be extracted, odd references).
    const QStringList& warnings() const { return mWarnings; }

    // Gives the objects among `readers` that the texture is connected to a texture object of their own,
    // written as a copy of the texture's (with a video of its own where it has one) and named as the
    // texture was read until it is renamed: the texture may then be renamed for its other readers alone.
    // Returns the new texture, listed last in fileTextures(); null where none of them is connected to it,
    // and in 6.x documents, which key objects by name and bind textures through each mesh's layers.
    FileTexture* splitTexture(const FileTexture* texture, const QList<int64_t>& readers);

    const doc::Document& document() const { return *mDocument; }
    // The memory the document's read counted against its budget (fbx::Document::loadCost).
    quint64 documentLoadCost() const;

private:
    friend class SceneBuilder;
    friend class SceneWriter;
    Scene();

    QString mName;
    QString mFilePath;
    int mVersion = 0;
    Encoding mEncoding = Encoding::Binary;
    std::unique_ptr<doc::Document> mDocument;
    std::unique_ptr<Node> mRoot;
    std::vector<std::unique_ptr<Node>> mNodes;
    std::vector<std::unique_ptr<Mesh>> mMeshes;
    std::vector<std::unique_ptr<Implementation>> mImplementations;
    std::vector<std::unique_ptr<Material>> mMaterials;
    std::vector<std::unique_ptr<FileTexture>> mTextures;
    std::vector<std::unique_ptr<Video>> mVideos;
    QList<Mesh*> mMeshRefs;
    QList<Material*> mMaterialRefs;
    QList<FileTexture*> mTextureRefs;
    QList<Video*> mVideoRefs;
    QStringList mWarnings;
    int64_t mLargestId = 0; // of the document's objects and of the textures split since
    int mSplits = 0;
};

struct ImportResult
{
    std::unique_ptr<Scene> scene; // null on failure
    QString error;                // why it failed
    qint64 errorOffset = -1;      // the byte offset the failure refers to, or -1
    bool stopped = false;         // the stop check ended the import: nothing is wrong with the file
};

// Reads the FBX file at `path` (binary or ASCII, detected from its bytes) into a scene. Embedded media
// are written into `mediaFolder` (created when missing) under safe, unique names, and the textures
// that use them point at those files; a file an earlier import left there with a medium's name and
// bytes is taken for that medium as it is. With an empty folder nothing is extracted. The stop check (may
// be null) is asked every few thousand records, objects and polygon vertices and every few MiB of
// bytes read or decoded, so that a large file's import ends within moments of a stop request.
ImportResult importScene(const QString& path, const QString& mediaFolder, const IAbortCheck* stop = nullptr);

// Where an import extracts the media a file embeds: asked once, when the first medium with bytes is met,
// so that the folder is chosen (and made) only for a file that embeds some; an empty answer extracts
// nothing.
using MediaFolder = std::function<QString()>;

// importScene, extracting into the folder `mediaFolder` gives when the file embeds media.
ImportResult importScene(const QString& path, const MediaFolder& mediaFolder, const IAbortCheck* stop = nullptr);

struct ExportOptions
{
    bool embedMedia = false;
};

// Writes the scene, with its changed UVs and texture names, to `path` in the encoding and version it was
// read in, through a temporary file that replaces `path` only when complete. With embedMedia each video
// used by a texture carries the bytes of the file the texture names; without, no video carries any.
// Returns false with a reason in `error`. Media that could not be embedded are listed in `warnings`.
bool exportScene(const Scene& scene, const QString& path, const ExportOptions& options, QString* error,
                 QStringList* warnings = nullptr);
// The same into a file the caller opened (and syncs and closes); `path` names it in errors.
bool exportScene(const Scene& scene, int descriptor, const QString& path, const ExportOptions& options, QString* error,
                 QStringList* warnings = nullptr);
// The same document as bytes in memory; nullopt with a reason in `error` on failure.
std::optional<QByteArray> exportSceneToBytes(const Scene& scene, const ExportOptions& options, QString* error,
                                             QStringList* warnings = nullptr);

} // namespace fbxscene

} // namespace vx
