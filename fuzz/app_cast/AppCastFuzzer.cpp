// Feeds arbitrary bytes to the update feed reader and the choice of the newest version.
#include "qel_tools/updates/AppCastFeed.h"

#include <cstddef>
#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AppCastFeed feed = AppCastFeed::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    volatile qsizetype total = feed.items().size();
    if (const AppCastFeed::Item* newest = feed.newestAfter(QStringLiteral("1.1.0")))
        total = total + newest->version.size() + newest->downloadUrl.size() + newest->signature.size();
    return 0;
}
