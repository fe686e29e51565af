#pragma once

#include <QList>
#include <QVariant>
#include <Qt>

namespace vx {

class Observer;
class Property;

// What a PropertyTreeViewModel shows of a property tree: the children of each property, the data of
// each row, and what each row must hear about to stay current. One set of view rules serves all items of
// a model; it is not owned by them and must outlive them.
class PropertyTreeViewSpecification
{
public:
    virtual QList<Property*> childProperties(Property* property) const = 0;
    virtual QVariant displayData(Property* property, Qt::ItemDataRole role) const = 0;
    // Called once for every new tree item with its property.
    virtual void registerObserver(Property* property, Observer* observer) const = 0;
    // Refuses by default.
    virtual bool setData(Property* property, Qt::ItemDataRole role, const QVariant& value) const;
    virtual bool isEditable(Property* property) const;
    virtual ~PropertyTreeViewSpecification();
};

} // namespace vx
