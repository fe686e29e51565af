/*
 * Passes registrations and announcements on to the ChangeManager instance; each destructor
 * unregisters its own object there, so the manager is told before an observable or an observer is
 * gone.
 */
#include "qel_tools/property/Observable.h"

#include "qel_tools/property/ChangeManager.h"

namespace vx {

Observable::~Observable()
{
    ChangeManager::instance()->unregister(this);
}

void Observable::registerObserver(Observer* observer) const
{
    ChangeManager::instance()->registerObserver(observer, this);
}

void Observable::unregister(Observer* observer) const
{
    ChangeManager::instance()->unregister(observer, this);
}

void Observable::announceChange() const
{
    ChangeManager::instance()->announceChange(this);
}

Observer::~Observer()
{
    ChangeManager::instance()->unregister(this);
}

} // namespace vx
