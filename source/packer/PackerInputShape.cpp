#include "packer/PackerInputShape.h"

#include <cmath>

namespace vx {

namespace {

// floor(a * b / c) and ceil(a * b / c) for non-negative c, in 64 bits.
qint64 floorMulDiv(qint64 a, qint64 b, qint64 c)
{
    const qint64 n = a * b;
    return n >= 0 ? n / c : -((-n + c - 1) / c);
}

qint64 ceilMulDiv(qint64 a, qint64 b, qint64 c)
{
    return -floorMulDiv(-a, b, c);
}

// The box a shape too small to survive rendering is given: it still needs a place on the sheet, or its
// bucket could never be packed and the run would blame the maximum texture size.
ShapeWithHoles pixelBoxShape(const QRect& gridBounds, int gridSize, const QSize& textureSize)
{
    const QRect box = pixelBox(gridBounds, gridSize, textureSize);
    const int right = box.left() + box.width();
    const int bottom = box.top() + box.height();
    const GPolygon outline{QPoint(box.left(), box.top()), QPoint(right, box.top()), QPoint(right, bottom),
                           QPoint(box.left(), bottom)};
    return ShapeWithHoles(outline, {}, textureSize);
}

} // namespace

QRect pixelBox(const QRect& gridBounds, int gridSize, const QSize& textureSize)
{
    const qint64 grid = qMax(1, gridSize);
    const qint64 left = floorMulDiv(gridBounds.left(), textureSize.width(), grid);
    const qint64 top = floorMulDiv(gridBounds.top(), textureSize.height(), grid);
    const qint64 right = qMax(left + 1, ceilMulDiv(gridBounds.right(), textureSize.width(), grid));
    const qint64 bottom = qMax(top + 1, ceilMulDiv(gridBounds.bottom(), textureSize.height(), grid));
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

PackerInputShape::PackerInputShape(const PackerShapeSourcePtr& polygonSet, int shapeIndex, const QSize& textureSize,
                                   const IAbortCheck* abortCheck)
    : mPolygonSet(polygonSet)
    , mShapeIndex(shapeIndex)
    , mTextureSize(textureSize)
{
    mShape = polygonSet->pixelShape(shapeIndex, textureSize, abortCheck);
    if (mShape.polygon().isEmpty())
        mShape = pixelBoxShape(polygonSet->gridBounds(shapeIndex), polygonSet->gridSize(), textureSize);
}

ShapeList PackerInputShape::shapes() const
{
    return ShapeList(QList<ShapeWithHoles>{mShape});
}

QRect PackerInputShape::sourceRect() const
{
    return mShape.polygon().boundingRect().adjusted(0, 0, -1, -1);
}

ShapePlacement placementOf(const PolyPacker::PlacedSprite& placed, const QSize& sheet)
{
    const double uOffset = double(placed.position().x()) / sheet.width();
    const double vOffset = double(placed.position().y()) / sheet.height();
    const int angle = placed.angle();
    // The shape's texels are copied at the size it was packed at, which differs from its own largest
    // texture when its bucket or sheet holds a larger texture of a type the shape's set lacks: the UVs
    // must follow that size, or they would cover only part of the copied texels.
    const auto* shape = static_cast<const PackerInputShape*>(placed.sprite());
    const QSize l = shape->textureSize();
    if (angle == 90 || angle == 270)
        return ShapePlacement(uOffset, vOffset, double(l.height()) / sheet.width(), double(l.width()) / sheet.height(),
                              angle);
    return ShapePlacement(uOffset, vOffset, double(l.width()) / sheet.width(), double(l.height()) / sheet.height(),
                          angle);
}

PackedTextureSet::PackedTextureSet(const QList<PolyPacker::PlacedSprite>& placed,
                                   const PackerTextureTypes& outputTextureTypes, const QSize& sheet)
    : mOutputTextureTypes(outputTextureTypes)
{
    for (const PolyPacker::PlacedSprite& sprite : placed) {
        const auto* shape = static_cast<const PackerInputShape*>(sprite.sprite());
        QList<ShapePlacement>& list = getOrInitPlacement(shape->polgonSet());
        if (shape->shapeIndex() >= 0 && shape->shapeIndex() < list.size())
            list[shape->shapeIndex()] = placementOf(sprite, sheet);
    }
}

QList<ShapePlacement>& PackedTextureSet::getOrInitPlacement(const PackerShapeSourcePtr& polygonSet)
{
    QList<ShapePlacement>& list = mPlacements[polygonSet.data()];
    if (list.isEmpty()) {
        mPolygonSets.append(polygonSet);
        list.resize(polygonSet->shapeCount());
    }
    return list;
}

QList<ShapePlacement> PackedTextureSet::placement(const PackerShapeSourcePtr& polygonSet) const
{
    return mPlacements.value(polygonSet.data());
}

} // namespace vx
