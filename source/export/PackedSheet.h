#pragma once

#include "packer/PackerInputShape.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"

#include <QList>

// The export's view of a packed sheet: the sheet packer knows its shape sources only through their
// packing interface; the export needs them back as the run's polygon sets.
namespace PackedSheet {

// The sheet's polygon sets in placing order; sources that are not polygon sets are left out.
QList<PolygonSetPtr> polygonSets(const PackedTextureSet& sheet);
// One output texture type of a sheet with its pixel size; its largest texture is the sheet, so that
// the size ratio (which scales the edge extrusion) is the type's share of the sheet.
TextureTypeSizeRatio outputType(const PackerTextureType& type);

} // namespace PackedSheet
