// Feeds arbitrary bytes to the os-release reader of the system inquiry.
#include "qel_tools/core/SystemInquiry.h"

#include <cstddef>
#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto values = SystemInquiryLinux::parseOsRelease(bytes);
    volatile qsizetype total = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        total = total + it.key().size() + it.value().size();
    return 0;
}
