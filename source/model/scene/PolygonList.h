#pragma once

#include "geometry/GPolygon.h"
#include "model/scene/SceneNode.h"

#include <QList>
#include <QPolygonF>
#include <QSize>

namespace vx {

class IAbortCheck;
class Material;
class ShapePlacement;

// The UV polygons of one mesh that use one material, in one UV set. Points are (u, 1 - v) of the file,
// so y grows downwards like image rows.
class PolygonList : public SceneNode
{
public:
    explicit PolygonList(SceneNode* parent);

    virtual QList<QPolygonF> polygons() const = 0;
    virtual Material* material() const = 0;
    virtual QString uvSet() const = 0;
    // Moves polygon `index` (0 <= index < polygons().size()) to its place in a packed atlas and writes
    // it back to the model.
    virtual void updatePolygon(int index, const ShapePlacement& placement) = 0;
    // Keeps the UV entries these polygons read as they are: a polygon of the mesh moved afterwards gives
    // the vertices it shares with them entries of its own. Lists that store no shared entries do nothing.
    virtual void keepUvs() { }
    // The index in the mesh of polygon `index` of the list, by which a message names the face: a list
    // holds the polygons of one material, so its own positions name other faces of a mesh of several.
    // The index itself for a list that holds the mesh's polygons in the mesh's order.
    virtual int meshPolygonIndex(int index) const;
    // Whether the polygons leave the texture (some coordinate below 0 or above 1), or hold values
    // that cannot be placed on a texture at all (not finite, or beyond the packable range): such a
    // list is not packed, its textures are copied as they are.
    virtual bool usesTiling() const;

    // The polygons in pixels of a texture of that size, rounded half away from zero. Throws Error for
    // a coordinate outside the integer geometry's range (only lists that use tiling can have one).
    QList<GPolygon> pixelPolygons(const QSize& size) const;
    // The same, asking the abort check (may be null; AbortedError) every few thousand polygons: a model
    // of millions of faces takes seconds.
    QList<GPolygon> pixelPolygons(const QSize& size, const IAbortCheck* abortCheck) const;
};

} // namespace vx
