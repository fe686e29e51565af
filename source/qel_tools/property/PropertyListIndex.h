#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

namespace vx {

class Property;
class PropertyList;

// The items of a property list by a key each item gives, for look-ups that would otherwise walk the
// whole list. It is built at the first look-up and again at the first look-up after the list changed in
// a way it was not told of (the list's revision says so): undo, redo, removals, a list read from a file.
// An item its owner appends and reports through added() goes in without a rebuild, so filling a list
// one item at a time costs one pass in all. An item's key must stay as it is while the item is in the
// list. Look-ups may come from any thread while the list does not change.
class PropertyListIndex
{
public:
    using KeyOf = std::function<QString(const Property*)>;

    PropertyListIndex(const PropertyList* list, KeyOf keyOf);
    PropertyListIndex(const PropertyListIndex&) = delete;
    PropertyListIndex& operator=(const PropertyListIndex&) = delete;

    // The last item with the key in list order, or null.
    Property* last(const QString& key) const;
    // The items with the key, in list order.
    QList<Property*> all(const QString& key) const;
    // The list's revision, to be taken just before the owner adds an item and handed to added().
    quint64 revisionBeforeAdd() const;
    // After the owner added `item` (as the last of its key): takes it in, unless the list changed
    // otherwise too, in which case the next look-up rebuilds.
    void added(Property* item, quint64 revisionBefore);
    // How many times the index was built from the whole list.
    int builds() const;

private:
    // With mMutex held.
    void refresh() const;

    const PropertyList* mList;
    KeyOf mKeyOf;
    mutable QMutex mMutex;
    mutable QHash<QString, QList<Property*>> mItems;
    mutable bool mBuilt = false;
    mutable quint64 mRevision = 0;
    mutable int mBuilds = 0;
};

} // namespace vx
