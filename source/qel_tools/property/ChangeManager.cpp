/*
 * Keeps the registrations in two hashes that mirror each other, one looked up by observable for
 * delivery and one by observer for membership tests, and changes both under one lock.
 * announceChange either puts the observable in the calling thread's bulk queue or copies the
 * observer list and calls the observers unlocked. finishBulkOperation replays that queue through
 * announceChange, so deferred and direct changes reach observers by the same path. An entry whose
 * list or set runs empty is removed.
 */
#include "qel_tools/property/ChangeManager.h"

#include "qel_tools/property/Observable.h"

#include <QMutexLocker>

#include <algorithm>

namespace vx {

ChangeManager::~ChangeManager() = default;

ChangeManager* ChangeManager::instance()
{
    // Function-local static: its creation is thread-safe; it lives until the program exits.
    static ChangeManager manager;
    return &manager;
}

ChangeManager::BulkState& ChangeManager::bulkState()
{
    // One state per thread, so it is read and written without mMutex.
    static thread_local BulkState state;
    return state;
}

void ChangeManager::registerObserver(Observer* observer, const Observable* observable)
{
    QMutexLocker lock(&mMutex);
    QSet<const Observable*>& observables = mObservablesByObserver[observer];
    // A second registration of the same pair is ignored: the observer keeps its place in the list
    // and is called once per announcement.
    if (observables.contains(observable))
        return;
    observables.insert(observable);
    mObserversByObservable[observable].prepend(observer);
}

namespace {

template <class T>
void removeValue(QSet<T>& set, const T& value)
{
    set.remove(value);
}

template <class T>
void removeValue(QList<T>& list, const T& value)
{
    list.removeAll(value);
}

// Removes every pair of `key` from `byKey` and the mirrored pairs from `byValue`.
template <class Key, class Value, class Container, class OtherContainer>
void removeAllPairs(QHash<Key, Container>& byKey, QHash<Value, OtherContainer>& byValue, Key key)
{
    const auto it = byKey.find(key);
    if (it == byKey.end())
        return;
    // The two hashes are separate objects, so erasing from byValue leaves `it` valid; the key's
    // own entry goes last, once the loop has read it.
    for (Value value : std::as_const(it.value())) {
        auto other = byValue.find(value);
        if (other == byValue.end())
            continue;
        removeValue(other.value(), key);
        if (other.value().isEmpty())
            byValue.erase(other);
    }
    byKey.erase(it);
}

} // namespace

void ChangeManager::unregister(const Observable* observable)
{
    QMutexLocker lock(&mMutex);
    removeAllPairs(mObserversByObservable, mObservablesByObserver, observable);
}

void ChangeManager::unregister(Observer* observer)
{
    QMutexLocker lock(&mMutex);
    removeAllPairs(mObservablesByObserver, mObserversByObservable, observer);
}

void ChangeManager::unregister(Observer* observer, const Observable* observable)
{
    QMutexLocker lock(&mMutex);
    auto byObserver = mObservablesByObserver.find(observer);
    // remove() reports whether the pair existed; if not, the mirror hash has nothing to drop
    // either.
    if (byObserver == mObservablesByObserver.end() || !byObserver.value().remove(observable))
        return;
    if (byObserver.value().isEmpty())
        mObservablesByObserver.remove(observer);
    auto byObservable = mObserversByObservable.find(observable);
    if (byObservable != mObserversByObservable.end()) {
        byObservable.value().removeAll(observer);
        if (byObservable.value().isEmpty())
            mObserversByObservable.remove(observable);
    }
}

bool ChangeManager::isRegistered(Observer* observer, const Observable* observable) const
{
    QMutexLocker lock(&mMutex);
    const auto it = mObservablesByObserver.constFind(observer);
    return it != mObservablesByObserver.constEnd() && it.value().contains(observable);
}

int ChangeManager::observerCount(const Observable* observable) const
{
    QMutexLocker lock(&mMutex);
    return int(mObserversByObservable.value(observable).size());
}

int ChangeManager::observableCount(Observer* observer) const
{
    QMutexLocker lock(&mMutex);
    return int(mObservablesByObserver.value(observer).size());
}

void ChangeManager::announceChange(const Observable* observable)
{
    BulkState& bulk = bulkState();
    if (bulk.running && (bulk.deferred.isEmpty() || bulk.deferred.contains(observable))) {
        // Queued once per announcement, duplicates included; finishBulkOperation decides whether
        // to thin them out.
        bulk.queue.append(observable);
        return;
    }

    // The lock covers only the copying. isRegistered below takes the same non-recursive mutex, and
    // an observer may register or unregister during its call; both would deadlock if it were still
    // held.
    QList<Observer*> observers;
    {
        QMutexLocker lock(&mMutex);
        const auto it = mObserversByObservable.constFind(observable);
        if (it == mObserversByObservable.constEnd())
            return;
        observers = it.value();
    }
    for (Observer* observer : std::as_const(observers)) {
        // An earlier observer may have unregistered (or deleted) a later one: call only those that
        // are still registered for this observable.
        if (isRegistered(observer, observable))
            observer->observedObjectChanged(observable);
    }
}

void ChangeManager::startBulkOperation(const QList<const Observable*>& observables)
{
    BulkState& bulk = bulkState();
    bulk.running = true;
    bulk.deferred = QSet<const Observable*>(observables.cbegin(), observables.cend());
    bulk.queue.clear();
}

void ChangeManager::finishBulkOperation(bool dropDuplicates)
{
    BulkState& bulk = bulkState();
    // Cleared before the replay, or announceChange would queue the observables again instead of
    // delivering them.
    bulk.running = false;
    QList<const Observable*> queue;
    // Taking the queue out gives the loop below its own list, which an observer that starts a bulk
    // operation on this thread can't change.
    queue.swap(bulk.queue);
    if (dropDuplicates)
        clearOutdatedBulkChanges(queue);
    for (const Observable* observable : std::as_const(queue))
        announceChange(observable);
}

void ChangeManager::clearOutdatedBulkChanges(QList<const Observable*>& queue)
{
    // Keep each observable once, at the place of its last announcement.
    QSet<const Observable*> seen;
    QList<const Observable*> kept;
    // Read backwards, the first sight of an observable is its last announcement. For A, B, A the
    // loop keeps A, B and the reversal gives B, A.
    for (auto it = queue.crbegin(); it != queue.crend(); ++it) {
        if (seen.contains(*it))
            continue;
        seen.insert(*it);
        kept.append(*it);
    }
    std::reverse(kept.begin(), kept.end());
    queue = kept;
}

} // namespace vx
