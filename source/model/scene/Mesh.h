#pragma once

#include "model/scene/SceneNode.h"

#include <QList>

namespace vx {

class Material;
class PolygonList;

// One mesh of a scene: the scene's materials it uses and, for each that owns polygons, one list of
// UV polygons. A mesh blocked for its UV sets or its material mapping has no polygon lists.
class Mesh : public SceneNode
{
public:
    explicit Mesh(SceneNode* parent);

    Mesh* mesh() override { return this; }
    bool hasBlockedChildren() const override;

    virtual QString name() const = 0;
    virtual QList<Material*> materials() const = 0;
    virtual QList<PolygonList*> polygonLists() const = 0;
    virtual QStringList uvSetNames() const = 0;
    // Whether the model file keeps the mesh once loaded: one with polygons to pack, or a blocked one, kept
    // so that its messages can be shown.
    bool isKept() const { return !polygonLists().isEmpty() || isBlocked(); }
};

} // namespace vx
