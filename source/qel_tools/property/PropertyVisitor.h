#pragma once

namespace vx {

class PropertyBool;
class PropertyString;
class PropertyInt;
class PropertyUnsignedInt;
class PropertyDouble;
class PropertyPointF;
class PropertySizeF;
class PropertyVector3D;
class PropertyColor;
class PropertyEnum;
class PropertyFilename;
class PropertyCircle;
class PropertyPolygon;
class PropertyRect;
class PropertyByteArray;
class PropertyReference;
class PropertyStringList;
class PropertyList;
class PropertyStruct;
class PropertyPresetCollection;
class PropertyPreset;
class GProject;

// Double dispatch over every kind of property. Leaf visits do nothing by default; structs, presets
// and projects go to visitStruct, lists and preset collections to visitList, so overriding those
// two changes the walk for all container kinds.
class PropertyVisitor
{
public:
    virtual ~PropertyVisitor();

    virtual void visit(PropertyBool* property);
    virtual void visit(PropertyString* property);
    virtual void visit(PropertyInt* property);
    virtual void visit(PropertyUnsignedInt* property);
    virtual void visit(PropertyDouble* property);
    virtual void visit(PropertyPointF* property);
    virtual void visit(PropertySizeF* property);
    virtual void visit(PropertyVector3D* property);
    virtual void visit(PropertyColor* property);
    virtual void visit(PropertyEnum* property);
    virtual void visit(PropertyFilename* property);
    virtual void visit(PropertyCircle* property);
    virtual void visit(PropertyPolygon* property);
    virtual void visit(PropertyRect* property);
    virtual void visit(PropertyByteArray* property);
    virtual void visit(PropertyReference* property);
    virtual void visit(PropertyStringList* property);
    virtual void visit(PropertyList* property);
    virtual void visit(PropertyStruct* property);
    virtual void visit(PropertyPresetCollection* property);
    virtual void visit(PropertyPreset* property);
    virtual void visit(GProject* property);

    // Visits the members in member order; members added during the walk are not visited.
    virtual void visitStruct(PropertyStruct* property);
    // Visits the items in list order, up to the item count taken at the start. Items removed
    // during the walk end it early rather than reading past the end.
    virtual void visitList(PropertyList* property);
};

// Declares the overrides of every visit overload, for visitors that treat each kind of property.
#define VX_PROPERTY_VISITOR_OVERRIDES                                                                                  \
    void visit(PropertyBool* property) override;                                                                       \
    void visit(PropertyString* property) override;                                                                     \
    void visit(PropertyInt* property) override;                                                                        \
    void visit(PropertyUnsignedInt* property) override;                                                                \
    void visit(PropertyDouble* property) override;                                                                     \
    void visit(PropertyPointF* property) override;                                                                     \
    void visit(PropertySizeF* property) override;                                                                      \
    void visit(PropertyVector3D* property) override;                                                                   \
    void visit(PropertyColor* property) override;                                                                      \
    void visit(PropertyEnum* property) override;                                                                       \
    void visit(PropertyFilename* property) override;                                                                   \
    void visit(PropertyCircle* property) override;                                                                     \
    void visit(PropertyPolygon* property) override;                                                                    \
    void visit(PropertyRect* property) override;                                                                       \
    void visit(PropertyByteArray* property) override;                                                                  \
    void visit(PropertyReference* property) override;                                                                  \
    void visit(PropertyStringList* property) override;                                                                 \
    void visit(PropertyList* property) override;                                                                       \
    void visit(PropertyStruct* property) override;                                                                     \
    void visit(PropertyPresetCollection* property) override;                                                           \
    void visit(PropertyPreset* property) override;                                                                     \
    void visit(GProject* property) override;

} // namespace vx
