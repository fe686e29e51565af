/*
 * Collects objects and deletes them together from a zero-delay timer, while each object's
 * destructor strikes it from both lists.
 */
#include "qel_tools/core/GDeleter.h"

#include <QDebug>
#include <QTimer>

namespace vx {

GDeleteLater::~GDeleteLater()
{
    mMarker = deadMarker;
    qDebug() << "    deleted" << static_cast<const void*>(this);
    theDeleter()->deleted(this);
}

void GDeleter::add(GDeleteLater* object)
{
    qDebug() << "added for deletion" << static_cast<const void*>(object);
    Q_ASSERT(!object || object->marker() != GDeleteLater::deadMarker);
    // Only the first object of a batch starts the timer; later ones join the same pass.
    if (mPending.isEmpty())
        QTimer::singleShot(0, this, &GDeleter::runDeletion);
    mPending.append(object);
}

void GDeleter::deleted(GDeleteLater* object)
{
    mDeleting.removeAll(object);
    mPending.removeAll(object);
}

void GDeleter::runDeletion()
{
    // Objects added from here on, also by the destructors below, wait for the next pass.
    mDeleting = mPending;
    mPending.clear();
    // Each destructor calls deleted(), which changes this list, so the loop takes from the front
    // instead of iterating. An object added twice loses its second entry there.
    while (!mDeleting.isEmpty()) {
        GDeleteLater* object = mDeleting.takeFirst();
        qDebug() << "deleting" << static_cast<const void*>(object);
        delete object;
    }
}

GDeleter* theDeleter()
{
    static GDeleter* const deleter = new GDeleter;
    return deleter;
}

} // namespace vx
