#pragma once

#include "qel_tools/itemmodels/PropertyTreeViewSpecification.h"

namespace vx {

// What the model tree shows of a project: its model files as top-level rows, each loaded one with the
// materials and then the meshes of its scene. Rows show a name, an icon and a text colour; blocked
// nodes (left out of packing) show the error icon and red text. Nothing can be edited.
//
// The rows watch nothing themselves: what they show is read again whenever a view asks. Only the
// project's "model_files" list is followed, by the tree items themselves.
class FileTreeSpec : public PropertyTreeViewSpecification
{
public:
    QList<Property*> childProperties(Property* property) const override;
    QVariant displayData(Property* property, Qt::ItemDataRole role) const override;
    void registerObserver(Property* property, Observer* observer) const override;
};

} // namespace vx
