#include "qel_tools/updates/UpdateUrls.h"

#include "qel_tools/app/GUrlProvider.h"

namespace vx {

bool UpdateUrls::isSecureOrLoopback(const QUrl& url)
{
    return GUrlProvider::isSecureOrLoopback(url);
}

} // namespace vx
