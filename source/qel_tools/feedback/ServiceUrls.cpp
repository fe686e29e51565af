#include "qel_tools/feedback/ServiceUrls.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"

#include <QCoreApplication>

namespace vx {

QSharedPointer<GUrlProvider> applicationUrlProvider()
{
    if (GApplicationAddons* addons = GApplicationAddons::instance()) {
        if (QSharedPointer<GUrlProvider> provider = addons->urlProvider())
            return provider;
    }
    return QSharedPointer<GUrlProvider>::create(QCoreApplication::applicationName());
}

} // namespace vx
