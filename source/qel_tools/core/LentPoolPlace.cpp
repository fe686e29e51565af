#include "qel_tools/core/LentPoolPlace.h"

#include <QThread>
#include <QThreadPool>

namespace vx {

LentPoolPlace::LentPoolPlace()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // Released without a reservation, the place raises the pool's limit for the while (Qt's own use for a
    // thread that goes to sleep waiting for more work); taken back below.
    if (pool && pool->contains(QThread::currentThread())) {
        pool->releaseThread();
        mPool = pool;
    }
}

LentPoolPlace::~LentPoolPlace()
{
    if (mPool)
        mPool->reserveThread();
}

} // namespace vx
