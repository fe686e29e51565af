#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace vx {

// Usage events raised anywhere in the program ("packer start", "set texture file") travel through one
// hook that the usage reporter fills when it starts, so that the libraries that raise them need not
// link the reporter and its network. Without a reporter the events are dropped. Any thread may submit;
// the reporter is installed before the threads start and removed after they end.
namespace UsageEvents {

using Reporter = void (*)(const QString& event, const QHash<QString, QVariant>& properties);

// Installs the reporter (nullptr removes it).
void setReporter(Reporter reporter);
Reporter reporter();
void submit(const QString& event, const QHash<QString, QVariant>& properties = {});

} // namespace UsageEvents

} // namespace vx
