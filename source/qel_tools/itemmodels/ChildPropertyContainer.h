#pragma once

#include <QList>

namespace vx {

class Property;
class PropertyList;
class PropertyTreeViewItem;
class PropertyTreeViewModel;

// The child items of one tree item, in groups: group 0 holds the items of the plain child
// properties, group k+1 the items of the elements of the k-th list property, in list order. Rows
// count across the groups in group order, so plain children always come first. The container owns
// every item of every group.
class ChildPropertyContainer
{
public:
    ChildPropertyContainer();
    ~ChildPropertyContainer();
    ChildPropertyContainer(const ChildPropertyContainer&) = delete;
    ChildPropertyContainer& operator=(const ChildPropertyContainer&) = delete;

    void addSimpleProperty(Property* property, PropertyTreeViewItem* item);
    void addListProperty(PropertyList* list, QList<PropertyTreeViewItem*> items);

    int childCount() const;
    // Null for a position outside 0 to childCount() - 1.
    PropertyTreeViewItem* childAt(int position) const;
    // -1 when no group holds the item.
    int childPosition(const PropertyTreeViewItem* item) const;

    // Brings the group of the list in step with the list's current elements, announcing the row
    // changes to the model: one move when exactly one element moved, else the differing range is
    // removed and inserted again. A null list, or one this container does not show, changes nothing.
    void synchronizeLists(PropertyTreeViewModel* model, PropertyTreeViewItem* parentItem, const PropertyList* list);

    // True when the group differs from the list by one element taken out and put in elsewhere; `from`
    // is its old position and `to` the destination counted before the move.
    static bool onlyOneItemMoved(const PropertyList* list, const QList<PropertyTreeViewItem*>& items, int& from,
                                 int& to);
    // The range that differs between group and list after their common prefix and suffix: old items
    // first..lastOld go, elements first..lastNew come (an empty range has last < first).
    static void findListChanges(const PropertyList* list, const QList<PropertyTreeViewItem*>& items, int& first,
                                int& lastOld, int& lastNew);
    // True when first > last, or when list element k is the property of item k + shift for every k
    // from first to last.
    static bool subListIsEqual(const PropertyList* list, const QList<PropertyTreeViewItem*>& items, int first, int last,
                               int shift);

private:
    QList<QList<PropertyTreeViewItem*>> mGroups;
    QList<const PropertyList*> mLists;
};

} // namespace vx
