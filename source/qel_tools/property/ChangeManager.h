#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>

namespace vx {

class Observable;
class Observer;

// Process-wide registry of (observable, observer) pairs and the delivery of change announcements.
//
// Thread safety: the packing task builds, changes and destroys property trees on a pool thread while
// the GUI thread uses the same manager, so the registrations are guarded by one mutex. Observers are
// always called outside that mutex, synchronously on the thread that announces. Bulk operations
// (deferred announcements) belong to the thread that started them: a bulk operation on a worker
// thread neither defers nor drops the announcements of the GUI thread. An observer must not be
// destroyed on one thread while another thread delivers to it.
class ChangeManager
{
public:
    virtual ~ChangeManager();

    static ChangeManager* instance();

    void registerObserver(Observer* observer, const Observable* observable);
    void unregister(const Observable* observable);
    void unregister(Observer* observer);
    void unregister(Observer* observer, const Observable* observable);

    void announceChange(const Observable* observable);

    // Defers the announcements of the listed observables (all of them for an empty list) on the
    // calling thread until finishBulkOperation. Bulk operations do not nest: a second start drops
    // what the first one queued.
    void startBulkOperation(const QList<const Observable*>& observables);
    void finishBulkOperation(bool dropDuplicates);

    // For tests and diagnostics.
    bool isRegistered(Observer* observer, const Observable* observable) const;
    int observerCount(const Observable* observable) const;
    int observableCount(Observer* observer) const;

private:
    ChangeManager() = default;

    struct BulkState
    {
        bool running = false;
        QSet<const Observable*> deferred;
        QList<const Observable*> queue;
    };
    static BulkState& bulkState();
    static void clearOutdatedBulkChanges(QList<const Observable*>& queue);

    mutable QMutex mMutex;
    // Observers of each observable, most recently registered first: the order of delivery.
    QHash<const Observable*, QList<Observer*>> mObserversByObservable;
    QHash<Observer*, QSet<const Observable*>> mObservablesByObserver;
};

} // namespace vx
