#pragma once

#include "packer/PackerInputShape.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QSize>

namespace vx {

// The export's view of a packed sheet: the sheet packer knows its shape sources only through their
// packing interface; the export needs them back as the run's polygon sets.
namespace PackedSheet {

// The sheet's polygon sets in placing order; sources that are not polygon sets are left out.
QList<PolygonSetPtr> polygonSets(const PackedTextureSet& sheet);
// One output texture type of a sheet with its pixel size; its largest texture is the sheet, so that
// the size ratio (which scales the edge extrusion) is the type's share of the sheet.
TextureTypeSizeRatio outputType(const PackerTextureType& type);

// The sheet's size in pixels: that of its largest output texture, whose size ratio is 1.
QSize sheetSize(const PackedTextureSet& sheet);

// What the islands of a sheet take on it, in sheet pixels: their area as packed, the box of their
// outlines (left and top the smallest coordinates, width and height up to the largest), and the box from
// the sheet's top-left corner that holds them with `margin` pixels beyond the rightmost and the lowest
// one. With the mesh distance as the margin that is the box the sheet's power-of-two size rounds up.
// A sheet without islands gives a null box and an extent of 0 x 0. A shape the packer was not given at
// that size is made again, asking the abort check (may be null) as the run does (AbortedError).
struct IslandUse
{
    double area = 0.0;
    QRect bounds;
    QSize extent{0, 0};
};
IslandUse islandUse(const PackedTextureSet& sheet, int margin, const IAbortCheck* abortCheck = nullptr);

// The file names of the distinct source textures whose islands are on the sheet.
QSet<QString> sourceFiles(const PackedTextureSet& sheet);

} // namespace PackedSheet

} // namespace vx
