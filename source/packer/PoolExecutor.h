#pragma once

#include "packer/SearchExecutor.h"
#include "packer/WorkCrew.h"

#include <memory>
#include <optional>

namespace vx {

// The search's executor on Qt's global pool. A step's items go to a WorkCrew's workers while one is
// active, or else to a QtConcurrent map (runClaimedWork); the calling thread always works too, so the
// packer, itself on a pool thread, keeps its core. With a crew (`keepCrew`) the workers stay on the
// pool's idle threads while the executor lives, and run the work offered ahead when they have nothing
// else to do, giving way to any step posted meanwhile. It uses no more threads than the process has
// cores: a pool of more threads would only have them take turns on the cores, and with them the thread
// that the others wait for. Without a second pool thread or core everything runs on the calling thread.
class PoolExecutor : public SearchExecutor
{
public:
    explicit PoolExecutor(bool keepCrew = false);
    ~PoolExecutor() override;
    PoolExecutor(const PoolExecutor&) = delete;
    PoolExecutor& operator=(const PoolExecutor&) = delete;

    void run(std::size_t count, const Item& item, bool callerFromBack = false) override;
    bool worksAhead() const override;
    void offerAhead(std::shared_ptr<WorkAhead> work) override;
    void withdrawAhead() override;
    bool startIdle(std::function<void()> task) override;
    int idleThreads() const override;

private:
    class Ahead;
    // Threads besides the caller that work may run on.
    const int mHelpers;
    std::optional<WorkCrew::Scope> mCrew;
    std::unique_ptr<Ahead> mAhead;
};

} // namespace vx
