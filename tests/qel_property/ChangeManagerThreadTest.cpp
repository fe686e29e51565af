/*
 * Runs bulk operations on several worker threads while the main thread announces changes of its
 * own, and checks that neither side sees the other's deferral. Each worker builds, observes and
 * destroys private property trees; the main thread counts after each change that its announcement
 * arrived at once. The workers wait on a start flag until the main thread's tree and log exist,
 * and their results are read only after the joins.
 */
#include "PropertyTestSupport.h"

#include "qel_tools/property/ChangeManager.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vx;

namespace {

// What the packing task does on a pool thread: build a model's tree, observe it, change it inside a
// deferring macro and outside, and destroy it again.
int buildChangeAndDestroyTrees(int rounds)
{
    // The descriptions are shared by the trees of all rounds and declared outside the loop, so
    // they outlive each project that points to them.
    PropertyDescriptionInt size(QStringLiteral("size"), QString(), QString());
    PropertyDescriptionString label(QStringLiteral("label"), QString(), QString());
    int delivered = 0;
    for (int round = 0; round < rounds; ++round) {
        auto project = std::make_unique<GProject>(QStringLiteral("model"), QList<PropertyDescription*>{&size, &label});
        auto* list = project->addProperty(new PropertyList(project.get(), QStringLiteral("items")));
        AnnouncementLog log;
        auto* sizeProperty = project->property<PropertyInt>(QStringLiteral("size"));
        sizeProperty->registerObserver(&log);
        list->registerObserver(&log);

        project->undoStack()->beginMacroAndDeferAllAnnouncements(QStringLiteral("bulk"));
        sizeProperty->setValue(round + 1, QString());
        list->add(new PropertyInt(project.get(), QStringLiteral("item"), round), QString());
        project->undoStack()->endMacroAndExecuteAnnouncements();
        sizeProperty->setValue(round + 2, QString());
        // Three per round: the macro ends with one announcement for the size and one for the list,
        // and the later change of the size adds the third.
        delivered += log.count();
    }
    return delivered;
}

} // namespace

TEST(ChangeManagerThreads, WorkerTreesDoNotDisturbTheGuiThreadsAnnouncements)
{
    constexpr int kWorkers = 3;
    constexpr int kRounds = 300;
    std::atomic<bool> start{false};
    // Sized up front, so each worker writes its own element and no reallocation happens while the
    // threads run.
    std::vector<int> workerDeliveries(kWorkers, 0);
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        // The index is captured by value because the loop variable changes while the threads
        // start; everything else is shared by reference.
        workers.emplace_back([&, w] {
            while (!start.load())
                std::this_thread::yield();
            workerDeliveries[w] = buildChangeAndDestroyTrees(kRounds);
        });
    }

    GProject project(QStringLiteral("gui"));
    auto* value = project.addProperty(new PropertyInt(&project, QStringLiteral("value"), 0));
    AnnouncementLog log({value});
    // Releases the spinning workers together, so that their bulk operations overlap the loop
    // below.
    start = true;
    int expected = 0;
    for (int i = 1; i <= 3000; ++i) {
        value->setValueWithoutUndoAndAnnounceChange(i);
        ++expected;
        // Every announcement of this thread arrives at once, whatever bulk operations the workers run.
        ASSERT_EQ(log.count(), expected);
    }
    for (std::thread& worker : workers)
        worker.join();

    for (int w = 0; w < kWorkers; ++w)
        EXPECT_EQ(workerDeliveries[w], kRounds * 3) << "worker " << w; // bulk: size and list once, then size
    // The log still has just its registration with the one value, whatever the workers registered
    // and destroyed meanwhile.
    EXPECT_EQ(ChangeManager::instance()->observableCount(&log), 1);
}
