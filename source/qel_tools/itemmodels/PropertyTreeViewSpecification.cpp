/*
 * Default answers for view rules that only display: no row is editable and writes are refused.
 */
#include "qel_tools/itemmodels/PropertyTreeViewSpecification.h"

namespace vx {

bool PropertyTreeViewSpecification::setData(Property*, Qt::ItemDataRole, const QVariant&) const
{
    return false;
}

bool PropertyTreeViewSpecification::isEditable(Property*) const
{
    return false;
}

PropertyTreeViewSpecification::~PropertyTreeViewSpecification() = default;

} // namespace vx
