#pragma once

#include "qel_tools/itemmodels/ChildPropertyContainer.h"
#include "qel_tools/property/Observable.h"

#include <QModelIndex>
#include <QVariant>
#include <Qt>

namespace vx {

class Property;
class PropertyTreeViewModel;
class PropertyTreeViewSpecification;

// One node of a PropertyTreeViewModel's item tree, showing one property. The constructor builds the
// whole subtree below it from the view rules: list properties among the children are flattened
// into one child per element and watched, so that the rows follow their elements.
class PropertyTreeViewItem : public Observer
{
public:
    PropertyTreeViewItem(PropertyTreeViewModel* model, PropertyTreeViewItem* parent, Property* property,
                         const PropertyTreeViewSpecification* viewRules);
    ~PropertyTreeViewItem() override;

    void observedObjectChanged(const Observable* changed) override;

    QVariant displayData(Qt::ItemDataRole role) const;
    bool setData(const QVariant& value, Qt::ItemDataRole role);
    bool isEditable() const;

    // The invalid index for the root item.
    QModelIndex index() const;
    // This item or the first below it, depth first, that shows the property; else the invalid index.
    QModelIndex indexOfProperty(const Property* property) const;

    PropertyTreeViewItem* parent() const { return mParent; }
    int childCount() const { return mChildren.childCount(); }
    PropertyTreeViewItem* childAt(int row) const { return mChildren.childAt(row); }
    int childPosition(const PropertyTreeViewItem* child) const { return mChildren.childPosition(child); }
    Property* property() const { return mProperty; }
    const PropertyTreeViewSpecification* treeSpecification() const { return mViewRules; }

private:
    PropertyTreeViewModel* mModel;
    PropertyTreeViewItem* mParent;
    Property* mProperty;
    ChildPropertyContainer mChildren;
    const PropertyTreeViewSpecification* mViewRules;
};

} // namespace vx
