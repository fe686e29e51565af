#include "export/PackedSheet.h"

#include <cmath>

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
    if (type.sizeRatio > 0.0 && std::isfinite(type.sizeRatio))
        result.setLargestTextureSize(QSize(int(std::lround(type.size.width() / type.sizeRatio)),
                                           int(std::lround(type.size.height() / type.sizeRatio))));
    else
        result.setLargestTextureSize(type.size);
    return result;
}

} // namespace PackedSheet
