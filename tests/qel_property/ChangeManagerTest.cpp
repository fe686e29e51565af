/*
 * Checks how the change manager carries an announcement from an observable to its observers: in
 * which order, how often, and when. Each test registers numbered observers that append to one
 * shared record, announces changes, and compares the record with the expected sequence. The bulk
 * tests bracket announcements between start and finish on the one manager instance, so a start has
 * to be matched by a finish before the next test relies on immediate delivery. The later tests
 * change registrations from inside a callback, where the delivery under way has to cope with them.
 */
#include "qel_tools/property/ChangeManager.h"
#include "qel_tools/property/Observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vx;

namespace {

struct Recorder
{
    // One entry per delivered call, in call order: the observer's id and the observable it was
    // told about.
    std::vector<std::pair<int, const Observable*>> calls;
};

class TestObserver : public Observer
{
public:
    TestObserver(int id, Recorder* recorder)
        : mId(id)
        , mRecorder(recorder)
    {
    }
    // The call is recorded before the hook runs, so anything the hook triggers lands after it in
    // the record. Tests use the hook to announce, register or delete in the middle of a delivery.
    void observedObjectChanged(const Observable* changed) override
    {
        mRecorder->calls.emplace_back(mId, changed);
        if (onChange)
            onChange(changed);
    }
    std::function<void(const Observable*)> onChange;

private:
    int mId;
    // Not owned. The recorder has to outlive every announcement that can reach this observer.
    Recorder* mRecorder;
};

std::vector<int> ids(const Recorder& r)
{
    std::vector<int> result;
    for (const auto& call : r.calls)
        result.push_back(call.first);
    return result;
}

std::vector<const Observable*> sources(const Recorder& r)
{
    std::vector<const Observable*> result;
    for (const auto& call : r.calls)
        result.push_back(call.second);
    return result;
}

} // namespace

TEST(ChangeManager, DeliversMostRecentlyRegisteredFirstAndOncePerPair)
{
    Recorder r;
    Observable a;
    TestObserver o1(1, &r), o2(2, &r), o3(3, &r);
    a.registerObserver(&o1);
    a.registerObserver(&o2);
    a.registerObserver(&o3);
    a.registerObserver(&o2); // already registered: stays at its place, once
    a.announceChange();
    EXPECT_EQ(ids(r), (std::vector<int>{3, 2, 1}));

    // Removing the middle observer must leave the order of the others intact: 3, 2, 1 becomes 3,
    // 1.
    a.unregister(&o2);
    r.calls.clear();
    a.announceChange();
    EXPECT_EQ(ids(r), (std::vector<int>{3, 1}));
}

TEST(ChangeManager, DestroyingEitherSideRemovesItsRegistrations)
{
    Recorder r;
    // Both objects are on the heap so that the test can choose the moment each side of a
    // registration dies.
    auto* manager = ChangeManager::instance();
    auto* a = new Observable;
    Observable b;
    auto* o = new TestObserver(1, &r);
    a->registerObserver(o);
    b.registerObserver(o);
    EXPECT_EQ(manager->observableCount(o), 2);
    delete a;
    EXPECT_EQ(manager->observableCount(o), 1);
    delete o;
    // Asked from the other side: b's only observer is gone, so the announcement below has nobody
    // to reach and must not touch the deleted object.
    EXPECT_EQ(manager->observerCount(&b), 0);
    b.announceChange();
    EXPECT_TRUE(r.calls.empty());
}

TEST(ChangeManager, BulkOperationDefersOnlyListedObservables)
{
    Recorder r;
    Observable a, b;
    TestObserver o(1, &r);
    a.registerObserver(&o);
    b.registerObserver(&o);
    auto* manager = ChangeManager::instance();

    // Only a is listed. Its two announcements wait, while the one from b passes straight through.
    manager->startBulkOperation({&a});
    a.announceChange();
    b.announceChange();
    a.announceChange();
    EXPECT_EQ(sources(r), (std::vector<const Observable*>{&b}));
    // With duplicates dropped, the two queued entries of a shrink to one delivery, which follows
    // b's.
    manager->finishBulkOperation(true);
    EXPECT_EQ(sources(r), (std::vector<const Observable*>{&b, &a}));
}

