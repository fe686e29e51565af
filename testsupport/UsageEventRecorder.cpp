/*
 * Gathers usage events in a file-wide list that a free function fills and the recorder's methods
 * read under one mutex.
 */
#include "UsageEventRecorder.h"

#include "qel_tools/core/UsageEvents.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPair>

using namespace vx;

namespace vxtest {

namespace {

QMutex gMutex;
QList<QPair<QString, QJsonObject>> gEvents;

void record(const QString& event, const QHash<QString, QVariant>& properties)
{
    // Converted before locking, so the mutex is held just for the append.
    const QJsonObject object = QJsonObject::fromVariantHash(properties);
    QMutexLocker lock(&gMutex);
    gEvents.append({event, object});
}

} // namespace

UsageEventRecorder::UsageEventRecorder()
{
    QMutexLocker lock(&gMutex);
    // The list outlives each recorder, so an earlier one's events go first.
    gEvents.clear();
    UsageEvents::setReporter(&record);
}

UsageEventRecorder::~UsageEventRecorder()
{
    UsageEvents::setReporter(nullptr);
}

QStringList UsageEventRecorder::names() const
{
    QMutexLocker lock(&gMutex);
    QStringList names;
    for (const auto& event : gEvents)
        names.append(event.first);
    return names;
}

QJsonObject UsageEventRecorder::properties(int index) const
{
    QMutexLocker lock(&gMutex);
    // An index out of range, negative included, gives an empty object.
    return gEvents.value(index).second;
}

int UsageEventRecorder::count() const
{
    QMutexLocker lock(&gMutex);
    return int(gEvents.size());
}

} // namespace vxtest
