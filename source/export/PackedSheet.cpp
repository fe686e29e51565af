/*
 * Turns a packed sheet's placements and texture types back into pixel sizes, island bounds and
 * source file names. The functions keep no state between calls and only read the sheet. islandUse
 * scales the placements' fractions by what sheetSize gives, and sourceFiles goes through
 * polygonSets, so a source of another kind adds no file name there, though islandUse still
 * measures it.
 */
#include "export/PackedSheet.h"

#include "geometry/Coordinates.h"
#include "geometry/ShapePlacement.h"
#include "geometry/ShapeWithHoles.h"
#include "packing_model/PolygonSet.h"

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace vx {

namespace PackedSheet {

QList<PolygonSetPtr> polygonSets(const PackedTextureSet& sheet)
{
    QList<PolygonSetPtr> sets;
    for (const PackerShapeSourcePtr& source : sheet.polygonSets()) {
        if (PolygonSetPtr set = source.dynamicCast<PolygonSet>())
            sets.append(set);
    }
    return sets;
}

TextureTypeSizeRatio outputType(const PackerTextureType& type)
{
    TextureTypeSizeRatio result(type.type, type.size);
    // A type of 1024 pixels with ratio 0.5 gets a largest size of 2048. A zero, negative, infinite
    // or NaN ratio cannot be divided by usefully, so the type then counts as its own largest.
    if (type.sizeRatio > 0.0 && std::isfinite(type.sizeRatio))
        result.setLargestTextureSize(QSize(int(std::lround(type.size.width() / type.sizeRatio)),
                                           int(std::lround(type.size.height() / type.sizeRatio))));
    else
        result.setLargestTextureSize(type.size);
    return result;
}

QSize sheetSize(const PackedTextureSet& sheet)
{
    QSize size(0, 0);
    // Width and height grow separately: 2048 x 512 and 1024 x 1024 give 2048 x 1024. Without types
    // the size stays 0 x 0.
    for (const PackerTextureType& type : sheet.outputTextureTypes())
        size = size.expandedTo(type.size);
    return size;
}

IslandUse islandUse(const PackedTextureSet& sheet, int margin, const IAbortCheck* abortCheck)
{
    const QSize size = sheetSize(sheet);
    IslandUse use;
    QPoint low;
    QPoint high;
    bool any = false;
    for (const PackerShapeSourcePtr& set : sheet.polygonSets()) {
        const QList<ShapePlacement> placements = sheet.placement(set);
        for (int i = 0; i < set->shapeCount() && i < placements.size(); ++i) {
            const ShapePlacement& placement = placements.at(i);
            const int angle = normalizedQuarterTurn(placement.angle());
            // The scales map a whole texture of the size the shape was packed at onto the sheet.
            QSize packedAt(qRound(placement.uScale() * size.width()), qRound(placement.vScale() * size.height()));
            // The scales run along the sheet's axes, after the turn: 1024 x 512 there was 512 x
            // 1024 when packed.
            if (angle == 90 || angle == 270)
                packedAt.transpose();
            // Rebuilt as the packer was given it, so that a shape too small to cover a pixel counts too.
            const ShapeWithHoles shape = PackerInputShape(set, i, packedAt, abortCheck).shapes().constFirst();
            use.area += shape.area();
            const QPoint position(qRound(placement.uOffset() * size.width()),
                                  qRound(placement.vOffset() * size.height()));
            for (const QPoint& point : shape.polygon()) {
                const QPoint turned = rotatedPointInBox(point, angle, QSize(0, 0)) + position;
                // The first point sets both corners; starting from (0, 0) would stretch the box to
                // the sheet's corner.
                low = any ? QPoint(std::min(low.x(), turned.x()), std::min(low.y(), turned.y())) : turned;
                high = any ? QPoint(std::max(high.x(), turned.x()), std::max(high.y(), turned.y())) : turned;
                any = true;
            }
        }
    }
    if (any) {
        // The size is the plain difference: x from 10 to 50 gives width 40, and a margin of 4 an
        // extent of 54.
        use.bounds = QRect(low, QSize(high.x() - low.x(), high.y() - low.y()));
        use.extent = QSize(high.x() + margin, high.y() + margin);
    }
    return use;
}

QSet<QString> sourceFiles(const PackedTextureSet& sheet)
{
    // A set, so a texture shared by several polygon sets counts once.
    QSet<QString> files;
    for (const PolygonSetPtr& set : polygonSets(sheet)) {
        for (const TextureFileInfo& file : set->textureSet().files())
            files.insert(file.fileName());
    }
    return files;
}

} // namespace PackedSheet

} // namespace vx
