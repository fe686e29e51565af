/*
 * Keeps the children of one tree node in groups and translates between flat row numbers and places
 * inside a group. When a list has changed, synchronizeLists finds its group, tries to explain the
 * difference as a single move, and otherwise replaces the differing range. Each edit of a group
 * stands between the model's begin and end calls. The comparing helpers are static and change
 * neither list nor group.
 */
#include "qel_tools/itemmodels/ChildPropertyContainer.h"

#include "qel_tools/itemmodels/PropertyTreeViewItem.h"
#include "qel_tools/itemmodels/PropertyTreeViewModel.h"
#include "qel_tools/property/PropertyList.h"

#include <algorithm>

namespace vx {

namespace {

// Elements are compared by identity: an element equals an item when it is the very property shown.
bool shows(const PropertyList* list, int element, const QList<PropertyTreeViewItem*>& items, int item)
{
    return list->at(element) == items.at(item)->property();
}

} // namespace

// Group 0 exists from the start, so mGroups has one entry more than mLists; the k + 1 in
// synchronizeLists rests on that.
ChildPropertyContainer::ChildPropertyContainer()
    : mGroups(1)
{
}

ChildPropertyContainer::~ChildPropertyContainer()
{
    // Deleting an item destroys its own container too, so the whole subtree goes.
    for (const QList<PropertyTreeViewItem*>& group : std::as_const(mGroups))
        qDeleteAll(group);
}

void ChildPropertyContainer::addSimpleProperty(Property*, PropertyTreeViewItem* item)
{
    mGroups.first().append(item);
}

void ChildPropertyContainer::addListProperty(PropertyList* list, QList<PropertyTreeViewItem*> items)
{
    // Both appends belong together: list k must keep its items in group k + 1, even when it has no
    // elements yet.
    mGroups.append(items);
    mLists.append(list);
}

int ChildPropertyContainer::childCount() const
{
    int count = 0;
    for (const QList<PropertyTreeViewItem*>& group : mGroups)
        count += int(group.size());
    return count;
}

PropertyTreeViewItem* ChildPropertyContainer::childAt(int position) const
{
    if (position < 0)
        return nullptr;
    for (const QList<PropertyTreeViewItem*>& group : mGroups) {
        if (position < group.size())
            return group.at(position);
        // With groups of 2 and 3 items, position 3 passes the first group, becomes 1 and finds the
        // second item of the second group.
        position -= int(group.size());
    }
    return nullptr;
}

int ChildPropertyContainer::childPosition(const PropertyTreeViewItem* item) const
{
    int offset = 0;
    for (const QList<PropertyTreeViewItem*>& group : mGroups) {
        const qsizetype index = group.indexOf(item);
        if (index >= 0)
            return offset + int(index);
        offset += int(group.size());
    }
    return -1;
}

void ChildPropertyContainer::synchronizeLists(PropertyTreeViewModel* model, PropertyTreeViewItem* parentItem,
                                              const PropertyList* list)
{
    if (!list)
        return;
    const qsizetype k = mLists.indexOf(list);
    if (k < 0)
        return;
    // A reference, so that the edits below reach the stored group and not a copy.
    QList<PropertyTreeViewItem*>& group = mGroups[k + 1];
    int offset = 0;
    // Groups 0 to k are the ones in front of group k + 1. With sizes 2 and 3 before it, the
    // group's first row is 5.
    for (qsizetype g = 0; g <= k; ++g)
        offset += int(mGroups.at(g).size());

    int from = 0;
    int to = 0;
    if (onlyOneItemMoved(list, group, from, to)) {
        model->beginMoveRow(parentItem, offset + from, offset + to);
        PropertyTreeViewItem* moved = group.takeAt(from);
        // Taking the item out shifts everything behind it. Moving A in A B C to the end gives from
        // 0 and to 3, so it is inserted at 2; a move to the front needs no correction.
        group.insert(to < from ? to : to - 1, moved);
        model->endMoveRow();
        return;
    }

    int first = 0;
    int lastOld = 0;
    int lastNew = 0;
    findListChanges(list, group, first, lastOld, lastNew);
    // Removal comes first, because lastOld counts in the old group and lastNew in the new list.
    if (first <= lastOld) {
        model->beginRemoveRows(parentItem, offset + first, offset + lastOld);
        for (int i = first; i <= lastOld; ++i)
            delete group.takeAt(first);
        model->endRemoveRows();
    }
    if (first <= lastNew) {
        model->beginInsertRows(parentItem, offset + first, offset + lastNew);
        for (int p = first; p <= lastNew; ++p)
            group.insert(p, new PropertyTreeViewItem(model, parentItem, list->at(p), parentItem->treeSpecification()));
        model->endInsertRows();
    }
}

bool ChildPropertyContainer::onlyOneItemMoved(const PropertyList* list, const QList<PropertyTreeViewItem*>& items,
                                              int& from, int& to)
{
    const int n = list->count();
    // A move keeps the number of elements and needs at least two of them.
    if (items.size() != n || n < 2)
        return false;
    int i = 0;
    while (i < n && shows(list, i, items, i))
        ++i;
    if (i == n)
        return false;
    // No lower bound is needed: the mismatch found at i stops j there at the latest.
    int j = n - 1;
    while (shows(list, j, items, j))
        --j;
    // One differing place means a replaced element, not a move.
    if (i == j)
        return false;
    // Towards the front: item j now stands at i, items i..j-1 moved one down.
    if (shows(list, i, items, j) && subListIsEqual(list, items, i + 1, j, -1)) {
        // For items A B C D and list D A B C, i is 0 and j is 3, giving from 3 and to 0. Two
        // swapped neighbours fit both tests and are reported as this one.
        from = j;
        to = i;
        return true;
    }
    // Towards the end: item i now stands at j, items i+1..j moved one up.
    if (shows(list, j, items, i) && subListIsEqual(list, items, i, j - 1, 1)) {
        from = i;
        to = j + 1;
        return true;
    }
    return false;
}

void ChildPropertyContainer::findListChanges(const PropertyList* list, const QList<PropertyTreeViewItem*>& items,
                                             int& first, int& lastOld, int& lastNew)
{
    const int size = int(items.size());
    const int count = list->count();
    const int m = std::min(size, count);
    first = 0;
    while (first < m && shows(list, first, items, first))
        ++first;
    int suffix = 0;
    // The bound keeps the suffix from overlapping the prefix. For items A A and list A the prefix
    // takes the only element, the suffix stays 0, and just old item 1 goes.
    while (suffix < m - first && shows(list, count - 1 - suffix, items, size - 1 - suffix))
        ++suffix;
    // For items A C and list A B C, prefix and suffix are both 1: lastOld is 0, so nothing goes,
    // and lastNew is 1, so B comes.
    lastOld = size - suffix - 1;
    lastNew = count - suffix - 1;
}

bool ChildPropertyContainer::subListIsEqual(const PropertyList* list, const QList<PropertyTreeViewItem*>& items,
                                            int first, int last, int shift)
{
    for (int k = first; k <= last; ++k) {
        if (k < 0 || k >= list->count() || k + shift < 0 || k + shift >= items.size()
            || !shows(list, k, items, k + shift))
            return false;
    }
    return true;
}

} // namespace vx
