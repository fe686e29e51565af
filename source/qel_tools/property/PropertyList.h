#pragma once

#include "qel_tools/core/Error.h"
#include "qel_tools/property/Property.h"

#include <QCoreApplication>
#include <QList>
#include <QSharedPointer>

#include <atomic>
#include <functional>

namespace vx {

// A property whose value is an ordered list of items held by shared pointers. Every change replaces
// the whole value: undoable changes push one non-mergeable command holding the old and the new list;
// the WithoutUndo forms assign at once. Either way the list announces one change of itself.
//
// Index arguments: at, sharedAt, remove(int) and removeWithoutUndo take an index from 0 to count()-1.
// An index outside that range is tolerated: at and sharedAt return null, the removals do nothing.
// Items handed to the add operations must not be null.
class PropertyList : public Property
{
public:
    using Items = QList<QSharedPointer<Property>>;

    PropertyList(GProject* project, const QString& name, bool sorted = false);
    ~PropertyList() override;

    void acceptVisitor(PropertyVisitor* visitor) override;
    virtual void add(Property* item, const QString& undoText);
    virtual void addShared(QSharedPointer<Property> item, const QString& undoText);
    virtual void addWithoutUndo(Property* item);
    virtual void addSharedWithoutUndo(QSharedPointer<Property> item);
    // The list's order; a plain list has none (no item is less than another).
    virtual bool lessThan(QSharedPointer<Property> a, QSharedPointer<Property> b) const;

    // Removes every entry holding the item, in one step.
    void remove(Property* item, const QString& undoText);
    void remove(int index, const QString& undoText);
    void removeWithoutUndo(int index);
    void clear(const QString& undoText);
    // Reorders by lessThan, keeping equal items in their order; undo text "sort list".
    void sort();
    // Takes the given order as it is, also in a sorted list.
    void setValue(const Items& items, const QString& undoText);
    void setValueWithoutUndoAndAnnounceChange(const Items& items);

    Items value() const { return mValue; }
    int count() const { return int(mValue.size()); }
    Property* at(int index) const;
    QSharedPointer<Property> sharedAt(int index) const;
    bool isSorted() const { return mSorted; }
    // Goes up by one with every change of the value, whatever made it (an add, a removal, undo, redo),
    // so that an index over the items can tell whether it is still current. No two lists of the
    // process share a value, so a revision names one state of one list even once the list is gone and
    // another has its address. May be read on any thread.
    quint64 revision() const { return mRevision.load(std::memory_order_acquire); }

    // The first item whose derived name equals the name, or null. A sorted list is bisected, which
    // assumes its order agrees with the derived names.
    Property* findByName(const QString& name, const std::function<QString(Property*)>& naming);

protected:
    void insertElement(Items& items, const QSharedPointer<Property>& item) const;
    void sortItems(Items& items) const;
    void pushValue(const Items& newValue, const QString& undoText);
    void addWithoutUndoUnchecked(Property* item);
    void addSharedWithoutUndoUnchecked(const QSharedPointer<Property>& item);

private:
    void valueChanged();

    bool mSorted;
    Items mValue;
    std::atomic<quint64> mRevision;
};

// A list whose items must all be of class T. The add operations refuse other classes with
// ErrorTypeConflict (the list is unchanged and a raw item stays with the caller); typed access to an
// item of another class throws ErrorTypeConflict; an index out of range gives null.
template <class T>
class PropertyListT : public PropertyList
{
public:
    PropertyListT(GProject* project, const QString& name, bool sorted = false)
        : PropertyList(project, name, sorted)
    {
    }

    void add(Property* item, const QString& undoText) override
    {
        checkAdded(item);
        PropertyList::add(item, undoText);
    }
    void addShared(QSharedPointer<Property> item, const QString& undoText) override
    {
        checkAdded(item.data());
        PropertyList::addShared(item, undoText);
    }
    void addWithoutUndo(Property* item) override
    {
        checkAdded(item);
        PropertyList::addWithoutUndo(item);
    }
    void addSharedWithoutUndo(QSharedPointer<Property> item) override
    {
        checkAdded(item.data());
        PropertyList::addSharedWithoutUndo(item);
    }
    bool lessThan(QSharedPointer<Property> a, QSharedPointer<Property> b) const override
    {
        return *static_cast<const T*>(a.data()) < *static_cast<const T*>(b.data());
    }

    // Typed forms go through the virtual operations, so a derived list's own rules still apply.
    void add(T* item, const QString& undoText) { add(static_cast<Property*>(item), undoText); }
    void addShared(QSharedPointer<T> item, const QString& undoText)
    {
        addShared(item.template staticCast<Property>(), undoText);
    }

    T* at(int index) const { return sharedAt(index).data(); }
    QSharedPointer<T> sharedAt(int index) const
    {
        const QSharedPointer<Property> item = PropertyList::sharedAt(index);
        if (!item)
            return {};
        QSharedPointer<T> typed = item.template dynamicCast<T>();
        if (!typed) {
            throw ErrorTypeConflict(QCoreApplication::translate("QObject", "property '%1' in list '%2' has wrong type'")
                                        .arg(item->propertyName(), propertyName()));
        }
        return typed;
    }

    void replaceListWithoutUndo(const QList<QSharedPointer<T>>& items)
    {
        Items converted;
        converted.reserve(items.size());
        for (const QSharedPointer<T>& item : items)
            converted.append(item.template staticCast<Property>());
        if (isSorted())
            sortItems(converted);
        setValueWithoutUndoAndAnnounceChange(converted);
    }

private:
    void checkAdded(Property* item) const
    {
        if (!dynamic_cast<T*>(item)) {
            throw ErrorTypeConflict(QCoreApplication::translate("QObject", "cannot add '%1' to list '%2', wrong type")
                                        .arg(item ? item->propertyName() : QString(), propertyName()));
        }
    }
};

} // namespace vx