TEST(ChangeManager, FinishDropsEarlierDuplicatesOrKeepsAll)
{
    struct Case
    {
        bool drop;
        std::vector<int> expected; // indices into {x, y, z}
    };
    // The queue is x, y, x, z, y. Dropping keeps the last entry of each source, at positions 2, 3
    // and 4, which gives x, z, y; otherwise all five are delivered as queued.
    const Case cases[] = {{true, {0, 2, 1}}, {false, {0, 1, 0, 2, 1}}};
    for (const Case& c : cases) {
        Recorder r;
        Observable x, y, z;
        const Observable* all[] = {&x, &y, &z};
        TestObserver o(1, &r);
        for (auto* obs : all)
            obs->registerObserver(&o);
        // An empty list defers the announcements of every observable, not of none.
        ChangeManager::instance()->startBulkOperation({});
        for (int i : {0, 1, 0, 2, 1})
            all[i]->announceChange();
        EXPECT_TRUE(r.calls.empty());
        ChangeManager::instance()->finishBulkOperation(c.drop);
        std::vector<const Observable*> expected;
        for (int i : c.expected)
            expected.push_back(all[i]);
        EXPECT_EQ(sources(r), expected) << "drop duplicates " << c.drop;
    }
}

TEST(ChangeManager, SecondStartDropsFirstQueueAndUnobservedEntriesDeliverNothing)
{
    Recorder r;
    Observable a, b, nobody;
    TestObserver o(1, &r);
    a.registerObserver(&o);
    b.registerObserver(&o);
    auto* manager = ChangeManager::instance();
    manager->startBulkOperation({});
    a.announceChange();
    // Starting again without a finish discards the queued entry of a; bulk operations do not nest.
    manager->startBulkOperation({});
    b.announceChange();
    nobody.announceChange();
    manager->finishBulkOperation(true);
    EXPECT_EQ(sources(r), (std::vector<const Observable*>{&b}));
    manager->finishBulkOperation(true); // idle: delivers nothing
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST(ChangeManager, ChangesMadeDuringFinishAreDeliveredAtOnce)
{
    Recorder r;
    Observable a, b, c;
    TestObserver first(1, &r), second(2, &r);
    a.registerObserver(&first);
    b.registerObserver(&first);
    c.registerObserver(&second);
    // The hook announces c while the queue is being delivered. The nested delivery completes
    // before the loop goes on, so c stands between a and b.
    first.onChange = [&](const Observable* changed) {
        if (changed == &a)
            c.announceChange();
    };
    auto* manager = ChangeManager::instance();
    manager->startBulkOperation({&a, &b});
    a.announceChange();
    b.announceChange();
    manager->finishBulkOperation(true);
    EXPECT_EQ(sources(r), (std::vector<const Observable*>{&a, &c, &b}));
}

TEST(ChangeManager, ObserverRegisteredDuringDeliveryWaitsForTheNextOne)
{
    Recorder r;
    Observable a;
    TestObserver first(1, &r), late(2, &r);
    a.registerObserver(&first);
    // The hook runs on each delivery, but registering late a second time has no effect.
    first.onChange = [&](const Observable*) { a.registerObserver(&late); };
    a.announceChange();
    EXPECT_EQ(ids(r), (std::vector<int>{1}));
    a.announceChange();
    // The second announcement reaches late first, as the newer registration, then first again: 2,
    // 1 after the initial 1.
    EXPECT_EQ(ids(r), (std::vector<int>{1, 2, 1}));
}

TEST(ChangeManager, ObserverDeletedByEarlierObserverIsNotCalled)
{
    Recorder r;
    Observable a;
    auto* victim = new TestObserver(1, &r);
    TestObserver killer(2, &r);
    a.registerObserver(victim);
    a.registerObserver(&killer); // called first
    // The victim is registered earlier and so would be called next. Its destruction has to take it
    // out of the delivery already in progress, or the manager would call a dangling pointer.
    killer.onChange = [&](const Observable*) {
        delete victim;
        victim = nullptr;
    };
    a.announceChange();
    EXPECT_EQ(ids(r), (std::vector<int>{2}));
}

TEST(ChangeManager, ObserverUnregisteredDuringDeliveryIsNotCalled)
{
    Recorder r;
    Observable a;
    TestObserver later(1, &r), first(2, &r);
    a.registerObserver(&later);
    a.registerObserver(&first);
    // Same situation with the observer still alive: here unregistering alone has to cancel the
    // pending call.
    first.onChange = [&](const Observable*) { ChangeManager::instance()->unregister(&later); };
    a.announceChange();
    EXPECT_EQ(ids(r), (std::vector<int>{2}));
}
