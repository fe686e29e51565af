#pragma once

#include <QList>
#include <QObject>

#include <cstdint>

namespace vx {

// What QObject::deleteLater() gives Qt objects, for objects that are not QObjects: hand an object to
// theDeleter() and it is deleted on a later turn of the event loop, after the code still using it
// has returned. An object destroyed by other means first takes itself off the deleter's lists, so
// nothing is deleted twice.
class GDeleteLater
{
public:
    GDeleteLater() = default;
    GDeleteLater(const GDeleteLater&) = default;
    GDeleteLater& operator=(const GDeleteLater&) = default;
    virtual ~GDeleteLater();

    static constexpr std::uint32_t aliveMarker = 0x600DF00Du;
    static constexpr std::uint32_t deadMarker = 0xDEADDEADu;

    // Overwritten first thing in the destructor, so a stale pointer shows in a debugger.
    std::uint32_t marker() const { return mMarker; }

private:
    std::uint32_t mMarker = aliveMarker;
};

// Lives on the thread of its first use, which needs a running event loop; has no lock.
class GDeleter : public QObject
{
    Q_OBJECT

public:
    // Schedules the object for deletion on a later event-loop turn; null is accepted and ignored.
    void add(GDeleteLater* object);
    // Forgets every occurrence of the object.
    void deleted(GDeleteLater* object);

public slots:
    void runDeletion();

private:
    QList<GDeleteLater*> mPending;
    QList<GDeleteLater*> mDeleting;
};

// The process-wide deleter; created on first use and never destroyed.
GDeleter* theDeleter();

} // namespace vx
