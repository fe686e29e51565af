/*
 * Holds an ordered list of shared items and moves a revision number with each change. Undoable
 * operations edit a copy of the list and pass it to pushValue, which hands the old and new lists
 * to the undo stack, or assigns directly when there is none. Additions without undo edit the list
 * in place. Assignments and in-place additions both end in valueChanged, which raises the revision
 * and then announces.
 */
#include "qel_tools/property/PropertyList.h"

#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/property/PropertyVisitor.h"

#include <algorithm>

namespace vx {

namespace {
// Each list counts its changes from a base of its own, 2^32 apart from any other list's.
quint64 newRevisionBase()
{
    // fetch_add returns the count before the addition, so the first list starts at 1 << 32 =
    // 4294967296 and the second at 8589934592. Ranges stay apart as long as one list changes fewer
    // than 2^32 times. Relaxed order is enough because only uniqueness matters.
    static std::atomic<quint64> lists{0};
    return (lists.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}
} // namespace

PropertyList::PropertyList(GProject* project, const QString& name, bool sorted)
    : Property(project, name)
    , mSorted(sorted)
    , mRevision(newRevisionBase())
{
}

PropertyList::~PropertyList()
{
    // Release the entries in list order, before the Property part goes.
    while (!mValue.isEmpty())
        mValue.removeFirst();
}

void PropertyList::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

// With all items equal, a sorted list that keeps this version appends at the end, and sort leaves
// its order alone.
bool PropertyList::lessThan(QSharedPointer<Property>, QSharedPointer<Property>) const
{
    return false;
}

// The bisection needs items already in lessThan order. In a list ordered 1, 3, 3, 5 a new 3 goes
// to index 3, behind its equals. After setValue with some other order the place is arbitrary until
// sort runs.
void PropertyList::insertElement(Items& items, const QSharedPointer<Property>& item) const
{
    if (!mSorted) {
        items.append(item);
        return;
    }
    // After every entry that is not greater, so equal items keep their insertion order.
    const auto place = std::upper_bound(
        items.cbegin(), items.cend(), item,
        [this](const QSharedPointer<Property>& a, const QSharedPointer<Property>& b) { return lessThan(a, b); });
    items.insert(place, item);
}

void PropertyList::sortItems(Items& items) const
{
    std::stable_sort(
        items.begin(), items.end(),
        [this](const QSharedPointer<Property>& a, const QSharedPointer<Property>& b) { return lessThan(a, b); });
}

void PropertyList::pushValue(const Items& newValue, const QString& undoText)
{
    if (GUndoStack* stack = undoStack()) {
        stack->push(this, &PropertyList::setValueWithoutUndoAndAnnounceChange, mValue, newValue, undoText, false, true);
    } else if (newValue != mValue) {
        // The comparison above is of pointers, not item contents: the same items in the same order
        // cause no change and no announcement here.
        setValueWithoutUndoAndAnnounceChange(newValue);
    }
}

// Takes ownership of the raw pointer. An item already held by a shared pointer must go through
// addShared, or two owners would each delete it.
void PropertyList::add(Property* item, const QString& undoText)
{
    Items items = mValue;
    insertElement(items, QSharedPointer<Property>(item));
    pushValue(items, undoText);
}

void PropertyList::addShared(QSharedPointer<Property> item, const QString& undoText)
{
    Items items = mValue;
    insertElement(items, item);
    pushValue(items, undoText);
}

void PropertyList::addWithoutUndo(Property* item)
{
    addWithoutUndoUnchecked(item);
}

void PropertyList::addSharedWithoutUndo(QSharedPointer<Property> item)
{
    addSharedWithoutUndoUnchecked(item);
}

void PropertyList::addWithoutUndoUnchecked(Property* item)
{
    addSharedWithoutUndoUnchecked(QSharedPointer<Property>(item));
}

void PropertyList::addSharedWithoutUndoUnchecked(const QSharedPointer<Property>& item)
{
    insertElement(mValue, item);
    valueChanged();
}

void PropertyList::remove(Property* item, const QString& undoText)
{
    Items items = mValue;
    // Entries are matched by address, so an equal but distinct item stays.
    items.removeIf([item](const QSharedPointer<Property>& entry) { return entry.data() == item; });
    pushValue(items, undoText);
}

void PropertyList::remove(int index, const QString& undoText)
{
    if (index < 0 || index >= count())
        return;
    Items items = mValue;
    items.removeAt(index);
    pushValue(items, undoText);
}

void PropertyList::removeWithoutUndo(int index)
{
    if (index < 0 || index >= count())
        return;
    Items items = mValue;
    items.removeAt(index);
    setValueWithoutUndoAndAnnounceChange(items);
}

void PropertyList::clear(const QString& undoText)
{
    pushValue(Items(), undoText);
}

void PropertyList::sort()
{
    Items items = mValue;
    sortItems(items);
    pushValue(items, QStringLiteral("sort list"));
}

void PropertyList::setValue(const Items& items, const QString& undoText)
{
    pushValue(items, undoText);
}

// Also the setter given to the undo stack, so it must not push a command itself.
void PropertyList::setValueWithoutUndoAndAnnounceChange(const Items& items)
{
    mValue = items;
    valueChanged();
}

void PropertyList::valueChanged()
{
    // Raised before the announcement, so an observer that looks something up in an index over this
    // list already sees the new revision.
    mRevision.fetch_add(1, std::memory_order_acq_rel);
    announceChange();
}

Property* PropertyList::at(int index) const
{
    return sharedAt(index).data();
}

QSharedPointer<Property> PropertyList::sharedAt(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return mValue.at(index);
}

Property* PropertyList::findByName(const QString& name, const std::function<QString(Property*)>& naming)
{
    if (!mSorted) {
        for (const QSharedPointer<Property>& item : std::as_const(mValue)) {
            if (naming(item.data()) == name)
                return item.data();
        }
        return nullptr;
    }
    // Finds the first item whose name is not less than the wanted one. With names a, c, c, d, "c"
    // gives index 1; "b" also lands there, and the equality test below turns that into null.
    const auto place = std::lower_bound(mValue.cbegin(), mValue.cend(), name,
                                        [&naming](const QSharedPointer<Property>& item, const QString& wanted) {
                                            return naming(item.data()) < wanted;
                                        });
    if (place != mValue.cend() && naming(place->data()) == name)
        return place->data();
    return nullptr;
}

} // namespace vx
