#pragma once

#include <QUrl>

namespace vx {

// Address rules shared by the update check and the updater.
class UpdateUrls
{
public:
    // HTTPS, or any scheme to this machine (a local staging or test service).
    static bool isSecureOrLoopback(const QUrl& url);
};

} // namespace vx
