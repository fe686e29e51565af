#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace vxtest {

// Records the usage events raised while it lives, from any thread, in order: it is the reporter of
// the core's usage-event hook for its lifetime (one recorder at a time).
class UsageEventRecorder
{
public:
    UsageEventRecorder();
    ~UsageEventRecorder();
    UsageEventRecorder(const UsageEventRecorder&) = delete;
    UsageEventRecorder& operator=(const UsageEventRecorder&) = delete;

    QStringList names() const;
    QJsonObject properties(int index) const;
    int count() const;
};

} // namespace vxtest
