/*
 * Gives each leaf kind its acceptVisitor body through one macro, kept out of the header so that
 * the header need not include the visitor.
 */
#include "qel_tools/property/PropertyLeaves.h"

#include "qel_tools/property/PropertyVisitor.h"

// Within each expansion `this` has the leaf's own type, which is what selects the visit overload;
// the repetition is therefore needed.
#define VX_DEFINE_LEAF_VISIT(Class)                                                                                    \
    void Class::acceptVisitor(PropertyVisitor* visitor)                                                                \
    {                                                                                                                  \
        visitor->visit(this);                                                                                          \
    }

namespace vx {

// Each leaf declared in the header needs its line here, or linking fails.
VX_DEFINE_LEAF_VISIT(PropertyBool)
VX_DEFINE_LEAF_VISIT(PropertyString)
VX_DEFINE_LEAF_VISIT(PropertyInt)
VX_DEFINE_LEAF_VISIT(PropertyUnsignedInt)
VX_DEFINE_LEAF_VISIT(PropertyDouble)
VX_DEFINE_LEAF_VISIT(PropertyPointF)
VX_DEFINE_LEAF_VISIT(PropertySizeF)
VX_DEFINE_LEAF_VISIT(PropertyVector3D)
VX_DEFINE_LEAF_VISIT(PropertyColor)
VX_DEFINE_LEAF_VISIT(PropertyFilename)
VX_DEFINE_LEAF_VISIT(PropertyCircle)
VX_DEFINE_LEAF_VISIT(PropertyPolygon)
VX_DEFINE_LEAF_VISIT(PropertyRect)
VX_DEFINE_LEAF_VISIT(PropertyStringList)

#undef VX_DEFINE_LEAF_VISIT

} // namespace vx
