#pragma once

#include "geometry/ShapePlacement.h"
#include "packer/PolyPacker.h"
#include "packer/PolySprite.h"
#include "packer/SheetPackerInput.h"

#include <QHash>
#include <QList>
#include <QSize>

namespace vx {

// The sprite of one merged shape of a polygon set, as the polygon packer places it: the shape rendered
// and re-traced at the texture size it is packed at.
class PackerInputShape : public PolySprite
{
public:
    // The abort check (may be null) is asked while the shape is made (AbortedError).
    PackerInputShape(const PackerShapeSourcePtr& polygonSet, int shapeIndex, const QSize& textureSize,
                     const IAbortCheck* abortCheck = nullptr);

    ShapeList shapes() const override;
    int extrude() const override { return 0; }
    // The pixel box of the outer outline: left and top the smallest coordinates, width and height the
    // extents, so the box covers exactly the pixels between the outline's grid lines.
    QRect sourceRect() const override;

    PackerShapeSourcePtr polgonSet() const { return mPolygonSet; }
    int shapeIndex() const { return mShapeIndex; }
    // The texture size the shape was rendered at; texels are copied to the sheet at this scale.
    QSize textureSize() const { return mTextureSize; }
    const ShapeWithHoles& shape() const { return mShape; }

private:
    PackerShapeSourcePtr mPolygonSet;
    int mShapeIndex;
    ShapeWithHoles mShape;
    QSize mTextureSize;
};

// The pixels of a texture of `textureSize` that a shape with the given extent in the UV grid (of
// `gridSize` units per texture side) lies on, at least one.
QRect pixelBox(const QRect& gridBounds, int gridSize, const QSize& textureSize);

// Where one placed shape landed on its sheet, in sheet coordinates from 0 to 1: a UV point (u, v) goes to
// (uOffset + uScale * a, vOffset + vScale * b), with (a, b) = (u, v) turned about the origin by the angle
// ((u, v), (-v, u), (-u, -v), (v, -u) for 0, 90, 180, 270 degrees).
ShapePlacement placementOf(const PolyPacker::PlacedSprite& placed, const QSize& sheet);

// One finished sheet: the polygon sets on it (in the order their first shape was placed), one placement
// per shape of each, and the sheet's output texture types with their pixel sizes.
class PackedTextureSet
{
public:
    PackedTextureSet() = default;
    PackedTextureSet(const QList<PolyPacker::PlacedSprite>& placed, const PackerTextureTypes& outputTextureTypes,
                     const QSize& sheet);

    QList<ShapePlacement>& getOrInitPlacement(const PackerShapeSourcePtr& polygonSet);
    // Empty for a set that has no shape on this sheet.
    QList<ShapePlacement> placement(const PackerShapeSourcePtr& polygonSet) const;
    QList<PackerShapeSourcePtr> polygonSets() const { return mPolygonSets; }
    PackerTextureTypes outputTextureTypes() const { return mOutputTextureTypes; }

private:
    QList<PackerShapeSourcePtr> mPolygonSets;
    QHash<PackerShapeSource*, QList<ShapePlacement>> mPlacements;
    PackerTextureTypes mOutputTextureTypes;
};

} // namespace vx
