#pragma once

#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"

#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QStringList>

namespace vx {

class Mesh;

// A bucket: the polygon sets whose texture sets are linked by shared texture files, directly or through
// other sets. A bucket goes onto one sheet whole or not at all. It knows the texture types its sheet
// needs, each with its size relative to the bucket's largest texture, and refuses textures whose sizes
// cannot share a sheet.
class ShapesToPackTogether
{
public:
    // The connected components of the texture sets under "shares a file", in the order of each
    // component's first texture set. Throws Error when a bucket's texture sizes do not fit together.
    static QList<QSharedPointer<ShapesToPackTogether>> buildBuckets(const PolygonsByTextureSet& grouping);

    // Throws Error for textures of one type with different sizes or types of different aspect ratios;
    // the latter names the textures, with their sizes, and the materials and models they come from.
    explicit ShapesToPackTogether(const QList<PolygonSetPtr>& polygonSets);

    // Largest area first.
    QList<PolygonSetPtr> polygonSets() const { return mPolygonSets; }
    QList<TextureSet> textureSets() const { return mTextureSets; }
    TextureTypeSizeRatioList textureTypes() const { return mTextureTypes; }
    QStringList textureFiles(const QString& type) const;
    int indexOfType(const QString& type) const;
    QSize largestTextureSize() const { return mLargestTextureSize; }

    bool isPacked() const { return mPacked; }
    void setPacked(bool packed) { mPacked = packed; }
    // False when any polygon set uses tiling UVs or has a blocked material: its textures are copied,
    // not packed, and its UVs stay.
    bool isPackable() const { return mPackable; }

    quint64 area() const;
    // The names of the bucket's meshes, each mesh once, sorted; equal names of different meshes repeat.
    QStringList meshNames() const;
    // The same meshes, each named with its model file ("Cube in /models/chair.fbx") as every message
    // shows a name, sorted: meshes of one name in several models are told apart.
    QStringList meshNamesInModels() const;

private:
    QList<Mesh*> meshes() const;

    void initPolygonAndTextureSets(const QList<PolygonSetPtr>& polygonSets);
    void initFileNamesAndTypeRatios();

    QList<PolygonSetPtr> mPolygonSets;
    QList<TextureSet> mTextureSets;
    TextureTypeSizeRatioList mTextureTypes;
    QList<QStringList> mFileNamesPerType;
    QSize mLargestTextureSize;
    bool mPacked = false;
    bool mPackable = true;
};

using ShapesToPackTogetherPtr = QSharedPointer<ShapesToPackTogether>;

} // namespace vx
