/*
 * Answers look-ups by key from a hash that remembers the list revision it was built at. Each
 * look-up first calls refresh, which rebuilds on a different revision; added moves hash and
 * revision forward together.
 */
#include "qel_tools/property/PropertyListIndex.h"

#include "qel_tools/property/PropertyList.h"

#include <QMutexLocker>

namespace vx {

PropertyListIndex::PropertyListIndex(const PropertyList* list, KeyOf keyOf)
    : mList(list)
    , mKeyOf(std::move(keyOf))
{
}

Property* PropertyListIndex::last(const QString& key) const
{
    const QMutexLocker lock(&mMutex);
    refresh();
    const auto found = mItems.constFind(key);
    // Entries are created only by appending an item, so a key that is found has at least one.
    return found == mItems.constEnd() ? nullptr : found->constLast();
}

QList<Property*> PropertyListIndex::all(const QString& key) const
{
    const QMutexLocker lock(&mMutex);
    refresh();
    return mItems.value(key);
}

quint64 PropertyListIndex::revisionBeforeAdd() const
{
    return mList->revision();
}

void PropertyListIndex::added(Property* item, quint64 revisionBefore)
{
    const QMutexLocker lock(&mMutex);
    // Anything else that changed the list meanwhile (an observer of the add, say) is not known here.
    if (!mBuilt || mRevision != revisionBefore || mList->revision() != revisionBefore + 1)
        return;
    mItems[mKeyOf(item)].append(item);
    mRevision = revisionBefore + 1;
}

int PropertyListIndex::builds() const
{
    const QMutexLocker lock(&mMutex);
    return mBuilds;
}

void PropertyListIndex::refresh() const
{
    const quint64 revision = mList->revision();
    if (mBuilt && mRevision == revision)
        return;
    mItems.clear();
    // The key function runs with the mutex held, so it must not query this index: the mutex is not
    // recursive.
    for (int i = 0; i < mList->count(); ++i) {
        Property* item = mList->at(i);
        mItems[mKeyOf(item)].append(item);
    }
    mBuilt = true;
    mRevision = revision;
    ++mBuilds;
}

} // namespace vx
