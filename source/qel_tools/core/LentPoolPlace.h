#pragma once

class QThreadPool;

namespace vx {

// While it lives, the calling thread's place in Qt's global pool is lent back to the pool, when the thread
// is one of the pool's; a thread outside the pool holds no place and lends none. For a pool thread that
// sleeps until work is done that may itself need the pool: Qt's raster engine hands the pieces of a large
// fill made outside the pool to the pool and waits for them, and a map's tasks queue there. Without the
// loan a pool of one thread (one processor, or a pool sized down), or one whose threads all wait so, never
// runs that work. The pool may run one thread more than its limit meanwhile; the sleeper uses no core.
class LentPoolPlace
{
public:
    LentPoolPlace();
    ~LentPoolPlace();
    LentPoolPlace(const LentPoolPlace&) = delete;
    LentPoolPlace& operator=(const LentPoolPlace&) = delete;

private:
    // The pool the place was lent to, null when none was.
    QThreadPool* mPool = nullptr;
};

} // namespace vx
