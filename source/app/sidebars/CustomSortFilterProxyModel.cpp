/*
 * Orders two sibling rows by the kind of property behind them when the source model can tell, and
 * by their text otherwise.
 */
#include "app/sidebars/CustomSortFilterProxyModel.h"

#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "qel_tools/itemmodels/PropertyTreeViewModel.h"

namespace vx {

bool CustomSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Both indexes belong to the source model, so they need no mapping. Two materials or two
    // meshes fall through to the name.
    if (const auto* model = dynamic_cast<const PropertyTreeViewModel*>(sourceModel())) {
        Property* l = model->propertyAtIndex(left);
        Property* r = model->propertyAtIndex(right);
        if (dynamic_cast<Material*>(l) && dynamic_cast<Mesh*>(r))
            return true;
        if (dynamic_cast<Mesh*>(l) && dynamic_cast<Material*>(r))
            return false;
    }
    return left.data(Qt::DisplayRole).toString().compare(right.data(Qt::DisplayRole).toString(), Qt::CaseInsensitive)
           < 0;
}

} // namespace vx
