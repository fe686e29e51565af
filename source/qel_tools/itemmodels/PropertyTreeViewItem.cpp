/*
 * Builds the item tree recursively and keeps each node's rows current. An item hears of changes in
 * two ways: the view rules register it for what its property needs, and it registers itself with
 * every list among its children. Both arrive in observedObjectChanged, which first brings the rows
 * in step and then has the item's own row repainted. Display and editing go straight to the view
 * rules.
 */
#include "qel_tools/itemmodels/PropertyTreeViewItem.h"

#include "qel_tools/itemmodels/PropertyTreeViewModel.h"
#include "qel_tools/itemmodels/PropertyTreeViewSpecification.h"
#include "qel_tools/property/PropertyList.h"

namespace vx {

// The model builds its root item while it is itself being constructed, so the pointer is only
// stored and passed on here, with no call on it.
PropertyTreeViewItem::PropertyTreeViewItem(PropertyTreeViewModel* model, PropertyTreeViewItem* parent,
                                           Property* property, const PropertyTreeViewSpecification* viewRules)
    : mModel(model)
    , mParent(parent)
    , mProperty(property)
    , mViewRules(viewRules)
{
    mViewRules->registerObserver(mProperty, this);
    const QList<Property*> children = mViewRules->childProperties(mProperty);
    for (Property* child : children) {
        if (auto* list = dynamic_cast<PropertyList*>(child)) {
            QList<PropertyTreeViewItem*> items;
            items.reserve(list->count());
            for (int i = 0; i < list->count(); ++i)
                items.append(new PropertyTreeViewItem(mModel, this, list->at(i), mViewRules));
            mChildren.addListProperty(list, items);
            // A list among the children gets no item of its own; its elements are rows of this
            // item, so this item watches it.
            list->registerObserver(this);
        } else {
            mChildren.addSimpleProperty(child, new PropertyTreeViewItem(mModel, this, child, mViewRules));
        }
    }
}

// The container deletes the children; the Observer part then drops every registration of this item.
PropertyTreeViewItem::~PropertyTreeViewItem() = default;

void PropertyTreeViewItem::observedObjectChanged(const Observable* changed)
{
    // The cast gives null when the change did not come from a list; then the rows stay and only
    // the repaint follows.
    mChildren.synchronizeLists(mModel, this, dynamic_cast<const PropertyList*>(changed));
    mModel->dataChanged(this);
}

QVariant PropertyTreeViewItem::displayData(Qt::ItemDataRole role) const
{
    return mViewRules->displayData(mProperty, role);
}

bool PropertyTreeViewItem::setData(const QVariant& value, Qt::ItemDataRole role)
{
    return mViewRules->setData(mProperty, role, value);
}

bool PropertyTreeViewItem::isEditable() const
{
    return mViewRules->isEditable(mProperty);
}

QModelIndex PropertyTreeViewItem::index() const
{
    // Climbs to the root, whose invalid index makes its children top-level rows.
    if (!mParent)
        return {};
    return mModel->index(mParent->childPosition(this), 0, mParent->index());
}

QModelIndex PropertyTreeViewItem::indexOfProperty(const Property* property) const
{
    // A match at the root ends the search with the invalid index, as the root has no row.
    if (mProperty == property)
        return index();
    for (int row = 0; row < childCount(); ++row) {
        const QModelIndex found = childAt(row)->indexOfProperty(property);
        if (found.isValid())
            return found;
    }
    return {};
}

} // namespace vx
