/*
 * Answers lookups on a loaded scene and applies edits to its UVs and texture names. Mesh turns a
 * polygon and corner into a flat corner index, which UvElement resolves to a UV pair through its
 * mapping and reference modes. Out-of-range lookups come back as -1, 0 or false, so callers test
 * results rather than catch errors. Edits change the in-memory objects and raise flags such as
 * mModified, mRemapped and mRenamed. Splitting a texture adds a copy that the scene owns, numbered
 * after the document's own objects.
 */
#include "platform/fbxscene/SceneGraph.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbxscene/DocumentView.h"

#include <algorithm>

namespace vx {

namespace fbxscene {

bool UvElement::directAt(int i, double* u, double* v) const
{
    // UV pairs lie flat in mDirect, so pair 3 is at elements 6 and 7. On failure the outputs are
    // left untouched.
    if (i < 0 || i >= directCount())
        return false;
    *u = mDirect[2 * i];
    *v = mDirect[2 * i + 1];
    return true;
}

bool UvElement::setDirectAt(int i, double u, double v)
{
    if (i < 0 || i >= directCount())
        return false;
    // Every corner whose index resolves to this pair moves with it; to move one corner alone,
    // append a pair and point that corner at it with setIndexAt.
    mDirect[2 * i] = u;
    mDirect[2 * i + 1] = v;
    mModified = true;
    return true;
}

int UvElement::appendDirect(double u, double v)
{
    mDirect.append(u);
    mDirect.append(v);
    mHasDirect = true;
    mModified = true;
    // The new pair's index, ready for setIndexAt; no corner is redirected to it here.
    return directCount() - 1;
}

void UvElement::makePolygonVertexIndexed(const Mesh& mesh)
{
    if (mMapping == MappingMode::ByPolygonVertex && mReference == ReferenceMode::IndexToDirect)
        return;
    // Built aside because uvIndex still reads the old mapping, reference mode and index while the
    // loop runs.
    QVector<int> index;
    for (int p = 0; p < mesh.polygonCount(); ++p) {
        for (int v = 0; v < mesh.polygonSize(p); ++v) {
            const int entry = uvIndex(mesh.polygonVertexIndex(p, v), mesh.polygonVertex(p, v));
            // Corners that resolve to no pair get entry 0, which keeps one index per corner in
            // polygon order.
            index.append(entry < 0 ? 0 : entry);
        }
    }
    mIndex = index;
    mMapping = MappingMode::ByPolygonVertex;
    mReference = ReferenceMode::IndexToDirect;
    mRemapped = true;
    mModified = true;
}

bool UvElement::setIndexAt(int polygonVertexIndex, int directIndex)
{
    // An index can be set per corner only in this layout, so call makePolygonVertexIndexed first
    // for other layouts.
    if (mMapping != MappingMode::ByPolygonVertex || mReference != ReferenceMode::IndexToDirect)
        return false;
    if (polygonVertexIndex < 0 || polygonVertexIndex >= mIndex.size() || directIndex < 0
        || directIndex >= directCount())
        return false;
    mIndex[polygonVertexIndex] = directIndex;
    mRemapped = true;
    mModified = true;
    return true;
}

int UvElement::uvIndex(int polygonVertexIndex, int controlPoint) const
{
    int key;
    if (mMapping == MappingMode::ByPolygonVertex)
        key = polygonVertexIndex;
    else if (mMapping == MappingMode::ByControlPoint)
        key = controlPoint;
    else
        return -1;
    if (key < 0)
        return -1;
    // With Direct the key is itself the pair's index; otherwise it goes through the index array.
    // Corner 5 gives pair 5 in the first case, and pair 2 in the second if entry 5 holds 2.
    const int index = mReference == ReferenceMode::Direct ? key : indexAt(key);
    return index >= 0 && index < directCount() ? index : -1;
}

int Mesh::polygonSize(int polygon) const
{
    if (polygon < 0 || polygon >= polygonCount())
        return 0;
    // mPolygonStart holds one entry more than there are polygons: starts 0, 4, 7 describe a quad
    // and a triangle, and polygon 1 has 7 - 4 = 3 corners.
    return mPolygonStart[polygon + 1] - mPolygonStart[polygon];
}

int Mesh::polygonVertexIndex(int polygon, int vertex) const
{
    // A bad polygon has size 0, so this test rejects it too, before mPolygonStart is read.
    if (vertex < 0 || vertex >= polygonSize(polygon))
        return -1;
    return mPolygonStart[polygon] + vertex;
}

int Mesh::polygonVertex(int polygon, int vertex) const
{
    const int index = polygonVertexIndex(polygon, vertex);
    return index < 0 ? -1 : mPolygonVertices[index];
}

int Mesh::textureUVIndex(int polygon, int vertex) const
{
    if (mUvRefs.isEmpty())
        return -1;
    const int index = polygonVertexIndex(polygon, vertex);
    if (index < 0)
        return -1;
    // Only the first UV element is consulted. Both keys are passed since its mapping decides which
    // one counts.
    return mUvRefs.first()->uvIndex(index, mPolygonVertices[index]);
}

bool Implementation::hasConstant(const QString& name) const
{
    return mConstants.contains(name) || mConstantSources.contains(name);
}

QStringList Implementation::textureConstants() const
{
    QStringList names = mConstantSources.keys();
    // Sorted so that callers get an order that does not depend on the container.
    names.sort();
    return names;
}

bool Material::hasProperty(const QString& name) const
{
    // A property counts as present with either a value of its own or a connected source.
    return mOwnProperties.contains(name) || mSources.contains(name);
}

QStringList Material::textureProperties() const
{
    QStringList names = mSources.keys();
    names.sort();
    return names;
}

const QStringList& Material::textureChannelNames()
{
    static const QStringList names = {
        QStringLiteral("DiffuseColor"),
        QStringLiteral("DiffuseFactor"),
        QStringLiteral("EmissiveColor"),
        QStringLiteral("EmissiveFactor"),
        QStringLiteral("AmbientColor"),
        QStringLiteral("AmbientFactor"),
        QStringLiteral("SpecularColor"),
        QStringLiteral("SpecularFactor"),
        QStringLiteral("ShininessExponent"),
        QStringLiteral("NormalMap"),
        QStringLiteral("Bump"),
        QStringLiteral("TransparentColor"),
        QStringLiteral("TransparencyFactor"),
        QStringLiteral("ReflectionColor"),
        QStringLiteral("ReflectionFactor"),
        QStringLiteral("DisplacementColor"),
        QStringLiteral("VectorDisplacementColor"),
    };
    return names;
}

QString FileTexture::shownFileName() const
{
    // A name set through setFileName wins over the stored ones, since that call sets this flag.
    if (mLookedUpAsNamed)
        return mFileName;
    if (!mShownUndecodable.isEmpty())
        return mShownUndecodable;
    // The relative name serves only when no full one is stored; backslashes are turned on a copy,
    // leaving the stored name as it was.
    const QString stored = mStoredFileName.isEmpty() ? mStoredRelativeFileName : mStoredFileName;
    return QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void FileTexture::setFileName(const QString& fileName)
{
    // The file read may have been found under another name than the stored one (a relative name, a
    // fallback): naming it still rewrites the stored name.
    if (fileName == mFileName && fileName == mStoredFileName)
        return;
    mFileName = fileName;
    mNamedFileName = fileName;
    mStoredFileName = fileName;
    mUndecodableFileName.clear();
    mShownUndecodable.clear();
    // Makes shownFileName return the new name from now on.
    mLookedUpAsNamed = true;
    mRenamed = true;
}

void FileTexture::setRelativeFileName(const QString& relativeFileName)
{
    if (relativeFileName == mRelativeFileName)
        return;
    mRelativeFileName = relativeFileName;
    mRenamed = true;
}

Scene::Scene() = default;
Scene::~Scene() = default;

FileTexture* Scene::splitTexture(const FileTexture* texture, const QList<int64_t>& readers)
{
    // Matched by address before anything is read through the pointer, so a null or foreign texture
    // yields nullptr. The scene must hold a document, as the next step dereferences it.
    const auto owned = std::find_if(mTextures.cbegin(), mTextures.cend(),
                                    [texture](const std::unique_ptr<FileTexture>& t) { return t.get() == texture; });
    const doc::Node* objects = doc::findTop(*mDocument, "Objects");
    // A 6.x document binds textures to materials through each mesh's layers and keys objects by name: a
    // copy has no place there (the model file keeps such a texture group in place instead).
    if (owned == mTextures.cend() || !objects || texture->mObjectIndex < 0 || texture->mSplitFrom || mVersion < 7000)
        return nullptr;
    // Keeps the texture's own reader order and ignores requested ids that do not read it; if none
    // remain, no copy is made.
    QList<int64_t> moved;
    for (const int64_t reader : texture->mReaders) {
        if (readers.contains(reader))
            moved.append(reader);
    }
    if (moved.isEmpty())
        return nullptr;
    auto copy = std::make_unique<FileTexture>(*texture);
    copy->mId = ++mLargestId;
    // The writer appends the copies after the document's objects, in the order they were made.
    copy->mObjectIndex = doc::childCount(*objects) + mSplits++;
    copy->mReaders = moved;
    copy->mSplitFrom = texture;
    // The copy constructor brought over the source's flags, so these are reset for the new object.
    copy->mRenamed = false;
    copy->mMediaWithheld = false;
    // Taken before the move below empties the unique_ptr; the scene keeps ownership of the result.
    FileTexture* made = copy.get();
    mTextureRefs.append(made);
    mTextures.push_back(std::move(copy));
    return made;
}

quint64 Scene::documentLoadCost() const
{
    return mDocument ? mDocument->loadCost() : 0;
}

QList<const Node*> Scene::nodesInPreOrder() const
{
    QList<const Node*> result;
    if (!mRoot)
        return result;
    QList<const Node*> stack{mRoot.get()};
    while (!stack.isEmpty()) {
        const Node* node = stack.takeLast();
        result.append(node);
        // Pushed last to first so that the first child is popped next: a root with children A and
        // B, where A has child C, gives root, A, C, B. The explicit stack keeps deep hierarchies
        // from using up the call stack.
        for (int i = node->children().size() - 1; i >= 0; --i)
            stack.append(node->children().at(i));
    }
    return result;
}

} // namespace fbxscene

} // namespace vx
