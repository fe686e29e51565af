#pragma once

#include <QSharedPointer>

namespace vx {

class GUrlProvider;

// The running application's URL provider; without an application (a tool or a test that made none)
// one built for the application name, which reads the same service-address settings.
QSharedPointer<GUrlProvider> applicationUrlProvider();

} // namespace vx
